#pragma once

#include <optional>
#include <string>
#include <vector>

// Mapped drives on Linux: each drive name ("F:") is a symbolic link in a per-user drives folder
// pointing at the local (FUSE) path of the mounted share. Beside it a note (".F.remote") holds
// the network path and the link's target; only a link that its note describes is one of ours.
// Anything else found at a drive name (a file, a folder, a link the user made) is never
// replaced or removed.
namespace platform::linux_drives {

struct MappedDrive {
    std::string name;       // upper-case letter and colon, "F:"
    std::string linkPath;   // the link in the drives folder
    std::string target;     // where the link points
    std::string remoteName; // the network path, "\\host\share" (with a folder when mapped so)
    bool mounted = false;   // the target answers as a folder (within a bound: fuse_calls.h)
};

// $XDG_DATA_HOME/varnel/drives, or ~/.local/share/varnel/drives.
std::string drivesFolder();
// Our drives, mounted or stale. Without checkMounted nothing behind the links is touched (a
// hung mount cannot block it) and every drive's `mounted` is false.
std::vector<MappedDrive> mappedDrives(bool checkMounted = true);

// "f:" or "F:" gives "F:"; anything that is not one letter and a colon gives nothing.
std::optional<std::string> driveName(const std::string& localName);

enum class NameState {
    Free,  // nothing at the name
    Ours,  // a drive link this program made
    Other, // anything else: left alone
};
// Looks at the link and its note only, never behind the link.
NameState nameState(const std::string& name);

// Our drive of that (normalised) name, mounted or stale, or nothing.
std::optional<MappedDrive> findDrive(const std::string& name, bool checkMounted = true);

// Points the drive at target, replacing our own link of that name, and records the network
// path beside it (the path only: nothing secret is stored). False when the folder cannot be
// written or something that is not ours holds the name.
bool createLink(const std::string& name, const std::string& target, const std::string& remoteName);
// Removes our link and its note; anything else at the name stays.
void removeLink(const std::string& name);

// Whether any process of this user has a file, or its working folder, at or below path.
bool inUse(const std::string& path);

} // namespace platform::linux_drives
