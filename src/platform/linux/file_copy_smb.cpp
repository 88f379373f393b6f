#include "platform/linux/file_copy_smb.h"

#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/linux/copy_source.h"
#include "platform/linux/error_map.h"
#include "platform/linux/file_copy.h"
#include "platform/linux/keyring.h"
#include "platform/linux/smb_context.h"
#include "platform/temporary_names.h"

#include <glib.h>
#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::linux_files {
namespace {

// The shares that a connection is open to, once for each. A copy that was given up keeps its
// connection (and its temporary file open on the server) until its last request ends; a new
// connection waits for that, so that the earlier copy removes its temporary file before the next
// copy looks for leftovers.
struct OpenShares {
    std::mutex mutex;
    std::condition_variable closed;
    std::multiset<std::string> shares;
};
OpenShares& openShares() {
    static OpenShares open;
    return open;
}

// Notes the share as having a connection open while it lives.
class OpenShare {
public:
    explicit OpenShare(std::string share) : share_(std::move(share)) {
        const std::lock_guard lock(openShares().mutex);
        openShares().shares.insert(share_);
    }
    ~OpenShare() {
        OpenShares& open = openShares();
        const std::lock_guard lock(open.mutex);
        open.shares.erase(open.shares.find(share_));
        open.closed.notify_all();
    }
    OpenShare(const OpenShare&) = delete;
    OpenShare& operator=(const OpenShare&) = delete;

private:
    const std::string share_;
};

} // namespace

class ShareConnection {
public:
    ShareConnection(std::string share, std::string folder, keyring::Stored logon,
                    const smb_context::Options& options)
        : open_(std::move(share)), folder(std::move(folder)), logon(std::move(logon)),
          context_(withLogon(options, this->logon)), context(context_.get()) {}
    ShareConnection(const ShareConnection&) = delete;
    ShareConnection& operator=(const ShareConnection&) = delete;

private:
    // Leaves the share's entry only after the context below has closed the connection.
    const OpenShare open_;

public:
    const std::string folder; // smb://host[:port]/share/folder, escaped, without a final slash
    const keyring::Stored logon;

private:
    static smb_context::Options withLogon(smb_context::Options options,
                                          const keyring::Stored& logon) {
        options.logon = &logon;
        return options;
    }
    const smb_context::Context context_;

public:
    SMBCCTX* const context; // null when no context could be made
    // The share refused the times of a file this connection had just made: it refuses them for
    // the files that follow as well, and asking costs a request each.
    bool timesRefused = false;
};

