// The sockets of WS-Discovery (wsd_discovery.h), on POSIX sockets.
#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::wsd {

namespace {

using SocketId = int;
// This is the value ::socket returns on failure, so a failed call wraps directly into an empty
// Socket.
constexpr SocketId NoSocket = -1;
void closeSocket(SocketId s) {
    ::close(s);
}
// The current flags are read first so that O_NONBLOCK is added to them and does not replace them.
bool setNonBlocking(SocketId s) {
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
using PollFd = pollfd;
int pollSockets(pollfd* fds, std::size_t n, int ms) {
    return ::poll(fds, nfds_t(n), ms);
}
// Reads errno, so call it straight after the failed connect, before another system call can
// overwrite it. On a non-blocking socket EINPROGRESS means the connection is still being made.
bool connectPending() {
    return errno == EINPROGRESS;
}
// Tells a call that can be tried again in a later round from a real failure. EINTR counts, as a
// signal says nothing about the state of the socket.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Owns one descriptor and closes it when destroyed. Declaring the moves leaves the class without
// copies, so a descriptor has one owner but can still travel through return values and the list of
// fetches.
class Socket {
public:
    explicit Socket(SocketId id = NoSocket) : id_(id) {}
    ~Socket() {
        if (id_ != NoSocket)
            closeSocket(id_);
    }
    Socket(Socket&& other) noexcept : id_(other.id_) { other.id_ = NoSocket; }
    // Swapping hands the old descriptor to other, whose destructor closes it; assigning from a
    // temporary closes it at the end of the statement.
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

// Fractions of a millisecond are cut, so 0.7 ms left gives 0. A time already past gives 0 as well,
// because poll would take a negative timeout as a wait without limit.
int msUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// The address is already in network byte order and is stored as it is; the port comes in host
// order and is converted here.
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
    // The outgoing interface is a setting of the socket, so it is set again before each send. A
    // send that fails on one interface does not keep the others from being tried.
    for (const Subnet& s : subnets) {
        in_addr via{};
        via.s_addr = s.address;
        ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&via),
                     sizeof via);
        ::sendto(udp.id(), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// One metadata exchange over TCP. The request goes out first, then the response is gathered;
// whether sent is below request.size() tells the two phases apart.
struct Fetch {
    Socket socket;
    // Goes back to the collector with the response or through giveUp, to say which device is
    // meant.
    std::size_t device = 0;
    std::string request;
    std::size_t sent = 0;
    std::string response;
    Clock::time_point deadline;
};

// The scope is the interface index, without which a link-local address such as fe80::1 does not
// say which link it is on.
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
    if (!udp)
        return;
    std::array<unsigned char, 16> group{};
    ::inet_pton(AF_INET6, "ff02::c", group.data());
    std::vector<std::uint32_t> sent;
    for (const Interface6& i : interfaces) {
        // The list has an entry for each address: an interface with index 2 and two addresses
        // appears twice, and the second entry is skipped so that the link gets the message once.
        if (std::find(sent.begin(), sent.end(), i.index) != sent.end())
            continue;
        sent.push_back(i.index);
        const unsigned index = i.index;
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        const sockaddr_in6 to = endpoint6(group, i.index, 3702);
        ::sendto(udp.id(), message.data(), message.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// Starts a connection without waiting for it. The connect may still be in progress when the Socket
// is returned, and its outcome shows once collect polls for writing and sends. An empty Socket
// means it could not be started; the local Socket closes the descriptor on those early returns.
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
    // IPV6_V6ONLY has to be set before bind. Binding to port 0 lets the system choose a free port,
    // and answers to the multicasts come back to that port.
    if (family == AF_INET6) {
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        const sockaddr_in6 any = endpoint6({}, 0, 0);
        if (::bind(udp.id(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(udp.id(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &one, sizeof one);
    } else {
        const sockaddr_in any = endpoint(htonl(INADDR_ANY), 0);
        if (::bind(udp.id(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_TTL, &one, sizeof one);
    }
    return udp;
}

} // namespace

// Gives one entry for each IPv4 address on interfaces that are up, can multicast and are not
// loopback, with address and mask in network byte order. A failed listing gives an empty result,
// which collect treats like having no IPv4 network.
std::vector<Subnet> localSubnets() {
    std::vector<Subnet> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        Subnet s;
        s.address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        s.mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        out.push_back(s);
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<Interface6> localInterfaces6() {
    std::vector<Interface6> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET6)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        Interface6 one;
        // The result is 0 when the name no longer matches an interface; such an entry is dropped
        // below.
        one.index = ::if_nametoindex(i->ifa_name);
        const auto* address = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
        std::memcpy(one.address.data(), &address->sin6_addr, one.address.size());
        const auto* mask = reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask);
        // Counts the one bits of each mask byte from the top down to its first zero:
        // ffff:ffff:ffff:ffff:: has eight full bytes and gives 64, and a further byte of 0xf0
        // would add 4.
        one.prefix = 0;
        for (unsigned char byte : mask->sin6_addr.s6_addr)
            for (int bit = 7; bit >= 0 && (byte >> bit & 1); --bit)
                ++one.prefix;
        // Every address of an interface counts, but the probe goes out once per interface.
        if (one.index != 0)
            out.push_back(one);
    }
    ::freeifaddrs(list);
    return out;
}

namespace {

// One discovery: the Probe, its answers and the metadata fetches, fed to a collector made by
// makeCollector; found is told of each computer as it comes. With untilFirst it ends once one
// is found, with stop when stop becomes true.
template <typename MakeCollector>
std::vector<Host> collect(MakeCollector makeCollector, const Timing& timing,
                          const std::function<void(const Host&)>& found, bool untilFirst,
                          const std::atomic<bool>* stop) {
    const std::vector<Subnet> subnets = localSubnets();
    const std::vector<Interface6> interfaces6 = localInterfaces6();
    if (subnets.empty() && interfaces6.empty())
        return {};
    // An empty Socket stands for a family that has no interface or whose socket could not be set
    // up. One working family is enough to go on.
    const Socket udp = subnets.empty() ? Socket() : datagramSocket(AF_INET);
    const Socket udp6 = interfaces6.empty() ? Socket() : datagramSocket(AF_INET6);
    if (!udp && !udp6)
        return {};
    const auto multicastBoth = [&](const std::string& message) {
        // multicast does not test its socket but multicast6 does, so the guard is needed for IPv4
        // alone.
        if (udp)
            multicast(udp, subnets, message);
        multicast6(udp6, interfaces6, message);
    };

    // The time limits are all counted from one start on a steady clock, so neither long rounds nor
    // a change of the system time moves them.
    const auto start = Clock::now();
    const auto listenEnd = start + std::chrono::milliseconds(timing.listenMs);
    const auto end = start + std::chrono::milliseconds(timing.totalMs);
    auto repeat = start + std::chrono::milliseconds(timing.repeatProbeMs);
    bool repeated = false;

    const std::string probeId = newMessageId();
    const std::string probe = probeMessage(probeId);
    Collector collector = makeCollector(subnets, probeId, interfaces6);
    multicastBoth(probe);

    std::vector<Fetch> fetches;
    // The extra byte reveals oversized datagrams: recvfrom cuts a longer one to the buffer, so a
    // size of MaxDatagram + 1 means it did not fit, and it is dropped below.
    std::vector<char> datagram(MaxDatagram + 1);
    for (;;) {
        const auto now = Clock::now();
        // end is the hard limit. After listenEnd the loop goes on just for work already begun,
        // that is, running fetches or answers the collector still waits for.
        if (now >= end || (now >= listenEnd && fetches.empty() && !collector.waiting()))
            break;
        if ((untilFirst && !collector.hosts().empty()) || (stop && *stop))
            break;
        // Datagrams can get lost, so the probe goes out a second time, with the same message id.
        if (!repeated && now >= repeat) {
            multicastBoth(probe);
            repeated = true;
        }

        // The two datagram sockets first (an absent one is -1, which poll skips), then fetches.
        std::vector<PollFd> fds(2);
        fds[0].fd = udp.id();
        fds[0].events = POLLIN;
        fds[1].fd = udp6.id();
        fds[1].events = POLLIN;
        // Entry i + 2 of fds belongs to fetches[i]; the handling below relies on this order.
        // POLLOUT also reports a finished connect, so connecting needs no state of its own.
        for (const Fetch& f : fetches) {
            PollFd p{};
            p.fd = f.socket.id();
            p.events = f.sent < f.request.size() ? POLLOUT : POLLIN;
            fds.push_back(p);
        }
        // Sleeps until the next moment at which something has to be done: the end of listening or
        // of the whole search, the repeated probe, or the earliest deadline of a fetch.
        auto wake = collector.waiting() || !fetches.empty() ? end : std::min(listenEnd, end);
        if (!repeated)
            wake = std::min(wake, repeat);
        for (const Fetch& f : fetches)
            wake = std::min(wake, f.deadline);
        // poll does not notice a change of the flag, so the wait is cut to 50 ms and stop is read
        // again soon.
        if (stop)
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
        // At least 1 ms, because msUntil rounds down: with 0.4 ms left, a timeout of 0 would make
        // the loop spin until that moment.
        const int ready = pollSockets(fds.data(), fds.size(), std::max(1, msUntil(wake)));
        // A real failure of poll ends the search, but the computers found so far are still
        // returned.
        if (ready < 0 && !wouldBlock())
            break;

        // Carries out what the collector asks for after a datagram. A fetch that cannot be started
        // is reported with giveUp at once, as no later round would do so. New fetches are added to
        // the list but not to fds, which keeps the indices of this round valid.
        const auto take = [&](const Collector::Step& step) {
            if (step.kind == Collector::Step::Resolve) {
                multicastBoth(step.message);
            } else if (step.kind == Collector::Step::Fetch) {
                Fetch f;
                f.socket = startFetch(step.peer);
                f.device = step.device;
                f.request = step.request;
                f.deadline =
                    std::min(end, Clock::now() + std::chrono::milliseconds(timing.metadataMs));
                if (f.socket)
                    fetches.push_back(std::move(f));
                else
                    collector.giveUp(step.device);
            }
        };
        for (int which = 0; ready > 0 && which < 2; ++which) {
            if (!(fds[which].revents & POLLIN))
                continue;
            // Reads until the queue is empty, which the non-blocking socket reports with a
            // negative n; a blocking one would hang here. An empty datagram gives 0 and does not
            // end the loop.
            for (;;) {
                sockaddr_storage from{};
                socklen_t fromSize = sizeof from;
                const auto n = ::recvfrom(fds[which].fd, datagram.data(), datagram.size(), 0,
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
                    take(collector.datagram(bytes, Peer::ipv6(address, six.sin6_scope_id)));
                }
            }
        }

        // The fetches polled in this round are the first fds.size() - 2 of the list.
        const std::size_t polled = fds.size() - 2;
        std::vector<Fetch> still;
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            Fetch& f = fetches[i];
            // Fetches added in this round were not polled: with four entries in fds and three
            // fetches, polled is 2 and the third fetch gets 0, so just its deadline is checked.
            const short events = i < polled ? fds[i + 2].revents : 0;
            bool finished = false;
            bool failed = false;
            // Errors and hang-ups count as ready too, so that send runs and returns the error of a
            // failed connect.
            if (events & (POLLOUT | POLLERR | POLLHUP) && f.sent < f.request.size()) {
                const auto n = ::send(f.socket.id(), f.request.data() + f.sent,
                                      int(f.request.size() - f.sent), 0);
                // A send may take just a part: if 600 of 1000 bytes are accepted, the next round
                // polls for writing again and sends the last 400.
                if (n > 0)
                    f.sent += std::size_t(n);
                else if (n < 0 && !wouldBlock())
                    failed = true;
            } else if (events & (POLLIN | POLLERR | POLLHUP)) {
                // One chunk a round is enough, since poll reports the socket again while unread
                // bytes remain.
                char chunk[4096];
                const auto n = ::recv(f.socket.id(), chunk, int(sizeof chunk), 0);
                if (n > 0) {
                    f.response.append(chunk, std::size_t(n));
                    if (f.response.size() > MaxMetadata)
                        failed = true;
                    else
                        finished = httpComplete(f.response);
                } else if (n == 0) {
                    // The peer has closed the connection, so nothing more will come. The response
                    // is handed over even if httpComplete has not accepted it, and the collector
                    // may still give no host for it.
                    finished = true;
                } else if (!wouldBlock()) {
                    failed = true;
                }
            }
            // Tested before the deadline, so a response completed in the round where time runs out
            // still counts.
            if (finished) {
                const std::optional<Host> host = collector.metadata(f.device, f.response);
                if (host && found)
                    found(*host);
            } else if (failed || Clock::now() >= f.deadline)
                collector.giveUp(f.device);
            else
                still.push_back(std::move(f));
        }
        // Finished and failed fetches were not moved to still; replacing the list destroys them
        // and so closes their sockets.
        fetches = std::move(still);
    }
    return collector.hosts();
}

} // namespace

// Runs until the time limits end it, as it neither stops at the first computer nor takes a stop
// flag. An empty group gives an empty result without a socket being opened.
std::vector<Host> discover(const std::string& group, const Timing& timing,
                           const std::function<void(const Host&)>& found) {
    if (group.empty())
        return {};
    return collect(
        [&](const std::vector<Subnet>& subnets, const std::string& probeId,
            const std::vector<Interface6>& interfaces6) {
            return Collector(group, subnets, probeId, interfaces6);
        },
        timing, found, false, nullptr);
}

// Looks for one computer by name and returns as soon as the collector has a host. The group is
// left empty and lookFor sets the target. Gives nullopt for an invalid name, when time runs out,
// or when stop is set before a host is found.
std::optional<Host> find(const std::string& computer, const Timing& timing,
                         const std::atomic<bool>* stop) {
    if (!validHostName(computer))
        return std::nullopt;
    const std::vector<Host> found = collect(
        [&](const std::vector<Subnet>& subnets, const std::string& probeId,
            const std::vector<Interface6>& interfaces6) {
            Collector collector(std::string(), subnets, probeId, interfaces6);
            collector.lookFor(computer);
            return collector;
        },
        timing, {}, true, stop);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

} // namespace platform::wsd

namespace platform::discovery {

namespace {

// WS-Discovery as a discovery source: each computer as soon as its metadata names the group.
class WsdSource final : public Source {
public:
    // The bound can shorten the default times but never lengthen them, and listening never
    // outlasts the total. Were the defaults 8000 and 4000 ms, a bound of 5000 would give 5000 and
    // 4000, and a bound of 3000 would give 3000 for both.
    void find(const std::string& group, std::chrono::milliseconds bound,
              const Found& found) override {
        wsd::Timing timing;
        timing.totalMs = std::min(timing.totalMs, int(bound.count()));
        timing.listenMs = std::min(timing.listenMs, timing.totalMs);
        wsd::discover(group, timing, [&](const wsd::Host& host) { found({host.name, host.text}); });
    }
};

} // namespace

std::unique_ptr<Source> wsdSource() {
    return std::make_unique<WsdSource>();
}

} // namespace platform::discovery
