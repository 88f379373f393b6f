#pragma once

#include "platform/portable/name_query.h"

#include <optional>
#include <string>
#include <vector>

// Finding the address of a computer that neither the system's resolver nor NetBIOS knows, the
// way Windows and the Path Information listing find it: LLMNR, multicast DNS ("NAME.local")
// and WS-Discovery, over IPv4 and IPv6, all asked at once.
namespace platform::name_lookup {

struct Located {
    names::Address address;
    std::string uriHost; // the address as it stands in an smb:// location
    std::string how;     // "LLMNR", "mDNS" or "WS-Discovery"
};

// This computer's addresses with their on-link prefixes: interfaces that are up, can
// multicast and are not loopback.
std::vector<names::Link> localLinks();

// The address to reach computer at, when the system's resolver and NetBIOS cannot tell it and
// a computer on the link answers for the name, within about boundMs. Nothing for addresses,
// names the system knows, and names nobody answers for.
std::optional<Located> locate(const std::string& computer, int boundMs = 2000);

} // namespace platform::name_lookup
