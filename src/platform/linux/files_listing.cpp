#include "platform/linux/files_listing.h"

#include "platform/linux/error_map.h"
#include "platform/linux/files_io.h"

#include <gio/gio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::linux_fs {
namespace {

FolderListing failed(int error) {
    FolderListing listing;
    listing.status = ListingStatus::Failed;
    listing.error = error;
    listing.message = std::strerror(error);
    return listing;
}

EntryType typeOfMode(mode_t mode) {
    if (S_ISDIR(mode))
        return EntryType::Folder;
    if (S_ISREG(mode))
        return EntryType::File;
    return EntryType::Other;
}

// A link counts as what it points at, as the lists show a linked folder as a folder.
EntryType typeOf(int folderFd, const dirent& entry) {
    // The type that readdir delivers costs no further call. A link needs a stat that follows it,
    // and so does a file system that leaves the type open; a dangling link ends up as Other.
    switch (entry.d_type) {
    case DT_DIR:
        return EntryType::Folder;
    case DT_REG:
        return EntryType::File;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat info {};
        if (::fstatat(folderFd, entry.d_name, &info, 0) != 0)
            return EntryType::Other;
        return typeOfMode(info.st_mode);
    }
    default:
        return EntryType::Other;
    }
}

// Picks the longest mount point that contains the path: of "/", "/mnt" and "/mnt/nas", the last
// one holds "/mnt/nas/a". The result points into `mounts`, which must outlive it, and is null when
// nothing matches.
const MountEntry* mountHolding(const std::string& path, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        // A later mount on the same point hides an earlier one.
        if (isUnder(path, mount.mountPoint) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    }
    return best;
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    // The added slash closes the last part, and empty parts are dropped, so "/a//b/" gives "a" and
    // "b". The leading slash is not recorded, and joinComponents puts one in front, so paths are
    // expected to be absolute.
    for (char c : path + "/") {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

std::string joinComponents(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    return path.empty() ? "/" : path;
}

// Takes the error.
FolderListing failedOf(GError* error) {
    FolderListing listing = failed(error_map::errnoOfGio(error));
    g_error_free(error);
    return listing;
}

} // namespace

FolderListing readFolder(const std::string& folder, bool firstOnly, ListingProgress* progress) {
    // O_DIRECTORY makes the open fail with ENOTDIR for anything but a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        // Saved first because close may change errno. The descriptor is still ours here; once
        // fdopendir succeeds the stream owns it, and closedir closes both.
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    FolderListing listing;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it in each round also removes what a failed stat in typeOf left behind.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) {
            // An error replaces the entries read so far, so a partial list is not passed off as
            // the whole folder.
            if (errno != 0)
                listing = failed(errno);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        listing.entries.push_back({name, typeOf(fd, *entry), name[0] == '.', false});
        if (progress)
            progress->advance();
        // Comes after "." and ".." are skipped; an empty folder still passes the probe, just with
        // no entry.
        if (firstOnly)
            break;
    }
    ::closedir(stream);
    return listing;
}

std::optional<FolderListing> enumerateShareFolder(const std::string& folder, bool firstOnly,
                                                  ListingProgress* progress) {
    GFile* file = g_file_new_for_path(folder.c_str());
    // Without GVfs the path stays a local one, read through the FUSE daemon.
    if (g_file_is_native(file)) {
        g_object_unref(file);
        return std::nullopt;
    }
    GError* error = nullptr;
    // A probe asks for the folder itself: an enumeration, even one closed after its first
    // entry, makes the share's daemon read the whole folder, and the listing that follows
    // waits behind it.
    if (firstOnly) {
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                            G_FILE_QUERY_INFO_NONE, nullptr, &error);
        g_object_unref(file);
        if (!info)
            return failedOf(error);
        const bool folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
        g_object_unref(info);
        // Success is a listing without entries. Something that exists but is not a folder gives
        // ENOTDIR, the same answer readFolder gets from open.
        return folder ? FolderListing{} : failed(ENOTDIR);
    }
    GFileEnumerator* enumerator = g_file_enumerate_children(
        file, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    g_object_unref(file);
    if (!enumerator)
        return failedOf(error);
    FolderListing listing;
    // Null means either the end or a failure; only `error`, tested after the loop, tells them
    // apart.
    while (GFileInfo* info = g_file_enumerator_next_file(enumerator, nullptr, &error)) {
        const char* name = g_file_info_get_name(info);
        EntryType type = EntryType::Other;
        switch (g_file_info_get_file_type(info)) {
        case G_FILE_TYPE_DIRECTORY:
            type = EntryType::Folder;
            break;
        case G_FILE_TYPE_REGULAR:
            type = EntryType::File;
            break;
        default:
            break;
        }
        // The name belongs to `info`, so it has to be used before the unref below.
        if (name && *name)
            listing.entries.push_back({name, type, name[0] == '.', false});
        g_object_unref(info);
        if (progress)
            progress->advance();
        if (firstOnly)
            break;
    }
    // As in readFolder, a failure midway discards the entries already collected.
    if (error)
        listing = failedOf(error);
    g_file_enumerator_close(enumerator, nullptr, nullptr);
    g_object_unref(enumerator);
    return listing;
}

