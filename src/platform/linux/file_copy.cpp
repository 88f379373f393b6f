#include "platform/linux/file_copy.h"

#include "platform/copy_session.h"
#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/linux/copy_source.h"
#include "platform/linux/error_map.h"
#include "platform/linux/file_copy_gio.h"
#include "platform/linux/file_copy_smb.h"
#include "platform/temporary_names.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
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
    int release() { return std::exchange(fd_, -1); }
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

struct Failure {
    int error = 0;
    explicit operator bool() const { return error != 0; }
};

bool isRemoteFileSystem(const struct statfs& info) {
    switch (static_cast<unsigned long>(info.f_type)) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case V9FS_MAGIC:
        return true;
    default:
        return false;
    }
}

void advance(CopyProgress* progress) {
    if (progress)
        progress->advance();
}

bool givenUp(const CopyProgress* progress) {
    return progress && progress->abandoned();
}

// Moves in[*inOffset, end) to out at *outOffset through a buffer; end < 0 reads to the end.
Failure copyThroughBuffer(int in, int out, off_t* inOffset, off_t* outOffset, off_t end,
                          CopyProgress* progress) {
    // Kept for the next file: allocating (and faulting in) a fresh buffer per file would cost
    // more than copying a small file.
    thread_local const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    // A watched copy writes in steps a slow link finishes well within the stall limit.
    WriteStep step(size_t(16) << 10, bufferSize);
    while (end < 0 || *inOffset < end) {
        if (givenUp(progress))
            return {ECANCELED};
        const size_t most = progress ? step.size() : bufferSize;
        const size_t want = end < 0 ? most : size_t(std::min<off_t>(off_t(most), end - *inOffset));
        const ssize_t got = ::pread(in, buffer.get(), want, *inOffset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {errno};
        }
        if (got == 0)
            return {};
        *inOffset += got;
        const auto started = std::chrono::steady_clock::now();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.get() + done, size_t(got - done), *outOffset);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return {errno};
            }
            done += put;
            *outOffset += put;
            advance(progress);
        }
        step.took(size_t(got), std::chrono::steady_clock::now() - started);
    }
    return {};
}

// Copies in[*offset, end) to the same place in out: copy_file_range inside the kernel, else
// through a buffer. Watched copies go in small steps, so that each step is seen to progress.
Failure copySegment(int in, int out, off_t* offset, off_t end, CopyProgress* progress) {
    WriteStep step(size_t(64) << 10, size_t(8) << 20);
    off_t inOffset = *offset;
    off_t outOffset = *offset;
    while (inOffset < end) {
        if (givenUp(progress))
            return {ECANCELED};
        const size_t most = progress ? step.size() : size_t(1) << 30;
        const auto started = std::chrono::steady_clock::now();
        const ssize_t moved = ::copy_file_range(in, &inOffset, out, &outOffset,
                                                std::min<size_t>(most, size_t(end - inOffset)), 0);
        if (moved > 0) {
            step.took(size_t(moved), std::chrono::steady_clock::now() - started);
            advance(progress);
            continue;
        }
        if (moved == 0)
            break; // shorter than it said: the buffer finds the real end
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
            errno == EBADF || errno == ETXTBSY)
            break;
        return {errno};
    }
    const Failure failure = copyThroughBuffer(in, out, &inOffset, &outOffset, end, progress);
    *offset = inOffset;
    return failure;
}

