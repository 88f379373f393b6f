#include "platform/linux/smb_enumeration.h"

#include "platform/error_codes.h"
#include "platform/linux/smb_listing.h"
#include "platform/portable/enum_batches.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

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
    // Where the computers found by discovery in the last workgroup listing answered, by name
    // in upper case.
    std::map<std::string, std::uint32_t> discovered;
};

Table& table() {
    static Table instance;
    return instance;
}

std::string upper(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return name;
}

std::optional<std::uint32_t> discoveredAddress(const std::string& computer) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.discovered.find(upper(computer));
    if (found == t.discovered.end())
        return std::nullopt;
    return found->second;
}

// The computers of a workgroup: those in its NetBIOS browse list, then those that announce
// themselves in it by WS-Discovery and are not in the browse list already. Both searches run at
// the same time, so the listing takes about as long as the slower of them.
std::uint32_t listWorkgroup(const std::string& name, std::vector<NetResource>& found) {
    std::future<std::vector<wsd::Host>> discovery;
    try {
        discovery = std::async(std::launch::async, [name] { return wsd::discover(name); });
    } catch (const std::system_error&) {
        // No thread to be had: the browse list alone.
    }
    std::uint32_t code = smb_listing::list(smb_listing::Target::Workgroup, name, found);
    const std::vector<wsd::Host> hosts =
        discovery.valid() ? discovery.get() : std::vector<wsd::Host>();
    if (code != error::Success)
        found.clear();

    std::map<std::string, std::uint32_t> addresses;
    for (const NetResource& r : found) {
        if (r.dwUsage & net::RESOURCEUSAGE_CONTAINER && r.lpRemoteName &&
            r.lpRemoteName->size() > 2)
            addresses.emplace(upper(r.lpRemoteName->substr(2)), 0);
    }
    for (const wsd::Host& host : hosts) {
        const std::string key = upper(host.name);
        const bool listed = addresses.count(key) != 0;
        addresses[key] = host.address;
        if (listed)
            continue;
        found.push_back(enum_batches::computer(host.name));
    }
    if (!hosts.empty())
        code = error::Success;

    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.discovered.clear();
    for (const auto& [key, address] : addresses) {
        if (address != 0)
            t.discovered.emplace(key, address);
    }
    return code;
}

} // namespace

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
    std::uint32_t code;
    if (target == smb_listing::Target::Workgroup)
        code = listWorkgroup(name, found);
    else if (target == smb_listing::Target::Computer)
        code = smb_listing::list(target, name, found, discoveredAddress(name.substr(2)));
    else
        code = smb_listing::list(target, name, found);
    if (code != 0)
        return code;
    Enumeration enumeration;
    for (NetResource& r : found) {
        if (enum_batches::wanted(r, type, usage))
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
    return enum_batches::takeBatch(found->second.entries, found->second.next, count, bufferSize,
                                   records);
}

std::uint32_t closeEnum(NetworkClient::EnumHandle handle) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    return t.open.erase(handle) == 1 ? error::Success : error::InvalidHandle;
}

} // namespace platform::smb_enumeration
