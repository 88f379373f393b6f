// Asking an SMB server for its group, fed with recorded and hostile replies: how far the
// exchange goes and what it learns.
#include "platform/portable/smb_identity.h"

#include <QTest>

#include <chrono>
#include <thread>

using Bytes = std::vector<std::uint8_t>;
using platform::smb_identity::Exchange;
using platform::smb_identity::Identity;
namespace smb = platform::smb_identity;

namespace {

// Appends the low 16 bits with the low byte first: 0x1234 becomes 34 12. Higher bits are dropped,
// so sizes passed in must fit.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Low half first, which gives full little-endian order: 0x11223344 becomes 44 33 22 11.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Widens each byte to one code unit, which is right for ASCII text only. The cast keeps a negative
// char from being sign-extended.
Bytes utf16(const std::string& text) {
    Bytes out;
    for (char c : text)
        put16(out, std::uint8_t(c));
    return out;
}

// A framed SMB2 response to command with status and body.
Bytes response(std::uint16_t command, std::uint32_t status, const Bytes& body,
               std::uint32_t flags = 1) {
    // The header is built in order up to offset 20. The resize calls then fill the fields of no
    // interest with zeros, up to the tree at 36 and the end of the header at 64.
    Bytes b = {0xfe, 'S', 'M', 'B'};
    put16(b, 64);
    put16(b, 1);
    put32(b, status);
    put16(b, command);
    put16(b, 1);
    put32(b, flags);
    b.resize(36, 0);
    put32(b, 7);          // tree
    put32(b, 0x11223344); // session
    put32(b, 0);
    b.resize(64, 0);
    b.insert(b.end(), body.begin(), body.end());
    // Taken before the four frame bytes are inserted, because the frame length does not count
    // itself. It is written high byte first, unlike everything else: 128 bytes give 00 00 00 80.
    const std::size_t n = b.size();
    b.insert(b.begin(), 4, 0);
    b[1] = std::uint8_t(n >> 16);
    b[2] = std::uint8_t(n >> 8);
    b[3] = std::uint8_t(n);
    return b;
}

// SMB2 gives 65 as the size of this body although its fixed part has 64 bytes, since the size
// counts one byte of the variable part.
Bytes negotiateReply() {
    Bytes body;
    put16(body, 65);
    body.resize(64, 0);
    return response(0, 0, body);
}

// One entry of the target information, sent as id, byte length and value. The tests use 1 for the
// computer, 2 for its domain and 4 for the DNS domain.
struct Pair {
    std::uint16_t id;
    Bytes value;
};

// An NTLMSSP CHALLENGE with the target information entries, in a SESSION_SETUP response;
// prefix goes before it in the security buffer (a SPNEGO wrapper).
Bytes challengeReply(const std::vector<Pair>& pairs, const Bytes& prefix = {},
                     bool endMarker = true) {
    Bytes info;
    for (const Pair& p : pairs) {
        put16(info, p.id);
        put16(info, std::uint32_t(p.value.size()));
        info.insert(info.end(), p.value.begin(), p.value.end());
    }
    // Four zero bytes, an entry with id 0 and length 0, close the list. Leaving them out makes a
    // list that runs to its end without a terminator.
    if (endMarker)
        put32(info, 0);
    Bytes c = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    put32(c, 2);
    put16(c, 0);
    put16(c, 0);
    put32(c, 56); // target name: empty
    put32(c, 0xa0088205);
    c.resize(40, 0x5a); // challenge and reserved
    // Length, maximum length and offset of the information, at 40, 42 and 44 of the challenge. The
    // offset 56 counts from the NTLMSSP signature, so a prefix before it changes nothing here.
    put16(c, std::uint32_t(info.size()));
    put16(c, std::uint32_t(info.size()));
    put32(c, 56);
    c.resize(56, 0); // version
    c.insert(c.end(), info.begin(), info.end());
    Bytes token = prefix;
    token.insert(token.end(), c.begin(), c.end());
    Bytes body;
    put16(body, 9);
    put16(body, 0);
    // Counted from the start of the SMB2 header: 64 bytes of header and 8 of fixed body. The four
    // frame bytes are not included.
    put16(body, 64 + 8);
    put16(body, std::uint32_t(token.size()));
    body.insert(body.end(), token.begin(), token.end());
    // This status asks for another round, so a challenge carries an error-like status and is still
    // the expected answer.
    return response(1, 0xc0000016, body);
}

Bytes createReply() {
    Bytes body;
    put16(body, 89);
    body.resize(64, 0);
    // A recognisable file id of 16 bytes, a0 to af, at offset 64 of the body. The padding after it
    // completes the fixed 88 bytes.
    for (int i = 0; i < 16; ++i)
        body.push_back(std::uint8_t(0xa0 + i));
    body.resize(88, 0);
    return response(5, 0, body);
}

// A pipe transceive answer carrying an RPC PDU.
Bytes ioctlReply(const Bytes& pdu) {
    Bytes body;
    put16(body, 49);
    put16(body, 0);
    put32(body, 0x0011c017);
    body.resize(24, 0);
    put32(body, 0);
    put32(body, 0);
    // The output begins after the header and the 48 bytes of fixed body, again counted from the
    // header and not from the frame.
    put32(body, 64 + 48);
    put32(body, std::uint32_t(pdu.size()));
    put32(body, 0);
    put32(body, 0);
    body.insert(body.end(), pdu.begin(), pdu.end());
    return response(11, 0, body);
}

// Puts the 16-byte RPC header in front of the body. The fragment length at offset 8 is set last
// because it covers header and body together.
Bytes rpc(std::uint8_t type, Bytes body) {
    Bytes b = std::move(body);
    b.insert(b.begin(), 16, 0);
    b[0] = 5; // version
    b[2] = type;
    b[3] = 3;    // first and last fragment
    b[4] = 0x10; // little-endian data
    b[12] = 1;   // call
    b[8] = std::uint8_t(b.size());
    b[9] = std::uint8_t(b.size() >> 8);
    return b;
}

// Answers a bind with one result: 0 accepts it, and the tests pass 2 for a rejection.
Bytes bindAck(std::uint16_t result) {
    Bytes b;
    put16(b, 4280);
    put16(b, 4280);
    put32(b, 0x1234);
    const std::string address = "\\PIPE\\wkssvc";
    put16(b, std::uint32_t(address.size() + 1));
    b.insert(b.end(), address.begin(), address.end());
    b.push_back(0);
    // Alignment counts from the start of the PDU, hence the 16 for the header still to come. The
    // body is 23 bytes here, 39 with the header, so one byte of padding follows.
    while ((b.size() + 16) % 4)
        b.push_back(0);
    put32(b, 1);
    put16(b, result);
    put16(b, 0);
    b.resize(b.size() + 20, 0);
    return rpc(12, b);
}

// Writes maximum, offset and actual count, then the characters and a zero. A maximum of 0 means
// the true count; other values let a test send a count that contradicts the text.
void ndrString(Bytes& b, const std::string& text, std::uint32_t maximum, std::uint32_t offset) {
    while ((b.size() + 24) % 4) // aligned within the PDU, whose stub starts at 24
        b.push_back(0);
    const std::uint32_t units = std::uint32_t(text.size() + 1);
    put32(b, maximum ? maximum : units);
    put32(b, offset);
    put32(b, units);
    const Bytes chars = utf16(text);
    b.insert(b.end(), chars.begin(), chars.end());
    put16(b, 0);
}

// A NetrWkstaGetInfo level 100 answer.
Bytes infoAnswer(const std::string& group, std::uint32_t maximum = 0, std::uint32_t offset = 0,
                 std::uint32_t result = 0) {
    Bytes stub;
    put32(stub, 4); // allocation hint, context, cancel count
    put32(stub, 0);
    Bytes s;
    // The fixed part comes first: level, pointers and numbers. Non-zero pointers announce the two
    // strings, which follow in the same order, computer before group.
    put32(s, 100);
    put32(s, 0x20000);
    put32(s, 500);
    put32(s, 0x20004);
    put32(s, 0x20008);
    put32(s, 10);
    put32(s, 0);
    ndrString(s, "VNDSD", 0, 0);
    ndrString(s, group, maximum, offset);
    while ((s.size() + 24) % 4)
        s.push_back(0);
    // The call's own return code comes after all the data, so a reader must get through both
    // strings to reach it.
    put32(s, result);
    stub.insert(stub.end(), s.begin(), s.end());
    return rpc(2, stub);
}

Bytes nbName(const std::string& name) {
    return utf16(name);
}

// Feeds replies in turn; gives the number of requests that were answered with another.
int run(Exchange& exchange, const std::vector<Bytes>& replies) {
    // Must come first, since replies are only expected once the opening request exists. The
    // request itself is not looked at.
    exchange.start();
    int steps = 0;
    for (const Bytes& r : replies) {
        // An empty request means that the exchange has ended, by success or by giving up. Later
        // replies are then not fed, and identity() tells which it was.
        if (exchange.reply(r.data(), r.size()).empty())
            break;
        ++steps;
    }
    return steps;
}

// Computer and domain have the same name, which marks a computer outside a domain. The exchange
// must go on to ask its workstation service.
const std::vector<Pair> workgroupComputer = {{1, nbName("VNDSD")}, {2, nbName("VNDSD")}};

// The replies in the order of the requests: negotiate, challenge, session, tree, pipe, bind and
// information. The parameters spoil one late step while the earlier ones stay valid.
std::vector<Bytes> workgroupSequence(const Bytes& info, const Bytes& ack = bindAck(0),
                                     std::uint32_t anonymous = 0) {
    Bytes setup;
    put16(setup, 9);
    setup.resize(8, 0);
    return {negotiateReply(),
            challengeReply(workgroupComputer),
            response(1, anonymous, setup),
            response(3, 0, Bytes(16, 0)),
            createReply(),
            ioctlReply(ack),
            ioctlReply(info)};
}

} // namespace