// Copies all of `in` (`size` bytes by its last look) into the empty file `out`: a reflink where
// the file system shares blocks, else the data segments one by one so that holes stay holes.
// Network and FUSE destinations get every byte: they may not take writes past their end.
Failure copyData(int in, int out, off_t size, CopyProgress* progress) {
    struct statfs where {};
    const bool remote = ::fstatfs(out, &where) == 0 && isRemoteFileSystem(where);
    if (!remote && size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return {};
    off_t offset = 0;
    if (!remote) {
        off_t written = 0; // the end of the data written so far
        while (offset < size) {
            const off_t data = ::lseek(in, offset, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) // nothing but a hole up to the end
                    offset = size;
                break; // otherwise no hole support: the rest is copied as it is
            }
            off_t hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0 || hole > size)
                hole = size;
            offset = data;
            if (const Failure failure = copySegment(in, out, &offset, hole, progress))
                return failure;
            written = offset;
            if (offset < hole)
                break; // shorter than it said
        }
        // A hole at the end has no data to write: the size makes it.
        if (offset >= size && written < size) {
            if (::ftruncate(out, size) != 0)
                return {errno};
            advance(progress);
        }
    }
    if (const Failure failure = copySegment(in, out, &offset, size, progress))
        return failure;
    // Also reads what a file whose size the kernel does not know (or that grew) still holds.
    off_t outOffset = offset;
    return copyThroughBuffer(in, out, &offset, &outOffset, -1, progress);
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
    return folder + (folder == "/" ? "" : "/") + temporary_names::linuxCopy();
}

} // namespace

FileResult copyFile(const std::string& source, const std::string& destination) {
    return copyFile(source, destination, nullptr);
}

