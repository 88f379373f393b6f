#pragma once

#include <string>

namespace platform {

// Why `name` (UTF-8) cannot be the name of a new folder inside another one, in words a user
// understands; empty when it can. Refuses what would leave the folder it is meant for (path
// separators, "." and "..") and what this platform's file system does not accept in a name.
std::string folderNameProblem(const std::string& name);

} // namespace platform
