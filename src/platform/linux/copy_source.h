#pragma once

#include "platform/files.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

// The source side of a copy, the same whichever way the file goes: into a folder
// (file_copy.cpp), through GIO to a GVfs share (file_copy_gio.cpp) or over a connection of our
// own (file_copy_smb.cpp).
namespace platform::linux_files {

// The answer to a failed step of a copy: the destination is full, or text(the system's reason);
// an error that means the connection is gone marks the destination lost.
FileResult failureOf(int error, std::string (*text)(const std::string& reason));

// Opens source for a copy: a regular file or a link to one, opened without blocking; *fd is
// the caller's to close.
FileResult openSource(const std::string& source, int* fd, struct stat* info);
// A source opened for a copy under name (a name in the destination folder, not a path): a name
// that is empty or holds '/' or NUL is refused. Closes the source when it goes.
class OpenedSource {
public:
    OpenedSource(const std::string& source, const std::string& name);
    ~OpenedSource();
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    const FileResult& result() const { return result_; }
    int fd() const { return fd_; }
    const struct stat& info() const { return info_; }

private:
    FileResult result_;
    int fd_ = -1;
    struct stat info_ {};
};

// Reads the rest of fd in pieces of at most `largest` bytes, sized as WriteStep finds the
// destination's pace, and hands each to put, which answers a failure or nothing. A read failure
// is answered as copyFile answers it.
FileResult sendData(int fd, size_t largest,
                    const std::function<std::optional<FileResult>(const char*, size_t)>& put);

} // namespace platform::linux_files
