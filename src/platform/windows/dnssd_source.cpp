// DNS-SD as a discovery source: the computers that announce an SMB service (_smb._tcp) by
// multicast DNS, as Macs and many Linux and NAS servers do, through the system's DNS-SD calls
// (dnsapi's DnsServiceBrowse and DnsServiceResolve, Windows 10 and later). A DNS-SD record names
// no workgroup, so each computer is asked for its own (smb_identity) and kept only when it
// belongs to the group asked for. Where the calls are missing or fail, it finds nothing.
#include "platform/portable/discovery.h"
#include "platform/portable/smb_identity.h"
#include "platform/portable/sockets.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

// Winsock first: the others need its declarations.
#include <winsock2.h>

#include <windns.h>
#include <ws2tcpip.h>

namespace platform::discovery {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MaxServices = 256;
// DNS_REQUEST_PENDING: the call has started and will call back.
constexpr DNS_STATUS RequestPending = 9506;

// dnsapi's DNS-SD calls, looked up when first used: older systems and Wine lack some of them.
struct DnsSd {
    decltype(&::DnsServiceBrowse) browse = nullptr;
    decltype(&::DnsServiceBrowseCancel) browseCancel = nullptr;
    decltype(&::DnsServiceResolve) resolve = nullptr;
    decltype(&::DnsServiceResolveCancel) resolveCancel = nullptr;
    decltype(&::DnsServiceFreeInstance) freeInstance = nullptr;
    decltype(&::DnsFree) free = nullptr;

    bool complete() const {
        return browse && browseCancel && resolve && resolveCancel && freeInstance && free;
    }
};

template <typename F> void lookUp(HMODULE module, const char* name, F& f) {
    // The declared type is the call's own; GetProcAddress gives it untyped.
    f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const DnsSd& dnsSd() {
    static const DnsSd calls = [] {
        DnsSd c;
        const HMODULE module =
            ::LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            return c;
        lookUp(module, "DnsServiceBrowse", c.browse);
        lookUp(module, "DnsServiceBrowseCancel", c.browseCancel);
        lookUp(module, "DnsServiceResolve", c.resolve);
        lookUp(module, "DnsServiceResolveCancel", c.resolveCancel);
        lookUp(module, "DnsServiceFreeInstance", c.freeInstance);
        lookUp(module, "DnsFree", c.free);
        return c;
    }();
    return calls;
}

struct Service {
    std::string host; // "name.local"
    bool v6 = false;
    std::uint32_t v4 = 0; // network byte order
    std::array<unsigned char, 16> v6Address{};
    std::uint32_t index = 0; // of the interface it answered on
};

// The state a browse and its resolves share with the system's callbacks, which come on threads
// of its own. It is kept alive until every call started has called back.
struct Browse {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::wstring> instances; // "Name._smb._tcp.local"
    std::vector<Service> services;
    int pending = 0; // calls started that have not called back for the last time
    bool browseEnded = false;
    std::vector<bool> resolveEnded = std::vector<bool>(MaxServices); // by resolve started
};

// What a resolve's callback is told: the browse and which of its resolves it is.
struct Resolve {
    Browse* browse;
    std::size_t index;
};

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        if (*text > 0x7e || *text < 0x21)
            return {}; // not a host name (validHostName would refuse it too)
        out += char(*text);
    }
    return out;
}

