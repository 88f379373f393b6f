/*
 * Opens the source of a copy and pumps its bytes to whatever writer the caller supplies.
 * OpenedSource checks the destination name, then holds the descriptor that openSource yields;
 * sendData reads from such a descriptor until its end. System errors from both go through
 * failureOf, so they are classed alike.
 */
#include "platform/linux/copy_source.h"

#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/linux/error_map.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform::linux_files {

FileResult failureOf(int error, std::string (*text)(const std::string& reason)) {
    // Tested first, so a full disk or quota never sets destinationLost.
    if (error == ENOSPC || error == EDQUOT)
        return FileResult::failure(copy_texts::noSpace);
    FileResult result = FileResult::failure(text(std::strerror(error)));
    result.destinationLost = error_map::isLostError(error);
    return result;
}

FileResult openSource(const std::string& source, int* fd, struct stat* info) {
    // A link to a file is copied as the file. O_NONBLOCK keeps a FIFO or a device from holding
    // the open; only a regular file gets further.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT)
            return FileResult::failure(copy_texts::noLongerExists);
        return failureOf(errno, copy_texts::cannotRead);
    }
    if (::fstat(in, info) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(in);
        return failureOf(error, copy_texts::cannotRead);
    }
    if (!S_ISREG(info->st_mode)) {
        ::close(in);
        return FileResult::failure(copy_texts::notOrdinary);
    }
    // Non-blocking mode was needed only for the open; a failure to clear it is ignored.
    const int flags = ::fcntl(in, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
    *fd = in;
    return FileResult::success();
}

OpenedSource::OpenedSource(const std::string& source, const std::string& name) {
    // A refused name leaves fd_ at -1, so the destructor closes nothing.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        result_ = FileResult::failure(copy_texts::fileNameNotValid);
    else
        result_ = openSource(source, &fd_, &info_);
}

OpenedSource::~OpenedSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileResult sendData(int fd, size_t largest,
                    const std::function<std::optional<FileResult>(const char*, size_t)>& put) {
    constexpr size_t most = size_t(8) << 20;
    thread_local const std::unique_ptr<char[]> buffer(new char[most]);
    // Starts at 16 KiB * 16 = 256 KiB, or at the cap if that is smaller; the cap never exceeds the
    // 8 MiB buffer.
    WriteStep step(size_t(16) << 10, std::min(largest, most));
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), step.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failureOf(errno, copy_texts::cannotRead);
        if (got == 0)
            return FileResult::success();
        const auto started = std::chrono::steady_clock::now();
        if (auto failure = put(buffer.get(), size_t(got)))
            return *failure;
        // Only the time in put counts: a full 256 KiB piece taken in 100 ms raises the next read
        // to 512 KiB, one taking 1.5 s lowers it to 128 KiB.
        step.took(size_t(got), std::chrono::steady_clock::now() - started);
    }
}

} // namespace platform::linux_files
