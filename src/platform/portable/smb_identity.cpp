/*
 * Finds out which domain or workgroup an SMB server belongs to, without a user account. Exchange
 * does no input or output: start gives the first packet, and each whole reply passed to reply
 * gives the next packet, or an empty vector once the exchange is over; identity then tells the
 * result. A domain member is settled by the NTLM challenge alone, while other computers are asked
 * through an anonymous session and the workstation service's pipe. Ids taken from earlier replies
 * go into later requests. findMembers runs a supplied probe over many hosts and filters the
 * results with memberOf.
 */
#include "platform/portable/smb_identity.h"

#include "platform/portable/wsd_discovery.h"
#include "platform/portable/xml_reader.h"

#include <algorithm>
#include <future>
#include <system_error>

namespace platform::smb_identity {

namespace {

constexpr std::size_t HeaderSize = 64;
constexpr std::uint16_t Negotiate = 0, SessionSetup = 1;
constexpr std::uint32_t MoreProcessingRequired = 0xc0000016;
// Counts the end mark too, so a list may hold at most 31 entries before it.
constexpr std::size_t MaxTargetInfoEntries = 32;

// Low byte first, as SMB2, NTLM and the RPC messages built here need it. Bits above the sixteenth
// are dropped, which put32 relies on when it splits its value.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
void zeros(std::vector<std::uint8_t>& b, std::size_t n) {
    b.insert(b.end(), n, 0);
}
std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(get16(p)) | (std::uint32_t(get16(p + 2)) << 16);
}

void putBytes(std::vector<std::uint8_t>& b, const std::uint8_t* p, std::size_t n) {
    b.insert(b.end(), p, p + n);
}

std::vector<std::uint8_t> utf16(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (char c : text)
        put16(out, std::uint8_t(c)); // addresses and share names: ASCII
    return out;
}

// Counts from the start of b, so the result is aligned in the message only if b itself begins at
// an aligned place.
void padTo(std::vector<std::uint8_t>& b, std::size_t multiple) {
    while (b.size() % multiple)
        b.push_back(0);
}

// Puts the four-byte transport header in front: a zero byte, then the length in 24 bits with the
// high byte first, unlike the message itself. A message of 300 bytes gets 00 00 01 2c.
std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& message) {
    const std::size_t n = message.size();
    std::vector<std::uint8_t> out(4 + n);
    out[1] = std::uint8_t(n >> 16);
    out[2] = std::uint8_t(n >> 8);
    out[3] = std::uint8_t(n);
    std::copy(message.begin(), message.end(), out.begin() + 4);
    return out;
}

constexpr std::uint16_t TreeConnect = 3, Create = 5, Ioctl = 11;
constexpr std::uint32_t PipeTransceive = 0x0011c017;
// Both the fragment size offered in the bind and the output limit of each pipe transceive.
constexpr std::uint16_t MaxRpc = 4280;
// In UTF-16 units, a terminating NUL included.
constexpr std::size_t MaxNameUnits = 256;

// The SMB2 message in a framed reply when it is a response to command; status gets its status.
const std::uint8_t* response(const std::uint8_t* data, std::size_t size, std::uint16_t command,
                             std::size_t& length, std::uint32_t& status) {
    const std::optional<std::size_t> total = framedLength(data, size);
    // A total of 0 means the frame is still incomplete. That is refused like a bad frame, so a
    // reply must be collected whole before it comes here.
    if (!total || *total == 0 || *total > size)
        return nullptr;
    const std::uint8_t* m = data + 4;
    length = *total - 4;
    // The two bytes beyond the header are required so that callers can read the body's structure
    // size without another check. Bit 0 of the flags marks a message from the server. The status
    // is left to the caller, because the challenge step expects one that is not zero.
    if (length < HeaderSize + 2 || m[0] != 0xfe || m[1] != 'S' || m[2] != 'M' || m[3] != 'B' ||
        get16(m + 4) != 64 || get16(m + 12) != command || !(get32(m + 16) & 1))
        return nullptr;
    status = get32(m + 8);
    return m;
}

