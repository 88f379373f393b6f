/*
 * Asks whether a folder can be read and puts a listing's names in the order the lists show. Paths
 * and names stay as exact bytes, and display text is made from them for showing and for folding
 * the case of names outside ASCII.
 */
#include "components/folder_access.h"

#include "platform/exact_path.h"
#include "platform/text_encoding.h"

#include <algorithm>

FolderAccess folderAccess(platform::Files& files, const QString& folder) {
    if (folder.isEmpty())
        return {platform::ListingStatus::Failed, QStringLiteral("No folder")};
    const platform::FolderListing probe = files.probeFolder(platform::exactPathBytes(folder));
    return {probe.status, probe.listed() ? QString() : platform::fromPath(probe.message)};
}

QString shownPath(const QString& exactPath) {
    return platform::fromPath(platform::exactPathBytes(exactPath));
}

namespace {

// "README" gives "readme". The first byte outside ASCII drops the partly lowered key and folds the
// whole shown text instead.
std::string sortKeyOf(const std::string& bytes, const QString& shown) {
    std::string key = bytes;
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return shown.toCaseFolded().toStdString();
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

} // namespace

std::vector<ListedName> sortedNames(const platform::FolderListing& listing,
                                    platform::EntryType type) {
    struct Keyed {
        std::string key;
        ListedName name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(listing.entries.size());
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.type != type || entry.hidden || entry.system)
            continue;
        const QString shown = platform::fromPath(entry.name);
        // The key is built once per name, not at each comparison. The name's address is kept, so
        // the result is valid only while the caller's listing lives unchanged.
        keyed.push_back({sortKeyOf(entry.name, shown), {shown, &entry.name}});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        // "README" and "readme" share a key; their bytes decide, capitals first, so the order is
        // the same at each reading.
        return order != 0 ? order < 0 : *a.name.exact < *b.name.exact;
    });
    std::vector<ListedName> names;
    names.reserve(keyed.size());
    for (Keyed& k : keyed)
        names.push_back(std::move(k.name));
    return names;
}
