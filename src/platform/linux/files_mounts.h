#pragma once

#include "platform/files.h"

#include <map>
#include <string>
#include <vector>

// The volumes of the drive list, read from the kernel's table of mounts.
namespace platform::linux_fs {

// One line of /proc/self/mountinfo, with the escapes (\040 for a space, ...) undone.
struct MountEntry {
    std::string root;       // the folder of the file system that is mounted ("/" for a whole one)
    std::string mountPoint; // where it is mounted
    std::string fsType;     // "ext4", "vfat", "fuse.gvfsd-fuse", ...
    std::string source;     // "/dev/sdb1", "tmpfs", ...
};

std::vector<MountEntry> parseMountInfo(const std::string& text);

// Whether `path` is `folder` or lies below it ("/" holds every absolute path); by text alone.
bool isUnder(const std::string& path, const std::string& folder);
// The path with every link followed, or empty when it cannot be resolved.
std::string realPathOf(const std::string& path);

// Whether a mount is a volume a user copies files to or from: removable media and other
// mounts under /media, /run/media and /mnt, and whole block-device file systems elsewhere;
// never a pseudo file system, the system's own folders (/proc, /sys, /dev, /run), snap
// packages or the GVfs FUSE folder. The root file system is listed on its own.
bool isVolume(const MountEntry& mount);

// Labels by the real path of their block device, from a folder of links named after the labels
// such as /dev/disk/by-label (whose names escape characters as \xHH).
std::map<std::string, std::string> labelsByDevice(const std::string& byLabelFolder);

// "/" first, then the volumes sorted by mount point, each with its label when one is known.
std::vector<DriveInfo> volumeDrives(const std::vector<MountEntry>& mounts,
                                    const std::map<std::string, std::string>& labels);

} // namespace platform::linux_fs
