/*
 * Connects the program's network interface to the Windows WNet calls. Adding and cancelling a
 * connection go directly to the ANSI functions, while enumeration is handed to
 * windows_enumeration, which keeps its own table of open workgroups. Results are the system's
 * codes, passed on unchanged.
 */
#include "platform/factories.h"
#include "platform/windows/ansi_net_resource.h"
#include "platform/windows/network_enumeration.h"

namespace platform {
namespace {

using windows_net::AnsiNetResource;
using windows_net::textOrNull;

class WindowsNetworkClient final : public NetworkClient {
public:
    std::uint32_t addConnection(const NetResource& resource,
                                const std::optional<std::string>& password,
                                const std::optional<std::string>& userName,
                                std::uint32_t flags) override {
        // A named local, so the record behind get() lives until the call has returned.
        AnsiNetResource record(resource);
        return WNetAddConnection2A(record.get(), textOrNull(password), textOrNull(userName), flags);
    }
    // With force the connection is cut even while files on it are open; without it the call then
    // fails.
    std::uint32_t cancelConnection(const std::optional<std::string>& name, std::uint32_t flags,
                                   bool force) override {
        return WNetCancelConnection2A(textOrNull(name), flags, force ? TRUE : FALSE);
    }
    std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const NetResource* request, EnumHandle& handle) override {
        return windows_enumeration::openEnum(scope, type, usage, request, handle);
    }
    // Both count and bufferSize are overwritten with what the call reports, so set them again
    // before each batch.
    std::uint32_t enumResource(EnumHandle handle, std::int32_t& count, std::uint32_t& bufferSize,
                               std::vector<NetResource>& records) override {
        return windows_enumeration::enumResource(handle, count, bufferSize, records);
    }
    // A handle from openEnum may stand for a workgroup entry instead of a system handle, so close
    // it only here.
    std::uint32_t closeEnum(EnumHandle handle) override {
        return windows_enumeration::closeEnum(handle);
    }
};

} // namespace

std::unique_ptr<NetworkClient> makeNetworkClient() {
    return std::make_unique<WindowsNetworkClient>();
}

} // namespace platform
