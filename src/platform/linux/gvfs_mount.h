#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Mounting and unmounting SMB shares through GIO/GVfs, synchronously and without any dialog.
// Each call runs its own GMainContext, so the caller's event loop (Qt's) is never re-entered.
namespace platform::gvfs {

struct Credentials {
    std::optional<std::string> userName; // absent: the logged-on user's ticket, else guest
    std::optional<std::string> password;
    std::optional<std::string> domain;
};

struct MountResult {
    std::uint32_t code = 0;    // 0 or a Windows error number
    bool newlyMounted = false; // false when the share was mounted already
    std::string localPath;     // the mount's root in the FUSE folder
};

// Whether GIO can reach GVfs and knows smb:// locations.
bool available();

// Mounts uri ("smb://host/share") and gives its local path. A share that does not answer within
// timeoutMs is given up (53).
MountResult mount(const std::string& uri, const Credentials& credentials, int timeoutMs = 10000);

// The local path of the mounted share that holds location (a URI, or a path in the FUSE
// folder), or nothing when it is not mounted.
std::optional<std::string> mountedPath(const std::string& location);

// Whether uri (a location inside a mounted share) is a folder, asked of the share itself, not
// through the FUSE folder; nothing when it does not answer within timeoutMs.
std::optional<bool> isFolder(const std::string& uri, int timeoutMs = 10000);

// Unmounts the share that holds location: 0 (GVfs no longer lists it), 2250 when it is not
// mounted, or another code.
std::uint32_t unmount(const std::string& location, bool force = false, int timeoutMs = 10000);

} // namespace platform::gvfs