bool mayHang(const MountEntry& mount) {
    static const char* const network[] = {"nfs", "nfs4", "cifs", "smb3",      "smbfs",
                                          "9p",  "afs",  "ceph", "glusterfs", "davfs"};
    // The prefix covers "fuse.sshfs" and "fuse.gvfsd-fuse" as well as "fuseblk", so disks served
    // by a FUSE driver count too. The network types below are compared whole.
    if (mount.fsType.rfind("fuse", 0) == 0)
        return true;
    for (const char* type : network) {
        if (mount.fsType == type)
            return true;
    }
    return false;
}

Place placeOf(const std::string& path, const std::vector<MountEntry>& mounts) {
    // `pending` holds the parts still to walk and `resolved` the path so far. Take
    // "/home/u/F/docs" on a local disk, with F linking to an NFS mount at "/mnt/nas": at F the
    // walk restarts with mnt, nas, docs, and from nas onwards parts are taken unread, giving
    // "/mnt/nas/docs" on that mount.
    std::vector<std::string> pending = componentsOf(path);
    std::vector<std::string> resolved;
    int links = 0;
    size_t at = 0;
    while (at < pending.size()) {
        const std::string part = pending[at++];
        if (part == ".")
            continue;
        if (part == "..") {
            // Links before this part are already replaced, so ".." leaves the link's target, as
            // the kernel does it. At the root it has no effect.
            if (!resolved.empty())
                resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
        const std::string candidate = joinComponents(resolved);
        // A mount point or anything inside a mount that may hang is taken as written: even
        // lstat of a mount point asks the mounted file system.
        const MountEntry* mount = mountHolding(candidate, mounts);
        if (mount && mayHang(*mount))
            continue;
        struct stat info {};
        // A missing part is kept as written, so the real open reports the error. Only links are
        // counted, and after 40 they are no longer followed, which ends the walk when two links
        // point at each other.
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || ++links > 40)
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        // The link's own name goes, so a relative target continues from the folder holding the
        // link; an absolute one starts again at the root.
        resolved.pop_back();
        if (target[0] == '/')
            resolved.clear();
        std::vector<std::string> rest = componentsOf(std::string(target, size_t(length)));
        // The target is walked before the parts that followed the link, because it may contain
        // links and ".." itself.
        rest.insert(rest.end(), pending.begin() + long(at), pending.end());
        pending = std::move(rest);
        at = 0;
    }
    Place place;
    place.path = joinComponents(resolved);
    place.mount = mountHolding(place.path, mounts);
    return place;
}

FolderListing BoundedLister::list(const std::string& folder, bool firstOnly) {
    const auto table = linux_fs::readFile("/proc/self/mountinfo");
    // place.mount points into this vector, so it must stay alive until the key is built. Without a
    // readable table there is no mount, and the key falls back to "/".
    const std::vector<MountEntry> mounts = parseMountInfo(table.value_or(""));
    const Place place = placeOf(folder, mounts);
    const bool share = place.mount && place.mount->fsType == "fuse.gvfsd-fuse";
    // What one stuck call blocks: its mount, or with GVfs (one FUSE folder for every share) its
    // share's folder.
    std::string key = place.mount ? place.mount->mountPoint : std::string("/");
    if (share && place.path.size() > key.size() + 1) {
        // For "/run/user/0/gvfs/smb-share:server=host,share=docs/a" the key ends before "/a", so
        // one stuck share does not block the others. If the path is the share's folder itself, no
        // slash is found and the whole path is the key.
        const auto end = place.path.find('/', key.size() + 1);
        key = place.path.substr(0, end);
    }

    // GIO knows a share's folder by its path below the FUSE folder, not by a link to it.
    const std::string resolved = place.path;
    // The work captures copies only: an abandoned call can outlive this function, and with it
    // `mounts` and `place`.
    return calls_.run(
        key,
        [folder, resolved, firstOnly, share](ListingProgress& progress) {
            std::optional<FolderListing> listing;
            // GIO may not map the path to a share; the result then stays empty and the folder is
            // read through FUSE below.
            if (share)
                listing = enumerateShareFolder(resolved, firstOnly, &progress);
            if (!listing)
                listing = readFolder(folder, firstOnly, &progress);
            return std::move(*listing);
        },
        ETIMEDOUT);
}

} // namespace platform::linux_fs
