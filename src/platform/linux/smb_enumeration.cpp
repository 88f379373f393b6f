#include "platform/linux/smb_enumeration.h"

#include "platform/error_codes.h"

namespace platform::smb_enumeration {

std::uint32_t openEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*,
                       NetworkClient::EnumHandle&) {
    return error::NoNetwork;
}

std::uint32_t enumResource(NetworkClient::EnumHandle, std::int32_t&, std::uint32_t&,
                           std::vector<NetResource>&) {
    return error::NoNetwork;
}

std::uint32_t closeEnum(NetworkClient::EnumHandle) {
    return error::NoNetwork;
}

} // namespace platform::smb_enumeration
