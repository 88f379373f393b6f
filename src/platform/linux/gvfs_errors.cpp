#include "platform/linux/gvfs_errors.h"

#include "platform/error_codes.h"

#include <gio/gio.h>

#include <cerrno>

namespace platform::gvfs {

std::uint32_t codeForShareErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return error::BadNetName;
    case EACCES:
    case EPERM:
        return error::LogonFailure;
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    // libsmbclient's answer for a host name that does not resolve.
    case EINVAL:
        return error::BadNetPath;
    case EBUSY:
        return error::DeviceInUse;
    case ENODEV:
    case ENETDOWN:
        return error::NoNetwork;
    default:
        return error::ExtendedError;
    }
}

std::uint32_t errorCode(const GError* failure, Operation operation,
                        const std::function<int()>& shareErrno) {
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
        return operation == Operation::Mount && shareErrno ? codeForShareErrno(shareErrno())
                                                           : error::ExtendedError;
    default:
        return error::ExtendedError;
    }
}

} // namespace platform::gvfs
