#include "platform/linux/smb_enumeration.h"

#include "platform/error_codes.h"
#include "platform/linux/smb_listing.h"
#include "platform/portable/discovery.h"
#include "platform/portable/enum_batches.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::smb_enumeration {

namespace {

using namespace std::chrono_literals;

// The longest a call waits for a listing that is still running. A batch request that finds
// nothing new by then delivers an empty batch, so that the caller can yield to its user
// interface and ask again.
constexpr auto Slice = 25ms;
// Computers whose shares are listed at the same time.
constexpr std::size_t ParallelListings = 16;
// The bound on one discovery of a workgroup's computers.
constexpr auto DiscoveryBound = 3000ms;

// The shares of one computer, listed on a worker thread.
struct ShareListing {
    std::string name;    // "\\COMPUTER"
    std::string address; // where discovery found it, or empty
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::uint32_t code = error::Success;
    std::vector<NetResource> shares;

    void run() {
        std::vector<NetResource> found;
        const std::uint32_t result =
            smb_listing::listApart(smb_listing::Target::Computer, name, found,
                                   address.empty() ? std::nullopt : std::optional(address));
        const std::lock_guard<std::mutex> lock(mutex);
        code = result;
        shares = std::move(found);
        done = true;
        finished.notify_all();
    }
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex);
        return finished.wait_for(lock, bound, [this] { return done; });
    }
};

// The share listings of the computers that a workgroup's discovery finds, started the moment
// each one is found, at most ParallelListings at a time.
class Prefetch : public std::enable_shared_from_this<Prefetch> {
public:
    void add(const discovery::Computer& computer) {
        auto listing = std::make_shared<ShareListing>();
        listing->name = "\\\\" + computer.name;
        listing->address = computer.address;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || !byKey_.emplace(discovery::nameKey(computer.name), listing).second)
            return;
        queue_.push_back(listing);
        if (workers_ >= ParallelListings)
            return;
        try {
            std::thread([self = shared_from_this()] { self->work(); }).detach();
            ++workers_;
        } catch (const std::system_error&) {
            // The workers already running take it; with none, the open lists it itself.
            if (workers_ == 0) {
                queue_.pop_back();
                byKey_.erase(discovery::nameKey(computer.name));
            }
        }
    }

    // The listing was given up: computers not started yet are not listed.
    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        queue_.clear();
    }

    std::shared_ptr<ShareListing> find(const std::string& computer) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = byKey_.find(discovery::nameKey(computer));
        return found == byKey_.end() ? nullptr : found->second;
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<ShareListing> next;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) {
                    --workers_;
                    return;
                }
                next = queue_.front();
                queue_.pop_front();
            }
            next->run();
        }
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ShareListing>> byKey_;
    std::deque<std::shared_ptr<ShareListing>> queue_;
    std::size_t workers_ = 0;
    bool stopped_ = false;
};

// One open enumeration: records read in one go (entries), a workgroup whose discovery is still
// running (search), or a computer whose shares are still being listed (listing).
struct Enumeration {
    std::uint32_t type = 0;
    std::uint32_t usage = 0;
    std::vector<NetResource> entries;
    std::size_t next = 0;

    std::shared_ptr<discovery::Search> search;
    std::size_t taken = 0;
    bool searching = false;

    std::shared_ptr<ShareListing> listing;

    void keep(std::vector<NetResource> found) {
        for (NetResource& r : found) {
            if (enum_batches::wanted(r, type, usage))
                entries.push_back(std::move(r));
        }
    }
};

struct Table {
    std::mutex mutex;
    std::map<NetworkClient::EnumHandle, std::shared_ptr<Enumeration>> open;
    NetworkClient::EnumHandle lastHandle = 0;
    // The share listings started by the latest workgroup enumeration while it is open.
    NetworkClient::EnumHandle prefetchOwner = 0;
    std::shared_ptr<Prefetch> prefetch;
    // Where the computers found by discovery in the latest workgroup listing answered.
    std::map<std::string, std::string> discovered;
    std::function<discovery::Sources()> sources;
};

Table& table() {
    static Table instance;
    return instance;
}

std::optional<std::string> discoveredAddress(const std::string& computer) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.discovered.find(discovery::nameKey(computer));
    if (found == t.discovered.end())
        return std::nullopt;
    return found->second;
}

NetworkClient::EnumHandle keep(std::shared_ptr<Enumeration> enumeration) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    const NetworkClient::EnumHandle handle = ++t.lastHandle;
    t.open.emplace(handle, std::move(enumeration));
    return handle;
}

