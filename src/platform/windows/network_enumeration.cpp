#include "platform/windows/network_enumeration.h"

#include "platform/windows/ansi_net_resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::windows_enumeration {

namespace {

// Each enumeration reads its batches through one buffer of this size, zero-filled.
constexpr DWORD BufferBytes = 8000;
// The longest name read out of a record.
constexpr std::size_t NameArea = 255;

// A name in a result record: the characters before the first NUL, at most NameArea of them; a
// null address stays absent.
std::optional<std::string> readText(const char* address) {
    if (!address)
        return std::nullopt;
    return std::string(address, strnlen(address, NameArea));
}

} // namespace

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle) {
    HANDLE opened = nullptr;
    DWORD result;
    if (request) {
        windows_net::AnsiNetResource record(*request);
        result = WNetOpenEnumA(scope, type, usage, record.get(), &opened);
    } else {
        result = WNetOpenEnumA(scope, type, usage, nullptr, &opened);
    }
    handle = result == NO_ERROR ? reinterpret_cast<NetworkClient::EnumHandle>(opened) : 0;
    return result;
}

std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records) {
    records.clear();
    // The caller's size is honoured up to the buffer that is really there.
    std::vector<unsigned char> buffer(std::max<DWORD>(BufferBytes, bufferSize), 0);
    DWORD entries = static_cast<DWORD>(count);
    DWORD size = bufferSize;
    const DWORD result =
        WNetEnumResourceA(reinterpret_cast<HANDLE>(handle), &entries, buffer.data(), &size);
    count = static_cast<std::int32_t>(entries);
    bufferSize = size;
    if (result != NO_ERROR)
        return result;
    for (DWORD i = 0; i < entries; ++i) {
        NETRESOURCEA record;
        std::memcpy(&record, buffer.data() + i * sizeof record, sizeof record);
        NetResource r;
        r.dwScope = record.dwScope;
        r.dwType = record.dwType;
        r.dwDisplayType = record.dwDisplayType;
        r.dwUsage = record.dwUsage;
        r.lpLocalName = readText(record.lpLocalName);
        r.lpRemoteName = readText(record.lpRemoteName);
        r.lpComment = readText(record.lpComment);
        r.lpProvider = readText(record.lpProvider);
        records.push_back(std::move(r));
    }
    return result;
}

std::uint32_t closeEnum(NetworkClient::EnumHandle handle) {
    return WNetCloseEnum(reinterpret_cast<HANDLE>(handle));
}

} // namespace platform::windows_enumeration
