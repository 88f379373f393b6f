#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding the computers of a workgroup or domain by WS-Discovery, as Windows 10/11 and Samba
// servers running wsdd announce themselves: a Probe multicast on every interface (239.255.255.250
// and, where the platform has IPv6, ff02::c), the
// ProbeMatches (and ResolveMatches, for devices that leave out their address), then each
// computer's metadata over HTTP, which names its workgroup or domain ("NAME/Workgroup:GROUP").
//
// Everything a device sends is untrusted: replies are size-capped and parsed as XML, names that
// are not host names are dropped, and a device is contacted only at the address its reply came
// from, and only when that address is on the subnet of one of this computer's interfaces.
namespace platform::wsd {

// Addresses are IPv4 in network byte order, as in sockaddr_in.
struct Subnet {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
};

// An IPv6 interface of this computer: its index, one address and that address's prefix length.
struct Interface6 {
    std::uint32_t index = 0;
    std::array<unsigned char, 16> address{};
    int prefix = 64;
};

// Where a datagram came from and where its sender is asked for metadata: an IPv4 address, or an
// IPv6 address with the index of the interface it is reached through (its scope).
struct Peer {
    bool v6 = false;
    std::uint32_t v4 = 0; // network byte order
    std::array<unsigned char, 16> bytes{};
    std::uint32_t scope = 0;

    static Peer ipv4(std::uint32_t address);
    static Peer ipv6(const std::array<unsigned char, 16>& bytes, std::uint32_t scope);
    bool operator==(const Peer& other) const;
    bool operator!=(const Peer& other) const { return !(*this == other); }
    // "10.0.0.5", or "fe80:0:0:0:1:2:3:4%3" with the scope as a number.
    std::string text() const;
};

struct Host {
    std::string name;          // as the computer gives it
    std::uint32_t address = 0; // IPv4, or 0 for a computer found over IPv6
    std::string text;          // Peer::text() of where it answered
};

// Devices wait a random time of up to 500 ms before they answer a Probe (WS-Discovery's
// APP_MAX_DELAY); listening 1.5 s takes the answers to both Probes with room to spare.
struct Timing {
    int listenMs = 1500;     // how long ProbeMatches are taken after the first Probe
    int totalMs = 3000;      // the bound on the whole discovery
    int metadataMs = 1000;   // the bound on one metadata exchange
    int repeatProbeMs = 200; // the Probe is sent a second time, for lost datagrams
};

inline constexpr std::size_t MaxDatagram = 32767; // the largest SOAP-over-UDP message
inline constexpr std::size_t MaxMetadata = 65536; // the largest HTTP answer read
inline constexpr int MetadataPort = 5357;

// The dotted form of an address.
std::string addressText(std::uint32_t address);

// Messages that this computer sends.
std::string newMessageId();
std::string probeMessage(const std::string& messageId);
std::string resolveMessage(const std::string& messageId, const std::string& endpoint);
std::string getRequest(const std::string& path, std::uint32_t address, const std::string& endpoint);
std::string getRequest(const std::string& path, const Peer& peer, const std::string& endpoint);

// An IPv6 address in text ("fe80::1", "::ffff:1.2.3.4" is refused), without a scope.
std::optional<std::array<unsigned char, 16>> parseAddress6(std::string_view text);

// A computer name that can stand in "\\NAME": letters, digits, '-' and '_', in dot-separated
// labels, 1 to 63 characters each; nothing that could be read as a path or URL.
bool validHostName(std::string_view name);

// Whether two workgroup names are the same, ignoring ASCII case.
bool sameName(std::string_view a, std::string_view b);

// The body of an HTTP/1.x 200 answer (Content-Length, chunked, or up to the end), or nothing.
std::optional<std::string> httpBody(std::string_view response);
// Whether an answer says how long it is and is all there, so there is no need to wait for the
// server to close the connection.
bool httpComplete(std::string_view response);

// The computer name in device metadata whose pub:Computer says "NAME/Workgroup:GROUP" or
// "NAME/Domain:DOMAIN" with group (ignoring case) as that group; nothing otherwise.
std::optional<std::string> computerIn(std::string_view metadata, std::string_view group);
// The computer name in device metadata, whatever its workgroup or domain.
std::optional<std::string> computerOf(std::string_view metadata);

// The steps of one discovery without the sockets: it is told each datagram and each metadata
// answer with the address they came from and says what to send next. The network code in
// discover() drives it; tests drive it with recorded replies.
class Collector {
public:
    Collector(std::string group, std::vector<Subnet> subnets, std::string probeId,
              std::vector<Interface6> interfaces6 = {});
    // Instead of a group's computers: only the computer of that name, in any group.
    void lookFor(std::string computer) { computer_ = std::move(computer); }

    struct Step {
        enum Kind { Nothing, Resolve, Fetch } kind = Nothing;
        std::string message;       // Resolve: the datagram to multicast
        std::size_t device = 0;    // the device it is for
        std::uint32_t address = 0; // Fetch: where the metadata is asked for (IPv4)
        Peer peer;                 // Fetch: the same for either family
        std::string request;       // Fetch: the whole HTTP request
    };

    Step datagram(std::string_view bytes, std::uint32_t from);
    Step datagram(std::string_view bytes, const Peer& from);
    // The whole HTTP answer to a Fetch step (or as much of it as was read).
    // Returns the computer when it is one of the group found for the first time.
    std::optional<Host> metadata(std::size_t device, std::string_view response);
    // The computers in the group, each once (by name, ignoring case), sorted by name.
    std::vector<Host> hosts() const;
    // Whether metadata is still awaited from some device.
    bool waiting() const;
    // A device whose metadata did not come in time: given up.
    void giveUp(std::size_t device);

    bool onLocalSubnet(std::uint32_t address) const;
    // IPv6: on the link of one of this computer's interfaces (link-local through that
    // interface, or inside its prefix).
    bool onLocalLink(const Peer& peer) const;

private:
    struct Device {
        std::string endpoint;
        Peer address;
        std::string resolveId;
        enum State { Resolving, Fetching, Done } state = Resolving;
    };
    Step fetch(Device& device, const std::vector<std::string>& xaddrs);

    std::string group_;
    std::string computer_;
    std::vector<Subnet> subnets_;
    std::string probeId_;
    std::vector<Interface6> interfaces6_;
    std::vector<Device> devices_;
    std::vector<Host> found_;
};

// The IPv4 subnets of this computer's interfaces that are up and can multicast (not loopback);
// each system's in platform/*/sockets.cpp.
std::vector<Subnet> localSubnets();
// The same for IPv6 (empty where the platform's discovery is IPv4 only).
std::vector<Interface6> localInterfaces6();

// The computers that announce themselves in the named workgroup or domain, found within
// timing.totalMs; found is told of each one the moment it is known. Empty when nothing answers
// or there is no network. The loop is wsd_search.cpp, on the system's sockets (sockets.h).
std::vector<Host> discover(const std::string& group, const Timing& timing = {},
                           const std::function<void(const Host&)>& found = {});

// Where the computer of that name (ignoring case) announces itself, in whatever group: the
// search ends as soon as it has answered, within timing.totalMs, or when stop becomes true.
// Used on Linux only: Windows resolves such names itself.
std::optional<Host> find(const std::string& computer, const Timing& timing,
                         const std::atomic<bool>* stop = nullptr);

} // namespace platform::wsd
