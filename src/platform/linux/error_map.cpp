#include "platform/linux/error_map.h"

#include "platform/error_codes.h"

#include <gio/gio.h>

#include <cerrno>
#include <optional>

namespace platform::error_map {

namespace {

// What an errno from libsmbclient means when connecting, and when listing unless
// listingException() says otherwise.
std::uint32_t connectCode(int error) {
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

// The causes that a listing answers otherwise, as the Windows client does.
std::optional<std::uint32_t> listingException(int error) {
    switch (error) {
    // A computer that will not show its shares denies access; only a connection has a logon
    // that can fail.
    case EACCES:
    case EPERM:
        return error::AccessDenied;
    // A listing reaches libsmbclient only for a computer already found answering, or for a
    // workgroup: EINVAL then refuses the name asked for, not a host.
    case EINVAL:
        return error::BadNetName;
    // "Device in use" is about a drive with open files, which a listing has none of.
    case EBUSY:
        return error::ExtendedError;
    default:
        return std::nullopt;
    }
}

} // namespace

std::uint32_t codeForErrno(int error, Operation operation) {
    if (operation == Operation::List) {
        if (const std::optional<std::uint32_t> code = listingException(error))
            return *code;
    }
    return connectCode(error);
}

std::uint32_t codeForGio(const GError* failure, Operation operation,
                         const std::function<int()>& shareErrno) {
    if (!failure)
        return error::Success;
    if (failure->domain == G_DBUS_ERROR)
        return error::NoNetwork;
    if (failure->domain != G_IO_ERROR)
        return error::ExtendedError;

    const bool connecting = operation == Operation::Connect;
    switch (failure->code) {
    case G_IO_ERROR_ALREADY_MOUNTED:
        return connecting ? error::Success : error::ExtendedError;
    case G_IO_ERROR_NOT_MOUNTED:
        return error::NotConnected;
    case G_IO_ERROR_BUSY:
        return error::DeviceInUse;
    // Our answer to a second password question: the share wants credentials we do not have.
    case G_IO_ERROR_FAILED_HANDLED:
    case G_IO_ERROR_PERMISSION_DENIED:
        return error::LogonFailure;
    case G_IO_ERROR_NOT_FOUND:
        return connecting ? error::BadNetName : error::NotConnected;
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
        return connecting && shareErrno ? codeForErrno(shareErrno(), Operation::Connect)
                                        : error::ExtendedError;
    default:
        return error::ExtendedError;
    }
}

int errnoOfGio(const GError* error) {
    if (error->domain != G_IO_ERROR)
        return EIO;
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
        return ENOENT;
    case G_IO_ERROR_NOT_DIRECTORY:
        return ENOTDIR;
    case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
    case G_IO_ERROR_TIMED_OUT:
        return ETIMEDOUT;
    case G_IO_ERROR_CANCELLED:
        return ECANCELED;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return EHOSTUNREACH;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return ECONNREFUSED;
    default:
        return EIO;
    }
}

bool isLostError(int error) {
    switch (error) {
    case EIO:
    case ETIMEDOUT:
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ESTALE:
    case EPIPE:
        return true;
    default:
        return false;
    }
}

// GVfs reports a dropped connection as a plain failure (EIO underneath).
bool isLostError(const GError* error) {
    if (error->domain != G_IO_ERROR)
        return true; // D-Bus: the GVfs daemon itself has gone
    switch (error->code) {
    case G_IO_ERROR_FAILED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_NOT_MOUNTED:
    case G_IO_ERROR_CLOSED:
    case G_IO_ERROR_BROKEN_PIPE:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CANCELLED:
    case G_IO_ERROR_DBUS_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace platform::error_map
