/*
 * Builds DNS-format questions for one computer's name and decides which datagrams answer them.
 * Lookup derives a name for each protocol that applies; message encodes its question through
 * query, and datagram puts a received packet through a port check, onLink and answers before it
 * accepts the sender. answers walks the packet record by record, using the position readName
 * returns after each name. The id given to the constructor ties replies to questions.
 */
#include "platform/portable/name_query.h"

#include "platform/portable/wsd_discovery.h"

#include <cstdio>

namespace platform::names {

namespace {

using wsd::sameName;

std::uint16_t read16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}

// Reads the (possibly compressed) name at offset. Every pointer must lead to an earlier place
// than the label it stands in, so the reading always ends. next is where the record goes on.
bool readName(const std::uint8_t* data, std::size_t size, std::size_t offset, std::string& name,
              std::size_t& next) {
    name.clear();
    std::size_t at = offset;
    std::size_t limit = offset; // a pointer must lead below this
    bool jumped = false;
    for (;;) {
        if (at >= size)
            return false;
        const std::uint8_t length = data[at];
        if ((length & 0xc0) == 0xc0) {
            if (at + 1 >= size)
                return false;
            // The target is 14 bits: the low six of this byte and the whole next one, so c0 0c
            // leads to offset 12. Each jump lowers limit, so a second pointer must land below the
            // first one's target.
            const std::size_t target = std::size_t((length & 0x3f) << 8) | data[at + 1];
            if (target >= limit)
                return false;
            // Only the first pointer decides where the record goes on; whatever follows a later
            // one belongs to another part of the message.
            if (!jumped)
                next = at + 2;
            jumped = true;
            limit = target;
            at = target;
            continue;
        }
        if (length & 0xc0)
            return false; // the obsolete and extended label types
        if (length == 0) {
            if (!jumped)
                next = at + 1;
            return true;
        }
        if (at + 1 + length > size || name.size() + length + 1 > 255)
            return false;
        if (!name.empty())
            name += '.';
        name.append(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
    }
}

// Gives "pc" for "pc.local". The result is empty for a name without the suffix and for the suffix
// alone, so the constructor reads empty as having no such suffix.
std::string withoutLocal(const std::string& name) {
    const std::string_view suffix = ".local";
    if (name.size() > suffix.size() &&
        sameName(std::string_view(name).substr(name.size() - suffix.size()), suffix))
        return name.substr(0, name.size() - suffix.size());
    return {};
}

bool prefixMatches(const Address& a, const Address& b, int bits) {
    const int total = a.v6 ? 128 : 32;
    if (bits < 0 || bits > total)
        return false;
    for (int i = 0; i < bits; ++i) {
        const int byte = i / 8, bit = 7 - i % 8;
        if (((a.bytes[byte] >> bit) & 1) != ((b.bytes[byte] >> bit) & 1))
            return false;
    }
    return true;
}

} // namespace

Address Address::v4(std::uint32_t networkOrder) {
    Address a;
    // Copying bytes in memory order, without shifts, gives the same result on hosts of either byte
    // order; v4Address is the inverse.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&networkOrder);
    for (int i = 0; i < 4; ++i)
        a.bytes[std::size_t(i)] = p[i];
    return a;
}

std::uint32_t Address::v4Address() const {
    std::uint32_t value = 0;
    auto* p = reinterpret_cast<std::uint8_t*>(&value);
    for (int i = 0; i < 4; ++i)
        p[i] = bytes[std::size_t(i)];
    return value;
}

bool Address::linkLocal() const {
    // The mask leaves the top ten bits, so fe80 to febf all count.
    if (v6)
        return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    return bytes[0] == 169 && bytes[1] == 254;
}

bool Address::operator==(const Address& other) const {
    if (v6 != other.v6)
        return false;
    for (std::size_t i = 0; i < (v6 ? 16u : 4u); ++i) {
        if (bytes[i] != other.bytes[i])
            return false;
    }
    // The same link-local address can exist on several interfaces, so there the scope is part of
    // its identity; elsewhere it is ignored.
    return !v6 || !linkLocal() || scope == other.scope;
}

std::string Address::text() const {
    char out[48];
    if (!v6) {
        std::snprintf(out, sizeof out, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return out;
    }
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = read16(bytes.data() + 2 * i);
    // The longest run of two or more zero groups is written "::".
    int bestAt = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        // The strict comparison keeps the first of equally long runs, and starting from 1 leaves a
        // lone zero group written as "0".
        if (j - i > bestLength) {
            bestAt = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (i == bestAt) {
            text += "::";
            // Stops on the run's last group, as the loop's own increment steps past it. The text
            // now ends in a colon, so the next group adds none: fe80, six zero groups and 1 give
            // "fe80::1".
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(out, sizeof out, "%x", groups[i]);
        text += out;
    }
    return text;
}

bool onLink(const Address& address, const std::vector<Link>& links) {
    for (const Link& link : links) {
        if (link.address.v6 != address.v6)
            continue;
        // Link-local prefixes look alike on all interfaces, so the interface index decides here
        // instead of the prefix. A scope of 0 matches no link.
        if (address.v6 && address.linkLocal()) {
            if (address.scope != 0 && address.scope == link.index)
                return true;
            continue;
        }
        // Not the network's own broadcast address either.
        if (!address.v6 && link.prefixLength < 31) {
            bool allOnes = true;
            for (int i = link.prefixLength; i < 32; ++i)
                allOnes = allOnes && ((address.bytes[std::size_t(i / 8)] >> (7 - i % 8)) & 1);
            if (allOnes)
                continue;
        }
        if (prefixMatches(address, link.address, link.prefixLength))
            return true;
    }
    return false;
}

std::vector<std::uint8_t> query(std::uint16_t id, std::string_view name, std::uint16_t type) {
    std::vector<std::uint8_t> message = {
        std::uint8_t(id >> 8), std::uint8_t(id), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    if (name.empty() || name.size() > 253)
        return {};
    std::size_t start = 0;
    // The <= lets a trailing dot yield one more, empty label, which is refused like one in the
    // middle. "pc.local" is written as 2, "pc", 5, "local".
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string_view::npos)
            dot = name.size();
        const std::size_t length = dot - start;
        if (length == 0 || length > 63)
            return {};
        message.push_back(std::uint8_t(length));
        message.insert(message.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    // The zero byte ends the name; the type and class 1 (Internet) follow, high byte first.
    for (const int b : {0, type >> 8, type & 0xff, 0, 1})
        message.push_back(std::uint8_t(b));
    return message;
}

std::vector<Address> answers(const std::uint8_t* data, std::size_t size, std::uint16_t id,
                             std::string_view name, std::uint16_t type) {
    if (size < 12 || size > MaxMessage || read16(data) != id)
        return {};
    const std::uint16_t flags = read16(data + 2);
    const bool response = flags & 0x8000;
    const int opcode = (flags >> 11) & 0x0f;
    const int rcode = flags & 0x0f;
    if (!response || opcode != 0 || rcode != 0)
        return {};
    const std::size_t questions = read16(data + 4), answerCount = read16(data + 6);
    // The cap covers all four sections, although only the questions and answers are walked.
    if (questions + answerCount + read16(data + 8) + read16(data + 10) > MaxRecords)
        return {};
    std::size_t at = 12;
    std::string owner;
    // Questions are read only to find where the answers begin: each is a name and four bytes of
    // type and class.
    for (std::size_t i = 0; i < questions; ++i) {
        std::size_t next = 0;
        if (!readName(data, size, at, owner, next) || next + 4 > size)
            return {};
        at = next + 4;
    }
    std::vector<Address> found;
    const std::size_t length = type == TypeA ? 4 : 16;
    for (std::size_t i = 0; i < answerCount; ++i) {
        std::size_t next = 0;
        // Ten fixed bytes follow the name: type, class, time to live and data length. A malformed
        // record also discards the addresses found before it.
        if (!readName(data, size, at, owner, next) || next + 10 > size)
            return {};
        const std::uint16_t recordType = read16(data + next);
        // The top bit of the class is multicast DNS's cache-flush flag.
        const std::uint16_t recordClass = read16(data + next + 2) & 0x7fff;
        const std::size_t dataLength = read16(data + next + 8);
        const std::size_t rdata = next + 10;
        if (rdata + dataLength > size)
            return {};
        // Moved on before the filter, so that a skipped record, such as an alias, does not stop
        // the walk.
        at = rdata + dataLength;
        if (recordType != type || recordClass != 1 || dataLength != length ||
            !sameName(owner, name))
            continue;
        Address a;
        a.v6 = type == TypeAaaa;
        for (std::size_t b = 0; b < length; ++b)
            a.bytes[b] = data[rdata + b];
        found.push_back(a);
    }
    return found;
}

Lookup::Lookup(std::string computer, std::vector<Link> links, std::uint16_t id)
    : links_(std::move(links)), id_(id) {
    // Both names stay empty then, so message returns nothing and datagram accepts nothing.
    if (!wsd::validHostName(computer))
        return;
    if (const std::string bare = withoutLocal(computer); !bare.empty()) {
        // Just one label may stand before the suffix: "a.b.local" is asked by neither protocol.
        if (bare.find('.') == std::string::npos)
            mdnsName_ = computer;
    } else if (computer.find('.') == std::string::npos) {
        llmnrName_ = computer;
        mdnsName_ = computer + ".local";
    }
}

std::vector<std::uint8_t> Lookup::message(Protocol protocol, std::uint16_t type) const {
    const std::string& name = protocol == Protocol::Llmnr ? llmnrName_ : mdnsName_;
    if (name.empty())
        return {};
    return query(id_, name, type);
}

std::optional<Address> Lookup::datagram(Protocol protocol, const std::uint8_t* data,
                                        std::size_t size, const Address& from, int port) {
    if (flooded())
        return std::nullopt;
    // Counted before the checks below, so refused datagrams use up the limit too.
    ++seen_;
    const std::string& name = protocol == Protocol::Llmnr ? llmnrName_ : mdnsName_;
    const int expectedPort = protocol == Protocol::Llmnr ? LlmnrPort : MdnsPort;
    if (name.empty() || port != expectedPort || !onLink(from, links_))
        return std::nullopt;
    // The sender's own family picks the record type, since only an address equal to from can be
    // accepted.
    for (const Address& a : answers(data, size, id_, name, from.v6 ? TypeAaaa : TypeA)) {
        Address scoped = a;
        // Records carry no interface, so a link-local one takes the sender's scope; left at 0, it
        // would not equal fe80::1 received on interface 3.
        scoped.scope = a.linkLocal() ? from.scope : 0;
        if (scoped == from)
            return from;
    }
    return std::nullopt;
}

} // namespace platform::names