// Lets QTest store lists of replies in a data column. It has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<Bytes>)

class TestSmbIdentity : public QObject {
    Q_OBJECT

private slots:
    // What each sequence of replies teaches: the group a computer tells, or nothing.
    void replies_data() {
        QTest::addColumn<std::vector<Bytes>>("replies");
        QTest::addColumn<QString>("group"); // memberOf() is true for it alone; empty: not told

        // The domain differs from the computer name, so the challenge alone settles the group and
        // two replies are enough.
        const std::vector<Pair> member = {
            {1, nbName("FILES")}, {2, nbName("CORP")}, {4, nbName("corp.example")}};
        QTest::newRow("domain member, from its challenge")
            << std::vector<Bytes>{negotiateReply(), challengeReply(member)} << "CORP";
        // Five foreign bytes come before the signature, so the challenge has to be located within
        // the buffer and not assumed at its start.
        QTest::newRow("challenge inside a SPNEGO answer")
            << std::vector<Bytes>{negotiateReply(),
                                  challengeReply(member, Bytes{0xa1, 0x81, 0x90, 0x30, 0x04})}
            << "CORP";
        QTest::newRow("workgroup computer, from its workstation service")
            << workgroupSequence(infoAnswer("VARNELLAN")) << "VARNELLAN";

        // Refusals and faults: the group is not told.
        QTest::newRow("negotiate refused")
            << std::vector<Bytes>{response(0, 0xc0000022, Bytes(64, 0))} << "";
        QTest::newRow("reply to another command")
            << std::vector<Bytes>{response(1, 0, Bytes(64, 0))} << "";
        // The flags are 0, so the bit that marks a response is missing although the command is the
        // right one.
        QTest::newRow("a request, not a response")
            << std::vector<Bytes>{response(0, 0, Bytes{65, 0, 0, 0}, 0)} << "";
        QTest::newRow("anonymous session refused")
            << workgroupSequence(infoAnswer("VARNELLAN"), bindAck(0), 0xc0000022) << "";
        QTest::newRow("bind rejected")
            << workgroupSequence(infoAnswer("VARNELLAN"), bindAck(2)) << "";
        QTest::newRow("service answers an error")
            << workgroupSequence(infoAnswer("VARNELLAN", 0, 0, 5)) << "";
        // The maximum says 3 while the actual count is 10, nine letters and the zero.
        QTest::newRow("string longer than its maximum")
            << workgroupSequence(infoAnswer("VARNELLAN", 3)) << "";
        QTest::newRow("string with an offset")
            << workgroupSequence(infoAnswer("VARNELLAN", 0, 2)) << "";
        QTest::newRow("string maximum over the cap")
            << workgroupSequence(infoAnswer("VARNELLAN", 100000)) << "";
        // Drops the last 8 of 112 bytes: the return code, the last letter and its zero. The
        // fragment length becomes 104 to match, so the damage shows only when the string is read.
        Bytes cut = infoAnswer("VARNELLAN");
        cut.resize(cut.size() - 8);
        cut[8] = std::uint8_t(cut.size());
        QTest::newRow("answer cut short") << workgroupSequence(cut) << "";

        QTest::newRow("no end of the target information")
            << std::vector<Bytes>{negotiateReply(), challengeReply(member, {}, false)} << "";
        // Forty harmless entries come before the real ones, so the names are present but lie
        // beyond the number of entries a reader accepts.
        std::vector<Pair> many(40, Pair{7, Bytes(8, 0)});
        many.insert(many.end(), member.begin(), member.end());
        QTest::newRow("too many entries")
            << std::vector<Bytes>{negotiateReply(), challengeReply(many)} << "";
        Bytes overLong = challengeReply(member);
        // Skips frame, header, setup body, fixed challenge and entry id to reach the low length
        // byte. The true value is 10 for "FILES", and the whole list has only 58 bytes.
        overLong[4 + 64 + 8 + 56 + 2] = 0xff; // the first entry claims 255 bytes
        QTest::newRow("entry longer than the information")
            << std::vector<Bytes>{negotiateReply(), overLong} << "";
        Bytes farInfo = challengeReply(member);
        // Changes the offset from 56 to 240, while the challenge is just 114 bytes long.
        farInfo[4 + 64 + 8 + 44] = 0xf0; // target information offset far past the end
        QTest::newRow("information past the end")
            << std::vector<Bytes>{negotiateReply(), farInfo} << "";
        QTest::newRow("odd-length name")
            << std::vector<Bytes>{negotiateReply(),
                                  challengeReply({{1, Bytes{'F', 0, 'S'}}, {2, nbName("CORP")}})}
            << "";
        QTest::newRow("lone surrogate")
            << std::vector<Bytes>{negotiateReply(),
                                  challengeReply({{1, Bytes{0x00, 0xd8}}, {2, nbName("CORP")}})}
            << "";
        QTest::newRow("computer name that is no host name")
            << std::vector<Bytes>{negotiateReply(),
                                  challengeReply({{1, nbName("../x")}, {2, nbName("CORP")}})}
            << "";
        Bytes oversized = negotiateReply();
        // The frame now claims 0x020080 bytes, 131200, although only 128 follow.
        oversized[1] = 0x02; // a framed length over the cap
        QTest::newRow("oversized") << std::vector<Bytes>{oversized} << "";
    }
    void replies() {
        QFETCH(std::vector<Bytes>, replies);
        QFETCH(QString, group);
        Exchange exchange("10.77.0.11");
        run(exchange, replies);
        const std::optional<Identity> identity = exchange.identity();
        // An empty group means that no identity may come out at all, not merely one without a
        // group.
        QCOMPARE(identity.has_value(), !group.isEmpty());
        if (!identity)
            return;
        QVERIFY(smb::memberOf(*identity, group.toStdString()));
        QVERIFY(smb::memberOf(*identity, group.toLower().toStdString()));
        QVERIFY(!smb::memberOf(*identity, "OTHERGRP"));
        QVERIFY(!smb::memberOf(*identity, ""));
    }

