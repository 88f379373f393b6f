/*
 * Answers the program's file requests on Linux by passing reading, writing, copying and listing to
 * the linux_fs and linux_files helpers, and adds the view of folders as drives. Drives come from
 * two sources, the mount table and the mapped-drive links, and both are read afresh for each
 * question, so no drive list is cached. A folder is matched to a drive by comparing path texts,
 * and the deepest match wins. The bounded lister is the one thing kept between calls, and folder
 * listings and probes both go through it.
 */
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/file_copy.h"
#include "platform/linux/files_io.h"
#include "platform/linux/files_listing.h"
#include "platform/linux/files_mounts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using linux_fs::isUnder;
using linux_fs::realPathOf;

// "F: [\\host\share]" -> "F:", "f:" -> "F:", "/media/usb [USB]" -> "/media/usb".
std::string driveNameOf(const std::string& entry) {
    // A letter with a colon wins over whatever follows it, so "f:\docs" also gives "F:". A label
    // is cut off only when the text ends in "]", which leaves a folder such as "/media/a [b]/c"
    // whole.
    std::string name = entry;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return std::string(1, char(std::toupper(static_cast<unsigned char>(name[0])))) + ":";
    if (!name.empty() && name.back() == ']') {
        if (const auto open = name.find(" ["); open != std::string::npos)
            name.erase(open);
    }
    return name;
}

// "/run/user/0/gvfs/smb-share:server=host,share=docs/a" -> "\\host\docs": the share of a
// folder inside GVfs's FUSE folder, from its name there alone.
std::optional<std::string> gvfsShareOf(const std::string& folder) {
    const std::string marker = "/gvfs/smb-share:";
    const auto at = folder.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + marker.size();
    // When the share's folder is the last part of the path, find gives npos; the count is then far
    // too large and substr stops at the end of the text.
    const std::string fields = folder.substr(start, folder.find('/', start) - start);
    std::string server;
    std::string share;
    size_t from = 0;
    // The comma position is capped at the size, so the last field is handled like the others and
    // then moves `from` past the end. With "server=host,share=docs" (22 characters) `from` goes 0,
    // 12, 23 and the loop ends.
    while (from <= fields.size()) {
        const auto comma = std::min(fields.find(',', from), fields.size());
        const std::string field = fields.substr(from, comma - from);
        if (field.rfind("server=", 0) == 0)
            server = field.substr(7);
        else if (field.rfind("share=", 0) == 0)
            share = field.substr(6);
        from = comma + 1;
    }
    // Both parts are needed to form a share name; with either missing the caller goes on to its
    // next way of naming the drive.
    if (server.empty() || share.empty())
        return std::nullopt;
    return "\\\\" + server + "\\" + share;
}

class LinuxFiles final : public Files {
public:
    std::string programFolder() override {
        // The link in /proc is resolved to the real executable, so starting the program through a
        // symbolic link still gives the folder its file is in.
        const std::string executable = realPathOf("/proc/self/exe");
        const auto slash = executable.find_last_of('/');
        // No slash means the link could not be resolved, as realPathOf then gives an empty string.
        if (slash == std::string::npos)
            return workingFolder();
        // For an executable directly in the root, the cut at position 0 would leave an empty
        // string instead of "/".
        return slash == 0 ? "/" : executable.substr(0, slash);
    }

    std::string configFolder() override {
        return linux_fs::configFolderFor(programFolder(), linux_fs::userConfigFolder());
    }

    FileResult setWorkingFolder(const std::string& folder) override {
        // The working folder belongs to the whole process, so this changes what relative paths
        // mean on every thread.
        if (::chdir(folder.c_str()) != 0)
            return FileResult::failure("Cannot open " + folder + ": " + std::strerror(errno));
        return FileResult::success();
    }

