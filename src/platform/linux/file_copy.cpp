#include "platform/linux/file_copy.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::linux_files {
namespace {

constexpr size_t bufferSize = size_t(1) << 20;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Closes now and reports the error that close may carry (a late write error on some
    // network file systems).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string errorText(int error) {
    return std::strerror(error);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// Moves the rest of `in` (from *inOffset) to `out` (at *outOffset) through a buffer.
int copyThroughBuffer(int in, int out, off_t* inOffset, off_t* outOffset) {
    // Kept for the next file: allocating (and faulting in) a fresh buffer per file would cost
    // more than copying a small file.
    thread_local const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::pread(in, buffer.get(), bufferSize, *inOffset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        *inOffset += got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.get() + done, size_t(got - done), *outOffset);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
            *outOffset += put;
        }
    }
}

// Copies all of `in` (`size` bytes by its last look) into the empty file `out`: a reflink where
// the file system shares blocks, else copy_file_range inside the kernel, else a large buffer.
// Returns 0 or an errno value.
int copyData(int in, int out, off_t size) {
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return 0;
    off_t inOffset = 0;
    off_t outOffset = 0;
    while (inOffset < size) {
        const ssize_t moved = ::copy_file_range(in, &inOffset, out, &outOffset, size_t(1) << 30, 0);
        if (moved > 0)
            continue;
        if (moved == 0)
            break; // shorter than it said: the buffer finds the real end
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
            errno == EBADF || errno == ETXTBSY)
            break;
        return errno;
    }
    // Also reads what a file whose size the kernel does not know (or that grew) still holds.
    return copyThroughBuffer(in, out, &inOffset, &outOffset);
}

// Links a file opened with O_TMPFILE under `path`; fails with EEXIST when the name is taken.
int giveName(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // Without the capability that AT_EMPTY_PATH asks for, the descriptor's /proc link does it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

std::string temporaryNameIn(const std::string& folder) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder + (folder == "/" ? "" : "/") + ".varnel-copy-";
    for (int i = 0; i < 10; ++i)
        name += digits[random() % 36];
    return name;
}

FileResult writeFailure(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return FileResult::failure("There is not enough space on the destination drive.");
    return FileResult::failure("The file could not be copied: " + errorText(error) + ".");
}

} // namespace

FileResult copyFile(const std::string& source, const std::string& destination) {
    if (hasNul(source) || hasNul(destination))
        return FileResult::failure("The file name is not valid.");

    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ENOENT)
            return FileResult::failure("The file no longer exists.");
        return FileResult::failure("The file cannot be read: " + errorText(errno) + ".");
    }
    struct stat from {};
    if (::fstat(in.get(), &from) != 0)
        return FileResult::failure("The file cannot be read: " + errorText(errno) + ".");
    if (!S_ISREG(from.st_mode))
        return FileResult::failure("Only ordinary files can be copied.");

    // The file that will be replaced: a link at the destination keeps pointing at its target,
    // which receives the copy.
    std::string target = destination;
    struct stat existing {};
    const bool replacing = ::lstat(destination.c_str(), &existing) == 0;
    if (replacing) {
        if (S_ISLNK(existing.st_mode) && ::stat(destination.c_str(), &existing) == 0) {
            char resolved[PATH_MAX];
            if (::realpath(destination.c_str(), resolved))
                target = resolved;
        }
        if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
            return FileResult::failure("The file cannot be copied onto itself.");
        if (S_ISDIR(existing.st_mode))
            return FileResult::failure("A folder of the same name is in the way.");
        // Renaming over it would succeed where writing to it may not; keep its protection.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
            return FileResult::failure("The file at the destination is read-only.");
    } else if (errno != ENOENT) {
        return FileResult::failure("The destination cannot be reached: " + errorText(errno) + ".");
    }

    const std::string folder = folderOf(target);
    // Preferably a file without a name until it is complete, so that nothing is left behind
    // even if the program is killed; file systems without that get a hidden temporary name.
    std::string temporary;
    Descriptor out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = out.get() >= 0;
    if (!unnamed) {
        temporary = folder + (folder == "/" ? "" : "/") + ".varnel-copy-XXXXXX";
        out = Descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
        if (out.get() < 0) {
            if (errno == ENOSPC || errno == EDQUOT)
                return writeFailure(errno);
            return FileResult::failure(
                "The destination folder cannot be written to: " + errorText(errno) + ".");
        }
    }
    auto discard = [&](int error) {
        if (out.get() >= 0)
            out.close();
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return writeFailure(error);
    };

    if (const int error = copyData(in.get(), out.get(), from.st_size))
        return discard(error);
    // Some file systems (network mounts) store neither; the copy itself still counts.
    (void)::fchmod(out.get(), from.st_mode & 07777);
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    (void)::futimens(out.get(), times);
    // An old file is only replaced once its successor is on disk. A new name needs no flush:
    // the source is still there, so nothing can be lost, and a flush per file would make a
    // folder of small files many times slower to copy.
    if (replacing && ::fsync(out.get()) != 0 && errno != EINVAL && errno != EROFS)
        return discard(errno);

    if (unnamed) {
        if (!replacing) {
            const int error = giveName(out.get(), target);
            if (error == 0)
                return FileResult::success();
            if (error != EEXIST)
                return discard(error);
            // Someone else created the name meanwhile: replace it like any other file.
            if (::fsync(out.get()) != 0 && errno != EINVAL && errno != EROFS)
                return discard(errno);
        }
        for (int attempt = 0; temporary.empty(); ++attempt) {
            const std::string candidate = temporaryNameIn(folder);
            const int error = giveName(out.get(), candidate);
            if (error == 0)
                temporary = candidate;
            else if (error != EEXIST || attempt == 100)
                return discard(error);
        }
    }
    if (const int error = out.close())
        return discard(error);
    // Whatever happens, the name holds either the old file or the whole new one. (The folder is
    // not flushed: that would only make the rename itself survive a power cut.)
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return discard(errno);
    return FileResult::success();
}

FileResult createFolder(const std::string& path) {
    if (hasNul(path))
        return FileResult::failure("The folder name is not valid.");
    if (::mkdir(path.c_str(), 0777) == 0)
        return FileResult::success();
    if (errno == EEXIST)
        return FileResult::failure("A folder or file named \"" + nameOf(path) +
                                   "\" already exists.");
    return FileResult::failure("The folder could not be created: " + errorText(errno) + ".");
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return !hasNul(a) && !hasNul(b) && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace platform::linux_files
