#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/smb_enumeration.h"

namespace platform {
namespace {

class LinuxNetworkClient final : public NetworkClient {
public:
    std::uint32_t addConnection(const NetResource&, const std::optional<std::string>&,
                                const std::optional<std::string>&, std::uint32_t) override {
        return error::NoNetwork;
    }
    std::uint32_t cancelConnection(const std::optional<std::string>&, std::uint32_t,
                                   bool) override {
        return error::NoNetwork;
    }
    std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const NetResource* request, EnumHandle& handle) override {
        return smb_enumeration::openEnum(scope, type, usage, request, handle);
    }
    std::uint32_t enumResource(EnumHandle handle, std::int32_t& count, std::uint32_t& bufferSize,
                               std::vector<NetResource>& records) override {
        return smb_enumeration::enumResource(handle, count, bufferSize, records);
    }
    std::uint32_t closeEnum(EnumHandle handle) override {
        return smb_enumeration::closeEnum(handle);
    }
};

} // namespace

std::unique_ptr<NetworkClient> makeNetworkClient() {
    return std::make_unique<LinuxNetworkClient>();
}

} // namespace platform
