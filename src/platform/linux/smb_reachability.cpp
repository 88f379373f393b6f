/*
 * Turns a computer name into an IPv4 address and tries a bounded TCP connection to it, so that a
 * caller can give up early. A name goes through resolve(), and the address it yields goes to
 * answers(), which picks the ports and leaves the connecting to acceptsConnections(). IPv4
 * addresses stay in network byte order throughout and become text only for the connection attempt.
 * The functions keep no state between calls: each query or attempt opens its own socket.
 */
#include "platform/linux/smb_reachability.h"
#include "platform/linux/socket_handle.h"
#include "platform/portable/wsd_discovery.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::smb_reachability {

namespace {

using Socket = SocketHandle;

// A NetBIOS name query (RFC 1002, 4.2.12) for the file server name NAME<20>, broadcast.
std::vector<unsigned char> nameQuery(const std::string& computer, std::uint16_t id) {
    // The first twelve bytes are the header: id, flags, a question count of 1 and three zero
    // counts. The final 0x20 is the length, 32, of the encoded name that follows.
    std::vector<unsigned char> packet = {static_cast<unsigned char>(id >> 8),
                                         static_cast<unsigned char>(id & 0xff),
                                         0x01,
                                         0x10, // recursion desired, broadcast
                                         0x00,
                                         0x01,
                                         0x00,
                                         0x00,
                                         0x00,
                                         0x00,
                                         0x00,
                                         0x00,
                                         0x20};
    char name[16];
    std::memset(name, ' ', sizeof name);
    // Names are padded with spaces to 15 characters and cut there. Only ASCII letters are raised
    // to upper case; other bytes pass unchanged.
    for (std::size_t i = 0; i < computer.size() && i < 15; ++i) {
        const char c = computer[i];
        name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name[15] = 0x20;
    // Each byte becomes two letters, one per half, counted from 'A': 'N' (0x4E) gives "EO" and a
    // padding space (0x20) gives "CA". Sixteen bytes thus fill the 32 announced above.
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        packet.push_back(static_cast<unsigned char>('A' + (byte >> 4)));
        packet.push_back(static_cast<unsigned char>('A' + (byte & 0x0f)));
    }
    for (unsigned char b : {0x00, 0x00, 0x20, 0x00, 0x01}) // end of name, type NB, class IN
        packet.push_back(b);
    return packet;
}

// Empty when the interfaces cannot be read or none qualifies; netbiosQuery() then gives up without
// opening a socket.
std::vector<in_addr> broadcastAddresses() {
    std::vector<in_addr> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_BROADCAST) ||
            !entry->ifa_broadaddr)
            continue;
        result.push_back(reinterpret_cast<sockaddr_in*>(entry->ifa_broadaddr)->sin_addr);
    }
    ::freeifaddrs(list);
    return result;
}

std::optional<std::uint32_t> netbiosQuery(const std::string& computer, int waitMs) {
    const std::vector<in_addr> targets = broadcastAddresses();
    if (targets.empty())
        return std::nullopt;
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0)
        return std::nullopt;
    // Without this option the kernel refuses to send to a broadcast address.
    const int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const auto id = static_cast<std::uint16_t>(
        ::getpid() ^ std::chrono::steady_clock::now().time_since_epoch().count());
    const std::vector<unsigned char> packet = nameQuery(computer, id);
    for (const in_addr& target : targets) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(137);
        address.sin_addr = target;
        ::sendto(socket.fd(), packet.data(), packet.size(), 0,
                 reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // A fixed end time, so that stray or rejected packets use up the wait instead of restarting
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return std::nullopt;
        pollfd wait{socket.fd(), POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
            return std::nullopt;
        unsigned char reply[576];
        const ssize_t n = ::recv(socket.fd(), reply, sizeof reply, 0);
        // Header 12, name 34, type 2, class 2, TTL 4, length 2, then flags 2 and the address.
        constexpr ssize_t addressAt = 12 + 34 + 2 + 2 + 4 + 2 + 2;
        // The address starts at byte 58, so a usable reply has at least 62 bytes.
        if (n < addressAt + 4)
            continue;
        const bool ours = reply[0] == (id >> 8) && reply[1] == (id & 0xff);
        // The response bit must be set, the result code zero and the answer count between 1 and
        // 255. Only the first address of the reply is used.
        const bool positiveAnswer =
            (reply[2] & 0x80) && (reply[3] & 0x0f) == 0 && reply[6] == 0 && reply[7] >= 1;
        if (!ours || !positiveAnswer)
            continue;
        std::uint32_t found;
        std::memcpy(&found, reply + addressAt, 4);
        return found;
    }
}

} // namespace

std::optional<std::uint32_t> resolve(const std::string& computer, int waitMs) {
    in_addr literal{};
    if (::inet_pton(AF_INET, computer.c_str(), &literal) == 1)
        return literal.s_addr;
    // A NetBIOS name has at most 15 characters, so longer or dotted names go straight to the
    // system's resolver. waitMs bounds the broadcast only, not that resolver.
    if (computer.size() <= 15 && computer.find('.') == std::string::npos) {
        if (auto found = netbiosQuery(computer, waitMs))
            return found;
    }
    addrinfo hints{};
    // Restricting the results to IPv4 is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(computer.c_str(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    const std::uint32_t found = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return found;
}

bool acceptsConnections(const std::string& address, int port, int timeoutMs) {
    addrinfo hints{};
    // Numeric only: a host name fails here at once instead of starting a lookup that timeoutMs
    // would not bound.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    Socket socket(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    bool connected = false;
    bool pending = false;
    if (socket.fd() >= 0) {
        connected = ::connect(socket.fd(), found->ai_addr, found->ai_addrlen) == 0;
        // errno is read right after connect(), before freeing the list or another call can change
        // it.
        pending = !connected && errno == EINPROGRESS;
    }
    ::freeaddrinfo(found);
    if (connected || !pending)
        return connected;
    pollfd wait{socket.fd(), POLLOUT, 0};
    if (::poll(&wait, 1, timeoutMs) != 1)
        return false;
    // The socket also turns writable when the connection fails, so poll() alone proves nothing;
    // SO_ERROR is zero only if it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool acceptsConnections(std::uint32_t address, int port, int timeoutMs) {
    return acceptsConnections(wsd::addressText(address), port, timeoutMs);
}

bool answers(std::uint32_t address, int port) {
    if (port > 0)
        return acceptsConnections(address, port, 2500);
    // Port 139 is tried only after 445 fails, so the two waits add up to 3.5 seconds at most.
    return acceptsConnections(address, 445, 2500) || acceptsConnections(address, 139, 1000);
}

std::optional<std::uint32_t> reachable(const std::string& computer) {
    const std::optional<std::uint32_t> address = resolve(computer, 1000);
    if (!address || !answers(*address, 0))
        return std::nullopt;
    return address;
}

} // namespace platform::smb_reachability