    std::string workingFolder() override {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer))
            return buffer;
        return "/";
    }

    std::optional<std::string> readFile(const std::string& path, std::string* whyNot) override {
        return linux_fs::readFile(path, whyNot);
    }

    FileResult writeFileAtomically(const std::string& path, const std::string& bytes) override {
        return linux_fs::writeFileAtomically(path, bytes);
    }

    FileResult copyFile(const std::string& source, const std::string& destination) override {
        return linux_files::copyFile(source, destination);
    }

    std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                           const std::string& destinationFolder,
                                           std::function<void()> whileWaiting) override {
        return linux_files::beginCopy(sourceFolder, destinationFolder, std::move(whileWaiting));
    }

    FileResult createFolder(const std::string& path) override {
        return linux_files::createFolder(path);
    }

    bool isNormalFile(const std::string& path) override {
        const auto slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The name alone decides first: hidden names and paths that end in a slash are refused
        // without asking the disk.
        if (name.empty() || name[0] == '.')
            return false;
        struct stat info {};
        // stat follows links, so a link to an ordinary file counts and a dangling one does not.
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    bool sameFile(const std::string& a, const std::string& b) override {
        return linux_files::sameFile(a, b);
    }

    FolderListing listFolder(const std::string& folder) override {
        return lister_.list(folder, false);
    }

    FolderListing probeFolder(const std::string& folder) override {
        // Goes through the same lister as listFolder, so a probe is bounded in time too. The entry
        // it may have read is dropped, and callers get just the outcome and the error.
        FolderListing probe = lister_.list(folder, true);
        probe.entries.clear();
        return probe;
    }

    std::vector<DriveInfo> listDrives() override {
        std::vector<DriveInfo> drives = volumes();
        for (const auto& mapped : linux_drives::mappedDrives(false))
            drives.push_back({mapped.name, mapped.linkPath, mapped.remoteName});
        return drives;
    }

    std::string driveOf(const std::string& folder) override {
        const linux_drives::MappedDrive* owner = nullptr;
        // Kept in a local variable because `owner` points into it until the entry is built.
        const auto mapped = linux_drives::mappedDrives(false);
        for (const auto& drive : mapped) {
            // A drive without a known target must be skipped: isUnder would find every absolute
            // path under an empty folder. Among nested targets the longest wins, so
            // "/mnt/nas/docs" beats "/mnt/nas" for a folder inside both.
            if (!drive.target.empty() && isUnder(folder, drive.target) &&
                (!owner || drive.target.size() > owner->target.size()))
                owner = &drive;
        }
        if (owner)
            return driveEntry({owner->name, owner->linkPath, owner->remoteName});
        if (const auto share = gvfsShareOf(folder))
            return *share;
        return Files::driveOf(folder);
    }

    std::string currentFolderOfDrive(const std::string& drive) override {
        const std::string name = driveNameOf(drive);
        const std::string working = workingFolder();

        // Each drive with the real folder its files are in; the deepest one that contains the
        // working folder holds it. A mapped drive's paths read through its link, which is read
        // without entering the share (a hung mount must not block this).
        struct Place {
            std::string name;
            std::string root;
            std::string realRoot;
        };
        std::vector<Place> places;
        for (const DriveInfo& volume : volumes())
            places.push_back({volume.name, volume.root, volume.root});
        for (const auto& mapped : linux_drives::mappedDrives(false))
            places.push_back({mapped.name, mapped.linkPath, mapped.target});

        const Place* owner = nullptr;
        // With equal lengths the later place wins. Mapped drives are added after the volumes, so a
        // mapped drive whose target is a volume's own mount point takes the working folder from
        // that volume.
        for (const Place& place : places) {
            if (!place.realRoot.empty() && isUnder(working, place.realRoot) &&
                (!owner || place.realRoot.size() >= owner->realRoot.size()))
                owner = &place;
        }
        if (owner && owner->name == name) {
            if (owner->root == owner->realRoot)
                return working;
            // Swaps the real folder for the link: with root "/home/u/F", real root "/mnt/nas" and
            // working folder "/mnt/nas/docs" the result is "/home/u/F/docs".
            return owner->root + working.substr(owner->realRoot.size());
        }
        // The drive does not hold the working folder, perhaps because a deeper drive does, so its
        // root is the answer.
        for (const Place& place : places) {
            if (place.name == name)
                return place.root;
        }
        // Not a drive of the list: a folder (even one closed to this user) stands for itself.
        if (name.empty() || name[0] != '/')
            return {};
        const FolderListing probe = probeFolder(name);
        return probe.listed() || probe.error == EACCES ? name : std::string();
    }

private:
    // Has to live as long as this object: it remembers which mounts are not answering, and a new
    // lister for each call would wait for them again.
    linux_fs::BoundedLister lister_{folderAnswerBound};

    static std::vector<DriveInfo> volumes() {
        // The limit here is 16 MiB instead of the default. If the table cannot be read, the empty
        // text still yields the root drive.
        const auto table = linux_fs::readFile("/proc/self/mountinfo", nullptr, 16 << 20);
        return linux_fs::volumeDrives(linux_fs::parseMountInfo(table.value_or("")),
                                      linux_fs::labelsByDevice("/dev/disk/by-label"));
    }
};

} // namespace

std::unique_ptr<Files> makeFiles() {
    return std::make_unique<LinuxFiles>();
}

} // namespace platform