    // A workgroup computer's challenge names only itself: that is no group, not even its own.
    void challengeOfAWorkgroupComputerTellsNoGroup() {
        Identity identity;
        identity.computer = "VNDSD";
        identity.domain = "VNDSD";
        QVERIFY(!smb::memberOf(identity, "VNDSD"));
        identity.workgroup = "HOME";
        QVERIFY(smb::memberOf(identity, "home"));
    }

    void framing() {
        const Bytes whole = negotiateReply();
        // 0 means that more bytes are needed: first the frame header itself is incomplete, then
        // the last byte is missing. No value at all, as below, means that the stream is no SMB
        // message.
        QCOMPARE(smb::framedLength(whole.data(), 3), std::optional<std::size_t>(0));
        QCOMPARE(smb::framedLength(whole.data(), whole.size() - 1), std::optional<std::size_t>(0));
        QCOMPARE(smb::framedLength(whole.data(), whole.size()), whole.size());
        Bytes other = whole;
        other[0] = 0x85; // a session keep-alive, not a message
        QVERIFY(!smb::framedLength(other.data(), other.size()));
        // Status 0x103 says that the answer is still pending, and the flags 3 add the asynchronous
        // bit to the response bit. Such a message only announces the real reply.
        const Bytes pending = response(11, 0x103, Bytes(8, 0), 3);
        QVERIFY(smb::interim(pending.data(), pending.size()));
        QVERIFY(!smb::interim(whole.data(), whole.size()));
    }

