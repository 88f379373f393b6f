/*
 * Serves a prepared list of network records in size-limited batches, and builds and filters such
 * records. takeBatch measures a record with recordBytes and moves the caller's cursor past those
 * it copies, so the state of an enumeration lives in that cursor and repeated calls walk the list
 * to its end.
 */
#include "platform/portable/enum_batches.h"

#include "platform/error_codes.h"

namespace platform::enum_batches {

namespace {

std::uint32_t textBytes(const std::optional<std::string>& text) {
    // An absent text takes no bytes, but a present, empty one still takes one for its NUL.
    return text ? static_cast<std::uint32_t>(text->size() + 1) : 0;
}

} // namespace

std::uint32_t recordBytes(const NetResource& record) {
    return 32 + textBytes(record.lpLocalName) + textBytes(record.lpRemoteName) +
           textBytes(record.lpComment) + textBytes(record.lpProvider);
}

bool wanted(const NetResource& record, std::uint32_t type, std::uint32_t usage) {
    const bool container = record.dwUsage & net::RESOURCEUSAGE_CONTAINER;
    // A usage of 0 filters nothing; otherwise one shared bit is enough, and containers must pass
    // this test too.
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
    // A count of 0 is treated as 1, so it still hands out a record when one fits.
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
    // next has not moved, so the caller can retry with the size returned here. A 40-byte record
    // and a 30-byte buffer give bufferSize 40 and count 0.
    if (records.empty()) {
        bufferSize = recordBytes(entries[next]);
        count = 0;
        return error::MoreData;
    }
    count = static_cast<std::int32_t>(records.size());
    return error::Success;
}

NetResource computer(const std::string& name) {
    NetResource r;
    r.dwScope = net::RESOURCE_GLOBALNET;
    r.dwType = net::RESOURCETYPE_ANY;
    r.dwDisplayType = net::RESOURCEDISPLAYTYPE_SERVER;
    r.dwUsage = net::RESOURCEUSAGE_CONTAINER;
    r.lpRemoteName = "\\\\" + name;
    r.lpComment = std::string();
    r.lpProvider = std::string("Microsoft Windows Network");
    return r;
}

} // namespace platform::enum_batches
