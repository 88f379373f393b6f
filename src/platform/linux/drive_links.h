#pragma once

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
std::vector<MappedDrive> mappedDrives();

} // namespace platform::linux_drives
