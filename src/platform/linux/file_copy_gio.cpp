#include "platform/linux/file_copy_gio.h"

#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/linux/copy_source.h"
#include "platform/linux/error_map.h"
#include "platform/temporary_names.h"

#include <gio/gio.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform::linux_files {
namespace {

constexpr size_t largestWrite = size_t(1) << 20;
constexpr unsigned long fuseMagic = 0x65735546;

template <typename T> struct Unref {
    void operator()(T* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { clear(); }
    void clear() { g_clear_error(&error); }
    GError** out() {
        clear();
        return &error;
    }
};

// text is one of copy_texts' texts with a reason.
FileResult failureOf(const GError* error, std::string (*text)(const std::string&)) {
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NO_SPACE)
        return FileResult::failure(copy_texts::noSpace);
    FileResult result = FileResult::failure(text(error->message));
    result.destinationLost = error_map::isLostError(error);
    return result;
}

} // namespace

std::shared_ptr<GFile> shareFolderOf(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return nullptr;
    const std::string path = real;
    std::free(real);
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0 || static_cast<unsigned long>(info.f_type) != fuseMagic)
        return nullptr;
    // GIO's GVfs client turns a path in the FUSE folder back into the share's own location.
    GFile* file = g_file_new_for_path(path.c_str());
    if (g_file_is_native(file) || !g_file_has_uri_scheme(file, "smb")) {
        g_object_unref(file);
        return nullptr;
    }
    return std::shared_ptr<GFile>(file, g_object_unref);
}

FileResult copyFileToShare(const std::string& source, GFile* folder, const std::string& name,
                           CopyProgress* progress) {
    const OpenedSource in(source, name);
    if (!in.result().ok)
        return in.result();
    const int fd = in.fd();
    const struct stat& from = in.info();

    const Ref<GCancellable> cancellable(g_cancellable_new());
    if (progress) {
        GCancellable* c = cancellable.get();
        progress->setOnAbandon([c] { g_cancellable_cancel(c); });
    }
    struct Clear {
        CopyProgress* progress;
        ~Clear() {
            if (progress)
                progress->setOnAbandon({});
        }
    } clearOnAbandon{progress};
    auto advance = [progress] {
        if (progress)
            progress->advance();
    };

    ErrorHolder error;
    const Ref<GFile> destination(g_file_get_child(folder, name.c_str()));
    Ref<GFile> temporary;
    Ref<GFileOutputStream> out;
    for (int attempt = 0; !out; ++attempt) {
        temporary.reset(g_file_get_child(folder, temporary_names::linuxCopy().c_str()));
        out.reset(
            g_file_create(temporary.get(), G_FILE_CREATE_NONE, cancellable.get(), error.out()));
        if (out)
            break;
        if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_EXISTS) && attempt < 100)
            continue;
        FileResult result = failureOf(error.error, copy_texts::cannotWriteFolder);
        // A folder that has gone (a share unmounted under us) is gone for every file.
        if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
            result.destinationLost = true;
        return result;
    }
    advance();
    // Removes the unfinished file; without a cancellable, as the copy may have been given up,
    // so that it goes as soon as the share answers again.
    auto discard = [&](FileResult why) {
        if (out)
            g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, nullptr);
        out.reset();
        g_file_delete(temporary.get(), nullptr, nullptr);
        return why;
    };

    // One write is one request to the server: on a slow link a large one would move no
    // visible byte for longer than the stall limit.
    const FileResult sent =
        sendData(fd, largestWrite, [&](const char* data, size_t size) -> std::optional<FileResult> {
            gsize written = 0;
            if (!g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), data, size, &written,
                                           cancellable.get(), error.out()))
                return failureOf(error.error, copy_texts::couldNotCopy);
            advance();
            return std::nullopt;
        });
    if (!sent.ok)
        return discard(sent);
    if (!g_output_stream_close(G_OUTPUT_STREAM(out.get()), cancellable.get(), error.out()))
        return discard(failureOf(error.error, copy_texts::couldNotCopy));
    out.reset();
    advance();

    // The share may refuse to store the time; the copy itself still counts. GVfs's SMB backend
    // keeps whole seconds, and each attribute is a round trip of its own.
    g_file_set_attribute_uint64(temporary.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                guint64(from.st_mtim.tv_sec), G_FILE_QUERY_INFO_NONE,
                                cancellable.get(), nullptr);
    advance();
    if (progress && progress->abandoned())
        return discard(FileResult::lost(copy_texts::givenUp));

    // The old file stays until the complete new one takes its name.
    // Whatever is at the name is replaced as a name, never followed or written into. What is
    // in the way is looked at only when the move fails: a look per file would cost a round trip.
    if (g_file_move(temporary.get(), destination.get(),
                    GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_NOFOLLOW_SYMLINKS |
                                   G_FILE_COPY_NO_FALLBACK_FOR_MOVE),
                    cancellable.get(), nullptr, nullptr, error.out()))
        return FileResult::success();
    FileResult failure = failureOf(error.error, copy_texts::couldNotCopy);
    if (error.error->domain == G_IO_ERROR && !failure.destinationLost) {
        const Ref<GFileInfo> existing(g_file_query_info(
            destination.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE,
            G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable.get(), nullptr));
        if (existing && g_file_info_get_file_type(existing.get()) == G_FILE_TYPE_DIRECTORY)
            failure = FileResult::failure(copy_texts::folderInTheWay);
        else if (existing &&
                 g_file_info_has_attribute(existing.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) &&
                 !g_file_info_get_attribute_boolean(existing.get(),
                                                    G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE))
            failure = FileResult::failure(copy_texts::readOnly);
    }
    return discard(failure);
}

} // namespace platform::linux_files