// Starts discovering a workgroup's computers; their shares are listed as they are found.
NetworkClient::EnumHandle openWorkgroup(const std::string& name,
                                        std::shared_ptr<Enumeration> enumeration) {
    auto prefetch = std::make_shared<Prefetch>();
    discovery::Sources sources;
    {
        Table& t = table();
        const std::lock_guard<std::mutex> lock(t.mutex);
        t.discovered.clear();
        sources = t.sources ? t.sources() : discovery::platformSources();
    }
    auto whenFound = [prefetch](const discovery::Computer& computer) {
        if (!computer.address.empty()) {
            Table& t = table();
            const std::lock_guard<std::mutex> lock(t.mutex);
            t.discovered[discovery::nameKey(computer.name)] = computer.address;
        }
        prefetch->add(computer);
    };
    enumeration->search =
        std::make_shared<discovery::Search>(name, DiscoveryBound, std::move(sources), whenFound);
    enumeration->searching = true;
    const NetworkClient::EnumHandle handle = keep(enumeration);
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    // A workgroup listed again replaces the last one's listings: those not started are dropped.
    if (t.prefetch)
        t.prefetch->stop();
    t.prefetchOwner = handle;
    t.prefetch = prefetch;
    return handle;
}

// The listing of a computer's shares: the one its workgroup's discovery started, or a new one.
std::shared_ptr<ShareListing> computerListing(const std::string& name) {
    const std::string computer = name.substr(2);
    {
        Table& t = table();
        const std::lock_guard<std::mutex> lock(t.mutex);
        if (t.prefetch) {
            if (std::shared_ptr<ShareListing> started = t.prefetch->find(computer))
                return started;
        }
    }
    auto listing = std::make_shared<ShareListing>();
    listing->name = name;
    listing->address = discoveredAddress(computer).value_or(std::string());
    try {
        std::thread([listing] { listing->run(); }).detach();
    } catch (const std::system_error&) {
        listing->run();
    }
    return listing;
}

// The next batch of a computer or a workgroup whose records are still coming. Success with no
// records when nothing new arrived within Slice.
std::uint32_t pendingBatch(Enumeration& e, std::int32_t& count, std::uint32_t& bufferSize,
                           std::vector<NetResource>& records) {
    records.clear();
    if (e.listing) {
        if (!e.listing->wait(Slice)) {
            count = 0;
            return error::Success;
        }
        std::shared_ptr<ShareListing> listing = std::move(e.listing);
        const std::lock_guard<std::mutex> lock(listing->mutex);
        if (listing->code != error::Success) {
            e.entries.clear();
            e.next = 0;
            count = 0;
            return listing->code;
        }
        e.keep(listing->shares);
    } else if (e.searching && e.next >= e.entries.size()) {
        std::vector<discovery::Computer> found;
        e.searching = e.search->take(e.taken, found, Slice);
        for (const discovery::Computer& c : found)
            e.keep({enum_batches::computer(c.name)});
        if (e.searching && e.next >= e.entries.size()) {
            count = 0;
            return error::Success;
        }
    }
    return enum_batches::takeBatch(e.entries, e.next, count, bufferSize, records);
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

    auto enumeration = std::make_shared<Enumeration>();
    enumeration->type = type;
    enumeration->usage = usage;
    switch (target) {
    case smb_listing::Target::Workgroup:
        handle = openWorkgroup(name, enumeration);
        return error::Success;
    case smb_listing::Target::Computer: {
        enumeration->listing = computerListing(name);
        // A computer that answers at once answers the open itself, failures included.
        if (enumeration->listing->wait(Slice)) {
            std::shared_ptr<ShareListing> listing = std::move(enumeration->listing);
            const std::lock_guard<std::mutex> lock(listing->mutex);
            if (listing->code != error::Success)
                return listing->code;
            enumeration->keep(listing->shares);
        }
        break;
    }
    default: {
        std::vector<NetResource> found;
        if (const std::uint32_t code = smb_listing::list(target, name, found); code != 0)
            return code;
        enumeration->keep(std::move(found));
        break;
    }
    }
    handle = keep(std::move(enumeration));
    return error::Success;
}

std::uint32_t enumResource(NetworkClient::EnumHandle handle, std::int32_t& count,
                           std::uint32_t& bufferSize, std::vector<NetResource>& records) {
    std::shared_ptr<Enumeration> e;
    {
        Table& t = table();
        const std::lock_guard<std::mutex> lock(t.mutex);
        const auto found = t.open.find(handle);
        if (found != t.open.end())
            e = found->second;
    }
    if (!e) {
        records.clear();
        return error::InvalidHandle;
    }
    return pendingBatch(*e, count, bufferSize, records);
}

void useDiscoverySources(std::function<discovery::Sources()> make) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.sources = std::move(make);
}

std::uint32_t closeEnum(NetworkClient::EnumHandle handle) {
    Table& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    if (t.open.erase(handle) != 1)
        return error::InvalidHandle;
    if (t.prefetchOwner == handle) {
        t.prefetch->stop();
        t.prefetchOwner = 0;
        t.prefetch.reset();
    }
    return error::Success;
}

} // namespace platform::smb_enumeration
