/*
 * Keeps drive mappings purely as file system entries: no table is held in memory, so each lookup
 * reads the link and note afresh. inspect() is the centre. It classifies one name from its link
 * and note, and the lookups, createLink and removeLink act on its answer. createLink puts the note
 * in place first and the link second, each through a rename. inUse stands apart and searches /proc
 * for open paths.
 */
#include "platform/linux/drive_links.h"
#include "platform/linux/fuse_calls.h"
#include "platform/linux/user_folders.h"
#include "platform/temporary_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform::linux_drives {
namespace {

constexpr std::size_t MaxNote = 8192;

std::string linkPathOf(const std::string& name) {
    return drivesFolder() + "/" + name;
}

// The note of drive "F:" is ".F.remote" beside its link: the network path, then the target.
std::string noteFile(const std::string& name) {
    return drivesFolder() + "/." + name.substr(0, 1) + ".remote";
}

// Compares whole path components, not just a prefix. With root "/a/gvfs", "/a/gvfs/x" matches
// because path[7] is '/', while "/a/gvfs2" does not because path[7] is '2'. An empty root matches
// nothing, so an unknown runtime folder vouches for no link.
bool atOrBelow(const std::string& path, const std::string& root) {
    if (root.empty() || path.compare(0, root.size(), root) != 0)
        return false;
    return path.size() == root.size() || path[root.size()] == '/' || root.back() == '/';
}

// GVfs's FUSE folder: notes written before they carried the target are trusted only for links
// into it.
std::string fuseFolder() {
    const std::string runtime = user_folders::runtimeFolder();
    return runtime.empty() ? std::string() : runtime + "/gvfs";
}

struct Note {
    std::string remoteName;
    // Unset when the note holds only its first line; inspect() then falls back to the FUSE folder
    // test.
    std::optional<std::string> target;
};

// Only a plain file of this user is a note: never read through a link, never a FIFO.
std::optional<Note> readNote(const std::string& name) {
    // O_NOFOLLOW makes the open itself fail on a link. O_NONBLOCK lets it return at once on a FIFO
    // without a writer, so that fstat can then reject it.
    const int fd = ::open(noteFile(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    bool ok = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        info.st_size <= off_t(MaxNote)) {
        char buffer[MaxNote];
        ssize_t n = 0;
        // The file may grow after fstat, so the length is tested here too. Leaving on that test
        // keeps n above zero, and a read error leaves it negative; either way the note is refused.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= MaxNote)
            text.append(buffer, std::size_t(n));
        ok = n == 0;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    Note note;
    const std::size_t first = text.find('\n');
    note.remoteName = text.substr(0, first);
    // "R\nT\n" gives remoteName "R" and target "T". "R\n" has nothing after its newline, so target
    // stays unset.
    if (first != std::string::npos && first + 1 < text.size()) {
        const std::size_t second = text.find('\n', first + 1);
        note.target = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                         : second - first - 1);
    }
    return note;
}

struct Found {
    NameState state = NameState::Free;
    MappedDrive drive;
};

Found inspect(const std::string& name, bool checkMounted) {
    Found found;
    found.drive.name = name;
    found.drive.linkPath = linkPathOf(name);
    struct stat info {};
    if (::lstat(found.drive.linkPath.c_str(), &info) != 0) {
        // Only ENOENT proves the name empty. After another error, such as a denied search, the
        // name counts as taken and createLink keeps off it.
        found.state = errno == ENOENT ? NameState::Free : NameState::Other;
        return found;
    }
    // Set before the checks, so that each early return below reports Other; only a link that
    // passes them all becomes Ours.
    found.state = NameState::Other;
    if (!S_ISLNK(info.st_mode))
        return found;
    std::error_code failure;
    const std::string target = fs::read_symlink(found.drive.linkPath, failure).string();
    const std::optional<Note> note = readNote(name);
    if (failure || !note)
        return found;
    // With a recorded target the link must match it exactly, so a link that was since pointed
    // elsewhere is no longer ours.
    if (note->target ? *note->target != target : !atOrBelow(target, fuseFolder()))
        return found;
    found.state = NameState::Ours;
    found.drive.target = target;
    found.drive.remoteName = note->remoteName;
    // A mount whose gvfsd-fuse does not answer is not one that can be used.
    found.drive.mounted = checkMounted && fuse_calls::isFolder(target).value_or(false);
    return found;
}

// Written to a new file of a fresh name (created exclusively, so never an existing file or a
// planted link), flushed, then renamed over the note.
bool writeNote(const std::string& name, const std::string& contents) {
    // mkostemp writes the chosen name into this string, which the rename and unlink below then
    // use.
    std::string temporary = temporary_names::linuxNoteTemplate(noteFile(name));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < contents.size();) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        // A short write continues from done; an error or a write of nothing ends the loop.
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    // The call stands before "&& ok" so that flush and close run even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), noteFile(name).c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

std::string drivesFolder() {
    return user_folders::dataHome() + "/varnel/drives";
}

std::optional<std::string> driveName(const std::string& localName) {
    // isalpha follows the locale and may accept bytes above 0x7f, so those are refused separately.
    if (localName.size() != 2 || localName[1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(localName[0])) ||
        static_cast<unsigned char>(localName[0]) > 0x7f)
        return std::nullopt;
    return std::string(1, char(std::toupper(static_cast<unsigned char>(localName[0])))) + ":";
}

NameState nameState(const std::string& name) {
    return inspect(name, false).state;
}

std::optional<MappedDrive> findDrive(const std::string& name, bool checkMounted) {
    Found found = inspect(name, checkMounted);
    if (found.state != NameState::Ours)
        return std::nullopt;
    return found.drive;
}

std::vector<MappedDrive> mappedDrives(bool checkMounted) {
    std::vector<MappedDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (std::optional<MappedDrive> drive =
                findDrive(std::string(1, letter) + ":", checkMounted))
            drives.push_back(*drive);
    return drives;
}

bool createLink(const std::string& name, const std::string& target, const std::string& remoteName) {
    // The note separates its fields by newlines: a remoteName "a\nb" would be read back as "a"
    // with target "b".
    if (remoteName.find('\n') != std::string::npos || target.find('\n') != std::string::npos)
        return false;
    std::error_code failure;
    fs::create_directories(drivesFolder(), failure);
    if (failure || inspect(name, false).state == NameState::Other)
        return false;
    // If a free name gets its note but no link, it still counts as Free, since inspect() looks for
    // the link first.
    if (!writeNote(name, remoteName + "\n" + target + "\n"))
        return false;
    // A new link of a fresh name beside the old one, then renamed over it, so the name never
    // dangles and no existing file is ever touched.
    const std::string link = linkPathOf(name);
    std::string temporary;
    for (int attempt = 0; attempt < 16 && temporary.empty(); ++attempt) {
        const std::string candidate = temporary_names::linuxLinkCandidate(noteFile(name));
        // symlink never replaces an existing entry, so a taken candidate gives EEXIST and another
        // is tried, up to 16 times.
        if (::symlink(target.c_str(), candidate.c_str()) == 0)
            temporary = candidate;
        else if (errno != EEXIST)
            return false;
    }
    if (temporary.empty())
        return false;
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The link goes first: a note left alone still means Free, whereas a link without its note would
// count as Other and could not be removed here.
void removeLink(const std::string& name) {
    if (inspect(name, false).state != NameState::Ours)
        return;
    ::unlink(linkPathOf(name).c_str());
    ::unlink(noteFile(name).c_str());
}

// Compares the text of the /proc links, which the kernel gives as resolved paths, so a path that
// itself runs through a link finds no match.
bool inUse(const std::string& path) {
    if (path.empty())
        return false;
    const uid_t user = ::getuid();
    std::error_code failure;
    for (fs::directory_iterator process("/proc", failure), end; !failure && process != end;
         process.increment(failure)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        struct stat owner {};
        // A process may end during the scan; a failed stat just skips it.
        if (::stat(process->path().c_str(), &owner) != 0 || owner.st_uid != user)
            continue;
        std::error_code ignored;
        const fs::path cwd = fs::read_symlink(process->path() / "cwd", ignored);
        if (!ignored && atOrBelow(cwd.string(), path))
            return true;
        // Kept apart from failure, so that an unreadable fd folder ends only this process's
        // listing and not the whole scan.
        std::error_code listing;
        for (fs::directory_iterator fd(process->path() / "fd", listing), fdEnd;
             !listing && fd != fdEnd; fd.increment(listing)) {
            const fs::path open = fs::read_symlink(fd->path(), ignored);
            if (!ignored && atOrBelow(open.string(), path))
                return true;
        }
    }
    return false;
}

} // namespace platform::linux_drives
