#pragma once

#include "platform/files.h"

// Copying one file and creating a folder, the transfer page's two file operations.
namespace platform::windows_files {

// CopyFileExW into a fresh temporary name in the destination folder, flushed when it replaces an
// existing file, then moved over the destination, so a failure leaves the old destination as it was
// and no partial file behind. CopyFileExW keeps the attributes and the modification time. A
// destination that is the source itself (same volume serial and file index) is refused and left
// untouched.
FileResult copyFile(const std::string& source, const std::string& destination);
// Refuses an existing name with "A folder or file named … already exists.".
FileResult createFolder(const std::string& path);
// Volume serial number and file index equality; false when either cannot be opened.
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform::windows_files
