#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portable/wsd_discovery.h"

// Asking an SMB server which computer it is and which workgroup or domain it belongs to, for
// computers that a discovery record names without their group (DNS-SD). Over one SMB2
// connection: NEGOTIATE, then a SESSION_SETUP with an NTLMSSP NEGOTIATE message, whose CHALLENGE
// names the server's NetBIOS computer and domain. A domain member names its domain there; a
// workgroup computer names itself, so it is asked further, anonymously: the IPC$ share, the
// workstation service's pipe, and NetrWkstaGetInfo level 100, whose answer names its workgroup.
// Nothing is logged on with a password.
//
// The replies are untrusted: their length is capped, every offset, length and count is checked
// against the message, and names are checked before use. A server that refuses a step (an
// anonymous session, for one) has not told its group.
namespace platform::smb_identity {

inline constexpr int Port = 445;
inline constexpr std::size_t MaxReply = 65536;

struct Identity {
    std::string computer;  // NetBIOS computer name
    std::string domain;    // NetBIOS domain from the challenge (a workgroup computer: itself)
    std::string dnsDomain; // DNS domain from the challenge, when it gives one
    std::string workgroup; // from the workstation service, for a workgroup computer
};

// Whether the computer belongs to group (ignoring ASCII case): its workgroup when it told it,
// otherwise the domain it is a member of. Never when it did not tell.
bool memberOf(const Identity& identity, std::string_view group);

// The computers among hosts (host names as DNS-SD gives them, "name.local") that belong to group.
// Each is asked for its identity by ask(i, until), a few at a time, each on a thread of its own;
// found(i, name) is called in order for each member that answered by end, with the name it is
// listed under: its NetBIOS name when that is its host name (the other sources and a connect by
// multicast DNS both know it by that), otherwise the host name itself.
using Ask =
    std::function<std::optional<Identity>(std::size_t, std::chrono::steady_clock::time_point)>;
void findMembers(const std::vector<std::string>& hosts, std::string_view group,
                 std::chrono::steady_clock::time_point end, const Ask& ask,
                 const std::function<void(std::size_t, const std::string&)>& found);

// The length of the first framed message in what has been read (framing included), 0 while it
// is incomplete, or nothing when its length is over MaxReply or it is not a session message.
std::optional<std::size_t> framedLength(const std::uint8_t* data, std::size_t size);

// Whether a framed reply is only the server's note that the answer will follow (STATUS_PENDING):
// the real reply is still to be read.
bool interim(const std::uint8_t* data, std::size_t size);

// A computer that a DNS-SD record names: its host name ("name.local"), where it is asked, and
// its address as it is listed and as it stands in "\\server\IPC$".
struct Candidate {
    std::string host;
    wsd::Peer peer;
    std::string address;
};
// findMembers over the system's sockets: found(name, address) for each candidate in group.
void askMembers(const std::vector<Candidate>& candidates, std::string_view group,
                std::chrono::steady_clock::time_point end,
                const std::function<void(const std::string&, const std::string&)>& found);

// The steps of one exchange without the socket: it says what to send and is told each framed
// reply. The network code drives it; tests drive it with recorded and hostile replies.
class Exchange {
public:
    // server: the address connected to, as it stands in "\\server\IPC$".
    explicit Exchange(std::string server);

    // The first request, framed.
    std::vector<std::uint8_t> start();
    // One whole framed reply to the last request: the next request, or empty when the exchange
    // is over (then identity() tells what was learnt).
    std::vector<std::uint8_t> reply(const std::uint8_t* data, std::size_t size);
    // The computer's identity, once the exchange is over and it told its group.
    std::optional<Identity> identity() const;

private:
    enum class Step { Negotiate, Challenge, Anonymous, Tree, Pipe, Bind, Info, Done };
    std::vector<std::uint8_t> request(std::uint16_t command, std::vector<std::uint8_t> body);

    std::string server_;
    Step step_ = Step::Negotiate;
    std::uint64_t messageId_ = 0;
    std::uint64_t sessionId_ = 0;
    std::uint32_t treeId_ = 0;
    std::vector<std::uint8_t> fileId_;
    Identity identity_;
    bool told_ = false;
};

} // namespace platform::smb_identity
