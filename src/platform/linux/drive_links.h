#pragma once

#include <optional>
#include <string>
#include <vector>

// Mapped drives on Linux: each drive name ("F:") is a symbolic link in a per-user drives folder
// pointing at the local (FUSE) path of the mounted share.
namespace platform::linux_drives {

struct MappedDrive {
    std::string name;       // upper-case letter and colon, "F:"
    std::string linkPath;   // the link in the drives folder
    std::string target;     // where the link points
    std::string remoteName; // the network path, "\\host\share" (with a folder when mapped so)
    bool mounted = false;   // the target is there and readable
};

// $XDG_DATA_HOME/varnel/drives, or ~/.local/share/varnel/drives.
std::string drivesFolder();
// Without checkMounted nothing behind the links is touched (a hung mount cannot block it) and
// every drive's `mounted` is false.
std::vector<MappedDrive> mappedDrives(bool checkMounted = true);

// "f:" or "F:" gives "F:"; anything that is not one letter and a colon gives nothing.
std::optional<std::string> driveName(const std::string& localName);

// The drive of that (normalised) name, mounted or stale, or nothing when there is no link.
std::optional<MappedDrive> findDrive(const std::string& name, bool checkMounted = true);

// Points the drive at target, replacing any link of that name, and records the network path
// beside it (the path only: nothing secret is stored). False when the folder cannot be written.
bool createLink(const std::string& name, const std::string& target, const std::string& remoteName);
void removeLink(const std::string& name);

// Whether any process of this user has a file, or its working folder, at or below path.
bool inUse(const std::string& path);

} // namespace platform::linux_drives