// UTF-16LE to UTF-8; nothing for an odd length or a lone surrogate.
std::optional<std::string> utf8(const std::uint8_t* p, std::size_t bytes) {
    if (bytes % 2)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes; i += 2) {
        std::uint32_t c = get16(p + i);
        if (c >= 0xd800 && c <= 0xdbff) {
            if (i + 4 > bytes)
                return std::nullopt;
            const std::uint32_t low = get16(p + i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            // Each half of the pair gives ten bits: d83d de00 becomes 10000 + (3d << 10) + 200 =
            // 1f600, in hexadecimal. The second half is consumed here, the first by the loop's own
            // step.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        } else if (c >= 0xdc00 && c <= 0xdfff) {
            return std::nullopt;
        }
        xml::appendUtf8(out, c);
    }
    return out;
}

// The names of an NTLMSSP CHALLENGE somewhere in buffer (raw or inside a SPNEGO answer).
std::optional<Identity> challengeNames(std::string_view buffer) {
    // The pattern is the signature followed by message type 2, so other NTLM messages do not
    // match. Its length is given explicitly because it contains NUL bytes, at which a plain string
    // literal would be cut short.
    const std::size_t at = buffer.find(std::string_view("NTLMSSP\0\2\0\0\0", 12));
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto* c = reinterpret_cast<const std::uint8_t*>(buffer.data() + at);
    const std::size_t n = buffer.size() - at;
    if (n < 48)
        return std::nullopt;
    // Offsets in the challenge count from its signature, not from the start of buffer, which may
    // begin with SPNEGO wrapping.
    const std::size_t infoLength = get16(c + 40), infoAt = get32(c + 44);
    // infoAt is known to be at most n before it is subtracted, so the length test needs no sum
    // that could wrap.
    if (infoAt < 48 || infoAt > n || infoLength > n - infoAt)
        return std::nullopt;
    Identity found;
    std::size_t p = infoAt;
    const std::size_t end = infoAt + infoLength;
    // Each entry is a 16-bit id, a 16-bit length and the value. The list must reach its end mark:
    // running out of bytes or entries rejects the whole challenge, including names already read.
    for (std::size_t entries = 0;; ++entries) {
        if (entries >= MaxTargetInfoEntries || p + 4 > end)
            return std::nullopt;
        const std::uint16_t id = get16(c + p), valueLength = get16(c + p + 2);
        p += 4;
        if (id == 0) // the end of the list
            break;
        if (valueLength > end - p)
            return std::nullopt;
        // These ids are the NetBIOS computer name, the NetBIOS domain name and the DNS domain
        // name. Other entries are stepped over by their length, and a repeated id replaces the
        // earlier value.
        if (id == 1 || id == 2 || id == 4) {
            const std::optional<std::string> text = utf8(c + p, valueLength);
            if (!text)
                return std::nullopt;
            (id == 1 ? found.computer : id == 2 ? found.domain : found.dnsDomain) = *text;
        }
        p += valueLength;
    }
    // The DNS domain may stay empty. The other two names are required, because comparing them
    // decides whether the exchange must go on.
    if (!wsd::validHostName(found.computer) || found.domain.empty())
        return std::nullopt;
    return found;
}

// Version 5.0, the type, the flags for a first and last fragment, little-endian data, a fragment
// length still 0, no authentication and the call id. Only the low byte of callId is written,
// enough for the ids 1 and 2 used here.
std::vector<std::uint8_t> rpcHeader(std::uint8_t type, std::uint32_t callId) {
    return {5, 0, type, 3, 0x10, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(callId), 0, 0, 0};
}

// Must come last, once the PDU has its final size; it fills the two bytes that rpcHeader left at
// 0.
void setFragmentLength(std::vector<std::uint8_t>& pdu) {
    pdu[8] = std::uint8_t(pdu.size());
    pdu[9] = std::uint8_t(pdu.size() >> 8);
}

