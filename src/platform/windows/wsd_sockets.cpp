// The sockets of WS-Discovery (wsd_discovery.h), on Winsock.
#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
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
bool connectPending() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
bool wouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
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

class Socket {
public:
    explicit Socket(SocketId id = NoSocket) : id_(id) {}
    ~Socket() {
        if (id_ != NoSocket)
            closeSocket(id_);
    }
    Socket(Socket&& other) noexcept : id_(other.id_) { other.id_ = NoSocket; }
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

int msUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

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
    for (const Subnet& s : subnets) {
        in_addr via{};
        via.s_addr = s.address;
        ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&via),
                     sizeof via);
        ::sendto(udp.id(), message.data(), int(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

struct Fetch {
    Socket socket;
    std::size_t device = 0;
    std::string request;
    std::size_t sent = 0;
    std::string response;
    Clock::time_point deadline;
};

Socket startFetch(std::uint32_t address) {
    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s || !setNonBlocking(s.id()))
        return Socket();
    const sockaddr_in to = endpoint(address, MetadataPort);
    if (::connect(s.id(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
        !connectPending())
        return Socket();
    return s;
}

} // namespace

std::vector<Subnet> localSubnets() {
    std::vector<Subnet> out;
    ULONG size = 16384;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.reset(new unsigned char[size]);
        result = ::GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result != NO_ERROR)
        return out;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
            (a->Flags & IP_ADAPTER_NO_MULTICAST))
            continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (u->Address.lpSockaddr->sa_family != AF_INET || u->OnLinkPrefixLength > 32)
                continue;
            Subnet s;
            s.address = reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr;
            const ULONG bits = u->OnLinkPrefixLength;
            s.mask = htonl(bits == 0 ? 0u : 0xffffffffu << (32 - bits));
            out.push_back(s);
        }
    }
    return out;
}

// Discovery on Windows probes over IPv4 only.
std::vector<Interface6> localInterfaces6() {
    return {};
}

std::vector<Host> discover(const std::string& group, const Timing& timing,
                           const std::function<void(const Host&)>& found) {
    const NetworkUse network;
    const std::vector<Subnet> subnets = localSubnets();
    if (!network.ok || subnets.empty() || group.empty())
        return {};
    Socket udp(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!udp || !setNonBlocking(udp.id()))
        return {};
    const sockaddr_in any = endpoint(htonl(INADDR_ANY), 0);
    if (::bind(udp.id(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return {};
    const int ttl = 1;
    ::setsockopt(udp.id(), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                 sizeof ttl);

    const auto start = Clock::now();
    const auto listenEnd = start + std::chrono::milliseconds(timing.listenMs);
    const auto end = start + std::chrono::milliseconds(timing.totalMs);
    auto repeat = start + std::chrono::milliseconds(timing.repeatProbeMs);
    bool repeated = false;

    const std::string probeId = newMessageId();
    const std::string probe = probeMessage(probeId);
    Collector collector(group, subnets, probeId);
    multicast(udp, subnets, probe);

    std::vector<Fetch> fetches;
    std::vector<char> datagram(MaxDatagram + 1);
    for (;;) {
        const auto now = Clock::now();
        if (now >= end || (now >= listenEnd && fetches.empty() && !collector.waiting()))
            break;
        if (!repeated && now >= repeat) {
            multicast(udp, subnets, probe);
            repeated = true;
        }

        std::vector<PollFd> fds;
        fds.push_back(PollFd{});
        fds[0].fd = udp.id();
        fds[0].events = POLLIN;
        for (const Fetch& f : fetches) {
            PollFd p{};
            p.fd = f.socket.id();
            p.events = f.sent < f.request.size() ? POLLOUT : POLLIN;
            fds.push_back(p);
        }
        auto wake = collector.waiting() || !fetches.empty() ? end : std::min(listenEnd, end);
        if (!repeated)
            wake = std::min(wake, repeat);
        for (const Fetch& f : fetches)
            wake = std::min(wake, f.deadline);
        const int ready = pollSockets(fds.data(), fds.size(), std::max(1, msUntil(wake)));
        if (ready < 0 && !wouldBlock())
            break;

        if (ready > 0 && (fds[0].revents & POLLIN)) {
            for (;;) {
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                const auto n = ::recvfrom(udp.id(), datagram.data(), int(datagram.size()), 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0)
                    break;
                if (std::size_t(n) > MaxDatagram || from.sin_family != AF_INET)
                    continue;
                const Collector::Step step = collector.datagram(
                    std::string_view(datagram.data(), std::size_t(n)), from.sin_addr.s_addr);
                if (step.kind == Collector::Step::Resolve) {
                    multicast(udp, subnets, step.message);
                } else if (step.kind == Collector::Step::Fetch) {
                    Fetch f;
                    f.socket = startFetch(step.address);
                    f.device = step.device;
                    f.request = step.request;
                    f.deadline =
                        std::min(end, Clock::now() + std::chrono::milliseconds(timing.metadataMs));
                    if (f.socket)
                        fetches.push_back(std::move(f));
                    else
                        collector.giveUp(step.device);
                }
            }
        }

        // The fetches polled in this round are the first fds.size() - 1 of the list.
        const std::size_t polled = fds.size() - 1;
        std::vector<Fetch> still;
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            Fetch& f = fetches[i];
            const short events = i < polled ? fds[i + 1].revents : 0;
            bool finished = false;
            bool failed = false;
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
                    finished = true;
                } else if (!wouldBlock()) {
                    failed = true;
                }
            }
            if (finished) {
                const std::optional<Host> host = collector.metadata(f.device, f.response);
                if (host && found)
                    found(*host);
            } else if (failed || Clock::now() >= f.deadline)
                collector.giveUp(f.device);
            else
                still.push_back(std::move(f));
        }
        fetches = std::move(still);
    }
    return collector.hosts();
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
