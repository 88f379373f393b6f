// The sockets of WS-Discovery (wsd_discovery.h), on Winsock.
#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>

// Winsock first: the others need its declarations.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

namespace platform::wsd {

namespace {

using SocketId = SOCKET;
constexpr SocketId NoSocket = INVALID_SOCKET;
void closeSocket(SocketId s) {
    ::closesocket(s);
}
bool setNonBlocking(SocketId s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
int pollSockets(WSAPOLLFD* fds, std::size_t n, int ms) {
    return ::WSAPoll(fds, ULONG(n), ms);
}
using PollFd = WSAPOLLFD;
// A non-blocking connect reports WSAEWOULDBLOCK while the handshake is still running. Ask right
// after the connect, before another Winsock call replaces the last error.
bool connectPending() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
bool wouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
// Keeps Winsock started for as long as the object lives; cleanup runs only if the start succeeded.
// It must outlive every socket, which is why discover holds it around the whole of collect.
struct NetworkUse {
    bool ok;
    NetworkUse() {
        WSADATA data;
        ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~NetworkUse() {
        if (ok)
            ::WSACleanup();
    }
};

// Sole owner of one socket, closed on destruction. Declaring the moves removes the copies, so no
// handle can be closed twice.
class Socket {
public:
    explicit Socket(SocketId id = NoSocket) : id_(id) {}
    ~Socket() {
        if (id_ != NoSocket)
            closeSocket(id_);
    }
    Socket(Socket&& other) noexcept : id_(other.id_) { other.id_ = NoSocket; }
    // Swapping leaves the former socket in other, whose destructor closes it.
    Socket& operator=(Socket&& other) noexcept {
        std::swap(id_, other.id_);
        return *this;
    }
    SocketId id() const { return id_; }
    explicit operator bool() const { return id_ != NoSocket; }

private:
    SocketId id_;
};

using Clock = std::chrono::steady_clock;

// Milliseconds left, rounded down, and 0 once the time has passed: 0.6 ms left already gives 0, so
// the poll in collect raises the result to at least 1.
int msUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// The address is expected in network byte order already, as sockaddr_in and inet_pton supply it;
// the port is in host order and converted here.
sockaddr_in endpoint(std::uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

// Multicasts a message once on each interface.
void multicast(const Socket& udp, const std::vector<Subnet>& subnets, const std::string& message) {
    in_addr group{};
    ::inet_pton(AF_INET, "239.255.255.250", &group);
    const sockaddr_in to = endpoint(group.s_addr, 3702);
    // The outgoing interface is a setting of the socket, so it has to be changed before each send.
    // Results are not examined: an interface that refuses does not keep the message from the
    // others.
    for (const Subnet& s : subnets) {
        in_addr via{};
        via.s_addr = s.address;
        ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&via),
                     sizeof via);
        ::sendto(udp.id(), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// One metadata request in progress. The request goes out first, with sent counting its bytes, and
// then response grows until it is complete, the peer closes, an error occurs or the deadline
// passes. device is the number by which the collector is told of the outcome.
struct Fetch {
    Socket socket;
    std::size_t device = 0;
    std::string request;
    std::size_t sent = 0;
    std::string response;
    Clock::time_point deadline;
};

sockaddr_in6 endpoint6(const std::array<unsigned char, 16>& bytes, std::uint32_t scope, int port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, bytes.data(), bytes.size());
    a.sin6_scope_id = scope;
    a.sin6_port = htons(std::uint16_t(port));
    return a;
}

// Multicasts a message once on each IPv6 interface, to ff02::c on that link.
void multicast6(const Socket& udp, const std::vector<Interface6>& interfaces,
                const std::string& message) {
    // multicastBoth calls this without checking, so an absent IPv6 socket has to be accepted here.
    if (!udp)
        return;
    std::array<unsigned char, 16> group{};
    ::inet_pton(AF_INET6, "ff02::c", group.data());
    // An adapter with several addresses appears several times in the list. Entries with indexes 4,
    // 4 and 7 lead to two sends, one on 4 and one on 7.
    std::vector<std::uint32_t> sent;
    for (const Interface6& i : interfaces) {
        if (std::find(sent.begin(), sent.end(), i.index) != sent.end())
            continue;
        sent.push_back(i.index);
        const DWORD index = i.index;
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_MULTICAST_IF,
                     reinterpret_cast<const char*>(&index), sizeof index);
        // ff02::c exists on every link, so the destination carries the interface index as its
        // scope.
        const sockaddr_in6 to = endpoint6(group, i.index, 3702);
        ::sendto(udp.id(), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// Starts a TCP connection without waiting for it. The socket returned may still be connecting;
// collect learns that it is ready when poll reports it writable. An empty Socket means that the
// attempt failed at once.
Socket startFetch(const Peer& peer) {
    Socket s(::socket(peer.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s || !setNonBlocking(s.id()))
        return Socket();
    int result;
    if (peer.v6) {
        const sockaddr_in6 to = endpoint6(peer.bytes, peer.scope, MetadataPort);
        result = ::connect(s.id(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        const sockaddr_in to = endpoint(peer.v4, MetadataPort);
        result = ::connect(s.id(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    if (result != 0 && !connectPending())
        return Socket();
    return s;
}

// A datagram socket of the family, bound to any address, multicasting to the local link only.
Socket datagramSocket(int family) {
    Socket udp(::socket(family, SOCK_DGRAM, IPPROTO_UDP));
    if (!udp || !setNonBlocking(udp.id()))
        return Socket();
    const int one = 1;
    // IPV6_V6ONLY has to be set before bind. Port 0 in either branch lets the system pick a free
    // port, to which the answers to a probe come back.
    if (family == AF_INET6) {
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&one),
                     sizeof one);
        const sockaddr_in6 any = endpoint6({}, 0, 0);
        if (::bind(udp.id(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS,
                     reinterpret_cast<const char*>(&one), sizeof one);
    } else {
        const sockaddr_in any = endpoint(htonl(INADDR_ANY), 0);
        if (::bind(udp.id(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&one),
                     sizeof one);
    }
    return udp;
}

} // namespace

namespace {

// The unicast addresses of family on the adapters that are up and can multicast (not loopback),
// with their adapter's index for that family and their on-link prefix length.
template <typename Take> void eachAddress(ULONG family, Take take) {
    ULONG size = 16384;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call writes the size it needs into size, and the next attempt allocates that
    // much. Adapters can appear between two calls, so one retry might not be enough; three
    // attempts bound the loop.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.reset(new unsigned char[size]);
        result = ::GetAdaptersAddresses(
            family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    // After a failure take is never called and the caller's list stays empty, just as on a machine
    // without suitable adapters.
    if (result != NO_ERROR)
        return;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
            (a->Flags & IP_ADAPTER_NO_MULTICAST))
            continue;
        // Windows gives IPv6 its own index of the adapter (the same as IfIndex since Vista);
        // Wine leaves it 0.
        const std::uint32_t index =
            family == AF_INET6 && a->Ipv6IfIndex != 0 ? a->Ipv6IfIndex : a->IfIndex;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
            if (u->Address.lpSockaddr && u->Address.lpSockaddr->sa_family == family)
                take(*u, index);
    }
}

} // namespace

std::vector<Subnet> localSubnets() {
    std::vector<Subnet> out;
    eachAddress(AF_INET, [&](const IP_ADAPTER_UNICAST_ADDRESS& u, std::uint32_t) {
        const ULONG bits = u.OnLinkPrefixLength;
        // A longer prefix would make the unsigned 32 - bits below wrap round to a huge shift
        // count.
        if (bits > 32)
            return;
        Subnet s;
        s.address = reinterpret_cast<const sockaddr_in*>(u.Address.lpSockaddr)->sin_addr.s_addr;
        s.mask = htonl(bits == 0 ? 0u : 0xffffffffu << (32 - bits));
        out.push_back(s);
    });
    return out;
}

std::vector<Interface6> localInterfaces6() {
    std::vector<Interface6> out;
    eachAddress(AF_INET6, [&](const IP_ADAPTER_UNICAST_ADDRESS& u, std::uint32_t index) {
        // Every address of an adapter counts, but the probe goes out once per adapter.
        if (index == 0 || u.OnLinkPrefixLength > 128)
            return;
        Interface6 one;
        one.index = index;
        const auto* address = reinterpret_cast<const sockaddr_in6*>(u.Address.lpSockaddr);
        std::memcpy(one.address.data(), &address->sin6_addr, one.address.size());
        one.prefix = int(u.OnLinkPrefixLength);
        out.push_back(one);
    });
    return out;
}

namespace {

// One discovery of group: the Probe, its answers and the metadata fetches; found is told of
// each computer as it comes.
std::vector<Host> collect(const std::string& group, const Timing& timing,
                          const std::function<void(const Host&)>& found) {
    const std::vector<Subnet> subnets = localSubnets();
    const std::vector<Interface6> interfaces6 = localInterfaces6();
    if (subnets.empty() && interfaces6.empty())
        return {};
    // A family without addresses, or whose socket cannot be opened, is left as an empty Socket;
    // the discovery goes on with the other one.
    const Socket udp = subnets.empty() ? Socket() : datagramSocket(AF_INET);
    const Socket udp6 = interfaces6.empty() ? Socket() : datagramSocket(AF_INET6);
    if (!udp && !udp6)
        return {};
    const auto multicastBoth = [&](const std::string& message) {
        if (udp)
            multicast(udp, subnets, message);
        multicast6(udp6, interfaces6, message);
    };

    // All limits count from this one moment on a steady clock, so changing the system time neither
    // stretches nor cuts the search.
    const auto start = Clock::now();
    const auto listenEnd = start + std::chrono::milliseconds(timing.listenMs);
    const auto end = start + std::chrono::milliseconds(timing.totalMs);
    auto repeat = start + std::chrono::milliseconds(timing.repeatProbeMs);
    bool repeated = false;

    // The repeated probe is this same message, so both rounds use the id the collector was given.
    const std::string probeId = newMessageId();
    const std::string probe = probeMessage(probeId);
    Collector collector(group, subnets, probeId, interfaces6);
    multicastBoth(probe);

    std::vector<Fetch> fetches;
    // The extra byte lets a datagram just over the limit arrive whole and be recognised as too
    // long, rather than pass for one of exactly MaxDatagram bytes.
    std::vector<char> datagram(MaxDatagram + 1);
    for (;;) {
        const auto now = Clock::now();
        // The total time ends the search in any case. The listening time ends it only when no
        // fetch is open and the collector waits for nothing more.
        if (now >= end || (now >= listenEnd && fetches.empty() && !collector.waiting()))
            break;
        if (!repeated && now >= repeat) {
            multicastBoth(probe);
            repeated = true;
        }

        // The datagram sockets that are open first, then the fetches.
        std::vector<PollFd> fds;
        for (const Socket* s : {&udp, &udp6}) {
            if (!*s)
                continue;
            PollFd p{};
            p.fd = s->id();
            p.events = POLLIN;
            fds.push_back(p);
        }
        // Marks the border in fds: the entry at datagrams + i belongs to fetches[i].
        const std::size_t datagrams = fds.size();
        for (const Fetch& f : fetches) {
            PollFd p{};
            p.fd = f.socket.id();
            // Writability also signals that the connection is established, so one test covers both
            // connecting and sending. Reading starts once the whole request is out.
            p.events = f.sent < f.request.size() ? POLLOUT : POLLIN;
            fds.push_back(p);
        }
        // With work outstanding, listenEnd must not set the wake time: once it had passed, the
        // loop would poll in rounds of 1 ms until the work was done.
        auto wake = collector.waiting() || !fetches.empty() ? end : std::min(listenEnd, end);
        if (!repeated)
            wake = std::min(wake, repeat);
        for (const Fetch& f : fetches)
            wake = std::min(wake, f.deadline);
        const int ready = pollSockets(fds.data(), fds.size(), std::max(1, msUntil(wake)));
        // A poll error stops the search, but the computers collected so far are still returned.
        if (ready < 0 && !wouldBlock())
            break;

        // Carries out what the collector asks for after a datagram. A fetch started here is not in
        // this round's fds; it is polled from the next round on. If its connection cannot even be
        // started, the collector is told at once.
        const auto take = [&](const Collector::Step& step) {
            if (step.kind == Collector::Step::Resolve) {
                multicastBoth(step.message);
            } else if (step.kind == Collector::Step::Fetch) {
                Fetch f;
                f.socket = startFetch(step.peer);
                f.device = step.device;
                f.request = step.request;
                // A fetch never runs past the whole search: with 200 ms left, a metadataMs of 1000
                // still gives it only 200 ms.
                f.deadline =
                    std::min(end, Clock::now() + std::chrono::milliseconds(timing.metadataMs));
                if (f.socket)
                    fetches.push_back(std::move(f));
                else
                    collector.giveUp(step.device);
            }
        };
        for (std::size_t which = 0; ready > 0 && which < datagrams; ++which) {
            if (!(fds[which].revents & POLLIN))
                continue;
            // Reads until the non-blocking socket has nothing left, so several answers that
            // arrived together are handled in one round.
            for (;;) {
                sockaddr_storage from{};
                int fromSize = sizeof from;
                const auto n = ::recvfrom(fds[which].fd, datagram.data(), int(datagram.size()), 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0)
                    break;
                if (std::size_t(n) > MaxDatagram)
                    continue;
                const std::string_view bytes(datagram.data(), std::size_t(n));
                if (from.ss_family == AF_INET) {
                    take(collector.datagram(
                        bytes, reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr));
                } else if (from.ss_family == AF_INET6) {
                    const auto& six = reinterpret_cast<const sockaddr_in6&>(from);
                    std::array<unsigned char, 16> address{};
                    std::memcpy(address.data(), &six.sin6_addr, address.size());
                    // The scope goes along with the address because a link-local IPv6 address can
                    // be reached only together with its interface.
                    take(collector.datagram(bytes, Peer::ipv6(address, six.sin6_scope_id)));
                }
            }
        }

        // The fetches polled in this round are the first fds.size() - datagrams of the list.
        const std::size_t polled = fds.size() - datagrams;
        std::vector<Fetch> still;
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            Fetch& f = fetches[i];
            // With two datagram sockets and three polled fetches, fds has 5 entries and polled is
            // 3. A fetch added above sits at index 3 or later, has no entry and counts as having
            // no events.
            const short events = i < polled ? fds[i + datagrams].revents : 0;
            bool finished = false;
            bool failed = false;
            // Errors and hang-ups lead here too while the request is unsent: send then returns the
            // error of a failed connection and the fetch is given up. A partial send only advances
            // sent, and the rest follows in a later round.
            if (events & (POLLOUT | POLLERR | POLLHUP) && f.sent < f.request.size()) {
                const auto n = ::send(f.socket.id(), f.request.data() + f.sent,
                                      int(f.request.size() - f.sent), 0);
                if (n > 0)
                    f.sent += std::size_t(n);
                else if (n < 0 && !wouldBlock())
                    failed = true;
            } else if (events & (POLLIN | POLLERR | POLLHUP)) {
                char chunk[4096];
                const auto n = ::recv(f.socket.id(), chunk, int(sizeof chunk), 0);
                if (n > 0) {
                    f.response.append(chunk, std::size_t(n));
                    if (f.response.size() > MaxMetadata)
                        failed = true;
                    else
                        finished = httpComplete(f.response);
                } else if (n == 0) {
                    // The peer has closed the connection, which also ends an answer; what has
                    // arrived is handed over as it stands.
                    finished = true;
                } else if (!wouldBlock()) {
                    failed = true;
                }
            }
            if (finished) {
                // A finished answer counts even if its deadline has just passed. found runs right
                // here on the calling thread, so a slow callback holds up the other fetches.
                const std::optional<Host> host = collector.metadata(f.device, f.response);
                if (host && found)
                    found(*host);
            } else if (failed || Clock::now() >= f.deadline)
                collector.giveUp(f.device);
            else
                still.push_back(std::move(f));
        }
        // Fetches not moved into still are destroyed by this assignment, which closes their
        // sockets.
        fetches = std::move(still);
    }
    return collector.hosts();
}

} // namespace

std::vector<Host> discover(const std::string& group, const Timing& timing,
                           const std::function<void(const Host&)>& found) {
    // Without a group nothing is sent, and Winsock is not even started.
    if (group.empty())
        return {};
    const NetworkUse network;
    if (!network.ok)
        return {};
    return collect(group, timing, found);
}

} // namespace platform::wsd

namespace platform::discovery {

namespace {

// WS-Discovery as a discovery source: each computer as soon as its metadata names the group.
class WsdSource final : public Source {
public:
    void find(const std::string& group, std::chrono::milliseconds bound,
              const Found& found) override {
        wsd::Timing timing;
        // The caller's bound can only shorten the default total, never lengthen it, and listening
        // is then cut to fit. The bound also limits the fetches, whose deadlines are capped by the
        // total.
        timing.totalMs = std::min(timing.totalMs, int(bound.count()));
        timing.listenMs = std::min(timing.listenMs, timing.totalMs);
        // The returned list is ignored because each computer has already been passed on through
        // the callback.
        wsd::discover(group, timing, [&](const wsd::Host& host) { found({host.name, host.text}); });
    }
};

} // namespace

std::unique_ptr<Source> wsdSource() {
    return std::make_unique<WsdSource>();
}

} // namespace platform::discovery