// The workstation service (6bffd098-a112-3610-9833-46c3f87e345a v1.0) over NDR.
std::vector<std::uint8_t> bindPdu() {
    // The first three fields of a UUID are sent low byte first, so 6bffd098 begins with 98 d0 ff
    // 6b; the last eight bytes keep their written order.
    static const std::uint8_t wkssvc[16] = {0x98, 0xd0, 0xff, 0x6b, 0x12, 0xa1, 0x10, 0x36,
                                            0x98, 0x33, 0x46, 0xc3, 0xf8, 0x7e, 0x34, 0x5a};
    static const std::uint8_t ndr[16] = {0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11,
                                         0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60};
    // Type 11 is a bind; Exchange::reply expects type 12, its acknowledgement.
    std::vector<std::uint8_t> b = rpcHeader(11, 1);
    put16(b, MaxRpc);
    put16(b, MaxRpc);
    put32(b, 0);
    put32(b, 1); // one context (and padding)
    put16(b, 0);
    put16(b, 1); // one transfer syntax (and padding)
    putBytes(b, wkssvc, 16);
    put32(b, 1);
    putBytes(b, ndr, 16);
    put32(b, 2);
    setFragmentLength(b);
    return b;
}

// NetrWkstaGetInfo(NULL, 100).
std::vector<std::uint8_t> infoPdu() {
    // Type 0 is a request, answered by type 2. It may be sent only after the bind is accepted,
    // since its context number 0 refers to the one offered there.
    std::vector<std::uint8_t> b = rpcHeader(0, 2);
    put32(b, 8); // allocation hint: the stub's size
    put16(b, 0); // context
    put16(b, 0); // operation
    put32(b, 0); // no server name: the server itself
    put32(b, 100);
    setFragmentLength(b);
    return b;
}

// A whole single-fragment PDU of the type in the output of a pipe transceive.
std::optional<std::string_view> rpcPdu(std::string_view out, std::uint8_t type) {
    if (out.size() < 16)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(out.data());
    const std::size_t length = get16(p + 8);
    // Both fragment flags must be set, because fragments are not put together here. The value 0x10
    // means little-endian integers, on which get16 and get32 depend, and the last test refuses a
    // PDU with an authentication trailer.
    if (p[0] != 5 || p[2] != type || (p[3] & 3) != 3 || p[4] != 0x10 || length < 16 ||
        length > out.size() || get16(p + 10) != 0)
        return std::nullopt;
    // Drops bytes behind the fragment. The view points into out, so it must not outlive the
    // reply's buffer.
    return out.substr(0, length);
}

// The length of the secondary address stands at 24 and its text at 26; the results follow at the
// next multiple of 4. A length of 13 ends at 39, so the results begin at 40. There must be at
// least one, and the first must be 0, which means accepted.
bool bindAccepted(std::string_view pdu) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pdu.data());
    if (pdu.size() < 26)
        return false;
    std::size_t at = 26 + get16(p + 24); // the secondary address
    at = (at + 3) & ~std::size_t(3);
    return at + 6 <= pdu.size() && p[at] >= 1 && get16(p + at + 4) == 0;
}

// A conformant varying NDR string at at (aligned to 4), moved past it.
std::optional<std::string> ndrString(const std::uint8_t* p, std::size_t size, std::size_t& at) {
    // at counts from the start of the PDU. The stub begins at 24, a multiple of 4, so this aligns
    // within the stub as well.
    at = (at + 3) & ~std::size_t(3);
    if (at + 12 > size)
        return std::nullopt;
    const std::uint32_t maximum = get32(p + at), offset = get32(p + at + 4),
                        actual = get32(p + at + 8);
    at += 12;
    // The order matters: actual is held to maximum, and maximum to MaxNameUnits, before 2 * actual
    // is formed, so that product is at most 512.
    if (offset != 0 || actual > maximum || maximum > MaxNameUnits || at + 2 * actual > size)
        return std::nullopt;
    std::optional<std::string> text = utf8(p + at, 2 * std::size_t(actual));
    at += 2 * std::size_t(actual);
    // The count on the wire includes the terminating NUL, so a four-letter name comes as five
    // units. It is removed here so that the result compares equal to a plain name.
    if (text && !text->empty() && text->back() == '\0')
        text->pop_back();
    return text;
}

