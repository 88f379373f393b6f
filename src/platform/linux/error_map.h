#pragma once

#include <cstdint>
#include <functional>

typedef struct _GError GError;

// The one map from the system's errors (errno, GIO and GVfs errors) to the network client's
// Windows error numbers, and to what a file operation makes of them. Only codes decide, never
// the message text, which is in the session's language.
namespace platform::error_map {

// What the caller was doing when the error came: GIO reuses codes across operations, and the
// Windows client names some causes differently when it lists than when it connects.
enum class Operation { Connect, Disconnect, List };

// The number for an errno that libsmbclient left behind while connecting to a share or listing.
// 0 (a failure that left no errno) is not success.
std::uint32_t codeForErrno(int error, Operation operation);

// A GIO/GVfs failure while connecting or disconnecting. A null error means success (0). GVfs
// reports most mount failures only as G_IO_ERROR_FAILED; shareErrno, when given, then asks the
// server itself what is wrong and its errno decides.
std::uint32_t codeForGio(const GError* error, Operation operation,
                         const std::function<int()>& shareErrno = {});

// The errno for a GIO error, for the file operations that report errno.
int errnoOfGio(const GError* error);

// Whether an errno value or a GIO error means that the file system has stopped answering (an
// I/O error, a lost connection), so later files on it would fail the same way.
bool isLostError(int error);
bool isLostError(const GError* error);

} // namespace platform::error_map
