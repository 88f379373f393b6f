#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Quick checks made before libsmbclient is asked for a computer's shares, whose own connect
// cannot be shortened: a computer that is switched off fails in about two seconds instead of ten.
namespace platform::smb_reachability {

// The IPv4 address of a computer: a literal address, the answer to a NetBIOS name query
// broadcast on every interface, or the system's resolver (hosts file, DNS). In network byte
// order.
std::optional<std::uint32_t> resolve(const std::string& computer, int waitMs);

// Whether something accepts TCP connections at address:port within timeoutMs.
bool acceptsConnections(std::uint32_t address, int port, int timeoutMs);

// The same for a numeric address as text: IPv4, or IPv6 with its scope ("fe80::1%2").
bool acceptsConnections(const std::string& address, int port, int timeoutMs);

// Whether the computer at address answers on port, or with port 0 on the SMB port 445 or the
// NetBIOS session port 139. Within a few seconds.
bool answers(std::uint32_t address, int port);

// The computer's address when it answers on the SMB port 445 or the NetBIOS session port 139.
std::optional<std::uint32_t> reachable(const std::string& computer);

} // namespace platform::smb_reachability