    // Which DNS-SD computers are kept and the names they are listed under, over more computers
    // than are asked at once; the one that answers only after the end is left out.
    void membersOfAGroup() {
        struct Case {
            std::string host;
            std::optional<Identity> identity;
            std::string listed; // empty: left out
        };
        // Computer and domain are equal, so the workgroup alone decides whether the computer
        // belongs to the group.
        const auto member = [](const char* computer, const char* workgroup) {
            Identity identity;
            identity.computer = computer;
            identity.domain = computer;
            identity.workgroup = workgroup;
            return std::optional<Identity>(identity);
        };
        // "FILES" matches its host name without the suffix and is listed by computer name. "STORE"
        // does not match "nas-7.local", so the host name is listed instead.
        std::vector<Case> cases = {
            {"files.local", member("FILES", "VARNELLAN"), "FILES"},
            {"nas-7.local", member("STORE", "varnellan"), "nas-7.local"},
            {"other.local", member("OTHER", "ELSEWHERE"), ""},
            {"silent.local", std::nullopt, ""},
        };
        for (int i = 0; i < 20; ++i) {
            const std::string name = "PC" + std::to_string(i);
            cases.push_back(
                {"pc" + std::to_string(i) + ".local", member(name.c_str(), "VARNELLAN"), name});
        }
        // Last, so that it delays none of the others.
        cases.push_back({"late.local", member("LATE", "VARNELLAN"), ""});
        std::vector<std::string> hosts;
        for (const Case& c : cases)
            hosts.push_back(c.host);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        std::vector<std::pair<std::size_t, std::string>> found;
        smb::findMembers(
            hosts, "VARNELLAN", end,
            [&](std::size_t i, std::chrono::steady_clock::time_point) {
                // Answers 100 ms after the end although its group matches, so only the time can
                // keep it out of the list.
                if (cases[i].host == "late.local")
                    std::this_thread::sleep_until(end + std::chrono::milliseconds(100));
                return cases[i].identity;
            },
            [&](std::size_t i, const std::string& name) { found.emplace_back(i, name); });
        // Built in the order of the hosts, with their indexes. The comparison therefore also
        // requires members to be reported in that order, however the answers arrive.
        std::vector<std::pair<std::size_t, std::string>> expected;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (!cases[i].listed.empty())
                expected.emplace_back(i, cases[i].listed);
        QCOMPARE(found, expected);
    }
};

QTEST_GUILESS_MAIN(TestSmbIdentity)
#include "tst_smb_identity.moc"
