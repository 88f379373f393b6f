#pragma once

#include "platform/files.h"

#include <QString>

#include <string>

// Whether a folder can be listed, asked of the files service (so the wait is bounded: a hung
// mount answers NotAnswering). Listing is the test because a folder can look readable and still
// fail, as a mapped drive whose share has gone does. `folder` is in exact-path form
// (platform/exact_path.h).
struct FolderAccess {
    platform::ListingStatus status = platform::ListingStatus::Listed;
    QString reason; // the system's reason ("Permission denied", ...); empty when readable
    bool readable() const { return status == platform::ListingStatus::Listed; }
};

FolderAccess folderAccess(platform::Files& files, const QString& folder);

// The key the lists sort names by, without regard to case: the name's bytes with ASCII letters
// in lower case, or for a name outside ASCII its shown text case-folded, in UTF-8. Plain bytes
// compare fast, which a folder of many files needs.
std::string sortKeyOf(const std::string& bytes, const QString& shown);

// The text to show for a path in exact-path form: bytes that are not UTF-8 become replacement
// marks.
QString shownPath(const QString& exactPath);
