#include "components/folder_access.h"

#include "platform/exact_path.h"
#include "platform/text_encoding.h"

FolderAccess folderAccess(platform::Files& files, const QString& folder) {
    if (folder.isEmpty())
        return {platform::ListingStatus::Failed, QStringLiteral("No folder")};
    const platform::FolderListing probe = files.probeFolder(platform::exactPathBytes(folder));
    return {probe.status, probe.listed() ? QString() : platform::fromPath(probe.message)};
}

QString shownPath(const QString& exactPath) {
    return platform::fromPath(platform::exactPathBytes(exactPath));
}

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
