#pragma once

#include "platform/network_client.h"
#include "platform/portable/enum_batches.h"

#include <cstddef>

// Enumeration of workgroups, computers and shares through libsmbclient, with the semantics of
// WNetOpenEnumA / WNetEnumResourceA / WNetCloseEnum.
namespace platform::smb_enumeration {

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle);
std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records);
std::uint32_t closeEnum(NetworkClient::EnumHandle handle);

// The batch helpers, under the names the tests know.
using enum_batches::recordBytes;
using enum_batches::takeBatch;
using enum_batches::wanted;

} // namespace platform::smb_enumeration