// The workgroup in a NetrWkstaGetInfo level 100 answer.
std::optional<std::string> workgroupIn(std::string_view pdu) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pdu.data());
    const std::size_t size = pdu.size();
    // The stub follows the 24-byte response header. It starts with the level, a pointer to the
    // record and the record's five 32-bit fields, 28 bytes in all; the strings come behind them in
    // the order of their pointers.
    std::size_t at = 24;
    if (size < at + 28 || get32(p + at) != 100 || get32(p + at + 4) == 0)
        return std::nullopt;
    const std::uint32_t computerPointer = get32(p + at + 12), groupPointer = get32(p + at + 16);
    at += 28;
    // The computer's name is read only to move at past it. A null pointer has no string behind it,
    // so reading one then would take the group's name instead.
    if (computerPointer && !ndrString(p, size, at))
        return std::nullopt;
    if (!groupPointer)
        return std::nullopt;
    std::optional<std::string> group = ndrString(p, size, at);
    // The call's own return code stands behind the strings, aligned to 4, and must be 0 for the
    // name to count.
    at = (at + 3) & ~std::size_t(3);
    if (!group || group->empty() || at + 4 > size || get32(p + at) != 0)
        return std::nullopt;
    return group;
}

// The output of a successful pipe transceive.
std::optional<std::string_view> ioctlOutput(const std::uint8_t* data, std::size_t size) {
    std::size_t length = 0;
    std::uint32_t status = 0;
    const std::uint8_t* m = response(data, size, Ioctl, length, status);
    if (!m || status != 0 || length < HeaderSize + 48 || get16(m + HeaderSize) != 49)
        return std::nullopt;
    // The offset counts from the SMB2 header, so output must start behind the header and the 48
    // fixed bytes of the body. The length test subtracts for the same reason as in challengeNames.
    const std::size_t at = get32(m + HeaderSize + 32), count = get32(m + HeaderSize + 36);
    if (at < HeaderSize + 48 || at > length || count > length - at)
        return std::nullopt;
    // A view into data, valid only as long as the caller keeps the reply.
    return std::string_view(reinterpret_cast<const char*>(m + at), count);
}

} // namespace

bool memberOf(const Identity& identity, std::string_view group) {
    // Refused at once, since an identity's dnsDomain may itself be empty.
    if (group.empty())
        return false;
    // A workgroup learned through the pipe decides alone; the challenge's names count only when
    // there is none.
    if (!identity.workgroup.empty())
        return wsd::sameName(identity.workgroup, group);
    // A workgroup computer's challenge names the computer itself: that tells no group.
    if (wsd::sameName(identity.domain, identity.computer))
        return false;
    return wsd::sameName(identity.domain, group) || wsd::sameName(identity.dnsDomain, group);
}

// Probes run in batches of at most sixteen, and a batch is collected before the next one starts.
// found is called on the caller's thread and in the order of hosts, but ask runs on several
// threads at once and must allow for that.
void findMembers(const std::vector<std::string>& hosts, std::string_view group,
                 std::chrono::steady_clock::time_point end, const Ask& ask,
                 const std::function<void(std::size_t, const std::string&)>& found) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t AtOnce = 16;
    for (std::size_t first = 0; first < hosts.size(); first += AtOnce) {
        std::vector<std::future<std::optional<Identity>>> probes;
        const std::size_t last = std::min(hosts.size(), first + AtOnce);
        try {
            // Each probe is given at least one second from its start, even when end is near or
            // past.
            for (std::size_t i = first; i < last; ++i)
                probes.push_back(std::async(std::launch::async, ask, i,
                                            std::max(end, Clock::now() + std::chrono::seconds(1))));
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started are still waited for.
        }
        for (std::size_t i = 0; i < probes.size(); ++i) {
            const std::optional<Identity> identity = probes[i].get();
            // A result collected after end is dropped, so found is not called for it even if the
            // host is a member.
            if (!identity || !memberOf(*identity, group) || Clock::now() > end)
                continue;
            // Probes are started in order and without gaps, so probe i belongs to this host.
            const std::string& host = hosts[first + i];
            const std::string label = host.substr(0, host.find('.'));
            found(first + i, wsd::sameName(label, identity->computer) ? identity->computer : host);
        }
    }
}

