/*
 * Finds computers and their workgroup or domain through WS-Discovery: it writes the SOAP and HTTP
 * requests, checks the replies and remembers which devices have answered. Collector does no
 * network work itself; it is handed each datagram and HTTP response, and its returned Step tells
 * the caller what to send next. A device enters the table with an accepted ProbeMatch and is then
 * either Fetching or, when the match lists no usable address, Resolving first; it ends in Done.
 * The probe has to be sent under the same id that Collector was constructed with, since other
 * ProbeMatches are dropped. Text from a device is checked before it goes into a request or a
 * result.
 */
#include "platform/portable/wsd_discovery.h"

#include "platform/portable/xml_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace platform::wsd {

namespace {

// Elements are matched by namespace URI and local name, so a reply may use whatever prefixes it
// likes.
constexpr std::string_view Soap = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view Addressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr std::string_view Discovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr std::string_view Pub = "http://schemas.microsoft.com/windows/pub/2005/07";
// These two are wsa:Action values rather than namespaces. parseReply picks the body element by
// them, and Collector::datagram picks its branch by them again.
constexpr std::string_view ProbeMatches =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
constexpr std::string_view ResolveMatches =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ResolveMatches";
// More devices than any small network has; the rest are ignored.
constexpr std::size_t MaxDevices = 256;

// The arguments are inserted as they stand, without XML escaping, so a caller must pass text free
// of markup. Endpoints received from devices meet this by passing validEndpoint in
// Collector::datagram.
std::string envelope(std::string_view to, std::string_view action, const std::string& messageId,
                     std::string_view body) {
    std::string m = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                    "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                    "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                    "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\">"
                    "<soap:Header><wsa:To>";
    m += to;
    m += "</wsa:To><wsa:Action>";
    m += action;
    m += "</wsa:Action><wsa:MessageID>";
    m += messageId;
    m += "</wsa:MessageID><wsa:ReplyTo><wsa:Address>"
         "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
         "</wsa:Address></wsa:ReplyTo></soap:Header><soap:Body>";
    m += body;
    m += "</soap:Body></soap:Envelope>";
    return m;
}

// Text that is empty or all whitespace gives an empty string. Element text is often indented by
// the sender, so it is trimmed before being compared.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        std::size_t j = i;
        while (j < text.size() &&
               !(text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
            ++j;
        // Trailing whitespace leaves i and j both at the end of the text; without this test it
        // would add an empty word.
        if (j > i)
            out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// ASCII only and independent of the locale; other bytes pass unchanged. Host names, endpoints and
// HTTP header names are all compared through it.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Endpoints go back into our own messages: only the urn:uuid form devices use.
bool validEndpoint(std::string_view endpoint) {
    constexpr std::string_view Urn = "urn:uuid:";
    // The prefix has 9 characters and a UUID 36, so the length must be exactly 45. Together with
    // the character check below, this keeps out markup and line breaks, which envelope would copy
    // into a message unescaped.
    if (!startsWithNoCase(endpoint, Urn) || endpoint.size() != Urn.size() + 36)
        return false;
    for (char c : endpoint.substr(Urn.size())) {
        if (!((c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f') || c == '-'))
            return false;
    }
    return true;
}

// Accepts exactly four decimal parts, with nothing before or after them. The result holds the
// bytes in the order they are written, in memory, which is the order addressText reads them back
// in.
std::optional<std::uint32_t> parseAddress(std::string_view text) {
    std::uint32_t parts[4];
    int part = 0;
    std::size_t i = 0;
    while (part < 4) {
        std::size_t j = i;
        std::uint32_t value = 0;
        // At most three digits are read, so value stays under 1000 and cannot overflow. A fourth
        // digit is left over and fails the test for a dot or for the end of the text:
        // "10.0.0.1234" reads 123 and stops before the 4.
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 3)
            value = value * 10 + std::uint32_t(text[j++] - '0');
        if (j == i || value > 255)
            return std::nullopt;
        parts[part++] = value;
        if (part < 4) {
            if (j >= text.size() || text[j] != '.')
                return std::nullopt;
            ++j;
        }
        i = j;
    }
    if (i != text.size())
        return std::nullopt;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(parts[0]), static_cast<unsigned char>(parts[1]),
        static_cast<unsigned char>(parts[2]), static_cast<unsigned char>(parts[3])};
    std::uint32_t address;
    static_assert(sizeof address == sizeof bytes);
    // Copying bytes instead of shifting them gives the same memory layout on little and big endian
    // machines.
    std::copy(bytes, bytes + 4, reinterpret_cast<unsigned char*>(&address));
    return address;
}

// The path of an XAddr "http://ADDRESS[:5357]/path" or "http://[IPV6][:5357]/path" whose
// address is expected (an IPv6 scope in the XAddr is the sender's own and is not compared); the
// path goes into an HTTP request line, so only URL characters that need no escaping pass.
std::optional<std::string> metadataPath(std::string_view xaddr, const Peer& expected) {
    constexpr std::string_view Scheme = "http://";
    if (!startsWithNoCase(xaddr, Scheme))
        return std::nullopt;
    const std::string_view rest = xaddr.substr(Scheme.size());
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    const std::string path =
        slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 address contains colons itself, so its port can only be looked for after the closing
    // bracket: "[fe80::1%3]:5357" gives the host "fe80::1" and the port "5357".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
        if (const std::size_t percent = host.find('%'); percent != std::string_view::npos)
            host = host.substr(0, percent);
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    }
    // Any other port is refused, because getRequest always names MetadataPort.
    if (!port.empty() && port != std::to_string(MetadataPort))
        return std::nullopt;
    // The address in the XAddr must be the one the datagram came from, so a reply cannot send the
    // fetch to some other computer. Text that does not parse as an address leaves same false.
    bool same = false;
    if (expected.v6) {
        const auto address = parseAddress6(host);
        same = address && *address == expected.bytes;
    } else {
        const std::optional<std::uint32_t> address = parseAddress(host);
        same = address && *address == expected.v4;
    }
    if (!same || path.size() > 200)
        return std::nullopt;
    // Spaces and line breaks would end the request line early or add header lines; '%' and '?' are
    // refused as well.
    for (char c : path) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                        c == '/';
        if (!ok)
            return std::nullopt;
    }
    return path;
}

// What one datagram says about one device. The computer flag is set only when the match carries
// Types; datagram looks at it for a ProbeMatch alone, so a ResolveMatch may leave Types out.
struct Reply {
    std::string action;
    std::string relatesTo;
    std::string endpoint;
    std::vector<std::string> xaddrs;
    bool computer = false;
};

// Types is a list of qualified names whose prefixes the sender chooses. In "a:Device b:Computer"
// the second word counts if b is bound to the Pub namespace at this element; a word without a
// colon is looked up with the empty prefix.
bool namesComputer(const xml::Element& types) {
    for (const std::string& word : words(types.text)) {
        const std::size_t colon = word.find(':');
        const std::string prefix =
            colon == std::string::npos ? std::string() : word.substr(0, colon);
        const std::string local = colon == std::string::npos ? word : word.substr(colon + 1);
        if (local == "Computer" && types.resolve(prefix) == std::string(Pub))
            return true;
    }
    return false;
}

// Returns the first match that has an endpoint address, or nothing for a message that is not a
// well-formed answer to a probe or resolve. It checks form only: whether the ids, the endpoint and
// the sender fit is left to Collector::datagram.
std::optional<Reply> parseReply(std::string_view bytes) {
    xml::Limits limits;
    limits.maxBytes = MaxDatagram;
    const std::optional<xml::Element> root = xml::parse(bytes, nullptr, limits);
    if (!root || root->ns != Soap || root->local != "Envelope")
        return std::nullopt;
    const xml::Element* header = root->child(Soap, "Header");
    const xml::Element* body = root->child(Soap, "Body");
    if (!header || !body)
        return std::nullopt;
    Reply reply;
    if (const xml::Element* action = header->child(Addressing, "Action"))
        reply.action = trimmed(action->text);
    if (const xml::Element* relates = header->child(Addressing, "RelatesTo"))
        reply.relatesTo = trimmed(relates->text);
    const xml::Element* matches = nullptr;
    if (reply.action == ProbeMatches)
        matches = body->child(Discovery, "ProbeMatches");
    else if (reply.action == ResolveMatches)
        matches = body->child(Discovery, "ResolveMatches");
    // Reached with null for every other action, such as a Hello, and for a body that does not
    // contain the element its action announces.
    if (!matches)
        return std::nullopt;
    const std::string_view item = reply.action == ProbeMatches ? "ProbeMatch" : "ResolveMatch";
    for (const xml::Element& match : matches->children) {
        if (match.ns != Discovery || match.local != item)
            continue;
        const xml::Element* reference = match.child(Addressing, "EndpointReference");
        const xml::Element* address = reference ? reference->child(Addressing, "Address") : nullptr;
        // A match without an address could not be resolved or told apart from others, so the next
        // one is tried.
        if (!address)
            continue;
        reply.endpoint = trimmed(address->text);
        if (const xml::Element* types = match.child(Discovery, "Types"))
            reply.computer = namesComputer(*types);
        if (const xml::Element* xaddrs = match.child(Discovery, "XAddrs"))
            reply.xaddrs = words(xaddrs->text);
        return reply;
    }
    return std::nullopt;
}

} // namespace

std::string addressText(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

Peer Peer::ipv4(std::uint32_t address) {
    Peer p;
    p.v4 = address;
    return p;
}

Peer Peer::ipv6(const std::array<unsigned char, 16>& bytes, std::uint32_t scope) {
    Peer p;
    p.v6 = true;
    p.bytes = bytes;
    p.scope = scope;
    return p;
}

// The scope is part of an IPv6 peer: the same link-local address on interfaces 2 and 3 can belong
// to two different computers.
bool Peer::operator==(const Peer& other) const {
    if (v6 != other.v6)
        return false;
    return v6 ? bytes == other.bytes && scope == other.scope : v4 == other.v4;
}

// IPv6 groups are written without leading zeros but zero runs are not shortened, so ::1 becomes
// "0:0:0:0:0:0:0:1". A nonzero scope follows as "%3"; getRequest clears it first because it must
// not appear in a Host header.
std::string Peer::text() const {
    if (!v6)
        return addressText(v4);
    std::string out;
    char group[8];
    for (int i = 0; i < 16; i += 2) {
        std::snprintf(group, sizeof group, "%x", unsigned(bytes[i]) << 8 | bytes[i + 1]);
        if (i)
            out += ':';
        out += group;
    }
    if (scope) {
        out += '%';
        out += std::to_string(scope);
    }
    return out;
}

// Reads the plain hexadecimal form only; a scope, brackets or a dotted IPv4 tail make it fail. For
// "fe80::1" head holds fe80 and tail holds 1, and the groups between them stay zero.
std::optional<std::array<unsigned char, 16>> parseAddress6(std::string_view text) {
    // Groups before and after a "::", each 1 to 4 hex digits.
    std::vector<std::uint16_t> head, tail;
    bool gap = false;
    std::size_t i = 0;
    if (text.substr(0, 2) == "::") {
        gap = true;
        i = 2;
    }
    while (i < text.size()) {
        std::size_t j = i;
        std::uint32_t value = 0;
        // Up to five digits are read although four are allowed, so that an overlong group is
        // noticed and refused below while value still fits easily.
        while (j < text.size() && j - i < 5 && std::isxdigit(static_cast<unsigned char>(text[j]))) {
            const char c = lower(text[j++]);
            value = value * 16 + std::uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (j == i || j - i > 4)
            return std::nullopt;
        (gap ? tail : head).push_back(std::uint16_t(value));
        i = j;
        if (i == text.size())
            break;
        if (text[i] != ':')
            return std::nullopt;
        // A second "::" would leave it open how many zero groups each one stands for. After the
        // first, the text may end, as in "fe80::".
        if (i + 1 < text.size() && text[i + 1] == ':') {
            if (gap)
                return std::nullopt;
            gap = true;
            i += 2;
        } else {
            ++i;
            // A single colon must be followed by another group, so "1:2:" is refused here.
            if (i == text.size())
                return std::nullopt;
        }
    }
    const std::size_t groups = head.size() + tail.size();
    // Without a gap all eight groups must be written out. With one, at most seven may be, since
    // the "::" has to stand for at least one group.
    if (groups > 8 || (!gap && groups != 8) || (gap && groups == 8))
        return std::nullopt;
    std::array<unsigned char, 16> out{};
    for (std::size_t g = 0; g < head.size(); ++g) {
        out[2 * g] = static_cast<unsigned char>(head[g] >> 8);
        out[2 * g + 1] = static_cast<unsigned char>(head[g] & 0xff);
    }
    for (std::size_t g = 0; g < tail.size(); ++g) {
        // Tail groups are aligned to the end: with one tail group, at is 8 - 1 + 0 = 7, which
        // fills bytes 14 and 15.
        const std::size_t at = 8 - tail.size() + g;
        out[2 * at] = static_cast<unsigned char>(tail[g] >> 8);
        out[2 * at + 1] = static_cast<unsigned char>(tail[g] & 0xff);
    }
    return out;
}

// Makes a random version 4 UUID: the literal 4 is the version digit, and 0x8000 with 14 random
// bits puts the variant group between 8000 and bfff. The generator is separate for each thread, so
// no lock is needed.
std::string newMessageId() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t a = random(), b = random();
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32),
                  unsigned((a >> 16) & 0xffff), unsigned(a & 0xfff),
                  unsigned(0x8000 | ((b >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return text;
}

// Asks for every kind of device; datagram then keeps those whose Types name a computer. The id
// passed here must be the probeId given to Collector.
std::string probeMessage(const std::string& messageId) {
    return envelope("urn:schemas-xmlsoap-org:ws:2005:04:discovery",
                    "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe", messageId,
                    "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>");
}

// The endpoint goes into the XML unescaped, so it must have passed validEndpoint.
std::string resolveMessage(const std::string& messageId, const std::string& endpoint) {
    return envelope("urn:schemas-xmlsoap-org:ws:2005:04:discovery",
                    "http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve", messageId,
                    "<wsd:Resolve><wsa:EndpointReference><wsa:Address>" + endpoint +
                        "</wsa:Address></wsa:EndpointReference></wsd:Resolve>");
}

std::string getRequest(const std::string& path, std::uint32_t address,
                       const std::string& endpoint) {
    return getRequest(path, Peer::ipv4(address), endpoint);
}

std::string getRequest(const std::string& path, const Peer& peer, const std::string& endpoint) {
    const std::string body = envelope(
        endpoint, "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get", newMessageId(), "");
    // A scope id has a meaning only on this computer, so it is left out of the Host header. The
    // IPv6 address gets brackets to keep its colons apart from the one before the port.
    Peer unscoped = peer;
    unscoped.scope = 0;
    std::string host = unscoped.text();
    if (peer.v6) {
        host.insert(host.begin(), '[');
        host.push_back(']');
    }
    // Content-Length counts the bytes of the finished envelope, so the body has to be built first.
    // With "Connection: close" the server ends the connection after its answer, which marks the
    // end of a response that gives no length.
    return "POST " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(MetadataPort) +
           "\r\nContent-Type: application/soap+xml\r\nUser-Agent: varnel\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool validHostName(std::string_view name) {
    if (name.empty() || name.size() > 253)
        return false;
    // Counts the characters of the current label, which must be 1 to 63. "a..b" fails at the
    // second dot with a count of 0, and "a." fails at the final return.
    std::size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok || ++label > 63)
            return false;
    }
    return label > 0;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Tells whether reading can stop before the server closes the connection. False does not promise
// that more will come: a malformed response, or one whose status is not 200, also gives false, so
// the reader needs the close or a limit of its own as well.
bool httpComplete(std::string_view response) {
    const std::size_t end = response.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return false;
    std::string head(response.substr(0, end));
    std::transform(head.begin(), head.end(), head.begin(), lower);
    // Any transfer coding but chunked runs until the server closes the connection.
    const std::size_t coding = head.rfind("\r\ntransfer-encoding:");
    // The 20 skipped characters are the line break and "transfer-encoding:". The last such header
    // is used, which agrees with httpBody, where a later header overwrites an earlier one.
    const bool chunked =
        coding != std::string::npos &&
        trimmed(std::string_view(head).substr(coding + 20, head.find("\r\n", coding + 2) -
                                                               (coding + 20))) == "chunked";
    // With neither a length nor chunks, httpBody accepts whatever has been read so far, so its
    // success would say nothing about the end.
    const bool framed = head.find("\r\ncontent-length:") != std::string::npos || chunked;
    return framed && httpBody(response).has_value();
}

// Returns the decoded body of a 200 response, or nothing while it is cut short or when it is
// malformed. A response without a length or chunks yields all bytes after the headers, so it
// should be passed in once the connection has closed.
std::optional<std::string> httpBody(std::string_view response) {
    const std::size_t end = response.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = response.substr(0, end);
    std::string_view body = response.substr(end + 4);
    // "HTTP/1.x 200 OK"
    const std::string_view status = head.substr(0, head.find("\r\n"));
    // Position 7 is the minor version and may be any character; " 200" fills positions 8 to 11.
    // The test of position 12 keeps a longer number such as 2000 from passing, while a missing
    // reason phrase is allowed.
    if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || status.substr(8, 4) != " 200" ||
        (status.size() > 12 && status[12] != ' '))
        return std::nullopt;
    std::optional<std::size_t> length;
    bool chunked = false;
    // Starts at the break that ends the status line, so each field begins two characters after
    // line. With no header fields the loop is not entered.
    std::size_t line = head.find("\r\n");
    while (line != std::string_view::npos) {
        const std::size_t next = head.find("\r\n", line + 2);
        const std::string_view field = head.substr(
            line + 2, next == std::string_view::npos ? std::string_view::npos : next - line - 2);
        if (startsWithNoCase(field, "content-length:")) {
            const std::string value = trimmed(field.substr(15));
            // Nine digits at most keep std::stoul within range, so it cannot throw here.
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            length = std::stoul(value);
        } else if (startsWithNoCase(field, "transfer-encoding:")) {
            chunked = sameName(trimmed(field.substr(18)), "chunked");
        }
        line = next;
    }
    // Chunks are tested first, so a Content-Length in the same response has no effect on them.
    if (chunked) {
        std::string out;
        std::size_t at = 0;
        for (;;) {
            const std::size_t eol = body.find("\r\n", at);
            // The limit of 8 characters covers any extension after ';' too, and keeps the
            // hexadecimal number within 32 bits for std::stoul.
            if (eol == std::string_view::npos || eol - at > 8)
                return std::nullopt;
            std::string size(body.substr(at, eol - at));
            if (const std::size_t semi = size.find(';'); semi != std::string::npos)
                size.resize(semi);
            if (size.empty() ||
                size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return std::nullopt;
            const std::size_t n = std::stoul(size, nullptr, 16);
            // The zero chunk ends the body; trailer lines after it are neither read nor waited
            // for.
            if (n == 0)
                return out;
            if (eol + 2 + n > body.size())
                return std::nullopt;
            out.append(body.substr(eol + 2, n));
            // Skips the data and the line break after it. In "5", break, "hello", break, "0" the
            // first eol is 1, so the data starts at 3 and the next size line at 1 + 2 + 5 + 2 =
            // 10. If that lies beyond what was read, the next search finds nothing and the
            // response counts as incomplete.
            at = eol + 2 + n + 2;
        }
    }
    // Too few bytes mean the response is incomplete; bytes beyond the stated length are dropped.
    if (length) {
        if (*length > body.size())
            return std::nullopt;
        body = body.substr(0, *length);
    }
    return std::string(body);
}

namespace {

// The computer name and its workgroup or domain, from device metadata.
std::optional<std::pair<std::string, std::string>> membershipOf(std::string_view metadata) {
    xml::Limits limits;
    limits.maxBytes = MaxMetadata;
    const std::optional<xml::Element> root = xml::parse(metadata, nullptr, limits);
    if (!root || root->ns != Soap || root->local != "Envelope")
        return std::nullopt;
    const xml::Element* body = root->child(Soap, "Body");
    const xml::Element* computer = body ? body->find(Pub, "Computer") : nullptr;
    if (!computer)
        return std::nullopt;
    const std::string text = trimmed(computer->text);
    // The text has the form "PC7/Workgroup:HOME", which gives the name PC7 and the group HOME.
    // Anything but "Workgroup:" or "Domain:" after the last slash is refused.
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string name = text.substr(0, slash);
    const std::string_view membership = std::string_view(text).substr(slash + 1);
    std::string_view named;
    if (startsWithNoCase(membership, "Workgroup:"))
        named = membership.substr(10);
    else if (startsWithNoCase(membership, "Domain:"))
        named = membership.substr(7);
    else
        return std::nullopt;
    // The name comes from the device and ends up in the results, so it must have the form of a
    // host name.
    if (!validHostName(name))
        return std::nullopt;
    return std::make_pair(name, std::string(named));
}

} // namespace

// The name is returned only when the group matches, ignoring ASCII case. An empty group matches
// nothing, not even a device that reports an empty one.
std::optional<std::string> computerIn(std::string_view metadata, std::string_view group) {
    const auto membership = membershipOf(metadata);
    if (!membership || group.empty() || !sameName(membership->second, group))
        return std::nullopt;
    return membership->first;
}

// For a search by computer name, where the group does not matter; the metadata must still state
// one in a known form.
std::optional<std::string> computerOf(std::string_view metadata) {
    const auto membership = membershipOf(metadata);
    if (!membership)
        return std::nullopt;
    return membership->first;
}

// The subnets and interfaces decide whose datagrams are heard: with no subnets every IPv4 sender
// is ignored, and with no interfaces every IPv6 sender.
Collector::Collector(std::string group, std::vector<Subnet> subnets, std::string probeId,
                     std::vector<Interface6> interfaces6)
    : group_(std::move(group)), subnets_(std::move(subnets)), probeId_(std::move(probeId)),
      interfaces6_(std::move(interfaces6)) {}

// The peer's scope must be the index of a known interface. On that interface a link-local address
// is accepted at once, and any other must share the interface's prefix; an index of 0 never
// matches.
bool Collector::onLocalLink(const Peer& peer) const {
    // Tests for fe80::/10: the first byte is fe and the top two bits of the second are 10, so fe80
    // to febf pass.
    const bool linkLocal = peer.bytes[0] == 0xfe && (peer.bytes[1] & 0xc0) == 0x80;
    for (const Interface6& i : interfaces6_) {
        if (i.index == 0 || i.index != peer.scope)
            continue;
        if (linkLocal)
            return true;
        int bits = std::clamp(i.prefix, 0, 128);
        bool inside = bits > 0;
        // Compares whole bytes and then the remaining bits: a prefix of 60 takes seven full bytes,
        // leaving 4 bits and the mask 0xf0. A prefix of 0 starts with inside false, as it would
        // otherwise match every address.
        for (int b = 0; inside && b < 16 && bits > 0; ++b, bits -= 8) {
            const unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
            inside = (peer.bytes[b] & mask) == (i.address[b] & mask);
        }
        if (inside)
            return true;
    }
    return false;
}

bool Collector::onLocalSubnet(std::uint32_t address) const {
    for (const Subnet& s : subnets_) {
        // This computer's own address counts: a wsdd here announces its own shares.
        if ((address & s.mask) == (s.address & s.mask) && (address | s.mask) != 0xffffffffu)
            return true;
    }
    return false;
}

// Takes the first XAddr that metadataPath accepts for the device's own address and moves the
// device to Fetching. If none fits, the device becomes Done and a default Step is returned.
Collector::Step Collector::fetch(Device& device, const std::vector<std::string>& xaddrs) {
    for (const std::string& xaddr : xaddrs) {
        if (const std::optional<std::string> path = metadataPath(xaddr, device.address)) {
            device.state = Device::Fetching;
            Step step;
            step.kind = Step::Fetch;
            // The index is the distance from the start of devices_, so device must be a reference
            // into that vector and not a copy. The caller hands the index back to metadata or
            // giveUp.
            step.device = std::size_t(&device - devices_.data());
            step.address = device.address.v6 ? 0 : device.address.v4;
            step.peer = device.address;
            step.request = getRequest(*path, device.address, device.endpoint);
            return step;
        }
    }
    device.state = Device::Done;
    return {};
}

Collector::Step Collector::datagram(std::string_view bytes, std::uint32_t from) {
    return datagram(bytes, Peer::ipv4(from));
}

// Returns what to send next, or a default Step when the datagram is ignored. Size and sender are
// checked before the XML is parsed, so datagrams from outside the local networks cost little.
Collector::Step Collector::datagram(std::string_view bytes, const Peer& from) {
    if (bytes.size() > MaxDatagram || !(from.v6 ? onLocalLink(from) : onLocalSubnet(from.v4)))
        return {};
    const std::optional<Reply> reply = parseReply(bytes);
    if (!reply || !validEndpoint(reply->endpoint))
        return {};
    if (reply->action == ProbeMatches) {
        // The match must answer this probe and name a computer. Once the table is full, new
        // devices are ignored while those already in it carry on.
        if (reply->relatesTo != probeId_ || !reply->computer || devices_.size() >= MaxDevices)
            return {};
        // Repeats of a match are dropped. Two machines can share an endpoint (wsdd derives it
        // from the host name, which clones share): those are told apart by their address.
        for (const Device& d : devices_) {
            if (sameName(d.endpoint, reply->endpoint) && d.address == from)
                return {};
        }
        // Adding may move the vector's elements, so the reference is taken afterwards. Devices are
        // appended and not removed, which keeps the indexes in earlier Steps valid.
        devices_.push_back({reply->endpoint, from, std::string(), Device::Resolving});
        Device& device = devices_.back();
        if (!reply->xaddrs.empty()) {
            // When no XAddr fits, fetch leaves the device Done; the lines below put it back to
            // Resolving.
            Step step = fetch(device, reply->xaddrs);
            if (step.kind == Step::Fetch)
                return step;
        }
        // No usable address in the match: ask the device for it.
        device.state = Device::Resolving;
        // The ResolveMatch must carry this id in RelatesTo, which is how the loop below finds the
        // device it belongs to.
        device.resolveId = newMessageId();
        Step step;
        step.kind = Step::Resolve;
        step.device = devices_.size() - 1;
        step.message = resolveMessage(device.resolveId, device.endpoint);
        return step;
    }
    for (Device& device : devices_) {
        if (device.state != Device::Resolving || device.resolveId != reply->relatesTo)
            continue;
        // Only the device that was asked, from the address it answered the probe from.
        if (from != device.address || !sameName(reply->endpoint, device.endpoint))
            continue;
        // This time there is no second try: without a usable XAddr the device is Done. Either way
        // it leaves Resolving, so a repeated ResolveMatch is ignored.
        return fetch(device, reply->xaddrs);
    }
    return {};
}

// Takes the HTTP response of a device being fetched and returns its computer if it is wanted and
// new. Nothing is returned for an unknown index, a second response, a failed check or a name
// already found.
std::optional<Host> Collector::metadata(std::size_t device, std::string_view response) {
    if (device >= devices_.size() || devices_[device].state != Device::Fetching)
        return std::nullopt;
    Device& d = devices_[device];
    // Set before the checks, so that a bad response also finishes the device and waiting can
    // become false.
    d.state = Device::Done;
    if (response.size() > MaxMetadata)
        return std::nullopt;
    const std::optional<std::string> body = httpBody(response);
    if (!body)
        return std::nullopt;
    // With computer_ set the search is for that one name, whatever its group; otherwise the group
    // decides.
    const std::optional<std::string> name =
        computer_.empty() ? computerIn(*body, group_) : computerOf(*body);
    if (!name || (!computer_.empty() && !sameName(*name, computer_)))
        return std::nullopt;
    // One computer can answer over IPv4 and IPv6 or on several interfaces, each as a device of its
    // own. The first whose metadata arrives is kept, with its address.
    for (const Host& h : found_) {
        if (sameName(h.name, *name))
            return std::nullopt;
    }
    // The numeric address is 0 for an IPv6 device; the text form is filled for both kinds and
    // includes the scope.
    found_.push_back({*name, d.address.v6 ? 0 : d.address.v4, d.address.text()});
    return found_.back();
}

// For a device whose request failed or took too long. Without it, one that never answers would
// keep waiting true.
void Collector::giveUp(std::size_t device) {
    if (device < devices_.size())
        devices_[device].state = Device::Done;
}

// False also before the first match has arrived, so it cannot tell on its own that the search is
// over.
bool Collector::waiting() const {
    return std::any_of(devices_.begin(), devices_.end(),
                       [](const Device& d) { return d.state != Device::Done; });
}

// Returns a sorted copy and leaves found_ in order of arrival. Names are compared in lower case,
// so "alpha" comes before "Beta".
std::vector<Host> Collector::hosts() const {
    std::vector<Host> sorted = found_;
    std::sort(sorted.begin(), sorted.end(), [](const Host& a, const Host& b) {
        std::string x = a.name, y = b.name;
        std::transform(x.begin(), x.end(), x.begin(), lower);
        std::transform(y.begin(), y.end(), y.begin(), lower);
        return x < y;
    });
    return sorted;
}

} // namespace platform::wsd
