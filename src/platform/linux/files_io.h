#pragma once

#include "platform/files.h"

#include <cstddef>
#include <optional>
#include <string>

// The one way in and out for the small files the program keeps (the drive-button files, the
// settings, the remembered connections, the registry store): reading and safely replacing
// them, and choosing where the drive-button files live.
namespace platform::linux_fs {

// Larger than any file of the program's own; a larger one is refused, not read.
constexpr std::size_t StoredFileLimit = std::size_t(1) << 20;

// The whole file as bytes; on failure nullopt and, when asked, the reason ("No such file or
// directory", "Permission denied", "Is a named pipe (FIFO), not an ordinary file", ...).
// Only ordinary files are read (a link to one is followed); nothing else is even opened, and
// the open never blocks. A file with more than `limit` bytes is refused; the limit counts the
// bytes actually read, whatever size the file claims.
std::optional<std::string> readFile(const std::string& path, std::string* whyNot = nullptr,
                                    std::size_t limit = StoredFileLimit);

// Writes `bytes` to a new file beside the target, flushes it to the disk and renames it over
// the target. The target is `path`, or for a symbolic link the file it names, so the link
// stays a link. Only an ordinary file or a missing one is written: a folder, device, named
// pipe, a link to one of these and a read-only file are refused with the reason. The old
// file's permissions are kept; on any failure the temporary file is removed and the target is
// untouched. Temporary files of this kind that an earlier, ended process left are removed.
FileResult writeFileAtomically(const std::string& path, const std::string& bytes);

// True for the name of a temporary file that writeFileAtomically makes for `name`.
bool isTemporaryNameFor(const std::string& candidate, const std::string& name);

// True when something (a file, a folder, a link, even a dangling one) has this name.
bool exists(const std::string& path);
// Creates the folder and the folders above it that are missing; true when it is there.
bool makeFolders(const std::string& folder);

// True when this user may create and replace files in `folder`.
bool canWriteIn(const std::string& folder);

// The per-user folder of the program's own files: configHome()/varnel.
std::string userConfigFolder();

// `programFolder` when this user can write there and it is not an installed program's folder.
// Otherwise `userFolder`, created when missing, with each of config1.ini .. config5.ini that it
// lacks copied from the defaults folder (defaultsFolderFor: an install's share/varnel, else
// `programFolder`); a file already there is never replaced. When `userFolder` cannot be made,
// `programFolder`.
std::string configFolderFor(const std::string& programFolder, const std::string& userFolder);

} // namespace platform::linux_fs
