// DNS-SD as a discovery source: the computers that announce an SMB service (_smb._tcp) by
// multicast DNS, as Macs and many Linux and NAS servers do, through the desktop's avahi-daemon.
// A DNS-SD record names no workgroup, so each computer is asked for its own (smb_identity) and
// kept only when it belongs to the group asked for. Without a running avahi-daemon it finds
// nothing.
#include "platform/linux/socket_handle.h"
#include "platform/portable/discovery.h"
#include "platform/portable/smb_identity.h"
#include "platform/portable/wsd_discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/simple-watch.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// Sends request and reads one framed reply into reply (past interim answers); false on any
// failure or at end.
bool exchange(int fd, const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply,
              Clock::time_point end) {
    std::size_t sent = 0;
    reply.clear();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        // Waits for room to write until the whole request is sent, then for data. On a fresh
        // socket the first POLLOUT also marks the end of the non-blocking connect; if that failed,
        // the send below reports it.
        pollfd p{fd, short(sent < request.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, int(left)) <= 0)
            return false;
        if (sent < request.size()) {
            // A send may take only part of the request, so sent keeps the position for the next
            // round. MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a
            // SIGPIPE that would end the program.
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
            continue;
        }
        std::uint8_t chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        reply.insert(reply.end(), chunk, chunk + n);
        const std::optional<std::size_t> length =
            smb_identity::framedLength(reply.data(), reply.size());
        // No length means that the bytes cannot be a valid frame, so the exchange is given up; 0
        // means that the frame is still incomplete and more must be read.
        if (!length)
            return false;
        if (*length == 0)
            continue;
        if (!smb_identity::interim(reply.data(), reply.size())) {
            // Drops bytes received beyond the frame, so the caller sees exactly one reply.
            reply.resize(*length);
            return true;
        }
        reply.erase(reply.begin(), reply.begin() + long(*length));
    }
}

// The identity the computer at the service's address gives by end.
std::optional<smb_identity::Identity>
askIdentity(const Service& service, const std::string& address, Clock::time_point end) {
    sockaddr_storage to{};
    socklen_t size = 0;
    if (service.address.proto == AVAHI_PROTO_INET) {
        auto* four = reinterpret_cast<sockaddr_in*>(&to);
        four->sin_family = AF_INET;
        four->sin_port = htons(smb_identity::Port);
        // Avahi keeps the address in network byte order already, so unlike the port it is copied
        // unconverted.
        four->sin_addr.s_addr = service.address.data.ipv4.address;
        size = sizeof *four;
    } else {
        auto* six = reinterpret_cast<sockaddr_in6*>(&to);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(smb_identity::Port);
        std::copy(service.address.data.ipv6.address, service.address.data.ipv6.address + 16,
                  six->sin6_addr.s6_addr);
        // A link-local IPv6 address is only meaningful together with its interface; connect needs
        // the index to choose the link.
        six->sin6_scope_id = std::uint32_t(service.interface);
        size = sizeof *six;
    }
    const SocketHandle socket(
        ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int fd = socket.fd();
    if (fd < 0)
        return std::nullopt;
    smb_identity::Exchange steps(address);
    // EINPROGRESS is the normal result for a non-blocking socket: the connection is completed
    // during the first poll in exchange, and so within the same deadline.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0 || errno == EINPROGRESS) {
        std::vector<std::uint8_t> request = steps.start(), reply;
        // Each reply yields the next request, and an empty request ends the conversation. A failed
        // exchange ends it too, and the result is then whatever steps has learned so far.
        while (!request.empty() && exchange(fd, request, reply, end))
            request = steps.reply(reply.data(), reply.size());
    }
    return steps.identity();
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
        // With a bound of 5 s, browsing may last 4 s and leaves 1 s for the questions; with 2 s,
        // the minimum of 1.5 s applies and leaves 0.5 s.
        const auto end = Clock::now() + bound;
        // A second is kept for asking the computers their group; a daemon whose cache is cold
        // takes most of the rest to resolve what it found.
        const std::vector<Service> services = browseServices(std::max(
            end - std::chrono::milliseconds(1000), Clock::now() + std::chrono::milliseconds(1500)));
        // Built in the order of services, so the index that findMembers hands to both callbacks
        // selects the matching service.
        std::vector<std::string> hosts;
        for (const Service& s : services)
            hosts.push_back(s.host);
        smb_identity::findMembers(
            hosts, group, end,
            [&](std::size_t i, Clock::time_point until) {
                return askIdentity(services[i], addressText(services[i]), until);
            },
            [&](std::size_t i, const std::string& name) {
                found({name, addressText(services[i])});
            });
    }
};

} // namespace

std::unique_ptr<Source> dnssdSource() {
    return std::make_unique<DnssdSource>();
}

} // namespace platform::discovery
