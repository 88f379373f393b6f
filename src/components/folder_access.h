#pragma once

#include "platform/files.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A folder's listing as one list has just read it. The file list beside a folder list, and the
// other pane's lists at start, show the same folder from it instead of reading it again: a big
// folder on a share is read once.
struct ReadFolder {
    ReadFolder(QString folder, platform::FolderListing listing)
        : folder(std::move(folder)), listing(std::move(listing)) {}

    QString folder; // exact-path form, cleaned as the lists keep their folders
    platform::FolderListing listing;

    // The listing's files in the file list's order (sortedEntries), sorted at the first call
    // and kept, so that lists showing the same listing sort it once.
    const std::vector<std::uint32_t>& sortedFiles() const;

private:
    mutable std::optional<std::vector<std::uint32_t>> sortedFiles_;
};
using SharedListing = std::shared_ptr<const ReadFolder>;

// The indices into the listing's entries of those of `type`, hidden and system ones left out,
// sorted by name without regard to case: by the name's bytes with ASCII letters in lower case,
// or for a name outside ASCII by its shown text case-folded, in UTF-8 (plain bytes compare fast,
// which a folder of many files needs); equal keys by their exact bytes.
std::vector<std::uint32_t> sortedEntries(const platform::FolderListing& listing,
                                         platform::EntryType type);

// The text to show for a path in exact-path form: bytes that are not UTF-8 become replacement
// marks.
QString shownPath(const QString& exactPath);
