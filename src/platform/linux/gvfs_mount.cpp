#include "platform/linux/gvfs_mount.h"

#include "platform/error_codes.h"
#include "platform/linux/cancellable_call.h"
#include "platform/linux/error_map.h"
#include "platform/linux/fuse_calls.h"
#include "platform/linux/keyring.h"
#include "platform/linux/smb_listing.h"

#include <gio/gio.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::gvfs {
namespace {

// One asynchronous GIO call waited for on a private main context. Heap-held and reference
// counted, because a callback that never comes must not find a dead stack frame.
struct Pending {
    int references = 2; // the waiter and the callback
    bool done = false;
    GError* error = nullptr;
    int passwordQuestions = 0;
    Credentials credentials;

    void release() {
        if (--references == 0) {
            g_clear_error(&error);
            delete this;
        }
    }
};

// Runs ctx until pending is done or the time is up; returns whether it finished.
bool waitFor(GMainContext* ctx, Pending* pending, int timeoutMs) {
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    while (!pending->done) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return false;
        // Never block longer than the time that is left.
        GSource* timer = g_timeout_source_new(guint(left / 1000 + 1));
        g_source_set_callback(
            timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, ctx);
        g_main_context_iteration(ctx, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

// Answers the share's password question once (named credentials, or anonymous/guest) and
// gives up the second time, so a share that wants a real password fails instead of looping.
void askPassword(GMountOperation* op, const char*, const char*, const char*,
                 GAskPasswordFlags flags, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (++pending->passwordQuestions > 1) {
        g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    const Credentials& credentials = pending->credentials;
    const bool hasPassword = credentials.password && !credentials.password->empty();
    if ((credentials.userName && !credentials.userName->empty()) || hasPassword) {
        // A password without a user name is the logged-on user's.
        const std::string user = credentials.userName && !credentials.userName->empty()
                                     ? *credentials.userName
                                     : std::string(g_get_user_name());
        g_mount_operation_set_anonymous(op, FALSE);
        g_mount_operation_set_username(op, user.c_str());
        g_mount_operation_set_password(op, credentials.password.value_or("").c_str());
        if (credentials.domain && !credentials.domain->empty())
            g_mount_operation_set_domain(op, credentials.domain->c_str());
    } else if (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) {
        g_mount_operation_set_anonymous(op, TRUE);
    } else {
        g_mount_operation_set_username(op, "guest");
        g_mount_operation_set_password(op, credentials.password.value_or("").c_str());
    }
    g_mount_operation_set_password_save(op, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

// No questions are ever answered on the user's behalf.
void askQuestion(GMountOperation* op, const char*, GStrv, gpointer) {
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

// One private main context for every GIO call of this file, never the caller's (Qt's) nor
// the global default one. GVfs's D-Bus connections and signal subscriptions remember the
// context they were made on and deliver their "closed" notices and clean-ups there: a context
// per call was kept alive by each connection, and a connection whose notice was never
// dispatched stayed open, so every mount and unmount leaked descriptors; clean-ups queued on a
// context that nobody runs kept their objects. Every call runs on this one context and drains
// it, so all of them are dispatched at the latest by the next call.
// GIO's own handlers of these signals queue an "unhandled" reply on the global default main
// context, holding the operation until that context runs, which in a program without a GLib
// loop is never. Our answer is the only one: the emission stops after our handlers.
void keepOurAnswer(GMountOperation* op) {
    g_signal_stop_emission_by_name(op, "ask-password");
}
void keepOurChoice(GMountOperation* op) {
    g_signal_stop_emission_by_name(op, "ask-question");
}

class PrivateContext {
public:
    PrivateContext() : lock_(mutex()) {
        g_main_context_push_thread_default(ctx);
        drain();
    }
    ~PrivateContext() {
        drain();
        g_main_context_pop_thread_default(ctx);
    }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;

    GMainContext* const ctx = shared();

private:
    void drain() {
        while (g_main_context_iteration(ctx, FALSE)) {
        }
    }
    static GMainContext* shared() {
        static GMainContext* const context = g_main_context_new();
        return context;
    }
    // One call at a time: a context is run by one thread at once.
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
    std::lock_guard<std::recursive_mutex> lock_;
};

std::optional<std::string> rootPath(GMount* mount) {
    GFile* root = g_mount_get_root(mount);
    char* path = g_file_get_path(root);
    g_object_unref(root);
    if (!path)
        return std::nullopt;
    std::string result(path);
    g_free(path);
    return result;
}

// location: a URI, or a local path inside the FUSE folder.
// Only GVfs's own mounts: a local path outside the FUSE folder is never taken for a share (its
// enclosing mount would be a local file system). GVfs answers for a path in the FUSE folder
// from its list of mounts; a path it does not know as one of its own (the share is unmounted)
// is a local file, never looked up: that would go through gvfsd-fuse, which may not answer.
GMount* findMount(const std::string& location) {
    GFile* file = !location.empty() && location[0] == '/' ? g_file_new_for_path(location.c_str())
                                                          : g_file_new_for_uri(location.c_str());
    if (g_file_is_native(file)) {
        g_object_unref(file);
        return nullptr;
    }
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
    g_object_unref(file);
    if (mount) {
        GFile* root = g_mount_get_root(mount);
        const bool local = g_file_is_native(root);
        g_object_unref(root);
        if (local)
            g_clear_object(&mount);
    }
    return mount;
}

// Whether gvfsd-fuse serves the FUSE folder that holds a mount's local path. When it has died
// the folder is either no longer a mount point or, killed, answers "not connected"; nothing
// when it does not answer.
std::optional<bool> fuseServes(const std::string& localPath) {
    const std::size_t slash = localPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string folder = localPath.substr(0, slash);
    return fuse_calls::ask([folder] {
        struct stat self {
        }, parent{};
        return ::stat(folder.c_str(), &self) == 0 &&
               ::stat((folder + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
    });
}

// Whether gvfsd-fuse lists the mount at localPath in its folder. That listing is made from
// gvfsd-fuse's own list of mounts. Nothing inside a share is touched through FUSE: every call
// that reaches a share's backend there leaves gvfsd-fuse a connection to that backend, open
// for good once the share is unmounted (a folder listed there also made the next mount of the
// share answer EIO for about a second).
std::optional<bool> fuseLists(const std::string& localPath) {
    const std::size_t slash = localPath.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = localPath.substr(0, slash);
    const std::string name = localPath.substr(slash + 1);
    return fuse_calls::ask([folder, name] {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            return false;
        bool found = false;
        while (const dirent* entry = ::readdir(listing))
            if (name == entry->d_name) {
                found = true;
                break;
            }
        ::closedir(listing);
        return found;
    });
}

// The local paths this process unmounted in the last moments. For about a second after a
// share that gvfsd-fuse has served is unmounted, the kernel's cache of the FUSE folder still
// leads to the mount before, and a new mount at the same path answers EIO. A mount waits that
// out rather than probing the share through FUSE (see fuseLists).
class RecentUnmounts {
public:
    static constexpr gint64 StaleForUs = 1500 * 1000;

    void note(const std::string& localPath) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const gint64 now = g_get_monotonic_time();
        for (auto entry = when_.begin(); entry != when_.end();)
            entry = now - entry->second > StaleForUs ? when_.erase(entry) : std::next(entry);
        when_[localPath] = now;
    }
    // How long the kernel may still lead localPath to the mount before, in microseconds.
    gint64 staleFor(const std::string& localPath) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = when_.find(localPath);
        return found == when_.end()
                   ? 0
                   : std::max<gint64>(0, found->second + StaleForUs - g_get_monotonic_time());
    }

private:
    std::mutex mutex_;
    std::map<std::string, gint64> when_;
};

RecentUnmounts& recentUnmounts() {
    static RecentUnmounts unmounts;
    return unmounts;
}

// Whether the server's stored password cannot be read without a dialog: it sits in a locked
// keyring, which gvfsd-smb would ask to have unlocked, or the keyring does not answer, which
// gvfsd-smb would wait for in the middle of the mount. Either way the connect fails as a
// refused logon.
bool passwordUnreadable(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    if (host.empty())
        return false;
    const keyring::Status status = keyring::find(host);
    return status == keyring::Status::Locked || status == keyring::Status::TimedOut;
}

} // namespace

bool available() {
    PrivateContext context;
    GVfs* vfs = g_vfs_get_default();
    if (!vfs || !g_vfs_is_active(vfs))
        return false;
    for (const gchar* const* scheme = g_vfs_get_supported_uri_schemes(vfs); scheme && *scheme;
         ++scheme)
        if (std::strcmp(*scheme, "smb") == 0)
            return true;
    return false;
}

namespace {

// The GVfs side of mount(): the share mounted, or why not.
MountResult mountShare(const std::string& uri, const Credentials& credentials, int timeoutMs) {
    PrivateContext context;
    MountResult result;
    if (!available()) {
        result.code = error::NoNetwork;
        return result;
    }

    const bool ownCredentials = credentials.userName || !credentials.password.value_or("").empty();
    if (!ownCredentials && passwordUnreadable(uri)) {
        result.code = error::LogonFailure;
        return result;
    }

    auto* pending = new Pending;
    pending->credentials = credentials;
    GMountOperation* op = g_mount_operation_new();
    g_signal_connect(op, "ask-password", G_CALLBACK(askPassword), pending);
    g_signal_connect(op, "ask-question", G_CALLBACK(askQuestion), pending);
    g_signal_connect(op, "ask-password", G_CALLBACK(keepOurAnswer), nullptr);
    g_signal_connect(op, "ask-question", G_CALLBACK(keepOurChoice), nullptr);
    GCancellable* cancellable = g_cancellable_new();
    GFile* file = g_file_new_for_uri(uri.c_str());

    g_file_mount_enclosing_volume(
        file, G_MOUNT_MOUNT_NONE, op, cancellable,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            g_file_mount_enclosing_volume_finish(G_FILE(source), res, &p->error);
            p->done = true;
            p->release();
        },
        pending);

    bool finished = waitFor(context.ctx, pending, timeoutMs);
    if (!finished) {
        // A host that does not answer: stop waiting, and give GVfs a moment to wind down.
        g_cancellable_cancel(cancellable);
        waitFor(context.ctx, pending, 2000);
        result.code = error::BadNetPath;
    } else {
        result.code = error_map::codeForGio(pending->error, error_map::Operation::Connect,
                                            [&] { return smb_listing::shareErrno(uri); });
        result.newlyMounted = pending->error == nullptr;
    }
    g_signal_handlers_disconnect_by_data(op, pending);
    pending->release();
    g_object_unref(file);
    g_object_unref(cancellable);
    g_object_unref(op);
    return result;
}

} // namespace

// The checks through the FUSE folder run outside the private context: a gvfsd-fuse that does
// not answer must not hold up other GVfs calls.
MountResult mount(const std::string& uri, const Credentials& credentials, int timeoutMs) {
    MountResult result = mountShare(uri, credentials, timeoutMs);
    if (result.code != error::Success)
        return result;
    auto fail = [&](std::uint32_t code) {
        if (result.newlyMounted)
            unmount(uri, false, timeoutMs);
        result.code = code;
        result.newlyMounted = false;
        return result;
    };

    const std::optional<std::string> path = mountedPath(uri);
    // Mounted but with no local (FUSE) path: nothing a drive name could point at.
    if (!path)
        return fail(error::NoNetwork);
    // Without gvfsd-fuse, or with one that does not answer, there is no local path to point a
    // drive at: no network service.
    if (fuseServes(*path) != true)
        return fail(error::NoNetwork);
    // gvfsd-fuse learns of a new mount a moment after GVfs reports it.
    const gint64 knownBy = g_get_monotonic_time() + 4 * G_USEC_PER_SEC;
    std::optional<bool> known;
    while ((known = fuseLists(*path)) == false && g_get_monotonic_time() < knownBy)
        g_usleep(20 * 1000);
    if (!known)
        return fail(error::NoNetwork);
    g_usleep(gulong(recentUnmounts().staleFor(*path)));
    result.localPath = *path;
    return result;
}

std::optional<std::string> mountedPath(const std::string& location) {
    PrivateContext context;
    if (!available())
        return std::nullopt;
    GMount* mount = findMount(location);
    if (!mount)
        return std::nullopt;
    std::optional<std::string> path = rootPath(mount);
    g_object_unref(mount);
    return path;
}

std::optional<bool> isFolder(const std::string& uri, int timeoutMs) {
    return cancellable_call::run<std::optional<bool>>(
        timeoutMs, std::nullopt, [uri](GCancellable* cancellable) -> std::optional<bool> {
            GFile* file = g_file_new_for_uri(uri.c_str());
            GError* failure = nullptr;
            GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                G_FILE_QUERY_INFO_NONE, cancellable, &failure);
            g_object_unref(file);
            std::optional<bool> folder;
            if (info) {
                folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
                g_object_unref(info);
            } else if (!g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                folder = false;
            }
            g_clear_error(&failure);
            return folder;
        });
}

namespace {

// One unmount request; dbusFailure tells that the daemon holding the mount did not answer.
std::uint32_t unmountOnce(GMount* mount, bool force, int timeoutMs, bool& dbusFailure) {
    PrivateContext context;
    auto* pending = new Pending;
    GMountOperation* op = g_mount_operation_new();
    g_signal_connect(op, "ask-question", G_CALLBACK(askQuestion), pending);
    g_signal_connect(op, "ask-question", G_CALLBACK(keepOurChoice), nullptr);
    g_mount_unmount_with_operation(
        mount, force ? G_MOUNT_UNMOUNT_FORCE : G_MOUNT_UNMOUNT_NONE, op, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            g_mount_unmount_with_operation_finish(G_MOUNT(source), res, &p->error);
            p->done = true;
            p->release();
        },
        pending);
    const bool finished = waitFor(context.ctx, pending, timeoutMs);
    const std::uint32_t code =
        finished ? error_map::codeForGio(pending->error, error_map::Operation::Disconnect)
                 : error::DeviceInUse;
    dbusFailure = finished && pending->error && pending->error->domain == G_DBUS_ERROR;
    g_signal_handlers_disconnect_by_data(op, pending);
    pending->release();
    g_object_unref(op);
    return code;
}

} // namespace

std::uint32_t unmount(const std::string& location, bool force, int timeoutMs) {
    PrivateContext context;
    if (!available())
        return error::NoNetwork;
    GMount* mount = findMount(location);
    if (!mount)
        return error::NotConnected;
    const std::optional<std::string> localPath = rootPath(mount);
    bool dbusFailure = false;
    std::uint32_t code = unmountOnce(mount, force, timeoutMs, dbusFailure);
    g_object_unref(mount);
    if (dbusFailure) {
        // GIO still knew the mount by a backend daemon that has died and been replaced since
        // (the share was mounted again); the failed call made it look the mount up afresh.
        mount = findMount(location);
        if (!mount)
            return error::NotConnected;
        code = unmountOnce(mount, force, timeoutMs, dbusFailure);
        g_object_unref(mount);
    }
    if (code == error::Success) {
        // Success is only told while GVfs no longer lists the mount.
        if (GMount* still = findMount(location)) {
            g_object_unref(still);
            return error::DeviceInUse;
        }
        if (localPath)
            recentUnmounts().note(*localPath);
    }
    return code;
}

} // namespace platform::gvfs
