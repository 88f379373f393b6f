#pragma once

#include <string>

// Where an installed program keeps its read-only data, relative to its own folder.
namespace platform::linux_fs {

// The folder of the first-install drive-button files for a program in `programFolder`: the
// data folder of an install (<prefix>/share/varnel beside <prefix>/bin, wherever the prefix
// was moved to) when it exists, otherwise `programFolder` itself (a build folder, where the
// build puts the files beside the program).
std::string defaultsFolderFor(const std::string& programFolder);

} // namespace platform::linux_fs
