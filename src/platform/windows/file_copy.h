#pragma once

#include "platform/files.h"

#include <functional>
#include <memory>
#include <string>

#include "platform/file_copy_worker.h"

// Copying one file and creating a folder, the transfer page's two file operations.
namespace platform::windows_files {

// CopyFileExW into a fresh temporary name in the destination folder, flushed when it replaces an
// existing file, then moved over the destination, so a failure leaves the old destination as it was
// and no partial file behind. CopyFileExW keeps the attributes and the modification time. A
// destination that is the source itself (same volume serial and file index) is refused and left
// untouched.
// A destination that is a link (reparse point) is replaced by the copy, never written through;
// a source that is not a file on a disk (a device, a pipe) is refused.
FileResult copyFile(const std::string& source, const std::string& destination);
// The same, telling progress (when given) how it goes and stopping when it is given up. A
// failure that later files would meet too (the network or the drive gone) is marked
// destinationLost.
FileResult copyFile(const std::string& source, const std::string& destination,
                    CopyProgress* progress);

// Removes the files with the temporary names a copy gives its unfinished files
// (temporary_names.h) from folder, never folders or links; returns how many.
int removeCopyLeftovers(const std::string& folder, CopyProgress* progress = nullptr);
// Whether a folder is on a network drive (where calls may hang).
bool isRemoteFolder(const std::string& folder);

// A copy from sourceFolder into destinationFolder, a WatchedCopySession: when either is on a
// network drive, every operation runs on a worker thread and is given up after copyStallLimit
// without progress.
std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                       const std::string& destinationFolder,
                                       std::function<void()> whileWaiting);
// Refuses an existing name with "A folder or file named … already exists.".
FileResult createFolder(const std::string& path);
// Volume serial number and file index equality; false when either cannot be opened.
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform::windows_files
