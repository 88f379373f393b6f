#include "platform/linux/files_io.h"

#include "platform/linux/install_layout.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_fs {
namespace {

std::string reason(int error) {
    return std::strerror(error);
}

FileResult cannotWrite(const std::string& path, int error) {
    return FileResult::failure("Cannot write " + path + ": " + reason(error));
}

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

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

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

// A name no other writer picks: the process id, a counter and the clock.
std::string temporaryNameFor(const std::string& folder, const std::string& name) {
    static unsigned counter = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return folder + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + "-" + std::to_string(ticks % 1000000);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // some file systems cannot sync a folder; the rename itself has happened
    ::close(fd);
}

bool makeFolders(const std::string& folder) {
    if (folder.empty())
        return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && parent != "." && !makeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace

std::optional<std::string> readFile(const std::string& path, std::string* whyNot) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (whyNot)
            *whyNot = reason(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            if (whyNot)
                *whyNot = reason(error);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return bytes;
}

FileResult writeFileAtomically(const std::string& path, const std::string& bytes) {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/')
        return FileResult::failure("Cannot write \"" + path + "\": not a file name");

    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return cannotWrite(path, EISDIR);

    const std::string folder = folderOf(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(folder, nameOf(target));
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

bool canWriteIn(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string userConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/varnel";
    std::string home;
    if (const char* value = std::getenv("HOME"); value && *value)
        home = value;
    else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        home = user->pw_dir;
    return home + "/.config/varnel";
}

std::string configFolderFor(const std::string& programFolder, const std::string& userFolder) {
    // An installed program never writes beside itself, even as root: its defaults are elsewhere.
    const std::string defaults = defaultsFolderFor(programFolder);
    if (defaults == programFolder && canWriteIn(programFolder))
        return programFolder;
    if (!makeFolders(userFolder) || !canWriteIn(userFolder))
        return programFolder;
    for (int n = 1; n <= 5; ++n) {
        const std::string name = "/config" + std::to_string(n) + ".ini";
        if (exists(userFolder + name))
            continue;
        if (const auto bytes = readFile(defaults + name))
            writeFileAtomically(userFolder + name, *bytes);
    }
    return userFolder;
}

} // namespace platform::linux_fs
