// The socket calls of the discoveries (portable/sockets.h) and this computer's interfaces
// (wsd_discovery.h), on Winsock.
#include "platform/portable/sockets.h"
#include "platform/portable/wsd_discovery.h"

#include <array>
#include <cstring>
#include <memory>

// Winsock first: the others need its declarations.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

namespace platform::sockets {

namespace {

sockaddr_in endpoint(std::uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

sockaddr_in6 endpoint6(const std::array<unsigned char, 16>& bytes, std::uint32_t scope, int port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, bytes.data(), bytes.size());
    a.sin6_scope_id = scope;
    a.sin6_port = htons(std::uint16_t(port));
    return a;
}

bool wouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

SOCKET handle(const Socket& s) {
    return SOCKET(s.id());
}

// A new socket of the kind, non-blocking.
Socket nonBlocking(int family, int type, int protocol) {
    Socket s(Id(::socket(family, type, protocol)));
    u_long on = 1;
    if (!s || ::ioctlsocket(handle(s), FIONBIO, &on) != 0)
        return Socket();
    return s;
}

} // namespace

void close(Id socket) {
    ::closesocket(SOCKET(socket));
}

Library::Library() {
    WSADATA data;
    ready_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Library::~Library() {
    if (ready_)
        ::WSACleanup();
}

Socket connectTo(const wsd::Peer& peer, int port) {
    Socket s = nonBlocking(peer.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!s)
        return Socket();
    int result;
    if (peer.v6) {
        const sockaddr_in6 to = endpoint6(peer.bytes, peer.scope, port);
        result = ::connect(handle(s), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        const sockaddr_in to = endpoint(peer.v4, port);
        result = ::connect(handle(s), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    if (result != 0 && !wouldBlock())
        return Socket();
    return s;
}

Socket datagramSocket(bool v6) {
    Socket udp = nonBlocking(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (!udp)
        return Socket();
    const int one = 1;
    const auto* oneValue = reinterpret_cast<const char*>(&one);
    if (v6) {
        ::setsockopt(handle(udp), IPPROTO_IPV6, IPV6_V6ONLY, oneValue, sizeof one);
        const sockaddr_in6 any = endpoint6({}, 0, 0);
        if (::bind(handle(udp), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(handle(udp), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, oneValue, sizeof one);
    } else {
        const sockaddr_in any = endpoint(htonl(INADDR_ANY), 0);
        if (::bind(handle(udp), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return Socket();
        ::setsockopt(handle(udp), IPPROTO_IP, IP_MULTICAST_TTL, oneValue, sizeof one);
    }
    return udp;
}

void multicastVia(const Socket& udp, std::uint32_t address) {
    in_addr via{};
    via.s_addr = address;
    ::setsockopt(handle(udp), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&via),
                 sizeof via);
}

void multicastVia6(const Socket& udp, std::uint32_t index) {
    const DWORD value = index;
    ::setsockopt(handle(udp), IPPROTO_IPV6, IPV6_MULTICAST_IF,
                 reinterpret_cast<const char*>(&value), sizeof value);
}

void sendTo(const Socket& udp, const wsd::Peer& peer, int port, const std::string& message) {
    if (peer.v6) {
        const sockaddr_in6 to = endpoint6(peer.bytes, peer.scope, port);
        ::sendto(handle(udp), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        const sockaddr_in to = endpoint(peer.v4, port);
        ::sendto(handle(udp), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

int wait(std::vector<Wait>& sockets, int ms) {
    std::vector<WSAPOLLFD> fds;
    for (const Wait& w : sockets) {
        WSAPOLLFD p{};
        p.fd = SOCKET(w.socket);
        p.events = short(w.write ? POLLOUT : POLLIN);
        fds.push_back(p);
    }
    const int ready = ::WSAPoll(fds.data(), ULONG(fds.size()), ms);
    if (ready < 0)
        return wouldBlock() ? 0 : -1;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        sockets[i].ready = fds[i].revents & fds[i].events;
        sockets[i].broken = fds[i].revents & (POLLERR | POLLHUP);
    }
    return ready;
}

long send(const Socket& socket, const void* data, std::size_t size) {
    const int n = ::send(handle(socket), static_cast<const char*>(data), int(size), 0);
    return n >= 0 ? long(n) : wouldBlock() ? WouldBlock : Failed;
}

long receive(const Socket& socket, void* data, std::size_t size) {
    const int n = ::recv(handle(socket), static_cast<char*>(data), int(size), 0);
    return n >= 0 ? long(n) : wouldBlock() ? WouldBlock : Failed;
}

long receiveFrom(const Socket& udp, void* data, std::size_t size, std::optional<wsd::Peer>& from) {
    sockaddr_storage sender{};
    int senderSize = sizeof sender;
    const int n = ::recvfrom(handle(udp), static_cast<char*>(data), int(size), 0,
                             reinterpret_cast<sockaddr*>(&sender), &senderSize);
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

namespace {

// The unicast addresses of family on the adapters that are up and can multicast (not loopback),
// with their adapter's index for that family and their on-link prefix length.
template <typename Take> void eachAddress(ULONG family, Take take) {
    ULONG size = 16384;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.reset(new unsigned char[size]);
        result = ::GetAdaptersAddresses(
            family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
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

} // namespace platform::wsd
