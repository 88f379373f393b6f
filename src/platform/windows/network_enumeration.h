/*
 * Declares the three steps of a network listing: openEnum fills a handle, enumResource reads
 * records through it and closeEnum ends it, each returning a 32-bit code.
 */
#pragma once

#include "platform/network_client.h"

// WNetOpenEnumA / WNetEnumResourceA / WNetCloseEnum.
namespace platform::windows_enumeration {

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle);
std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records);
std::uint32_t closeEnum(NetworkClient::EnumHandle handle);

} // namespace platform::windows_enumeration