void WINAPI browsed(DWORD status, void* context, DNS_RECORD* records) {
    auto* browse = static_cast<Browse*>(context);
    {
        const std::lock_guard<std::mutex> hold(browse->lock);
        // The records of the DNS-SD calls are the wide ones, whatever the declaration says.
        for (auto* r = reinterpret_cast<const DNS_RECORDW*>(records); r; r = r->pNext) {
            if (r->wType != DNS_TYPE_PTR || !r->Data.PTR.pNameHost ||
                browse->instances.size() >= MaxServices)
                continue;
            const std::wstring name(r->Data.PTR.pNameHost);
            if (name.size() < 256 && std::find(browse->instances.begin(), browse->instances.end(),
                                               name) == browse->instances.end())
                browse->instances.push_back(name);
        }
        // The browse goes on until it is cancelled; it calls back a last time with an error.
        if (status != ERROR_SUCCESS && !browse->browseEnded) {
            browse->browseEnded = true;
            --browse->pending;
        }
        // Under the lock: once pending is 0 the state may be freed.
        browse->changed.notify_all();
    }
    if (records)
        dnsSd().free(records, DnsFreeRecordList);
}

void WINAPI resolved(DWORD status, void* context, DNS_SERVICE_INSTANCE* instance) {
    const auto* query = static_cast<const Resolve*>(context);
    Browse* browse = query->browse;
    {
        const std::lock_guard<std::mutex> hold(browse->lock);
        if (status == ERROR_SUCCESS && instance && (instance->ip4Address || instance->ip6Address)) {
            Service s;
            s.host = narrow(instance->pszHostName);
            if (!s.host.empty() && s.host.back() == '.')
                s.host.pop_back();
            s.index = instance->dwInterfaceIndex;
            if (instance->ip4Address) {
                s.v4 = *instance->ip4Address;
            } else {
                s.v6 = true;
                std::memcpy(s.v6Address.data(), instance->ip6Address, s.v6Address.size());
            }
            if (wsd::validHostName(s.host) && browse->services.size() < MaxServices)
                browse->services.push_back(s);
        }
        browse->resolveEnded[query->index] = true;
        --browse->pending;
        browse->changed.notify_all();
    }
    if (instance)
        dnsSd().freeInstance(instance);
}

// Waits until pred holds or until end; true when it holds.
template <typename Pred>
bool waitFor(Browse& browse, std::unique_lock<std::mutex>& hold, Clock::time_point end, Pred pred) {
    return browse.changed.wait_until(hold, end, pred);
}

// The services announced on the link, browsed until browseEnd and resolved by end, each computer
// once (its IPv4 address when it has one).
std::vector<Service> browseServices(Clock::time_point browseEnd, Clock::time_point end) {
    const DnsSd& calls = dnsSd();
    if (!calls.complete())
        return {};
    // Left to the callbacks when they have not all called back by the end: it is then not freed,
    // nor what they are told.
    auto* browse = new Browse;
    auto* queries = new std::vector<Resolve>;
    queries->reserve(MaxServices);
    DNS_SERVICE_BROWSE_REQUEST request{};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.QueryName = L"_smb._tcp.local";
    request.pBrowseCallback = browsed;
    request.pQueryContext = browse;
    DNS_SERVICE_CANCEL browseCancel{};
    // The system's calls are made without the lock held: they may call back at once.
    browse->pending = 1;
    if (calls.browse(&request, &browseCancel) != RequestPending) {
        delete queries;
        delete browse;
        return {};
    }
    std::unique_lock<std::mutex> hold(browse->lock, std::defer_lock);
    {
        // The instances come as they answer: resolved as they come, up to browseEnd.
        // Reserved in full: the system is given pointers into both.
        std::vector<DNS_SERVICE_CANCEL> resolveCancels;
        resolveCancels.reserve(MaxServices);
        std::vector<std::wstring> names;
        names.reserve(MaxServices);
        std::size_t started = 0;
        hold.lock();
        for (;;) {
            while (started < browse->instances.size() && resolveCancels.size() < MaxServices) {
                names.push_back(browse->instances[started++]);
                DNS_SERVICE_RESOLVE_REQUEST resolve{};
                resolve.Version = DNS_QUERY_REQUEST_VERSION1;
                resolve.QueryName = names.back().data();
                resolve.pResolveCompletionCallback = resolved;
                queries->push_back({browse, queries->size()});
                resolve.pQueryContext = &queries->back();
                resolveCancels.push_back({});
                ++browse->pending;
                hold.unlock();
                const bool pending =
                    calls.resolve(&resolve, &resolveCancels.back()) == RequestPending;
                hold.lock();
                if (!pending) {
                    --browse->pending;
                    browse->resolveEnded[queries->size() - 1] = true;
                }
            }
            const bool more = waitFor(*browse, hold, browseEnd, [&] {
                return browse->browseEnded || started < browse->instances.size();
            });
            if (!more || browse->browseEnded)
                break;
        }
        if (!browse->browseEnded) {
            hold.unlock();
            calls.browseCancel(&browseCancel);
            hold.lock();
        }
        // The resolves still running get until end.
        waitFor(*browse, hold, end, [&] { return browse->pending == 0; });
        if (browse->pending > 0) {
            hold.unlock();
            std::vector<bool> ended;
            {
                const std::lock_guard<std::mutex> again(browse->lock);
                ended = browse->resolveEnded;
            }
            // Only those still running: a finished query's cancel handle is no longer valid.
            for (std::size_t i = 0; i < resolveCancels.size(); ++i)
                if (!ended[i])
                    calls.resolveCancel(&resolveCancels[i]);
            hold.lock();
        }
    }
    // A cancelled call still calls back; a little longer for that, then the state is theirs.
    waitFor(*browse, hold, Clock::now() + std::chrono::milliseconds(200),
            [&] { return browse->pending == 0; });
    const std::vector<Service> found = browse->services;
    const bool done = browse->pending == 0;
    hold.unlock();
    if (done) {
        delete queries;
        delete browse;
    }

    std::vector<Service> unique;
    for (const Service& s : found) {
        auto same = std::find_if(unique.begin(), unique.end(),
                                 [&](const Service& u) { return wsd::sameName(u.host, s.host); });
        if (same == unique.end())
            unique.push_back(s);
        else if (same->v6 && !s.v6)
            *same = s;
    }
    return unique;
}

