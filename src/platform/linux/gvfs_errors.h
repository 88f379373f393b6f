#pragma once

#include <cstdint>

typedef struct _GError GError;

// The one table that turns GIO/GVfs failures into the network client's Windows error numbers.
namespace platform::gvfs {

// What the caller was doing when the error came, because GIO reuses codes across operations.
enum class Operation { Mount, Unmount };

// A failure while attaching or detaching a share. A null error means success (0).
std::uint32_t errorCode(const GError* error, Operation operation);

} // namespace platform::gvfs