// Gives nothing for a frame that cannot be accepted, 0 while more bytes are needed, and otherwise
// the full size with the four header bytes. A header of 00 00 01 2c announces 300 bytes, 304 in
// all. The limit is tested as soon as the header is there, so an oversized frame is refused before
// its body is collected.
std::optional<std::size_t> framedLength(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return std::size_t(0);
    if (data[0] != 0)
        return std::nullopt;
    const std::size_t length = (std::size_t(data[1]) << 16) | (std::size_t(data[2]) << 8) | data[3];
    if (length > MaxReply)
        return std::nullopt;
    return size < 4 + length ? 0 : 4 + length;
}

// Recognises the notice that the real answer will come later. Such a frame must not be passed to
// reply, which would take its status for a failure and end the exchange.
bool interim(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::size_t> total = framedLength(data, size);
    return total && *total >= 4 + HeaderSize && *total <= size && data[4] == 0xfe &&
           get32(data + 4 + 8) == 0x103 && (get32(data + 4 + 16) & 3) == 3; // async response
}

Exchange::Exchange(std::string server) : server_(std::move(server)) {}

// Puts the 64-byte header before the body and frames the result. Each call uses up a message id,
// so packets must be sent in the order they are built. The tree and session ids are those known at
// the time of the call, so they must be stored before the request that needs them is built.
std::vector<std::uint8_t> Exchange::request(std::uint16_t command, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> b = {0xfe, 'S', 'M', 'B'};
    put16(b, 64);
    put16(b, command == Negotiate ? 0 : 1); // credit charge
    put32(b, 0);
    put16(b, command);
    put16(b, 8); // credits asked for
    put32(b, 0);
    put32(b, 0);
    put32(b, std::uint32_t(messageId_));
    put32(b, std::uint32_t(messageId_ >> 32));
    ++messageId_;
    put32(b, 0);
    put32(b, treeId_);
    put32(b, std::uint32_t(sessionId_));
    put32(b, std::uint32_t(sessionId_ >> 32));
    // The signature field stays zero, as these requests are not signed.
    zeros(b, 16);
    b.insert(b.end(), body.begin(), body.end());
    return framed(b);
}

std::vector<std::uint8_t> Exchange::start() {
    step_ = Step::Negotiate;
    std::vector<std::uint8_t> b;
    put16(b, 36);
    put16(b, 5);
    put16(b, 1); // signing enabled
    put16(b, 0);
    put32(b, 0); // capabilities
    for (int i = 0; i < 16; ++i)
        b.push_back(std::uint8_t(0x56 + i)); // client GUID
    // Where the contexts begin is known only after the dialects and the padding, so the place of
    // this field is remembered and filled in below.
    const std::size_t contextOffsetAt = b.size();
    put32(b, 0);
    put16(b, 2); // negotiate contexts, for 3.1.1
    put16(b, 0);
    for (std::uint16_t d : {0x0202, 0x0210, 0x0300, 0x0302, 0x0311})
        put16(b, d);
    padTo(b, 8); // the header is 64 bytes: aligned in the message too
    // The 36 fixed bytes and five dialects make 46, padded to 48; with the header the contexts
    // start at 112. Adding or removing a dialect changes this by itself, but the dialect count at
    // the start of the body must be changed by hand.
    const std::uint32_t contexts = std::uint32_t(HeaderSize + b.size());
    for (int i = 0; i < 4; ++i)
        b[contextOffsetAt + std::size_t(i)] = std::uint8_t(contexts >> (8 * i));
    // Pre-authentication integrity: SHA-512 with a salt.
    put16(b, 1);
    // The data length: three 16-bit fields and the 32 bytes of salt. Padding up to the next
    // context is not counted.
    put16(b, 38);
    put32(b, 0);
    put16(b, 1);
    put16(b, 32);
    put16(b, 1);
    for (int i = 0; i < 32; ++i)
        b.push_back(std::uint8_t(i * 7 + 3));
    padTo(b, 8);
    // Encryption: AES-128-GCM, AES-128-CCM.
    put16(b, 2);
    put16(b, 6);
    put32(b, 0);
    put16(b, 2);
    put16(b, 2);
    put16(b, 1);
    return request(Negotiate, std::move(b));
}

