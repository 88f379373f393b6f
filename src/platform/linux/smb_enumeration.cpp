#include "platform/linux/smb_enumeration.h"

#include "platform/error_codes.h"
#include "platform/linux/smb_listing.h"

#include <map>
#include <mutex>

namespace platform::smb_enumeration {

namespace {

struct Enumeration {
    std::vector<NetResource> entries;
    std::size_t next = 0;
};

struct Table {
    std::mutex mutex;
    std::map<NetworkClient::EnumHandle, Enumeration> open;
    NetworkClient::EnumHandle lastHandle = 0;
};

Table& table() {
    static Table instance;
    return instance;
}

std::uint32_t textBytes(const std::optional<std::string>& text) {
    return text ? static_cast<std::uint32_t>(text->size() + 1) : 0;
}

} // namespace

std::uint32_t recordBytes(const NetResource& record) {
    return 32 + textBytes(record.lpLocalName) + textBytes(record.lpRemoteName) +
           textBytes(record.lpComment) + textBytes(record.lpProvider);
}

bool wanted(const NetResource& record, std::uint32_t type, std::uint32_t usage) {
    const bool container = record.dwUsage & net::RESOURCEUSAGE_CONTAINER;
    if (usage != 0 && !(record.dwUsage & usage))
        return false;
    return container || type == net::RESOURCETYPE_ANY || record.dwType == type;
}

std::uint32_t takeBatch(const std::vector<NetResource>& entries, std::size_t& next,
                        std::int32_t& count, std::uint32_t& bufferSize,
                        std::vector<NetResource>& records) {
    records.clear();
    if (next >= entries.size()) {
        count = 0;
        return error::NoMoreItems;
    }
    const std::size_t limit =
        count < 0 ? entries.size() : static_cast<std::size_t>(count == 0 ? 1 : count);
    std::uint32_t used = 0;
    while (next < entries.size() && records.size() < limit) {
        const std::uint32_t bytes = recordBytes(entries[next]);
        if (used + bytes > bufferSize)
            break;
        used += bytes;
        records.push_back(entries[next++]);
    }
    if (records.empty()) {
        bufferSize = recordBytes(entries[next]);
        count = 0;
        return error::MoreData;
    }
    count = static_cast<std::int32_t>(records.size());
    return error::Success;
}

std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                       const NetResource* request, NetworkClient::EnumHandle& handle) {
    handle = 0;
    if (scope != net::RESOURCE_GLOBALNET)
        return error::NotSupported;
    if (type > net::RESOURCETYPE_PRINT ||
        (usage & ~(net::RESOURCEUSAGE_CONNECTABLE | net::RESOURCEUSAGE_CONTAINER)) != 0)
        return error::InvalidParameter;

    const bool network = !request || !request->lpRemoteName;
    const std::string name = network ? std::string() : *request->lpRemoteName;
    const smb_listing::Target target = smb_listing::classify(name, network);
    if (target == smb_listing::Target::Invalid) {
        // "\\computer\share" names a share, which holds no network resources.
        const bool share = name.rfind("\\\\", 0) == 0 && name.find('\\', 2) != std::string::npos;
        return share ? error::NotContainer : error::BadNetName;
    }

    std::vector<NetResource> found;
    if (const std::uint32_t code = smb_listing::list(target, name, found); code != 0)
        return code;
    Enumeration enumeration;
    for (NetResource& r : found) {
        if (wanted(r, type, usage))
            enumeration.entries.push_back(std::move(r));
    }

    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    handle = ++t.lastHandle;
    t.open.emplace(handle, std::move(enumeration));
    return error::Success;
}

std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.open.find(handle);
    if (found == t.open.end()) {
        records.clear();
        return error::InvalidHandle;
    }
    return takeBatch(found->second.entries, found->second.next, count, bufferSize, records);
}

std::uint32_t closeEnum(NetworkClient::EnumHandle handle) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    return t.open.erase(handle) == 1 ? error::Success : error::InvalidHandle;
}

} // namespace platform::smb_enumeration
