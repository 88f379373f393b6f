/*
 * Finds a computer's address by running three searches side by side: the system's resolver with
 * NetBIOS in one task, WS-Discovery in another, and LLMNR with multicast DNS on the calling
 * thread. The thread that listens on the link also polls the two tasks, and stops early once
 * either has made its answer unnecessary. Results are then ranked: a name the system knows yields
 * nothing, so that it is used by name, then comes an answer from the link, then WS-Discovery.
 * Queries go out on the interfaces gathered beforehand, and the same list is handed to the object
 * that judges the replies.
 */
#include "platform/linux/name_lookup.h"

#include "platform/linux/smb_reachability.h"
#include "platform/linux/socket_handle.h"
#include "platform/portable/wsd_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <system_error>

namespace platform::name_lookup {

namespace {

using Clock = std::chrono::steady_clock;

using Socket = SocketHandle;

// Counts the leading one bits of each byte, which for a contiguous mask is the prefix length. Mask
// bytes 255, 255, 240, 0 give 8 + 8 + 4 + 0 = 20.
int prefixLength(const sockaddr* mask) {
    const auto* bytes = mask->sa_family == AF_INET
                            ? reinterpret_cast<const std::uint8_t*>(
                                  &reinterpret_cast<const sockaddr_in*>(mask)->sin_addr)
                            : reinterpret_cast<const std::uint8_t*>(
                                  &reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    const int size = mask->sa_family == AF_INET ? 4 : 16;
    int bits = 0;
    for (int i = 0; i < size; ++i)
        for (int b = 7; b >= 0 && (bytes[i] >> b) & 1; --b)
            ++bits;
    return bits;
}

// Expects an IPv4 or IPv6 address; whatever is not IPv4 is read as IPv6, so callers filter the
// family first. The IPv4 value stays in network byte order. The scope is kept for IPv6 because a
// link-local address is ambiguous without its interface.
names::Address addressOf(const sockaddr* a) {
    names::Address address;
    if (a->sa_family == AF_INET)
        return names::Address::v4(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
    const auto* six = reinterpret_cast<const sockaddr_in6*>(a);
    address.v6 = true;
    std::memcpy(address.bytes.data(), &six->sin6_addr, 16);
    address.scope = six->sin6_scope_id;
    return address;
}

bool isLiteral(const std::string& computer) {
    in6_addr six{};
    in_addr four{};
    return ::inet_pton(AF_INET, computer.c_str(), &four) == 1 ||
           ::inet_pton(AF_INET6, computer.c_str(), &six) == 1;
}

// Binds to a port the system picks, so replies come back to this socket alone. It must be
// non-blocking, since the reader drains it until a receive fails. On failure the descriptor is
// negative, which sendQueries skips and poll ignores, so the other family carries on alone.
Socket udpSocket(int family) {
    Socket s(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd() < 0)
        return s;
    if (family == AF_INET6) {
        const int only = 1;
        ::setsockopt(s.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            return Socket(-1);
    } else {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            return Socket(-1);
    }
    return s;
}

// Multicasts each protocol's query once on every link of the socket's family. LLMNR stays on
// the link by its TTL of 1; multicast DNS asks for 255, which its responders check.
void sendQueries(const Socket& socket, bool v6, const names::Lookup& lookup,
                 const std::vector<names::Link>& links) {
    if (socket.fd() < 0)
        return;
    for (const names::Protocol protocol : {names::Protocol::Llmnr, names::Protocol::Mdns}) {
        const std::vector<std::uint8_t> message =
            lookup.message(protocol, v6 ? names::TypeAaaa : names::TypeA);
        if (message.empty())
            continue;
        const bool llmnr = protocol == names::Protocol::Llmnr;
        const int hops = llmnr ? 1 : 255;
        const int port = llmnr ? names::LlmnrPort : names::MdnsPort;
        // Interfaces already served by this protocol over IPv6. It starts empty for each protocol,
        // so both queries reach every interface.
        std::vector<std::uint32_t> sentOn;
        for (const names::Link& link : links) {
            if (link.address.v6 != v6)
                continue;
            if (v6) {
                // One query per interface, however many addresses it has.
                bool done = false;
                for (std::uint32_t index : sentOn)
                    done = done || index == link.index;
                if (done)
                    continue;
                sentOn.push_back(link.index);
                ::setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
                // The outgoing interface is a property of the socket, so it has to be set again
                // before each send. IPv6 names it by index, IPv4 below by one of its local
                // addresses.
                const unsigned index = link.index;
                ::setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
                sockaddr_in6 to{};
                to.sin6_family = AF_INET6;
                to.sin6_port = htons(std::uint16_t(port));
                ::inet_pton(AF_INET6, llmnr ? "ff02::1:3" : "ff02::fb", &to.sin6_addr);
                to.sin6_scope_id = link.index;
                ::sendto(socket.fd(), message.data(), message.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
            } else {
                // The IPv4 option takes a single byte, and 255 just fits.
                const unsigned char ttl = static_cast<unsigned char>(hops);
                ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
                in_addr via{};
                via.s_addr = link.address.v4Address();
                ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(std::uint16_t(port));
                ::inet_pton(AF_INET, llmnr ? "224.0.0.252" : "224.0.0.251", &to.sin_addr);
                ::sendto(socket.fd(), message.data(), message.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        }
    }
}

// An IPv6 address in a location: as Windows writes one in a network path
// ("fe80--1s3.ipv6-literal.net"), which Samba's resolver reads, scope included, while GVfs
// takes it for an ordinary host name (it does not pass a bracketed, scoped address on).
std::string uriHost(const names::Address& address) {
    if (!address.v6)
        return address.text();
    // Colons cannot stand in the host part of a location unbracketed, so each becomes a dash. The
    // scope is added only for link-local addresses, after an 's', as a number rather than an
    // interface name.
    std::string host = address.text();
    for (char& c : host)
        if (c == ':')
            c = '-';
    if (address.linkLocal()) {
        host += 's';
        host += std::to_string(address.scope);
    }
    host += ".ipv6-literal.net";
    return host;
}

Located located(const names::Address& address, const char* how) {
    return {address, uriHost(address), how};
}

// LLMNR and multicast DNS at once over both families, until an answer is taken, stop says so,
// or the deadline. An IPv4 answer is preferred: a computer whose IPv6 answer comes first is given
// a moment to answer over IPv4 too, as its file service may listen there alone.
std::optional<Located> askTheLink(const std::string& computer,
                                  const std::vector<names::Link>& links, Clock::time_point end,
                                  const std::function<bool()>& stop) {
    // Process number and clock are mixed and cut to 16 bits, so that lookups close together are
    // likely to carry different query numbers.
    const auto id =
        static_cast<std::uint16_t>(::getpid() ^ Clock::now().time_since_epoch().count());
    names::Lookup lookup(computer, links, id);
    const Socket four = udpSocket(AF_INET), six = udpSocket(AF_INET6);
    const auto repeatAt = Clock::now() + std::chrono::milliseconds(300);
    bool repeated = false;
    sendQueries(four, false, lookup, links);
    sendQueries(six, true, lookup, links);
    // One byte more than the largest message, so an oversized datagram arrives with a length above
    // MaxMessage instead of being cut down to one that looks acceptable.
    std::uint8_t datagram[names::MaxMessage + 1];
    std::optional<Located> best;
    Clock::time_point graceEnd;
    while (!lookup.flooded() && !stop()) {
        const auto now = Clock::now();
        // An IPv4 answer returns at once, an IPv6 one only when its grace period or the whole time
        // is over. If IPv6 answers at 120 ms, IPv4 has until about 320 ms to replace it.
        if (now >= end || (best && (!best->address.v6 || now >= graceEnd)))
            return best;
        if (!repeated && now >= repeatAt) {
            // Once more, for a lost datagram.
            sendQueries(four, false, lookup, links);
            sendQueries(six, true, lookup, links);
            repeated = true;
        }
        pollfd fds[2] = {{four.fd(), POLLIN, 0}, {six.fd(), POLLIN, 0}};
        // The wait is capped at 50 ms so that stop is asked regularly. Conversion to milliseconds
        // rounds down, so one is added: with 0.4 ms left, poll waits 1 ms instead of spinning on a
        // zero timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        ::poll(fds, 2, int(std::min<long>(left.count() + 1, 50)));
        for (const pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & POLLIN))
                continue;
            // Empties the socket before polling again; a receive that fails, normally because
            // nothing is queued, ends the loop.
            for (;;) {
                sockaddr_storage from{};
                socklen_t fromSize = sizeof from;
                const ssize_t n = ::recvfrom(p.fd, datagram, sizeof datagram, 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0)
                    break;
                const auto* source = reinterpret_cast<const sockaddr*>(&from);
                if (source->sa_family != AF_INET && source->sa_family != AF_INET6)
                    continue;
                const int port =
                    ntohs(source->sa_family == AF_INET
                              ? reinterpret_cast<const sockaddr_in*>(source)->sin_port
                              : reinterpret_cast<const sockaddr_in6*>(source)->sin6_port);
                // Both protocols share the socket, so the sender's port tells them apart: the
                // multicast DNS port means mDNS, any other is treated as LLMNR. The port is passed
                // on too, for the lookup to judge.
                const names::Protocol protocol =
                    port == names::MdnsPort ? names::Protocol::Mdns : names::Protocol::Llmnr;
                const std::optional<names::Address> found =
                    lookup.datagram(protocol, datagram, std::size_t(n), addressOf(source), port);
                // Takes the first answer, and later only IPv4 in place of IPv6. The grace period
                // starts with the first answer and is not extended by further ones.
                if (found && (!best || (best->address.v6 && !found->v6))) {
                    if (!best)
                        graceEnd = Clock::now() + std::chrono::milliseconds(200);
                    best = located(*found, protocol == names::Protocol::Mdns ? "mDNS" : "LLMNR");
                }
            }
        }
    }
    // Reached when the lookup reports flooding or stop ends the wait; an answer taken before that
    // is still returned.
    return best;
}

// Whether the system's resolver (hosts file, DNS, nss modules) or a NetBIOS broadcast knows the
// name. The resolver is asked first: a name that DNS knows is answered at once, without waiting
// out a NetBIOS query that nobody answers.
bool systemKnows(const std::string& computer) {
    addrinfo hints{};
    // Without a socket type the resolver would list each address once per type; only whether there
    // is a result matters here.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(computer.c_str(), nullptr, &hints, &found) == 0 && found) {
        ::freeaddrinfo(found);
        return true;
    }
    return smb_reachability::resolve(computer, 800).has_value();
}

} // namespace

// Gives one entry per address, so an interface with several addresses appears several times with
// the same index. A failure to read the interfaces looks the same as having none.
std::vector<names::Link> localLinks() {
    std::vector<names::Link> links;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return links;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can be listed without an address or mask, and both are dereferenced below.
        // Other families must be dropped here because addressOf would read them as IPv6.
        if (!i->ifa_addr || !i->ifa_netmask ||
            (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        names::Link link;
        link.index = ::if_nametoindex(i->ifa_name);
        link.address = addressOf(i->ifa_addr);
        link.prefixLength = prefixLength(i->ifa_netmask);
        links.push_back(link);
    }
    ::freeifaddrs(list);
    return links;
}

std::optional<Located> locate(const std::string& computer, int boundMs) {
    // An address needs no lookup, and a text that is no valid host name must not be put into
    // queries.
    if (isLiteral(computer) || !wsd::validHostName(computer))
        return std::nullopt;
    const std::vector<names::Link> links = localLinks();
    if (links.empty())
        return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);

    // The system's own answer wins: a name it knows is mounted by name, as always.
    std::future<bool> system;
    // Declared before discovery so that it is destroyed after it: the task holds a pointer to this
    // flag, and releasing the last future of an async task waits for that task.
    std::atomic<bool> stop{false};
    // Shared because its result is read more than once, by decided while listening and again at
    // the end; a plain future gives its value only once.
    std::shared_future<std::optional<wsd::Host>> discovery;
    try {
        // The name is copied into the task, and a launch policy is given so that it really runs on
        // a thread of its own. With a deferred task, wait_for would never report ready.
        system = std::async(std::launch::async, [computer] { return systemKnows(computer); });
        // WS-Discovery names are single-label computer names.
        if (computer.find('.') == std::string::npos) {
            wsd::Timing timing;
            timing.totalMs = boundMs;
            timing.listenMs = boundMs;
            discovery = std::async(std::launch::async, [computer, timing, &stop] {
                            return wsd::find(computer, timing, &stop);
                        }).share();
        }
    } catch (const std::system_error&) {
        // No thread could be started. A task already running is waited for as its future is
        // destroyed.
        return std::nullopt;
    }
    bool systemDone = false, known = false;
    // Listening on the link ends when the system knows the name or WS-Discovery found it.
    const auto decided = [&] {
        // The future can be read only once, so systemDone guards it here and after the listening.
        // A zero wait merely asks whether the result is there.
        if (!systemDone && system.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            systemDone = true;
            known = system.get();
        }
        return known || (discovery.valid() &&
                         discovery.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                         discovery.get().has_value());
    };
    const std::optional<Located> answer = askTheLink(computer, links, end, decided);
    // Waits for the resolver even when the link has answered, because a name the system knows
    // takes precedence over that answer.
    if (!systemDone)
        known = system.get();
    std::optional<wsd::Host> announced;
    if (discovery.valid()) {
        // With the outcome settled, WS-Discovery is told to stop. Otherwise it keeps its remaining
        // time, as it is the last source that can still give an address.
        if (known || answer)
            stop = true;
        announced = discovery.get();
    }
    if (known)
        return std::nullopt;
    if (answer)
        return answer;
    // Found over IPv6 alone (address 0): such a computer answers LLMNR, asked above.
    if (announced && announced->address != 0)
        return located(names::Address::v4(announced->address), "WS-Discovery");
    return std::nullopt;
}

} // namespace platform::name_lookup