namespace {

std::vector<std::uint8_t> sessionSetup(const std::vector<std::uint8_t>& token) {
    std::vector<std::uint8_t> b;
    put16(b, 25);
    b.push_back(0); // flags
    b.push_back(1); // signing enabled
    put32(b, 0);    // capabilities
    put32(b, 0);    // channel
    // SMB2 offsets count from the start of the header, and the token follows the body's 24 fixed
    // bytes.
    put16(b, std::uint32_t(HeaderSize + 24));
    put16(b, std::uint32_t(token.size()));
    zeros(b, 8); // previous session
    b.insert(b.end(), token.begin(), token.end());
    return b;
}

// Unicode, request target, NTLM, always sign, extended session security, 128, 56.
constexpr std::uint32_t NtlmFlags = 0xa0088205;

std::vector<std::uint8_t> ntlmNegotiate() {
    std::vector<std::uint8_t> t = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    put32(t, 1);
    put32(t, NtlmFlags);
    zeros(t, 16); // no domain, no workstation
    return t;
}

// An anonymous AUTHENTICATE: no user, no domain, an empty NT and a one-byte LM response.
std::vector<std::uint8_t> ntlmAnonymous() {
    std::vector<std::uint8_t> t = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    put32(t, 3);
    // Each field is a length, a capacity and an offset, in the order LM response, NT response,
    // domain, user, workstation and session key. The data begins at 64: 12 bytes of signature and
    // type, 48 of fields and 4 of flags. The LM response's single byte stands there, so the empty
    // fields point behind it, to 65.
    for (int field = 0; field < 6; ++field) {
        const std::uint32_t length = field == 0 ? 1 : 0;
        put16(t, length);
        put16(t, length);
        put32(t, field == 0 ? 64 : 65);
    }
    put32(t, NtlmFlags | 0x800); // anonymous
    t.push_back(0);
    return t;
}

} // namespace

