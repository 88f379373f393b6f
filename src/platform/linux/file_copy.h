#pragma once

#include "platform/file_copy_worker.h"
#include "platform/files.h"

#include <functional>
#include <memory>
#include <string>

// Copying one file and creating a folder, the transfer page's two file operations.
namespace platform::linux_files {

// Replaces the destination only once the whole copy is written: the data goes to a temporary
// file in the destination folder, is flushed to disk when it replaces an existing file, and is
// then renamed over the destination, so any failure leaves the old destination as it was and no
// partial file behind. Keeps the source's modification time, permission bits and holes. A
// destination that is a link is replaced by the copy; nothing is written through it. The source
// must be a regular file (or a link to one); it is opened without blocking, so a FIFO or device
// swapped in is refused at once. A destination that is the source itself (same path, a link to
// it, the same folder reached another way) is refused and left untouched.
FileResult copyFile(const std::string& source, const std::string& destination);
// The same, telling progress (when given) how it goes and stopping when it is given up. A
// failure on the destination's side that later files would meet too (an I/O error, a lost
// connection, a vanished folder) is marked destinationLost.
FileResult copyFile(const std::string& source, const std::string& destination,
                    CopyProgress* progress);

// Removes the regular files with the temporary names a copy gives its unfinished files
// (temporary_names.h) from folder; returns how many.
int removeCopyLeftovers(const std::string& folder, CopyProgress* progress = nullptr);

// Whether a folder is on a network file system or a FUSE mount (where calls may hang).
bool isRemoteFolder(const std::string& folder);

// How files reach a share that GVfs has mounted: the fastest way (a connection of our own, GIO
// where ours is refused), GIO alone, or its FUSE folder.
enum class ShareRoute { Fastest, Gio, Fuse };

// A copy from sourceFolder into destinationFolder, a WatchedCopySession: when either is remote,
// every operation runs on a worker thread and is given up after copyStallLimit without
// progress. A GVfs share's FUSE folder is written through a connection of our own or GIO where
// that is faster (see file_copy_smb.h, file_copy_gio.h); route forces one way, for measuring.
std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                       const std::string& destinationFolder,
                                       std::function<void()> whileWaiting,
                                       ShareRoute route = ShareRoute::Fastest);

// Refuses an existing name with "A folder or file named … already exists.".
FileResult createFolder(const std::string& path);
// Device and inode equality; false when either cannot be looked up.
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform::linux_files
