// The socket calls of the discoveries (portable/sockets.h) and this computer's interfaces
// (wsd_discovery.h), on POSIX sockets.
#include "platform/portable/sockets.h"
#include "platform/linux/name_lookup.h"
#include "platform/portable/wsd_discovery.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::sockets {

namespace {

// Address is stored as it comes, already in network byte order, while port is in host order and
// swapped here. Port 0 makes bind choose a free port.
sockaddr_in endpoint(std::uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

// The bytes are in network order and copied unchanged. Scope is the interface index that a
// link-local address needs to be reachable; 0 names no interface.
sockaddr_in6 endpoint6(const std::array<unsigned char, 16>& bytes, std::uint32_t scope, int port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, bytes.data(), bytes.size());
    a.sin6_scope_id = scope;
    a.sin6_port = htons(std::uint16_t(port));
    return a;
}

// Reads errno, so it must be called straight after the failed call, before another call can
// overwrite it. An interrupted call counts as one to repeat, not as a failure.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

int fd(const Socket& s) {
    return int(s.id());
}

} // namespace

// The leading :: matters: without it the call would find this function again and recurse.
void close(Id socket) {
    ::close(int(socket));
}

// POSIX sockets need no start-up or shutdown, unlike Winsock, so the library is ready at once.
Library::Library() : ready_(true) {}

Library::~Library() = default;

Socket connectTo(const wsd::Peer& peer, int port) {
    Socket s(::socket(peer.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      IPPROTO_TCP));
    if (!s)
        return Socket();
    int result;
    if (peer.v6) {
        const sockaddr_in6 to = endpoint6(peer.bytes, peer.scope, port);
        result = ::connect(fd(s), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        const sockaddr_in to = endpoint(peer.v4, port);
        result = ::connect(fd(s), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The socket is non-blocking, so EINPROGRESS is the normal answer: the connection is still
    // being made when the socket is returned. The caller waits until it is writable, and a refusal
    // shows up only then.
    if (result != 0 && errno != EINPROGRESS)
        return Socket();
    return s;
}

Socket datagramSocket(bool v6) {
    Socket udp(
        ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!udp)
        return Socket();
    const int one = 1;
    // IPV6_V6ONLY has to be set before bind. The hop limit of 1 set after it, like the TTL in the
    // IPv4 branch, keeps multicast on the local link, since routers do not pass it on.
    if (v6) {
        ::setsockopt(fd(udp), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        const sockaddr_in6 any = endpoint6({}, 0, 0);
        if (::bind(fd(udp), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(fd(udp), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &one, sizeof one);
    } else {
        const sockaddr_in any = endpoint(htonl(INADDR_ANY), 0);
        if (::bind(fd(udp), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(fd(udp), IPPROTO_IP, IP_MULTICAST_TTL, &one, sizeof one);
    }
    return udp;
}

void multicastVia(const Socket& udp, std::uint32_t address) {
    // IPv4 picks the outgoing interface by one of its own addresses, in network order; IPv6 below
    // picks it by index.
    in_addr via{};
    via.s_addr = address;
    ::setsockopt(fd(udp), IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
}

void multicastVia6(const Socket& udp, std::uint32_t index) {
    const unsigned value = index;
    ::setsockopt(fd(udp), IPPROTO_IPV6, IPV6_MULTICAST_IF, &value, sizeof value);
}

// The result of sendto is dropped, so a datagram that could not be sent looks to the caller like
// one that nobody answered.
void sendTo(const Socket& udp, const wsd::Peer& peer, int port, const std::string& message) {
    if (peer.v6) {
        const sockaddr_in6 to = endpoint6(peer.bytes, peer.scope, port);
        ::sendto(fd(udp), message.data(), message.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        const sockaddr_in to = endpoint(peer.v4, port);
        ::sendto(fd(udp), message.data(), message.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// Returns the number of sockets with events, 0 on timeout or interruption, -1 on failure. After an
// interruption or failure the flags in sockets keep their earlier values; after a timeout they are
// all cleared.
int wait(std::vector<Wait>& sockets, int ms) {
    std::vector<pollfd> fds;
    for (const Wait& w : sockets)
        fds.push_back({int(w.socket), short(w.write ? POLLOUT : POLLIN), 0});
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), ms);
    if (ready < 0)
        return wouldBlock() ? 0 : -1;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // Poll reports POLLERR and POLLHUP without being asked, so the mask keeps ready to the
        // requested direction. A socket with POLLHUP alone is broken but not ready.
        sockets[i].ready = fds[i].revents & fds[i].events;
        sockets[i].broken = fds[i].revents & (POLLERR | POLLHUP);
    }
    return ready;
}

// A peer that has gone away must not end the program with SIGPIPE.
long send(const Socket& socket, const void* data, std::size_t size) {
    const ssize_t n = ::send(fd(socket), data, size, MSG_NOSIGNAL);
    return n >= 0 ? long(n) : wouldBlock() ? WouldBlock : Failed;
}

// On a stream socket 0 means that the peer has closed its side, which is distinct from WouldBlock.
long receive(const Socket& socket, void* data, std::size_t size) {
    const ssize_t n = ::recv(fd(socket), data, size, 0);
    return n >= 0 ? long(n) : wouldBlock() ? WouldBlock : Failed;
}

long receiveFrom(const Socket& udp, void* data, std::size_t size, std::optional<wsd::Peer>& from) {
    sockaddr_storage sender{};
    socklen_t senderSize = sizeof sender;
    const ssize_t n =
        ::recvfrom(fd(udp), data, size, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    // Cleared before the result is checked, so a failed call leaves no earlier sender behind. It
    // also stays empty for a sender of another address family.
    from.reset();
    if (n < 0)
        return Failed;
    if (sender.ss_family == AF_INET) {
        from = wsd::Peer::ipv4(reinterpret_cast<const sockaddr_in&>(sender).sin_addr.s_addr);
    } else if (sender.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(sender);
        std::array<unsigned char, 16> address{};
        std::memcpy(address.data(), &six.sin6_addr, address.size());
        from = wsd::Peer::ipv6(address, six.sin6_scope_id);
    }
    return long(n);
}

} // namespace platform::sockets

namespace platform::wsd {

// Both from the interfaces that name lookups use.
std::vector<Subnet> localSubnets() {
    std::vector<Subnet> out;
    for (const names::Link& link : name_lookup::localLinks()) {
        if (link.address.v6)
            continue;
        const int bits = link.prefixLength;
        // A prefix of 24 shifts by 8 and gives 0xffffff00, that is 255.255.255.0. Prefix 0 is
        // handled apart because shifting a 32-bit value by 32 is undefined. htonl puts the mask in
        // the same byte order as the address.
        out.push_back(
            {link.address.v4Address(), htonl(bits == 0 ? 0u : 0xffffffffu << (32 - bits))});
    }
    return out;
}

std::vector<Interface6> localInterfaces6() {
    std::vector<Interface6> out;
    // An interface with two IPv6 addresses gives two entries with the same index. Index 0 names no
    // interface, so such links are left out.
    for (const names::Link& link : name_lookup::localLinks()) {
        // Every address of an interface counts, but the probe goes out once per interface.
        if (link.address.v6 && link.index != 0)
            out.push_back({link.index, link.address.bytes, link.prefixLength});
    }
    return out;
}

} // namespace platform::wsd
