#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Asking the computers on the local link for the address of a name, as Windows does for names
// that no DNS server knows: LLMNR (a single-label name, multicast to 224.0.0.252 / ff02::1:3 on
// port 5355) and multicast DNS ("NAME.local", to 224.0.0.251 / ff02::fb on port 5353, sent from
// another port so that the answer comes back to us alone). Both use DNS's wire format.
//
// Replies are untrusted: they are size-capped, their record count is capped, compressed names
// may only point backwards (no loops), names and types are checked, and a reply counts only
// when it comes from an address on one of this computer's links and names that very address
// for the name asked, so a connection goes only to the computer that answered.
namespace platform::names {

enum class Protocol { Llmnr, Mdns };

inline constexpr std::uint16_t TypeA = 1;
inline constexpr std::uint16_t TypeAaaa = 28;
inline constexpr int LlmnrPort = 5355;
inline constexpr int MdnsPort = 5353;
inline constexpr std::size_t MaxMessage = 9000; // multicast DNS's largest message
inline constexpr std::size_t MaxRecords = 64;   // questions and records of one reply
inline constexpr std::size_t MaxReplies = 256;  // datagrams looked at in one lookup

// An IPv4 (the first four bytes, network order) or IPv6 address; scope is the interface index
// of an IPv6 link-local address.
struct Address {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scope = 0;

    static Address v4(std::uint32_t networkOrder);
    std::uint32_t v4Address() const; // network order
    bool linkLocal() const;          // fe80::/10 or 169.254/16
    bool operator==(const Address& other) const;
    // "10.0.0.1" or "fe80::1" (without the scope).
    std::string text() const;
};

// An address of this computer's and the length of its on-link prefix, on interface index.
struct Link {
    std::uint32_t index = 0;
    Address address;
    int prefixLength = 0;
};

// Whether address is on one of the links (for IPv6 link-local: its scope is one of them).
bool onLink(const Address& address, const std::vector<Link>& links);

// A standard query for one name (dot-separated labels) and type; empty when the name cannot be
// written (a label over 63 bytes, a name over 255).
std::vector<std::uint8_t> query(std::uint16_t id, std::string_view name, std::uint16_t type);

// The addresses of the given type that a reply to query id gives for name in its answer
// section; empty when it is not such a reply or is malformed anywhere.
std::vector<Address> answers(const std::uint8_t* data, std::size_t size, std::uint16_t id,
                             std::string_view name, std::uint16_t type);

// One look-up of one computer's name by both protocols, without the sockets: it says what to
// send and is told each datagram with where it came from. The network code drives it; tests
// drive it with recorded and hostile replies.
class Lookup {
public:
    // computer: "NAME" (asked by LLMNR, and by mDNS as "NAME.local") or "NAME.local" (mDNS
    // only). Nothing is asked for names that are not host names.
    Lookup(std::string computer, std::vector<Link> links, std::uint16_t id);

    // The query to multicast by protocol for the type; empty when that protocol does not apply.
    std::vector<std::uint8_t> message(Protocol protocol, std::uint16_t type) const;

    // A datagram that came from address:port (with its scope for IPv6 link-local). The
    // computer's address when the datagram is a trustworthy answer.
    std::optional<Address> datagram(Protocol protocol, const std::uint8_t* data, std::size_t size,
                                    const Address& from, int port);

    // Whether so many datagrams came that no more are looked at.
    bool flooded() const { return seen_ >= MaxReplies; }

private:
    std::string llmnrName_; // empty when LLMNR does not apply
    std::string mdnsName_;
    std::vector<Link> links_;
    std::uint16_t id_;
    std::size_t seen_ = 0;
};

} // namespace platform::names
