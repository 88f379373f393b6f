#pragma once

#include "platform/network_client.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Handing out a list of records in batches with the semantics of WNetEnumResourceA, for
// enumerations that this program builds itself.
namespace platform::enum_batches {

// The bytes one record takes in a Win32 result buffer: the 32-byte record and its texts with
// their terminating NULs.
std::uint32_t recordBytes(const NetResource& record);

// Hands out the next batch of entries from next on, as WNetEnumResourceA does: as many as fit
// bufferSize (at most count unless count is -1); MoreData with bufferSize set to the size needed
// when not even one fits; NoMoreItems when none are left.
std::uint32_t takeBatch(const std::vector<NetResource>& entries, std::size_t& next,
                        std::int32_t& count, std::uint32_t& bufferSize,
                        std::vector<NetResource>& records);

// Whether a record passes the type and usage filters of an enumeration. Containers always pass
// the type filter, as they do on Windows.
bool wanted(const NetResource& record, std::uint32_t type, std::uint32_t usage);

// The record of a computer found by discovery: a container named "\\NAME".
NetResource computer(const std::string& name);

} // namespace platform::enum_batches
