// One WS-Discovery on the system's sockets (sockets.h): the Probe and its repeat, the answers,
// the metadata fetches and their bounds, fed to a Collector.
#include "platform/portable/discovery.h"
#include "platform/portable/sockets.h"
#include "platform/portable/wsd_discovery.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace platform::wsd {

namespace {

using Clock = std::chrono::steady_clock;
using sockets::Socket;

constexpr int MulticastPort = 3702;

// Rounds down to whole milliseconds: 0.9 ms left gives 0, and so does a moment already past, so
// the result is never negative.
int msUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// 239.255.255.250, in network byte order.
Peer group4() {
    const unsigned char bytes[4] = {239, 255, 255, 250};
    std::uint32_t address = 0;
    // Copying the bytes keeps 239 first in memory whatever the machine's byte order, which is what
    // network byte order asks for.
    std::memcpy(&address, bytes, sizeof address);
    return Peer::ipv4(address);
}

// Multicasts a message once on each interface.
void multicast(const Socket& udp, const std::vector<Subnet>& subnets, const std::string& message) {
    const Peer group = group4();
    for (const Subnet& s : subnets) {
        // The outgoing interface is a setting of the socket, not of the datagram, so it has to be
        // set again before each send.
        sockets::multicastVia(udp, s.address);
        sockets::sendTo(udp, group, MulticastPort, message);
    }
}

// Multicasts a message once on each IPv6 interface, to ff02::c on that link.
void multicast6(const Socket& udp, const std::vector<Interface6>& interfaces,
                const std::string& message) {
    if (!udp)
        return;
    std::array<unsigned char, 16> group{};
    group[0] = 0xff;
    group[1] = 0x02;
    group[15] = 0x0c;
    // An interface with several addresses can be listed once for each. The link needs the message
    // only once, so indexes 2, 2, 3 give two datagrams.
    std::vector<std::uint32_t> sent;
    for (const Interface6& i : interfaces) {
        if (std::find(sent.begin(), sent.end(), i.index) != sent.end())
            continue;
        sent.push_back(i.index);
        sockets::multicastVia6(udp, i.index);
        sockets::sendTo(udp, Peer::ipv6(group, i.index), MulticastPort, message);
    }
}

// One metadata exchange, in two phases told apart by sent: while it is below request.size() the
// socket is waited on for writing, afterwards for reading. The Fetch owns its socket, so dropping
// it closes the connection.
struct Fetch {
    Socket socket;
    std::size_t device = 0;
    std::string request;
    std::size_t sent = 0;
    std::string response;
    Clock::time_point deadline;
};

// One discovery: the Probe, its answers and the metadata fetches, fed to a collector made by
// makeCollector; found is told of each computer as it comes. With untilFirst it ends once one
// is found, with stop when stop becomes true.
template <typename MakeCollector>
std::vector<Host> collect(MakeCollector makeCollector, const Timing& timing,
                          const std::function<void(const Host&)>& found, bool untilFirst,
                          const std::atomic<bool>* stop) {
    // Declared before the sockets so that it is destroyed after them: they must be closed while
    // the system's library is still held.
    const sockets::Library library;
    if (!library.ready())
        return {};
    const std::vector<Subnet> subnets = localSubnets();
    const std::vector<Interface6> interfaces6 = localInterfaces6();
    if (subnets.empty() && interfaces6.empty())
        return {};
    // Either family may be missing. The search goes on with the one that opened and gives up only
    // when both sockets are empty.
    const Socket udp = subnets.empty() ? Socket() : sockets::datagramSocket(false);
    const Socket udp6 = interfaces6.empty() ? Socket() : sockets::datagramSocket(true);
    if (!udp && !udp6)
        return {};
    const auto multicastBoth = [&](const std::string& message) {
        if (udp)
            multicast(udp, subnets, message);
        multicast6(udp6, interfaces6, message);
    };

    const auto start = Clock::now();
    const auto listenEnd = start + std::chrono::milliseconds(timing.listenMs);
    const auto end = start + std::chrono::milliseconds(timing.totalMs);
    auto repeat = start + std::chrono::milliseconds(timing.repeatProbeMs);
    bool repeated = false;

    const std::string probeId = newMessageId();
    const std::string probe = probeMessage(probeId);
    Collector collector = makeCollector(subnets, probeId, interfaces6);
    multicastBoth(probe);

    std::vector<Fetch> fetches;
    // One byte more than the largest message allowed, so that an oversized datagram shows as n >
    // MaxDatagram and is not taken for one that just fits.
    std::vector<char> datagram(MaxDatagram + 1);
    for (;;) {
        const auto now = Clock::now();
        // After listenEnd the loop goes on only for devices still owed an answer, and never past
        // end. With the default times a quiet network ends it after 1.5 s, a slow device after 3 s
        // at most.
        if (now >= end || (now >= listenEnd && fetches.empty() && !collector.waiting()))
            break;
        if ((untilFirst && !collector.hosts().empty()) || (stop && *stop))
            break;
        // The repeat carries the same message id, so answers to either Probe match the probeId the
        // collector was given.
        if (!repeated && now >= repeat) {
            multicastBoth(probe);
            repeated = true;
        }

        // The datagram sockets that are open first, then the fetches.
        std::vector<const Socket*> datagramSockets;
        // Entry k of waits belongs to datagramSockets[k] for k below datagrams, and to fetches[k -
        // datagrams] from there on. The code after the wait relies on this order.
        std::vector<sockets::Wait> waits;
        for (const Socket* s : {&udp, &udp6}) {
            if (!*s)
                continue;
            datagramSockets.push_back(s);
            waits.push_back({s->id(), false});
        }
        const std::size_t datagrams = waits.size();
        for (const Fetch& f : fetches)
            waits.push_back({f.socket.id(), f.sent < f.request.size()});
        // The earliest moment at which something must be done without any socket waking the loop:
        // the end of listening or of the search, the repeated Probe, or a fetch's deadline.
        auto wake = collector.waiting() || !fetches.empty() ? end : std::min(listenEnd, end);
        if (!repeated)
            wake = std::min(wake, repeat);
        for (const Fetch& f : fetches)
            wake = std::min(wake, f.deadline);
        // Setting stop does not wake the wait, so the flag is looked at again every 50 ms or so.
        if (stop)
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
        // At least 1 ms, because msUntil() gives 0 for the last fraction of a millisecond and the
        // loop would spin through it.
        const int ready = sockets::wait(waits, std::max(1, msUntil(wake)));
        // A failed wait ends the search, but the computers found so far are still returned.
        if (ready < 0)
            break;

        const auto take = [&](const Collector::Step& step) {
            if (step.kind == Collector::Step::Resolve) {
                multicastBoth(step.message);
            } else if (step.kind == Collector::Step::Fetch) {
                Fetch f;
                f.socket = sockets::connectTo(step.peer, MetadataPort);
                f.device = step.device;
                f.request = step.request;
                // A fetch never outlives the search: with the default times, one begun at 2500 ms
                // is due at 3000, not 3500.
                f.deadline =
                    std::min(end, Clock::now() + std::chrono::milliseconds(timing.metadataMs));
                // A connection that could not start must be given up at once, or the collector
                // would count the device as awaited and hold the loop until end.
                if (f.socket)
                    fetches.push_back(std::move(f));
                else
                    collector.giveUp(step.device);
            }
        };
        for (std::size_t which = 0; ready > 0 && which < datagrams; ++which) {
            if (!waits[which].ready)
                continue;
            // Reads until nothing is waiting, as one wake can stand for several datagrams.
            for (;;) {
                std::optional<Peer> from;
                const long n = sockets::receiveFrom(*datagramSockets[which], datagram.data(),
                                                    datagram.size(), from);
                if (n < 0)
                    break;
                if (std::size_t(n) > MaxDatagram || !from)
                    continue;
                // This may append to fetches, which therefore can be longer than the part of waits
                // that covers them.
                take(collector.datagram(std::string_view(datagram.data(), std::size_t(n)), *from));
            }
        }

        // The fetches polled in this round are the first waits.size() - datagrams of the list.
        const std::size_t polled = waits.size() - datagrams;
        std::vector<Fetch> still;
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            Fetch& f = fetches[i];
            // Fetches begun in this round have no entry in waits, so i < polled must be tested
            // first. A broken socket counts as woken because the send or receive below reports the
            // error.
            const bool woke =
                i < polled && (waits[i + datagrams].ready || waits[i + datagrams].broken);
            bool finished = false;
            bool failed = false;
            if (woke && f.sent < f.request.size()) {
                const long n =
                    sockets::send(f.socket, f.request.data() + f.sent, f.request.size() - f.sent);
                // WouldBlock changes nothing: the fetch stays in the list and its deadline bounds
                // the retries.
                if (n > 0)
                    f.sent += std::size_t(n);
                else if (n == sockets::Failed)
                    failed = true;
            } else if (woke) {
                char chunk[4096];
                const long n = sockets::receive(f.socket, chunk, sizeof chunk);
                if (n > 0) {
                    f.response.append(chunk, std::size_t(n));
                    // Bounds what a device can make this program hold: an answer of exactly
                    // MaxMetadata bytes is accepted, one byte more drops the fetch.
                    if (f.response.size() > MaxMetadata)
                        failed = true;
                    else
                        finished = httpComplete(f.response);
                } else if (n == 0) {
                    // The other side closed. That is the normal end of an answer that gives no
                    // length, so what was read goes to the collector to judge.
                    finished = true;
                } else if (n == sockets::Failed) {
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
        // Fetches not moved into still are destroyed here, which closes their sockets.
        fetches = std::move(still);
    }
    return collector.hosts();
}

} // namespace

std::vector<Host> discover(const std::string& group, const Timing& timing,
                           const std::function<void(const Host&)>& found) {
    if (group.empty())
        return {};
    return collect(
        [&](const std::vector<Subnet>& subnets, const std::string& probeId,
            const std::vector<Interface6>& interfaces6) {
            return Collector(group, subnets, probeId, interfaces6);
        },
        timing, found, false, nullptr);
}

std::optional<Host> find(const std::string& computer, const Timing& timing,
                         const std::atomic<bool>* stop) {
    if (!validHostName(computer))
        return std::nullopt;
    // The group stays empty because lookFor() selects by name instead; it is called before the
    // collector is handed over, so it applies from the first datagram. No callback is passed,
    // since the result is read from the returned list.
    const std::vector<Host> found = collect(
        [&](const std::vector<Subnet>& subnets, const std::string& probeId,
            const std::vector<Interface6>& interfaces6) {
            Collector collector(std::string(), subnets, probeId, interfaces6);
            collector.lookFor(computer);
            return collector;
        },
        timing, {}, true, stop);
    if (found.empty())
        return std::nullopt;
    return found.front();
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
        // The caller's bound can only shorten the default times: 1000 ms gives 1000 for both total
        // and listening, while 5000 leaves 3000 and 1500.
        timing.totalMs = std::min(timing.totalMs, int(bound.count()));
        timing.listenMs = std::min(timing.listenMs, timing.totalMs);
        // The returned list is not needed, as each computer has already been passed on through the
        // callback, before discover() returns.
        wsd::discover(group, timing, [&](const wsd::Host& host) { found({host.name, host.text}); });
    }
};

} // namespace

std::unique_ptr<Source> wsdSource() {
    return std::make_unique<WsdSource>();
}

} // namespace platform::discovery
