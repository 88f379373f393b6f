#pragma once

#include "platform/network_client.h"
#include "platform/portable/enum_batches.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform::discovery {
class Source;
}

// Enumeration of workgroups, computers and shares through libsmbclient, with the semantics of
// WNetOpenEnumA / WNetEnumResourceA / WNetCloseEnum. Opening a workgroup starts the discovery of
// its computers and returns; their shares are listed while discovery goes on, several at a time.
// A batch request waits only a short while for records still coming, and delivers an empty batch
// (Success, count 0) when none came, so a caller on a user-interface thread stays responsive.
namespace platform::smb_enumeration {

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle);
std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records);
std::uint32_t closeEnum(NetworkClient::EnumHandle handle);

// Where workgroup listings take their discovery sources from: discovery::platformSources()
// unless a test puts its own in (an empty function puts the platform's back).
void useDiscoverySources(std::function<std::vector<std::unique_ptr<discovery::Source>>()> make);

// The batch helpers, under the names the tests know.
using enum_batches::recordBytes;
using enum_batches::takeBatch;
using enum_batches::wanted;

} // namespace platform::smb_enumeration
