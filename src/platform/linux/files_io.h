#pragma once

#include "platform/files.h"

#include <optional>
#include <string>

// Reading and safely replacing small files, and choosing where the drive-button files live.
namespace platform::linux_fs {

// The whole file as bytes; on failure nullopt and, when asked, the system's reason
// ("No such file or directory", "Permission denied", ...).
std::optional<std::string> readFile(const std::string& path, std::string* whyNot = nullptr);

// Writes `bytes` to a new file beside `path`, flushes it to the disk and renames it over
// `path`. The old file's permissions are kept; on any failure the temporary file is removed
// and `path` is untouched. A symbolic link is written through to the file it names.
FileResult writeFileAtomically(const std::string& path, const std::string& bytes);

// True when this user may create and replace files in `folder`.
bool canWriteIn(const std::string& folder);

// $XDG_CONFIG_HOME/varnel, or ~/.config/varnel.
std::string userConfigFolder();

// `programFolder` when this user can write there and it is not an installed program's folder.
// Otherwise `userFolder`, created when missing, with each of config1.ini .. config5.ini that it
// lacks copied from the defaults folder (defaultsFolderFor: an install's share/varnel, else
// `programFolder`); a file already there is never replaced. When `userFolder` cannot be made,
// `programFolder`.
std::string configFolderFor(const std::string& programFolder, const std::string& userFolder);

} // namespace platform::linux_fs
