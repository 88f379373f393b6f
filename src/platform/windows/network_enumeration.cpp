#include "platform/windows/network_enumeration.h"

#include "platform/error_codes.h"
#include "platform/portable/discovery.h"
#include "platform/portable/enum_batches.h"
#include "platform/windows/ansi_net_resource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

// The enumeration of a workgroup. Computers that have NetBIOS browsing switched off (the default
// of Windows 10/11 and of current Samba) are missing from what WNetOpenEnumA lists: when it lists
// no computer at all, the ones that announce themselves in the workgroup by WS-Discovery follow.
struct Workgroup {
    HANDLE real = nullptr; // the system's enumeration, until it has ended
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t usage = 0;
    bool computers = false; // the system's enumeration delivered one
    bool discovered = false;
    std::uint32_t endCode = error::NoMoreItems;
    std::vector<NetResource> found;
    std::size_t next = 0;
};

struct Workgroups {
    std::mutex mutex;
    std::map<NetworkClient::EnumHandle, std::unique_ptr<Workgroup>> open;
};

Workgroups& workgroups() {
    static Workgroups instance;
    return instance;
}

bool namesWorkgroup(std::uint32_t scope, const NetResource* request) {
    if (scope != RESOURCE_GLOBALNET || !request || !request->lpRemoteName)
        return false;
    const std::string& name = *request->lpRemoteName;
    return !name.empty() && name.find_first_of("\\/") == std::string::npos;
}

void discover(Workgroup& w) {
    w.discovered = true;
    constexpr std::chrono::milliseconds bound(3000);
    discovery::Search search(w.name, bound, discovery::platformSources(), {});
    std::size_t taken = 0;
    std::vector<discovery::Computer> found;
    while (search.take(taken, found, bound)) {
        for (const discovery::Computer& c : found) {
            NetResource r = enum_batches::computer(c.name);
            if (enum_batches::wanted(r, w.type, w.usage))
                w.found.push_back(std::move(r));
        }
    }
}

std::uint32_t systemBatch(HANDLE handle, std::int32_t& count, std::uint32_t& bufferSize,
                          std::vector<NetResource>& records);

std::uint32_t workgroupBatch(Workgroup& w, std::int32_t& count, std::uint32_t& bufferSize,
                             std::vector<NetResource>& records) {
    if (w.real) {
        const std::uint32_t result = systemBatch(w.real, count, bufferSize, records);
        if (result == NO_ERROR) {
            for (const NetResource& r : records)
                w.computers = w.computers || (r.dwUsage & RESOURCEUSAGE_CONTAINER);
            return result;
        }
        // A buffer too small for the next entry is the caller's to enlarge; anything else ends
        // the system's part of the list.
        if (result == ERROR_MORE_DATA || w.computers)
            return result;
        WNetCloseEnum(w.real);
        w.real = nullptr;
        w.endCode = result;
    }
    if (w.computers)
        return w.endCode;
    if (!w.discovered)
        discover(w);
    const std::uint32_t result =
        enum_batches::takeBatch(w.found, w.next, count, bufferSize, records);
    if (result == error::NoMoreItems && w.found.empty())
        return w.endCode;
    return result;
}

} // namespace

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle) {
    if (namesWorkgroup(scope, request)) {
        auto w = std::make_unique<Workgroup>();
        w->name = *request->lpRemoteName;
        w->type = type;
        w->usage = usage;
        windows_net::AnsiNetResource record(*request);
        HANDLE opened = nullptr;
        const DWORD result = WNetOpenEnumA(scope, type, usage, record.get(), &opened);
        if (result == NO_ERROR) {
            w->real = opened;
        } else {
            w->endCode = result;
            discover(*w);
            if (w->found.empty()) {
                handle = 0;
                return result;
            }
        }
        handle = reinterpret_cast<NetworkClient::EnumHandle>(w.get());
        Workgroups& all = workgroups();
        const std::lock_guard<std::mutex> lock(all.mutex);
        all.open.emplace(handle, std::move(w));
        return NO_ERROR;
    }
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
    Workgroup* w = nullptr;
    {
        Workgroups& all = workgroups();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto found = all.open.find(handle);
        if (found != all.open.end())
            w = found->second.get();
    }
    if (w)
        return workgroupBatch(*w, count, bufferSize, records);
    return systemBatch(reinterpret_cast<HANDLE>(handle), count, bufferSize, records);
}

namespace {

std::uint32_t systemBatch(HANDLE handle, std::int32_t& count, std::uint32_t& bufferSize,
                          std::vector<NetResource>& records) {
    records.clear();
    // The caller's size is honoured up to the buffer that is really there.
    std::vector<unsigned char> buffer(std::max<DWORD>(BufferBytes, bufferSize), 0);
    DWORD entries = static_cast<DWORD>(count);
    DWORD size = bufferSize;
    const DWORD result = WNetEnumResourceA(handle, &entries, buffer.data(), &size);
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

} // namespace

std::uint32_t closeEnum(NetworkClient::EnumHandle handle) {
    std::unique_ptr<Workgroup> w;
    {
        Workgroups& all = workgroups();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto found = all.open.find(handle);
        if (found != all.open.end()) {
            w = std::move(found->second);
            all.open.erase(found);
        }
    }
    if (!w)
        return WNetCloseEnum(reinterpret_cast<HANDLE>(handle));
    return w->real ? WNetCloseEnum(w->real) : NO_ERROR;
}

} // namespace platform::windows_enumeration
