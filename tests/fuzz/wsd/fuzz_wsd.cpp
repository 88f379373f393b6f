// libFuzzer entry for one WS-Discovery round: the input is the replies of a device on the LAN,
// separated by NUL bytes. Each part is a datagram from 10.9.0.1 and, to a second collector, from
// fe80::1 on interface 2; or, right after a part that made a collector fetch metadata, the HTTP
// answer to that fetch (for that collector; the other takes it as a datagram). In a datagram the
// text
// "{resolve-id}" stands for the message id of the last Resolve sent, which a device would copy.
//
// Whatever comes, without a crash, a sanitizer report or a hang: nothing from outside the local
// subnet is answered; what is sent is well-formed XML and a plain HTTP request to the device's
// own address; the computers found are host names, each once, sorted.
#include "platform/portable/wsd_discovery.h"
#include "platform/portable/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace wsd = platform::wsd;

namespace {

// The id of the Probe the replies answer.
constexpr const char* ProbeId = "urn:uuid:6931a33a-957c-4ef3-939e-71ba5cb41db8";
constexpr std::string_view ResolveIdMark = "{resolve-id}";

std::uint32_t address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    const unsigned char bytes[4] = {a, b, c, d};
    std::uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string between(const std::string& text, std::string_view open, std::string_view close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(start + open.size(), end - start - open.size());
}

void checkMessage(const std::string& message) {
    const std::optional<platform::xml::Element> root = platform::xml::parse(message);
    if (!root || root->local != "Envelope")
        __builtin_trap();
}

// "POST /path HTTP/1.1" with a path of plain URL characters, to the device's own address.
void checkRequest(const std::string& request, const std::string& host) {
    const std::size_t eol = request.find("\r\n");
    if (eol == std::string::npos || request.compare(0, 6, "POST /") != 0 ||
        request.compare(eol - 9, 9, " HTTP/1.1") != 0)
        __builtin_trap();
    for (char c : request.substr(5, eol - 14)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || std::strchr("-._~/", c);
        if (!ok)
            __builtin_trap();
    }
    if (request.find("\r\nHost: " + host + ":5357\r\n") == std::string::npos)
        __builtin_trap();
    const std::size_t head = request.find("\r\n\r\n");
    if (head == std::string::npos)
        __builtin_trap();
    checkMessage(request.substr(head + 4));
}

// One collector fed by one device: over IPv4, or over IPv6 on interface 2.
struct Round {
    wsd::Collector collector;
    wsd::Peer device;
    wsd::Peer outside;
    std::string host; // what the Host header must name
    std::string resolveId = "urn:uuid:00000000-0000-0000-0000-000000000000";
    std::optional<std::size_t> fetching;
    std::size_t devices = 0;

    void part(std::string text) {
        if (fetching) {
            collector.metadata(*fetching, text);
            fetching.reset();
            return;
        }
        for (std::size_t mark; (mark = text.find(ResolveIdMark)) != std::string::npos;)
            text.replace(mark, ResolveIdMark.size(), resolveId);
        if (collector.datagram(text, outside).kind != wsd::Collector::Step::Nothing)
            __builtin_trap();
        const wsd::Collector::Step step = collector.datagram(text, device);
        devices = std::max(devices, step.device + 1);
        if (step.kind == wsd::Collector::Step::Resolve) {
            checkMessage(step.message);
            resolveId = between(step.message, "<wsa:MessageID>", "</wsa:MessageID>");
        } else if (step.kind == wsd::Collector::Step::Fetch) {
            if (step.peer != device || (!device.v6 && step.address != device.v4))
                __builtin_trap();
            checkRequest(step.request, host);
            fetching = step.device;
        }
    }

    void finish() {
        const std::vector<wsd::Host> hosts = collector.hosts();
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (!wsd::validHostName(hosts[i].name) || hosts[i].text != device.text())
                __builtin_trap();
            if (i > 0 && !(lower(hosts[i - 1].name) < lower(hosts[i].name)))
                __builtin_trap();
        }
        for (std::size_t i = 0; i < devices; ++i)
            collector.giveUp(i);
        if (collector.waiting())
            __builtin_trap();
    }
};

std::array<unsigned char, 16> linkLocal(unsigned char last) {
    std::array<unsigned char, 16> bytes{};
    bytes[0] = 0xfe;
    bytes[1] = 0x80;
    bytes[15] = last;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    wsd::Interface6 link;
    link.index = 2;
    link.address = linkLocal(2);
    Round v4{wsd::Collector("OFFICE", {{address(10, 9, 0, 2), address(255, 255, 255, 0)}}, ProbeId),
             wsd::Peer::ipv4(address(10, 9, 0, 1)), wsd::Peer::ipv4(address(10, 9, 1, 1)),
             "10.9.0.1"};
    Round v6{wsd::Collector("OFFICE", {}, ProbeId, {link}), wsd::Peer::ipv6(linkLocal(1), 2),
             wsd::Peer::ipv6(linkLocal(1), 3), "[fe80:0:0:0:0:0:0:1]"};
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string part = input.substr(at, end - at);
        at = end + 1;
        v4.part(part);
        v6.part(part);
        if (const std::optional<std::string> name = wsd::computerIn(part, "OFFICE"))
            if (!wsd::validHostName(*name))
                __builtin_trap();
    }
    v4.finish();
    v6.finish();
    return 0;
}
