#include "components/folder_access.h"

#include "platform/exact_path.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>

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

// The key a name sorts by, made only where the name's own bytes are not it (they are for ASCII
// without capitals, as most names are, and then nothing is copied): ASCII letters in lower case,
// or for a name outside ASCII its shown text case-folded.
std::optional<std::string> madeKeyOf(const std::string& bytes) {
    std::optional<std::string> key;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return platform::fromPath(bytes).toCaseFolded().toStdString();
        if (c >= 'A' && c <= 'Z') {
            if (!key)
                key = bytes;
            (*key)[i] = char(c - 'A' + 'a');
        }
    }
    return key;
}

} // namespace

std::vector<std::uint32_t> sortedEntries(const platform::FolderListing& listing,
                                         platform::EntryType type) {
    struct Keyed {
        std::uint64_t head; // the key's first bytes after the prefix all keys share
        std::string_view key;
        std::uint32_t index;
    };
    std::deque<std::string> madeKeys; // a deque does not move its strings as it grows
    std::vector<Keyed> keyed;
    keyed.reserve(listing.entries.size());
    const std::vector<platform::FolderEntry>& entries = listing.entries;
    std::string_view shared; // the prefix all keys share
    for (size_t i = 0; i < entries.size(); ++i) {
        const platform::FolderEntry& entry = entries[i];
        if (entry.type != type || entry.hidden || entry.system)
            continue;
        std::string_view key = entry.name;
        if (std::optional<std::string> made = madeKeyOf(entry.name))
            key = madeKeys.emplace_back(std::move(*made));
        if (keyed.empty())
            shared = key;
        size_t same = 0;
        while (same < shared.size() && same < key.size() && shared[same] == key[same])
            ++same;
        shared = shared.substr(0, same);
        keyed.push_back({0, key, std::uint32_t(i)});
    }
    // Most keys differ within their first bytes after the shared prefix (a folder of many
    // files tends to number them), and comparing those as one number touches neither the
    // names nor memcmp. Bytes past the end are zero, which no name holds, so a shorter key
    // still sorts first.
    for (Keyed& k : keyed) {
        for (size_t at = shared.size(); at < shared.size() + 8; ++at)
            k.head = k.head << 8 | (at < k.key.size() ? static_cast<unsigned char>(k.key[at]) : 0);
    }
    std::sort(keyed.begin(), keyed.end(), [&entries](const Keyed& a, const Keyed& b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : entries[a.index].name < entries[b.index].name;
    });
    std::vector<std::uint32_t> indices;
    indices.reserve(keyed.size());
    for (const Keyed& k : keyed)
        indices.push_back(k.index);
    return indices;
}

const std::vector<std::uint32_t>& ReadFolder::sortedFiles() const {
    if (!sortedFiles_)
        sortedFiles_ = sortedEntries(listing, platform::EntryType::File);
    return *sortedFiles_;
}
