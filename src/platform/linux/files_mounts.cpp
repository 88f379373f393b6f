/*
 * Turns the kernel's mount table and the folder of disk labels into the list of drives the user
 * sees. The table's text is split into mounts, those that look like volumes are kept, and each
 * gets its label through the real path of its device, the form that both sides are brought to
 * before they are compared. Input that cannot be read counts as empty, so the root drive is in the
 * list regardless. The path helpers here are also used by the listing and drive code.
 */
#include "platform/linux/files_mounts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sstream>

namespace platform::linux_fs {
namespace {

// \040 (space), \011 (tab), \012 (line feed) and \134 (backslash) stand for themselves.
std::string unescapeOctal(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // In "a\040b" the backslash is at 1, the digits give 32 (a space), and the loop goes on at
        // "b". Decoded text is not looked at again, so "\134040" becomes a backslash followed by
        // "040", not a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '7'; })) {
                text += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// udev writes a label's unsafe characters as \xHH.
std::string unescapeHex(const std::string& name) {
    std::string text;
    for (size_t i = 0; i < name.size(); ++i) {
        // "USB\x20DISK" becomes "USB DISK"; a backslash without the full form is kept as it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            text += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        text += name[i];
    }
    return text;
}

const std::set<std::string>& pseudoFileSystems() {
    static const std::set<std::string> names = {
        "autofs",      "binfmt_misc", "bpf",        "cgroup",    "cgroup2",  "configfs",
        "debugfs",     "devpts",      "devtmpfs",   "efivarfs",  "fusectl",  "fuse.gvfsd-fuse",
        "fuse.portal", "hugetlbfs",   "mqueue",     "nsfs",      "proc",     "pstore",
        "ramfs",       "rpc_pipefs",  "securityfs", "selinuxfs", "squashfs", "sysfs",
        "tracefs"};
    return names;
}

} // namespace

bool isUnder(const std::string& path, const std::string& folder) {
    // The root needs its own test, since adding a slash to it would give "//". For other folders
    // the added slash keeps "/mnt/nas2" from counting as inside "/mnt/nas". Only text is compared,
    // so links and ".." must be resolved beforehand and `folder` must not end in a slash.
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

std::string realPathOf(const std::string& path) {
    // realpath allocates the result, which has to be freed here. It fails when a part of the path
    // is missing, and the caller gets an empty string.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return {};
}

std::vector<MountEntry> parseMountInfo(const std::string& text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string word; fields >> word;)
            field.push_back(word);
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type,
        // source, super options
        const auto separator = std::find(field.begin(), field.end(), "-");
        // The number of optional fields varies, so type and source are found from the "-". In "36
        // 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" it is at 7; without "shared:1" it
        // would be at 6, the lowest position accepted.
        if (field.size() < 7 || separator == field.end() || separator - field.begin() < 6 ||
            field.end() - separator < 3)
            continue;
        // Unescaping comes after the split, otherwise a space in a mount point would break it into
        // two fields.
        mounts.push_back({unescapeOctal(field[3]), unescapeOctal(field[4]),
                          unescapeOctal(*(separator + 1)), unescapeOctal(*(separator + 2))});
    }
    return mounts;
}

bool isVolume(const MountEntry& mount) {
    const std::string& where = mount.mountPoint;
    // The root is left out here because volumeDrives adds it itself.
    if (where.empty() || where[0] != '/' || where == "/")
        return false;
    if (pseudoFileSystems().count(mount.fsType))
        return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/snap", "/var/snap"}) {
        if (isUnder(where, system))
            return false;
    }
    // Must come before the "/run" test, which would refuse "/run/media". In these folders a
    // network mount counts as well, whatever its source.
    if (isUnder(where, "/run/media") || isUnder(where, "/media") || isUnder(where, "/mnt"))
        return true;
    if (isUnder(where, "/run"))
        return false;
    // Elsewhere only a whole file system on a device counts, such as "/home" from "/dev/sda2". A
    // bind mount of a subfolder has another root, and tmpfs has no device.
    return mount.root == "/" && mount.source.rfind("/dev/", 0) == 0;
}

std::map<std::string, std::string> labelsByDevice(const std::string& byLabelFolder) {
    std::map<std::string, std::string> labels;
    DIR* folder = ::opendir(byLabelFolder.c_str());
    if (!folder)
        return labels;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string link = byLabelFolder + "/" + name;
        const std::string device = realPathOf(link);
        // Leaves out dangling links and entries that are not links and so lead to no device.
        if (!device.empty() && device != link)
            labels[device] = unescapeHex(name);
    }
    ::closedir(folder);
    return labels;
}

std::vector<DriveInfo> volumeDrives(const std::vector<MountEntry>& mounts,
                                    const std::map<std::string, std::string>& labels) {
    auto labelOf = [&](const std::string& source) {
        // Names such as "/dev/mapper/x" are links, while the labels are stored under the real
        // device. A source that is no existing path is looked up as written.
        const std::string device = realPathOf(source);
        const auto found = labels.find(device.empty() ? source : device);
        return found == labels.end() ? std::string() : found->second;
    };
    std::string rootLabel;
    std::map<std::string, std::string> volumes; // mount point -> label; a later mount hides one
    for (const MountEntry& mount : mounts) {
        if (mount.mountPoint == "/")
            rootLabel = labelOf(mount.source);
        else if (isVolume(mount))
            volumes[mount.mountPoint] = labelOf(mount.source);
    }
    // The root comes first; the others follow sorted by mount point, the order of the map.
    std::vector<DriveInfo> drives{{"/", "/", rootLabel}};
    for (const auto& [where, label] : volumes)
        drives.push_back({where, where, label});
    return drives;
}

} // namespace platform::linux_fs
