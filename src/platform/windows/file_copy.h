#pragma once

#include "platform/files.h"

// Copying one file and creating a folder, the transfer page's two file operations.
namespace platform::windows_files {

FileResult copyFile(const std::string& source, const std::string& destination);
FileResult createFolder(const std::string& path);
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform::windows_files