FileResult copyFile(const std::string& source, const std::string& destination,
                    CopyProgress* progress) {
    if (hasNul(source) || hasNul(destination))
        return FileResult::failure(copy_texts::fileNameNotValid);

    int sourceFd = -1;
    struct stat from {};
    if (FileResult opened = openSource(source, &sourceFd, &from); !opened.ok)
        return opened;
    Descriptor in(sourceFd);
    advance(progress);

    // What is at the destination is replaced as a name: a link there is swapped for the copy,
    // never followed, so a planted link cannot direct the copy onto another file.
    struct stat existing {};
    bool replacing = false;
    if (::lstat(destination.c_str(), &existing) == 0) {
        struct stat reached = existing;
        if (S_ISLNK(existing.st_mode) && ::stat(destination.c_str(), &reached) != 0)
            reached = existing;
        if (reached.st_dev == from.st_dev && reached.st_ino == from.st_ino)
            return FileResult::failure(copy_texts::ontoItself);
        if (S_ISDIR(existing.st_mode))
            return FileResult::failure(copy_texts::folderInTheWay);
        replacing = S_ISREG(existing.st_mode);
        // Renaming over it would succeed where writing to it may not; keep its protection.
        if (replacing && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0 &&
            errno == EACCES)
            return FileResult::failure(copy_texts::readOnly);
    } else if (errno != ENOENT) {
        return failureOf(errno, copy_texts::cannotReach);
    }
    advance(progress);

    const std::string folder = folderOf(destination);
    // Preferably a file without a name until it is complete, so that nothing is left behind
    // even if the program is killed; file systems without that get a hidden temporary name.
    std::string temporary;
    Descriptor out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = out.get() >= 0;
    for (int attempt = 0; !unnamed && out.get() < 0; ++attempt) {
        temporary = temporaryNameIn(folder);
        out = Descriptor(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.get() < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            FileResult result = failureOf(error, copy_texts::cannotWriteFolder);
            // A folder that has gone (a share unmounted under us) is gone for every file.
            result.destinationLost = result.destinationLost || error == ENOENT;
            return result;
        }
    }
    advance(progress);
    auto discard = [&](int error) {
        if (out.get() >= 0)
            out.close();
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return failureOf(error, copy_texts::couldNotCopy);
    };

    if (const Failure failure = copyData(in.get(), out.get(), from.st_size, progress))
        return discard(failure.error);
    // Some file systems (network mounts) store neither; the copy itself still counts.
    (void)::fchmod(out.get(), from.st_mode & 07777);
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    (void)::futimens(out.get(), times);
    // An old file is only replaced once its successor is on disk. A new name needs no flush:
    // the source is still there, so nothing can be lost, and a flush per file would make a
    // folder of small files many times slower to copy. The data and the size are what must
    // last, and fdatasync keeps them for less than fsync.
    if (replacing && ::fdatasync(out.get()) != 0 && errno != EINVAL && errno != EROFS)
        return discard(errno);
    advance(progress);
    if (givenUp(progress))
        return discard(ECANCELED);

    if (unnamed) {
        if (!replacing) {
            const int error = giveName(out.get(), destination);
            if (error == 0)
                return FileResult::success();
            if (error != EEXIST)
                return discard(error);
            // Someone else created the name meanwhile: replace it like any other file.
            if (::fdatasync(out.get()) != 0 && errno != EINVAL && errno != EROFS)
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
    advance(progress);
    if (givenUp(progress))
        return discard(ECANCELED);
    // Whatever happens, the name holds either the old file or the whole new one. (The folder is
    // not flushed: that would only make the rename itself survive a power cut.)
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return discard(errno);
    return FileResult::success();
}

int removeCopyLeftovers(const std::string& folder, CopyProgress* progress) {
    if (hasNul(folder))
        return 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        advance(progress);
        if (givenUp(progress))
            break;
        if (!temporary_names::isLinuxCopy(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool isRemoteFolder(const std::string& folder) {
    struct statfs info {};
    return !hasNul(folder) && ::statfs(folder.c_str(), &info) == 0 && isRemoteFileSystem(info);
}

namespace {

// Into a GVfs share a connection of our own is fastest, then GIO, then its FUSE folder
// (bench/copy/run_share.sh): each way pays fewer round trips per file than the next.
class LinuxCopyHooks final : public CopyHooks {
public:
    explicit LinuxCopyHooks(ShareRoute route) : route_(route) {}
    // Closing the connection talks to the server: never on the caller's thread.
    ~LinuxCopyHooks() override {
        if (connection_)
            std::thread([connection = std::move(connection_)]() mutable {
                connection.reset();
            }).detach();
    }
    LinuxCopyHooks(const LinuxCopyHooks&) = delete;
    LinuxCopyHooks& operator=(const LinuxCopyHooks&) = delete;

    bool isRemoteFolder(const std::string& folder) override {
        return linux_files::isRemoteFolder(folder);
    }

    void prepare(const std::string& sourceFolder, const std::string& destinationFolder,
                 CopyProgress& p) override {
        destinationFolder_ = destinationFolder;
        // Both panes on one folder: the FUSE way, which refuses a file onto itself.
        if (route_ != ShareRoute::Fuse && !sameFile(sourceFolder, destinationFolder))
            share_ = shareFolderOf(destinationFolder);
        p.advance();
        if (share_ && route_ == ShareRoute::Fastest) {
            char* uri = g_file_get_uri(share_.get());
            connection_ = connectShare(uri);
            g_free(uri);
            p.advance();
        }
    }

    void removeLeftovers(const std::string& folder, CopyProgress& p) override {
        removeCopyLeftovers(folder, &p);
    }

    // The share and the connection are only the worker's: a copy between local folders (no
    // progress) has neither.
    FileResult copyFile(const std::string& source, const std::string& destination,
                        CopyProgress* p) override {
        if (!p || !share_ || folderOf(destination) != destinationFolder_)
            return linux_files::copyFile(source, destination, p);
        const std::string name = nameOf(destination);
        if (connection_ && !refused_) {
            if (auto copied = copyFileToShare(source, *connection_, name, p))
                return *copied;
            refused_ = true; // GVfs's logon may have the rights ours lacks
        }
        return copyFileToShare(source, share_.get(), name, p);
    }

private:
    ShareRoute route_;
    std::string destinationFolder_;
    std::shared_ptr<GFile> share_;
    std::shared_ptr<ShareConnection> connection_;
    // Set once the connection was refused a file GVfs may still write.
    bool refused_ = false;
};

} // namespace

std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                       const std::string& destinationFolder,
                                       std::function<void()> whileWaiting, ShareRoute route) {
    return WatchedCopySession::begin(std::make_shared<LinuxCopyHooks>(route), sourceFolder,
                                     destinationFolder, std::move(whileWaiting));
}

FileResult createFolder(const std::string& path) {
    if (hasNul(path))
        return FileResult::failure(copy_texts::folderNameNotValid);
    if (::mkdir(path.c_str(), 0777) == 0)
        return FileResult::success();
    if (errno == EEXIST)
        return FileResult::failure(copy_texts::alreadyExists(nameOf(path)));
    return FileResult::failure(copy_texts::folderNotCreated(errorText(errno)));
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return !hasNul(a) && !hasNul(b) && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace platform::linux_files