std::string addressText(const Service& service) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!service.v6) {
        in_addr four{};
        four.s_addr = service.v4;
        ::inet_ntop(AF_INET, &four, text, sizeof text);
        return text;
    }
    in6_addr six{};
    std::memcpy(&six, service.v6Address.data(), service.v6Address.size());
    ::inet_ntop(AF_INET6, &six, text, sizeof text);
    std::string result(text);
    const bool linkLocal = service.v6Address[0] == 0xfe && (service.v6Address[1] & 0xc0) == 0x80;
    if (linkLocal && service.index != 0)
        result.append(1, '%').append(std::to_string(service.index));
    return result;
}

// Where the computer of a service is asked for its identity.
wsd::Peer peerOf(const Service& service) {
    return service.v6 ? wsd::Peer::ipv6(service.v6Address, service.index)
                      : wsd::Peer::ipv4(service.v4);
}

class DnssdSource final : public Source {
public:
    void find(const std::string& group, std::chrono::milliseconds bound,
              const Found& found) override {
        const sockets::Library library;
        if (!library.ready())
            return;
        const auto end = Clock::now() + bound;
        // A second is kept for asking the computers their group, half of the rest for resolving
        // what the browse found.
        const auto probesFrom = std::max(end - std::chrono::milliseconds(1000),
                                         Clock::now() + std::chrono::milliseconds(1500));
        const auto browseEnd = Clock::now() + (probesFrom - Clock::now()) / 2;
        const std::vector<Service> services = browseServices(browseEnd, probesFrom);
        std::vector<smb_identity::Candidate> candidates;
        for (const Service& s : services)
            candidates.push_back({s.host, peerOf(s), addressText(s)});
        smb_identity::askMembers(candidates, group, end,
                                 [&](const std::string& name, const std::string& address) {
                                     found({name, address});
                                 });
    }
};

} // namespace

std::unique_ptr<Source> dnssdSource() {
    return std::make_unique<DnssdSource>();
}

} // namespace platform::discovery
