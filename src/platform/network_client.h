#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The names in platform::net are also macros of the Windows headers (winnetwk.h), which would
// turn these declarations into syntax errors. Include this header before <windows.h>; after
// <windows.h>, use the system's own macros in place of platform::net.
#if defined(RESOURCE_CONNECTED) || defined(RESOURCETYPE_DISK) || defined(CONNECT_UPDATE_PROFILE)
#error "Include platform/network_client.h before <windows.h>: its RESOURCE*, CONNECT_* macros clash"
#endif

namespace platform {

// The platform's NETRESOURCE record. A text that is absent (a null pointer on Windows) is
// std::nullopt; an empty text is present with length zero. Texts are in the platform's 8-bit
// encoding.
struct NetResource {
    std::uint32_t dwScope = 0;
    std::uint32_t dwType = 0;
    std::uint32_t dwDisplayType = 0;
    std::uint32_t dwUsage = 0;
    std::optional<std::string> lpLocalName;
    std::optional<std::string> lpRemoteName;
    std::optional<std::string> lpComment;
    std::optional<std::string> lpProvider;
};

namespace net {
inline constexpr std::uint32_t RESOURCE_CONNECTED = 1;
inline constexpr std::uint32_t RESOURCE_GLOBALNET = 2;
inline constexpr std::uint32_t RESOURCE_REMEMBERED = 3;
inline constexpr std::uint32_t RESOURCETYPE_ANY = 0;
inline constexpr std::uint32_t RESOURCETYPE_DISK = 1;
inline constexpr std::uint32_t RESOURCETYPE_PRINT = 2;
inline constexpr std::uint32_t RESOURCEDISPLAYTYPE_GENERIC = 0;
inline constexpr std::uint32_t RESOURCEDISPLAYTYPE_DOMAIN = 1;
inline constexpr std::uint32_t RESOURCEDISPLAYTYPE_SERVER = 2;
inline constexpr std::uint32_t RESOURCEDISPLAYTYPE_SHARE = 3;
inline constexpr std::uint32_t RESOURCEUSAGE_CONNECTABLE = 1;
inline constexpr std::uint32_t RESOURCEUSAGE_CONTAINER = 2;
inline constexpr std::uint32_t CONNECT_UPDATE_PROFILE = 1;
} // namespace net

// The record that asks for a disk share to be connected, as a drive button does; no local
// name connects without a drive.
inline NetResource diskShare(std::optional<std::string> local, std::string remote) {
    NetResource resource;
    resource.dwScope = net::RESOURCE_GLOBALNET;
    resource.dwType = net::RESOURCETYPE_DISK;
    resource.dwDisplayType = net::RESOURCEDISPLAYTYPE_SHARE;
    resource.dwUsage = net::RESOURCEUSAGE_CONNECTABLE;
    resource.lpLocalName = std::move(local);
    resource.lpRemoteName = std::move(remote);
    return resource;
}

// The networking client: connections and enumeration, with the semantics of mpr.dll's
// WNetAddConnection2A, WNetCancelConnection2A, WNetOpenEnumA, WNetEnumResourceA and
// WNetCloseEnum. Every call returns 0 or a Windows system error number (error_codes.h).
class NetworkClient {
public:
    using EnumHandle = std::uintptr_t;

    virtual ~NetworkClient() = default;

    virtual std::uint32_t addConnection(const NetResource& resource,
                                        const std::optional<std::string>& password,
                                        const std::optional<std::string>& userName,
                                        std::uint32_t flags) = 0;
    virtual std::uint32_t cancelConnection(const std::optional<std::string>& name,
                                           std::uint32_t flags, bool force) = 0;

    virtual std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                   const NetResource* request, EnumHandle& handle) = 0;
    // count: in, the number of entries wanted (-1 for as many as fit); out, the number
    // delivered. bufferSize: in, the bytes the caller offers; out, the bytes needed when the
    // call answers 234 (MoreData). Returns 0 for a batch, 259 when there are no more entries.
    virtual std::uint32_t enumResource(EnumHandle handle, std::int32_t& count,
                                       std::uint32_t& bufferSize,
                                       std::vector<NetResource>& records) = 0;
    virtual std::uint32_t closeEnum(EnumHandle handle) = 0;
};

} // namespace platform