// Checks the answer to the request sent last and builds the next one. The state is set to Done
// before anything is looked at, so each early return ends the exchange and only a step that
// succeeds moves it on. An empty result can mean failure or completion; identity tells them apart.
std::vector<std::uint8_t> Exchange::reply(const std::uint8_t* data, std::size_t size) {
    const Step step = step_;
    step_ = Step::Done;
    std::size_t length = 0;
    std::uint32_t status = 0;
    switch (step) {
    case Step::Negotiate: {
        const std::uint8_t* m = response(data, size, Negotiate, length, status);
        if (!m || status != 0 || get16(m + HeaderSize) != 65)
            return {};
        step_ = Step::Challenge;
        return request(SessionSetup, sessionSetup(ntlmNegotiate()));
    }
    case Step::Challenge: {
        const std::uint8_t* m = response(data, size, SessionSetup, length, status);
        // The server sends its challenge with a status that asks for another round, so plain
        // success is refused here.
        if (!m || status != MoreProcessingRequired || length < HeaderSize + 8 ||
            get16(m + HeaderSize) != 9)
            return {};
        const std::size_t at = get16(m + HeaderSize + 4), count = get16(m + HeaderSize + 6);
        if (at < HeaderSize + 8 || at + count > length)
            return {};
        const std::optional<Identity> names =
            challengeNames(std::string_view(reinterpret_cast<const char*>(m + at), count));
        if (!names)
            return {};
        identity_ = *names;
        // A domain name other than the computer's own means membership in a domain, and the
        // exchange stops before a session is opened.
        if (!wsd::sameName(identity_.domain, identity_.computer)) {
            told_ = true; // a domain member
            return {};
        }
        // The session id comes with the challenge; the second session setup and the requests after
        // it must carry it.
        sessionId_ = std::uint64_t(get32(m + 40)) | (std::uint64_t(get32(m + 44)) << 32);
        step_ = Step::Anonymous;
        return request(SessionSetup, sessionSetup(ntlmAnonymous()));
    }
    case Step::Anonymous: {
        if (!response(data, size, SessionSetup, length, status) || status != 0)
            return {};
        // IPC$ is the share through which named pipes are opened.
        std::vector<std::uint8_t> path = utf16("\\\\" + server_ + "\\IPC$");
        std::vector<std::uint8_t> b;
        put16(b, 9);
        put16(b, 0);
        put16(b, std::uint32_t(HeaderSize + 8));
        put16(b, std::uint32_t(path.size()));
        b.insert(b.end(), path.begin(), path.end());
        step_ = Step::Tree;
        return request(TreeConnect, std::move(b));
    }
    case Step::Tree: {
        const std::uint8_t* m = response(data, size, TreeConnect, length, status);
        if (!m || status != 0)
            return {};
        // Taken from the header; the requests that open and use the pipe are addressed to this
        // tree.
        treeId_ = get32(m + 36);
        // Pipe names are relative to the IPC$ share, so no path stands before it.
        const std::vector<std::uint8_t> name = utf16("wkssvc");
        std::vector<std::uint8_t> b;
        put16(b, 57);
        b.push_back(0);
        b.push_back(0);
        put32(b, 2); // impersonation
        zeros(b, 16);
        put32(b, 0x0012019f); // read, write, attributes, synchronise
        put32(b, 0);
        put32(b, 3); // share read and write
        put32(b, 1); // open
        put32(b, 0);
        // The name follows the 56 fixed bytes; the structure size of 57 above counts one byte of
        // the variable part as well.
        put16(b, std::uint32_t(HeaderSize + 56));
        put16(b, std::uint32_t(name.size()));
        put32(b, 0);
        put32(b, 0);
        b.insert(b.end(), name.begin(), name.end());
        step_ = Step::Pipe;
        return request(Create, std::move(b));
    }
    // Both steps send a pipe transceive and differ only in what they check and which PDU they
    // carry: an opened pipe leads to the bind, an accepted bind to the query.
    case Step::Pipe:
    case Step::Bind: {
        if (step == Step::Pipe) {
            const std::uint8_t* m = response(data, size, Create, length, status);
            if (!m || status != 0 || length < HeaderSize + 80 || get16(m + HeaderSize) != 89)
                return {};
            // The 16-byte id of the opened pipe, kept because both transceives must name it.
            fileId_.assign(m + HeaderSize + 64, m + HeaderSize + 80);
        } else {
            const std::optional<std::string_view> out = ioctlOutput(data, size);
            const std::optional<std::string_view> ack = out ? rpcPdu(*out, 12) : std::nullopt;
            if (!ack || !bindAccepted(*ack))
                return {};
        }
        const std::vector<std::uint8_t> pdu = step == Step::Pipe ? bindPdu() : infoPdu();
        std::vector<std::uint8_t> b;
        put16(b, 57);
        put16(b, 0);
        put32(b, PipeTransceive);
        b.insert(b.end(), fileId_.begin(), fileId_.end());
        // The PDU follows the request's 56 fixed bytes. The output offset below has the same
        // value, but the output count after it is 0, since a request carries no output.
        put32(b, std::uint32_t(HeaderSize + 56));
        put32(b, std::uint32_t(pdu.size()));
        put32(b, 0);
        put32(b, std::uint32_t(HeaderSize + 56));
        put32(b, 0);
        put32(b, MaxRpc);
        put32(b, 1); // a file system control
        put32(b, 0);
        b.insert(b.end(), pdu.begin(), pdu.end());
        step_ = step == Step::Pipe ? Step::Bind : Step::Info;
        return request(Ioctl, std::move(b));
    }
    case Step::Info: {
        const std::optional<std::string_view> out = ioctlOutput(data, size);
        const std::optional<std::string_view> answer = out ? rpcPdu(*out, 2) : std::nullopt;
        const std::optional<std::string> group = answer ? workgroupIn(*answer) : std::nullopt;
        // Without a group told_ stays false, so a workgroup computer that does not tell its group
        // gives no identity at all.
        if (group) {
            identity_.workgroup = *group;
            told_ = true;
        }
        return {};
    }
    case Step::Done:
        break;
    }
    return {};
}

std::optional<Identity> Exchange::identity() const {
    // identity_ holds the challenge's names before the workgroup is known, so it is held back
    // until the exchange has reached an answer.
    if (!told_)
        return std::nullopt;
    return identity_;
}

} // namespace platform::smb_identity