namespace {

constexpr size_t largestWrite = size_t(8) << 20;

std::string escaped(const std::string& name) {
    char* text =
        g_uri_escape_bytes(reinterpret_cast<const guint8*>(name.data()), name.size(), nullptr);
    std::string result = text;
    g_free(text);
    return result;
}

std::string unescaped(const char* text) {
    if (!text)
        return {};
    char* plain = g_uri_unescape_string(text, nullptr);
    std::string result = plain ? plain : "";
    g_free(plain);
    return result;
}

bool isRefused(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace

std::shared_ptr<ShareConnection> connectShare(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return nullptr;
    const std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    const int port = g_uri_get_port(parsed);
    std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    // GVfs writes a user of another domain as "domain;user".
    std::string user = unescaped(g_uri_get_user(parsed));
    g_uri_unref(parsed);
    if (scheme != "smb" || host.empty() || path.size() < 2)
        return nullptr;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string server = "smb://" + host;
    if (port > 0)
        server.append(1, ':').append(std::to_string(port));
    const std::string share = server + path.substr(0, path.find('/', 1));
    {
        // The share has not answered the earlier copy's last request yet: while that lasts the
        // share counts as not answering (the copy's own stall limit gives up this wait).
        OpenShares& open = openShares();
        std::unique_lock lock(open.mutex);
        if (!open.closed.wait_for(lock, copyStallLimit * 4,
                                  [&] { return open.shares.count(share) == 0; }))
            return nullptr;
    }
    if (const auto semicolon = user.find(';'); semicolon != std::string::npos)
        user.erase(0, semicolon + 1);

    keyring::Stored logon;
    if (keyring::lookup(host, user, logon) != keyring::Status::Done) {
        // A mount made with a user whose password was not kept: only GVfs can log on as that
        // user.
        if (!user.empty())
            return nullptr;
        logon = {};
    }

    smb_context::Options options;
    // Each request may take this long; the copy itself gives up earlier when no byte moves.
    options.timeoutMs = int(std::chrono::milliseconds(copyStallLimit * 2).count());
    // The SMB versions are left as the process has them (SMB2 and later, but for the moments a
    // workgroup is being browsed): setting them here would change them for a browsing listing on
    // another thread too.
    options.protocols = smb_context::Protocols::Unchanged;
    const std::string folder = server + path;
    auto connection = std::make_shared<ShareConnection>(share, folder, logon, options);
    SMBCCTX* const context = connection->context;
    if (!context)
        return nullptr;
    // Logs on and reaches the folder: a refused logon leaves the copy to GIO.
    struct stat info {};
    if (smbc_getFunctionStat(context)(context, folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return nullptr;
    return connection;
}

namespace {

// What fits in one write request: SMB2 servers take at least 64 KiB in one, and a request is
// carried out whole or not at all.
constexpr size_t oneRequest = size_t(64) << 10;

void setTimes(ShareConnection& share, const std::string& path, const struct stat& from) {
    // The share may refuse to store the times; the copy itself still counts.
    if (share.timesRefused)
        return;
    struct timeval times[2] = {{from.st_atim.tv_sec, from.st_atim.tv_nsec / 1000},
                               {from.st_mtim.tv_sec, from.st_mtim.tv_nsec / 1000}};
    if (smbc_getFunctionUtimes(share.context)(share.context, path.c_str(), times) != 0 &&
        isRefused(errno))
        share.timesRefused = true;
}

struct Read {
    ssize_t got = 0;
    int error = 0;
};

Read readAt(int fd, char* into, size_t size, off_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, into, size, offset);
        if (got >= 0 || errno != EINTR)
            return {got, got < 0 ? errno : 0};
    }
}

// Sends the source in steps that a slow link finishes well within the stall limit, reading the
// next step while this one is on its way: from the disk cache, reading a step takes about half
// as long as sending it over a fast link.
FileResult
sendReadingAhead(int fd, const std::function<std::optional<FileResult>(const char*, size_t)>& put) {
    thread_local const std::unique_ptr<char[]> buffers[2] = {
        std::unique_ptr<char[]>(new char[largestWrite]),
        std::unique_ptr<char[]>(new char[largestWrite])};
    WriteStep step(size_t(16) << 10, largestWrite);
    off_t offset = 0;
    int current = 0;
    size_t asked = step.size();
    Read ready = readAt(fd, buffers[0].get(), asked, 0);
    for (;;) {
        if (ready.got < 0)
            return failureOf(ready.error, copy_texts::cannotRead);
        if (ready.got == 0)
            return FileResult::success();
        const size_t size = size_t(ready.got);
        offset += ready.got;
        char* const next = buffers[1 - current].get();
        // Less than asked for is most likely the end: no thread is started for what is left.
        std::future<Read> ahead;
        if (size == asked) {
            asked = step.size();
            try {
                ahead = std::async(std::launch::async, readAt, fd, next, asked, offset);
            } catch (const std::system_error&) {
                // No thread to spare: read after sending.
            }
        }
        const auto started = std::chrono::steady_clock::now();
        // Returning waits for the read ahead to end: its buffer outlives it.
        if (auto failure = put(buffers[current].get(), size))
            return *failure;
        step.took(size, std::chrono::steady_clock::now() - started);
        if (ahead.valid()) {
            ready = ahead.get();
        } else {
            asked = step.size();
            ready = readAt(fd, next, asked, offset);
        }
        current = 1 - current;
    }
}

// The whole of a small file, or nullopt when it holds more than one request takes (it may have
// grown since it was looked at) or cannot be read: the ordinary way then copies or reports it.
std::optional<std::vector<char>> smallContent(int fd, const struct stat& from) {
    if (from.st_size < 0 || size_t(from.st_size) > oneRequest)
        return std::nullopt;
    std::vector<char> data(oneRequest + 1);
    size_t got = 0;
    while (got < data.size()) {
        const Read read = readAt(fd, data.data() + got, data.size() - got, off_t(got));
        if (read.got < 0)
            return std::nullopt;
        if (read.got == 0)
            break;
        got += size_t(read.got);
    }
    if (got > oneRequest)
        return std::nullopt;
    data.resize(got);
    return data;
}

enum class Direct { Done, Failed, NotThisWay };

// A new name whose whole content goes in one request is written in place, saving the rename,
// which costs the server more than the rest of a small file: the file under the name is empty
// until that one request is carried out, and whole after it, so a cut link leaves no part of
// the data under the final name; at worst (cut between the create and the write, where the
// removal cannot reach the share either) an empty file, which the copy reports as not copied.
// Anything else (the name taken, refused or not accepted) goes
// the ordinary way, which replaces by name and tells why it failed.
Direct copyInPlace(ShareConnection& share, const std::string& destination,
                   const std::vector<char>& data, const struct stat& from, CopyProgress* progress,
                   FileResult* result) {
    SMBCCTX* const context = share.context;
    SMBCFILE* out = smbc_getFunctionOpen(context)(context, destination.c_str(),
                                                  O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!out) {
        const int error = errno;
        if (!error_map::isLostError(error))
            return Direct::NotThisWay;
        *result = failureOf(error, copy_texts::cannotWriteFolder);
        return Direct::Failed;
    }
    if (progress)
        progress->advance();
    auto discard = [&](FileResult why) {
        if (out)
            smbc_getFunctionClose(context)(context, out);
        smbc_getFunctionUnlink(context)(context, destination.c_str());
        *result = std::move(why);
        return Direct::Failed;
    };
    if (progress && progress->abandoned())
        return discard(FileResult::lost(copy_texts::givenUp));
    const smbc_write_fn write = smbc_getFunctionWrite(context);
    for (size_t done = 0; done < data.size();) {
        const ssize_t put = write(context, out, data.data() + done, data.size() - done);
        if (put <= 0)
            return discard(failureOf(put < 0 ? errno : EIO, copy_texts::couldNotCopy));
        done += size_t(put);
        if (progress)
            progress->advance();
    }
    if (smbc_getFunctionClose(context)(context, std::exchange(out, nullptr)) != 0)
        return discard(failureOf(errno, copy_texts::couldNotCopy));
    if (progress)
        progress->advance();
    setTimes(share, destination, from);
    *result = FileResult::success();
    return Direct::Done;
}

} // namespace

std::optional<FileResult> copyFileToShare(const std::string& source, ShareConnection& share,
                                          const std::string& name, CopyProgress* progress) {
    const OpenedSource in(source, name);
    if (!in.result().ok)
        return in.result();
    const int fd = in.fd();
    const struct stat& from = in.info();
    auto advance = [progress] {
        if (progress)
            progress->advance();
    };

    SMBCCTX* const context = share.context;
    const std::string destination = share.folder + "/" + escaped(name);
    if (const auto data = smallContent(fd, from)) {
        FileResult result;
        if (copyInPlace(share, destination, *data, from, progress, &result) != Direct::NotThisWay)
            return result;
    }
    std::string temporary;
    SMBCFILE* out = nullptr;
    for (int attempt = 0; !out; ++attempt) {
        temporary = share.folder + "/" + escaped(temporary_names::linuxCopy());
        out = smbc_getFunctionOpen(context)(context, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                            0644);
        if (out)
            break;
        const int error = errno;
        if (error == EEXIST && attempt < 100)
            continue;
        if (isRefused(error))
            return std::nullopt;
        FileResult result = failureOf(error, copy_texts::cannotWriteFolder);
        // A folder that has gone (deleted on the server) is gone for every file.
        result.destinationLost = result.destinationLost || error == ENOENT;
        return result;
    }
    advance();
    // Removes the unfinished file, also after the copy was given up, as long as the share
    // answers.
    auto discard = [&](FileResult why) {
        if (out)
            smbc_getFunctionClose(context)(context, out);
        out = nullptr;
        smbc_getFunctionUnlink(context)(context, temporary.c_str());
        return why;
    };
    auto givenUp = [progress] { return progress && progress->abandoned(); };

    // One write is one request on the connection: on a slow link a large one would move no
    // visible byte for longer than the stall limit.
    const smbc_write_fn write = smbc_getFunctionWrite(context);
    const FileResult sent =
        sendReadingAhead(fd, [&](const char* data, size_t size) -> std::optional<FileResult> {
            if (givenUp())
                return FileResult::lost(copy_texts::givenUp);
            for (size_t done = 0; done < size;) {
                const ssize_t put = write(context, out, data + done, size - done);
                if (put <= 0)
                    return failureOf(put < 0 ? errno : EIO, copy_texts::couldNotCopy);
                done += size_t(put);
                advance();
            }
            return std::nullopt;
        });
    if (!sent.ok)
        return discard(sent);
    SMBCFILE* const written = std::exchange(out, nullptr);
    if (smbc_getFunctionClose(context)(context, written) != 0)
        return discard(failureOf(errno, copy_texts::couldNotCopy));
    advance();

    setTimes(share, temporary, from);
    advance();
    if (givenUp())
        return discard(FileResult::lost(copy_texts::givenUp));

    // The old file stays until the complete new one takes its name; whatever is at the name is
    // replaced as a name. What is in the way is looked at only when that fails.
    if (smbc_getFunctionRename(context)(context, temporary.c_str(), context, destination.c_str()) ==
        0)
        return FileResult::success();
    const int error = errno;
    FileResult failure = failureOf(error, copy_texts::couldNotCopy);
    if (!failure.destinationLost) {
        struct stat existing {};
        if (smbc_getFunctionStat(context)(context, destination.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                failure = FileResult::failure(copy_texts::folderInTheWay);
            else if (!(existing.st_mode & S_IWUSR))
                failure = FileResult::failure(copy_texts::readOnly);
        }
    }
    return discard(failure);
}

} // namespace platform::linux_files
