#include "platform/linux/gvfs_errors.h"

#include "platform/error_codes.h"

#include <gio/gio.h>

#include <string_view>

namespace platform::gvfs {
namespace {

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// GVfs's SMB backend reports most failures as G_IO_ERROR_FAILED with the errno text of
// libsmbclient at the end of the message.
std::uint32_t codeForErrnoText(std::string_view message) {
    struct Entry {
        std::string_view text;
        std::uint32_t code;
    };
    static constexpr Entry table[] = {
        {"No such file or directory", error::BadNetName},
        {"Connection refused", error::BadNetPath},
        {"No route to host", error::BadNetPath},
        {"Network is unreachable", error::BadNetPath},
        {"Connection timed out", error::BadNetPath},
        {"Host is down", error::BadNetPath},
        {"Name or service not known", error::BadNetPath},
        // What libsmbclient says of a host name that does not resolve.
        {"Invalid argument", error::BadNetPath},
        {"Permission denied", error::LogonFailure},
        {"Device or resource busy", error::DeviceInUse},
    };
    for (const Entry& entry : table)
        if (endsWith(message, entry.text))
            return entry.code;
    return error::ExtendedError;
}

} // namespace

std::uint32_t errorCode(const GError* failure, Operation operation) {
    if (!failure)
        return error::Success;
    if (failure->domain == G_DBUS_ERROR)
        return error::NoNetwork;
    if (failure->domain != G_IO_ERROR)
        return error::ExtendedError;

    switch (failure->code) {
    case G_IO_ERROR_ALREADY_MOUNTED:
        return operation == Operation::Mount ? error::Success : error::ExtendedError;
    case G_IO_ERROR_NOT_MOUNTED:
        return error::NotConnected;
    case G_IO_ERROR_BUSY:
        return error::DeviceInUse;
    // Our answer to a second password question: the share wants credentials we do not have.
    case G_IO_ERROR_FAILED_HANDLED:
    case G_IO_ERROR_PERMISSION_DENIED:
        return error::LogonFailure;
    case G_IO_ERROR_NOT_FOUND:
        return operation == Operation::Mount ? error::BadNetName : error::NotConnected;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_TIMED_OUT:
    // Only our own time limit cancels a mount.
    case G_IO_ERROR_CANCELLED:
        return error::BadNetPath;
    // No GVfs: the local VFS knows no smb:// locations, or the daemon cannot be reached.
    case G_IO_ERROR_NOT_SUPPORTED:
    case G_IO_ERROR_DBUS_ERROR:
        return error::NoNetwork;
    case G_IO_ERROR_FAILED:
        return codeForErrnoText(failure->message ? failure->message : "");
    default:
        return error::ExtendedError;
    }
}

} // namespace platform::gvfs
