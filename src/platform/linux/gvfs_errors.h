#pragma once

#include <cstdint>
#include <functional>

typedef struct _GError GError;

// The one table that turns GIO/GVfs failures into the network client's Windows error numbers.
// Only codes decide (GIO error codes, errno), never the message text, which is in the session's
// language.
namespace platform::gvfs {

// What the caller was doing when the error came, because GIO reuses codes across operations.
enum class Operation { Mount, Unmount };

// The number for the errno that libsmbclient gives when it cannot open a share.
std::uint32_t codeForShareErrno(int error);

// A failure while attaching or detaching a share. A null error means success (0). GVfs reports
// most mount failures only as G_IO_ERROR_FAILED; shareErrno, when given, then asks the server
// itself what is wrong and its errno decides.
std::uint32_t errorCode(const GError* error, Operation operation,
                        const std::function<int()>& shareErrno = {});

} // namespace platform::gvfs
