#pragma once

#include "platform/files.h"

// Copying one file and creating a folder, the transfer page's two file operations.
namespace platform::linux_files {

// Replaces the destination only once the whole copy is written: the data goes to a temporary
// file in the destination folder, is flushed to disk when it replaces an existing file, and is
// then renamed over the destination, so any failure leaves the old destination as it was and no
// partial file behind. Keeps the source's
// modification time and permission bits. A destination that is the source itself (same path,
// a link to it, the same folder reached another way) is refused and left untouched.
FileResult copyFile(const std::string& source, const std::string& destination);
// Refuses an existing name with "A folder or file named … already exists.".
FileResult createFolder(const std::string& path);
// Device and inode equality; false when either cannot be looked up.
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform::linux_files
