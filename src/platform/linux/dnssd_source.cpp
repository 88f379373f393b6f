// DNS-SD as a discovery source: the computers that announce an SMB service (_smb._tcp) by
// multicast DNS, as Macs and many Linux and NAS servers do, through the desktop's avahi-daemon.
// A DNS-SD record names no workgroup, so each computer is asked for its own (smb_identity) and
// kept only when it belongs to the group asked for. Without a running avahi-daemon it finds
// nothing.
#include "platform/portable/discovery.h"
#include "platform/portable/smb_identity.h"
#include "platform/portable/wsd_discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/simple-watch.h>

#include <net/if.h>

#include <algorithm>
#include <array>

namespace platform::discovery {

namespace {

using Clock = std::chrono::steady_clock;

struct Service {
    std::string host; // "name.local"
    AvahiAddress address{};
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
};

// State of one browse, handed to the Avahi callbacks as their data pointer. They run inside
// avahi_simple_poll_iterate on the browsing thread, so no lock is needed.
struct Browse {
    AvahiClient* client = nullptr;
    std::vector<Service> services;
    // Resolvers started and not yet answered; the browse is complete only when this is back at 0.
    int resolving = 0;
    bool allForNow = false;
    bool failed = false;
};

// Bounds the memory and the number of computers to ask, however many services the network
// announces.
constexpr std::size_t MaxServices = 256;

// Takes the one answer of a resolver that browsed started. A failure or an unusable host name adds
// no service but still lowers the count; otherwise browseServices would wait for it until its time
// is up.
void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
              AvahiResolverEvent event, const char*, const char*, const char*, const char* hostName,
              const AvahiAddress* address, uint16_t, AvahiStringList*, AvahiLookupResultFlags,
              void* data) {
    auto* browse = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND && hostName && address &&
        browse->services.size() < MaxServices && wsd::validHostName(hostName))
        browse->services.push_back({hostName, *address, interface});
    // A resolver left alive would go on reporting changes; freeing it at its first event keeps the
    // count to one decrement per resolver. hostName and address are not used after this.
    avahi_service_resolver_free(resolver);
    --browse->resolving;
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags, void* data) {
    auto* browse = static_cast<Browse*>(data);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // Pending resolvers count as well as finished ones: with 200 services and 56 resolvers
        // running, no more are started. The count rises only when a resolver was really created.
        if (browse->resolving + browse->services.size() < MaxServices &&
            avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain,
                                       protocol, AvahiLookupFlags(0), resolved, browse))
            ++browse->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        // Resolvers may still be running at this point, so the flag alone does not end the loop in
        // browseServices.
        browse->allForNow = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        browse->failed = true;
        break;
    // Removals are ignored: a service that disappears during the browse stays in the list.
    default:
        break;
    }
}

void clientState(AvahiClient*, AvahiClientState, void*) {}

// The services announced on the link within bound, each computer once (its IPv4 address when it
// has one).
std::vector<Service> browseServices(Clock::time_point end) {
    AvahiSimplePoll* loop = avahi_simple_poll_new();
    if (!loop)
        return {};
    int failure = 0;
    Browse browse;
    browse.client = avahi_client_new(avahi_simple_poll_get(loop), AvahiClientFlags(0), clientState,
                                     nullptr, &failure);
    if (!browse.client) {
        // No avahi-daemon: nothing to add to the other sources.
        avahi_simple_poll_free(loop);
        return {};
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, "_smb._tcp",
                                  nullptr, AvahiLookupFlags(0), browsed, &browse);
    // Ends early once the first wave of announcements is in and each resolver has answered;
    // otherwise at a failure or when the time is up. What was resolved by then is still used.
    while (browser && !browse.failed && !(browse.allForNow && browse.resolving == 0)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // One wait lasts at most 50 ms, or less when less time is left. A nonzero result means
        // that the loop has quit or failed.
        if (left <= 0 || avahi_simple_poll_iterate(loop, int(std::min<long long>(left, 50))) != 0)
            break;
    }
    // Freeing the client frees its browser and the resolvers still running.
    avahi_client_free(browse.client);
    avahi_simple_poll_free(loop);

    // A computer can be announced on several interfaces and over both protocols. If "nas.local"
    // comes first with an IPv6 address and then with an IPv4 one, the later entry replaces the
    // earlier in its place; a further IPv4 entry changes nothing.
    std::vector<Service> unique;
    for (const Service& s : browse.services) {
        auto same = std::find_if(unique.begin(), unique.end(),
                                 [&](const Service& u) { return wsd::sameName(u.host, s.host); });
        if (same == unique.end())
            unique.push_back(s);
        else if (same->address.proto != AVAHI_PROTO_INET && s.address.proto == AVAHI_PROTO_INET)
            *same = s;
    }
    return unique;
}

// Where the computer of a service is asked for its identity.
wsd::Peer peerOf(const Service& service) {
    if (service.address.proto == AVAHI_PROTO_INET)
        return wsd::Peer::ipv4(service.address.data.ipv4.address);
    std::array<unsigned char, 16> bytes{};
    std::copy(service.address.data.ipv6.address, service.address.data.ipv6.address + 16,
              bytes.begin());
    return wsd::Peer::ipv6(bytes, std::uint32_t(service.interface));
}

std::string addressText(const Service& service) {
    char text[AVAHI_ADDRESS_STR_MAX + IF_NAMESIZE + 1] = {};
    avahi_address_snprint(text, AVAHI_ADDRESS_STR_MAX, &service.address);
    std::string result(text);
    char name[IF_NAMESIZE] = {};
    // Matches fe80::/10: the second byte needs 10 as its top two bits, so febf passes (0xbf & 0xc0
    // is 0x80) and fec0 does not.
    const bool linkLocal = service.address.proto == AVAHI_PROTO_INET6 &&
                           service.address.data.ipv6.address[0] == 0xfe &&
                           (service.address.data.ipv6.address[1] & 0xc0) == 0x80;
    // Gives a form such as "fe80::1%eth0". If the interface has gone meanwhile, the address stays
    // without a suffix.
    if (linkLocal && ::if_indextoname(unsigned(service.interface), name))
        result += std::string(1, '%') + name;
    return result;
}

class DnssdSource final : public Source {
public:
    void find(const std::string& group, std::chrono::milliseconds bound,
              const Found& found) override {
        const auto end = Clock::now() + bound;
        // A second is kept for asking the computers their group; a daemon whose cache is cold
        // takes most of the rest to resolve what it found.
        const std::vector<Service> services = browseServices(std::max(
            end - std::chrono::milliseconds(1000), Clock::now() + std::chrono::milliseconds(1500)));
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
