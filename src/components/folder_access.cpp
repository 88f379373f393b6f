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
