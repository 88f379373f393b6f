#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/portable/wsd_discovery.h"

// The socket calls under the discoveries of this folder (WS-Discovery, asking a computer for its
// identity), each system's on its own sockets: platform/linux/sockets.cpp on POSIX,
// platform/windows/sockets.cpp on Winsock. Every socket made here is non-blocking.
namespace platform::sockets {

// A system socket as a number: a file descriptor, or a Winsock SOCKET.
using Id = std::intptr_t;
inline constexpr Id None = -1;

void close(Id socket);

// A socket closed when its owner goes.
class Socket {
public:
    explicit Socket(Id id = None) : id_(id) {}
    ~Socket() {
        if (id_ != None)
            sockets::close(id_);
    }
    Socket(Socket&& other) noexcept : id_(other.id_) { other.id_ = None; }
    Socket& operator=(Socket&& other) noexcept {
        std::swap(id_, other.id_);
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Id id() const { return id_; }
    explicit operator bool() const { return id_ != None; }

private:
    Id id_;
};

// Holds the system's socket library while it lives (Winsock needs WSAStartup before any call).
class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

// A TCP connection to port at peer, on its way; empty when it could not be started.
Socket connectTo(const wsd::Peer& peer, int port);

// A datagram socket of IPv4 or IPv6 bound to any address, multicasting to the local link only
// and, for IPv6, only IPv6; empty when it could not be made.
Socket datagramSocket(bool v6);
// Where the multicasts of a datagram socket go out: the IPv4 interface of that address, or the
// IPv6 interface of that index.
void multicastVia(const Socket& udp, std::uint32_t address);
void multicastVia6(const Socket& udp, std::uint32_t index);
// Sends one datagram to port at peer; a lost datagram is not an error.
void sendTo(const Socket& udp, const wsd::Peer& peer, int port, const std::string& message);

// One socket waited for: to read, or with write to write.
struct Wait {
    Id socket = None;
    bool write = false;
    bool ready = false;  // it can be read or written as asked
    bool broken = false; // an error or hang-up is pending (the next call tells)
};
// Waits up to ms for any of them: how many are ready or broken, 0 when none or when the wait
// was interrupted, below 0 when it failed.
int wait(std::vector<Wait>& sockets, int ms);

// What send and receive give back: the bytes moved (0 from receive: the other side closed), or
// one of these.
inline constexpr long WouldBlock = -1; // nothing now: wait and try again
inline constexpr long Failed = -2;
long send(const Socket& socket, const void* data, std::size_t size);
long receive(const Socket& socket, void* data, std::size_t size);
// One datagram into data and where it came from (nothing for an address of another family);
// below 0 when none is waiting or the read failed.
long receiveFrom(const Socket& udp, void* data, std::size_t size, std::optional<wsd::Peer>& from);

} // namespace platform::sockets
