#include "platform/factories.h"
#include "platform/windows/network_enumeration.h"

#include <windows.h>
#include <winnetwk.h>

namespace platform {
namespace {

// A present text as its characters, an absent one as a null pointer.
char* textOrNull(std::optional<std::string>& text) {
    return text ? text->data() : nullptr;
}
const char* textOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

class WindowsNetworkClient final : public NetworkClient {
public:
    std::uint32_t addConnection(const NetResource& resource,
                                const std::optional<std::string>& password,
                                const std::optional<std::string>& userName,
                                std::uint32_t flags) override {
        // Copies, because the ANSI record holds non-const pointers.
        NetResource copy = resource;
        NETRESOURCEA record{};
        record.dwScope = copy.dwScope;
        record.dwType = copy.dwType;
        record.dwDisplayType = copy.dwDisplayType;
        record.dwUsage = copy.dwUsage;
        record.lpLocalName = textOrNull(copy.lpLocalName);
        record.lpRemoteName = textOrNull(copy.lpRemoteName);
        record.lpComment = textOrNull(copy.lpComment);
        record.lpProvider = textOrNull(copy.lpProvider);
        return WNetAddConnection2A(&record, textOrNull(password), textOrNull(userName), flags);
    }
    std::uint32_t cancelConnection(const std::optional<std::string>& name, std::uint32_t flags,
                                   bool force) override {
        return WNetCancelConnection2A(textOrNull(name), flags, force ? TRUE : FALSE);
    }
    std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const NetResource* request, EnumHandle& handle) override {
        return windows_enumeration::openEnum(scope, type, usage, request, handle);
    }
    std::uint32_t enumResource(EnumHandle handle, std::int32_t& count, std::uint32_t& bufferSize,
                               std::vector<NetResource>& records) override {
        return windows_enumeration::enumResource(handle, count, bufferSize, records);
    }
    std::uint32_t closeEnum(EnumHandle handle) override {
        return windows_enumeration::closeEnum(handle);
    }
};

} // namespace

std::unique_ptr<NetworkClient> makeNetworkClient() {
    return std::make_unique<WindowsNetworkClient>();
}

} // namespace platform
