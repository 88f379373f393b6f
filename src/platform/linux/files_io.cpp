#include "platform/linux/files_io.h"

#include "platform/linux/files_mounts.h"
#include "platform/linux/install_layout.h"
#include "platform/linux/user_folders.h"
#include "platform/temporary_names.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_fs {
namespace {

std::string reason(int error) {
    return std::strerror(error);
}

FileResult cannotWrite(const std::string& path, const std::string& why) {
    return FileResult::failure("Cannot write " + path + ": " + why);
}

FileResult cannotWrite(const std::string& path, int error) {
    return cannotWrite(path, reason(error));
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x". The root is a case of its own
// because cutting at position 0 would leave an empty path.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a file that is not an ordinary one is, for the message that refuses it. A folder keeps
// the system's own words.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return reason(EISDIR);
    if (S_ISFIFO(mode))
        return "Is a named pipe (FIFO), not an ordinary file";
    if (S_ISCHR(mode))
        return "Is a character device, not an ordinary file";
    if (S_ISBLK(mode))
        return "Is a block device, not an ordinary file";
    if (S_ISSOCK(mode))
        return "Is a socket, not an ordinary file";
    return "Is not an ordinary file";
}

// The refusal of `path`, whose target (itself, or what its link names) has `mode`.
std::string notOrdinary(const std::string& path, mode_t mode) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::string kind = kindOf(mode);
        // The kind now continues a sentence, so "Is a named pipe" becomes "is a named pipe". The
        // cast is needed because tolower is undefined for negative char values.
        kind[0] = char(std::tolower(static_cast<unsigned char>(kind[0])));
        return "Is a link to " + realPathOf(path) + ", which " + kind;
    }
    return kindOf(mode);
}

// Returns 0 or the errno of the failed write. One write may take only part of the data: if 4096 of
// 10000 bytes go out, the loop goes on with the remaining 5904.
int writeAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= size_t(written);
    }
    return 0;
}

// The process id in one of our temporary names, or 0.
pid_t writerOf(const std::string& candidate, const std::string& name) {
    if (!isTemporaryNameFor(candidate, name))
        return 0;
    // The check above guarantees the prefix, so substr stays in range; strtol then stops at the
    // first character that is not a digit.
    const std::string numbers = candidate.substr(temporary_names::storedPrefix(name).size());
    return pid_t(std::strtol(numbers.c_str(), nullptr, 10));
}

// Temporary files an interrupted write left: only our own pattern, only ordinary files, and
// only when the process that made one has ended.
void removeLeftovers(const std::string& folder, const std::string& name) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string candidate = entry->d_name;
        const pid_t writer = writerOf(candidate, name);
        // kill treats 0 and negative numbers as process groups, so they must not reach it. This
        // process's own files are left alone, as it is still running.
        if (writer <= 0 || writer == ::getpid())
            continue;
        // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
        // runs under another user, so only ESRCH proves that it has ended.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        const std::string path = folder + "/" + candidate;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // some file systems cannot sync a folder; the rename itself has happened
    ::close(fd);
}

std::optional<std::string> refuse(std::string* whyNot, std::string why) {
    if (whyNot)
        *whyNot = std::move(why);
    return std::nullopt;
}

} // namespace

std::optional<std::string> readFile(const std::string& path, std::string* whyNot,
                                    std::size_t limit) {
    // Looked at before it is opened: opening a device or a named pipe can block or act.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return refuse(whyNot, reason(errno));
    if (!S_ISREG(before.st_mode))
        return refuse(whyNot, notOrdinary(path, before.st_mode));

    // The path may have changed since the stat: without O_NONBLOCK, opening a FIFO would wait for
    // a writer. The fstat below then checks the file that was really opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(whyNot, reason(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(whyNot, notOrdinary(path, opened.st_mode));
    }

    std::string bytes;
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a file of exactly `limit` bytes from a larger one.
        const size_t room = limit + 1 - bytes.size();
        // With a limit of 100, room starts at 101. After 100 bytes it is 1, and a read of 0 then
        // proves the end of the file; a 101st byte is refused. Room never reaches 0 here, which
        // would look like the end of the file.
        const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            return refuse(whyNot, reason(error));
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
        if (bytes.size() > limit) {
            ::close(fd);
            return refuse(whyNot, "Is larger than " + std::to_string(limit / 1024) +
                                      " KiB, more than a file of this kind ever holds");
        }
    }
    ::close(fd);
    return bytes;
}

FileResult writeFileAtomically(const std::string& path, const std::string& bytes) {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/')
        return FileResult::failure("Cannot write \"" + path + "\": not a file name");

    // A link is kept: the file it names is replaced.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT)
            return cannotWrite(path, errno);
    } else if (S_ISLNK(link.st_mode)) {
        target = realPathOf(path);
        if (target.empty()) {
            if (errno == ENOENT)
                return cannotWrite(path, "Is a link to a file that does not exist");
            return cannotWrite(path, errno);
        }
    }

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode))
            return cannotWrite(path, notOrdinary(path, old.st_mode));
        // As the copy engine and Windows do, even for a user whom the system would let.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return cannotWrite(path, "Is read-only");
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return cannotWrite(path, errno);
    }

    const std::string folder = folderOf(target);
    removeLeftovers(folder, nameOf(target));
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            folder + "/" +
            temporary_names::nextStored(nameOf(target), static_cast<unsigned long>(::getpid()));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return cannotWrite(path, errno);
    }
    if (fd < 0)
        return cannotWrite(path, EEXIST);

    auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return cannotWrite(path, error);
    };

    if (replacing) {
        // Only a privileged writer can give the file back to its owner; others own the new one.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
    }
    if (const int error = writeAll(fd, bytes))
        return fail(error);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(errno);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    syncFolder(folder);
    return FileResult::success();
}

bool isTemporaryNameFor(const std::string& candidate, const std::string& name) {
    return temporary_names::isStored(candidate, name);
}

// Looks at the name itself, so a link whose target is missing still counts as existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Works upwards until a folder exists, then creates on the way back: for "/a/b/c" with only "/a"
// present, it makes "/a/b" and then "/a/b/c". "/" and "." end the climb.
bool makeFolders(const std::string& folder) {
    if (folder.empty())
        return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && parent != "." && !makeFolders(parent))
        return false;
    // EEXIST counts as success, as another process may have made the folder since the stat.
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// Creating an entry in a folder takes search permission as well as write permission.
bool canWriteIn(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string userConfigFolder() {
    return user_folders::configHome() + "/varnel";
}

std::string configFolderFor(const std::string& programFolder, const std::string& userFolder) {
    // An installed program never writes beside itself, even as root: its defaults are elsewhere.
    const std::string defaults = defaultsFolderFor(programFolder);
    if (defaults == programFolder && canWriteIn(programFolder))
        return programFolder;
    // Without a usable user folder the answer is the program's folder, even if that cannot be
    // written to.
    if (!makeFolders(userFolder) || !canWriteIn(userFolder))
        return programFolder;
    for (int n = 1; n <= 5; ++n) {
        const std::string name = "/config" + std::to_string(n) + ".ini";
        // A file already in the user's folder is kept, so defaults fill gaps and never undo the
        // user's changes.
        if (exists(userFolder + name))
            continue;
        if (const auto bytes = readFile(defaults + name))
            writeFileAtomically(userFolder + name, *bytes);
    }
    return userFolder;
}

} // namespace platform::linux_fs
