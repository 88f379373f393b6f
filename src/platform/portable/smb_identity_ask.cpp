// Asking a computer for its identity (smb_identity.h) on the system's sockets (sockets.h).
#include "platform/portable/smb_identity.h"
#include "platform/portable/sockets.h"
#include "platform/portable/wsd_discovery.h"

namespace platform::smb_identity {

namespace {

using Clock = std::chrono::steady_clock;

// Sends request and reads one framed reply into reply (past interim answers); false on any
// failure or at end.
bool exchange(const sockets::Socket& socket, const std::vector<std::uint8_t>& request,
              std::vector<std::uint8_t>& reply, Clock::time_point end) {
    std::size_t sent = 0;
    reply.clear();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        std::vector<sockets::Wait> waits{{socket.id(), sent < request.size()}};
        if (sockets::wait(waits, int(left)) <= 0)
            return false;
        if (sent < request.size()) {
            const long n = sockets::send(socket, request.data() + sent, request.size() - sent);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
            continue;
        }
        std::uint8_t chunk[4096];
        const long n = sockets::receive(socket, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        reply.insert(reply.end(), chunk, chunk + n);
        const std::optional<std::size_t> length = framedLength(reply.data(), reply.size());
        if (!length)
            return false;
        if (*length == 0)
            continue;
        if (!interim(reply.data(), reply.size())) {
            reply.resize(*length);
            return true;
        }
        reply.erase(reply.begin(), reply.begin() + long(*length));
    }
}

// The identity that the computer at peer gives over its SMB port by end (the whole Exchange),
// with server as in Exchange.
std::optional<Identity> ask(const wsd::Peer& peer, const std::string& server,
                            Clock::time_point end) {
    const sockets::Socket socket = sockets::connectTo(peer, Port);
    if (!socket)
        return std::nullopt;
    Exchange steps(server);
    std::vector<std::uint8_t> request = steps.start(), reply;
    while (!request.empty() && exchange(socket, request, reply, end))
        request = steps.reply(reply.data(), reply.size());
    return steps.identity();
}

} // namespace

void askMembers(const std::vector<Candidate>& candidates, std::string_view group,
                Clock::time_point end,
                const std::function<void(const std::string&, const std::string&)>& found) {
    std::vector<std::string> hosts;
    for (const Candidate& c : candidates)
        hosts.push_back(c.host);
    findMembers(
        hosts, group, end,
        [&](std::size_t i, Clock::time_point until) {
            return ask(candidates[i].peer, candidates[i].address, until);
        },
        [&](std::size_t i, const std::string& name) { found(name, candidates[i].address); });
}

} // namespace platform::smb_identity
