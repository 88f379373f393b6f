// The LLMNR and multicast DNS look-up fed with recorded and hostile replies: what is asked,
// which answers are taken and from whom.
#include "platform/portable/name_query.h"

#include <QTest>

#include <arpa/inet.h>

using platform::names::Address;
using platform::names::Link;
using platform::names::Lookup;
using platform::names::Protocol;
namespace names = platform::names;

using Bytes = std::vector<std::uint8_t>;
// QTest columns hold their values as QVariant, so the types used in the reply table must be known
// to the meta-type system. The macro has to stand at global scope, before the first addColumn or
// QFETCH that names the type.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Address)
Q_DECLARE_METATYPE(Protocol)

namespace {

// Both the look-ups and reply() use this id by default, so a reply matches its question unless a
// row passes another one.
constexpr std::uint16_t Id = 0x4242;

// The text must be a valid dotted address, as the result of inet_pton is not checked. s_addr is
// handed on in network byte order.
Address v4(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return Address::v4(a.s_addr);
}

// The scope is the interface index, which matters for link-local addresses: fe80::12 on interface
// 3 and on interface 4 are different computers.
Address v6(const char* text, std::uint32_t scope = 0) {
    Address a;
    a.v6 = true;
    inet_pton(AF_INET6, text, a.bytes.data());
    a.scope = scope;
    return a;
}

// This computer: 10.77.0.100/24 and fe80::1 on interface 3.
std::vector<Link> links() {
    return {{3, v4("10.77.0.100"), 24}, {3, v6("fe80::1", 3), 64}};
}

// Network byte order, high byte first: 0x8001 is appended as 0x80, 0x01. Bits above the low 16 are
// dropped.
void put16(Bytes& b, int value) {
    b.push_back(std::uint8_t(value >> 8));
    b.push_back(std::uint8_t(value));
}

// Writes each label behind a length byte and ends with a zero byte: "ab.local" becomes 2 a b 5 l o
// c a l 0. No limit on label or name length is applied here, so over-long names can be built on
// purpose.
void putName(Bytes& b, const std::string& name) {
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        b.push_back(std::uint8_t(dot - start));
        b.insert(b.end(), name.begin() + long(start), name.begin() + long(dot));
        // Steps over the dot. After the last label dot equals the size, so start passes the end
        // and the loop stops.
        start = dot + 1;
    }
    b.push_back(0);
}

struct Record {
    std::string name; // empty: a pointer to the question's name
    int type = names::TypeA;
    int klass = 1;
    Bytes data;
};

// A reply with the question for name and the given answers.
Bytes reply(const std::string& name, const std::vector<Record>& records, int id = Id,
            int flags = 0x8000, int type = names::TypeA) {
    Bytes b;
    // The header is 12 bytes: id, flags, then the counts of questions, answers, authority and
    // additional records. The question's name therefore starts at offset 12, which the pointers
    // and the patched offsets below depend on.
    put16(b, id);
    put16(b, flags);
    put16(b, 1);
    put16(b, int(records.size()));
    put16(b, 0);
    put16(b, 0);
    putName(b, name);
    put16(b, type);
    put16(b, 1);
    for (const Record& r : records) {
        if (r.name.empty()) {
            // A compression pointer: the two top bits mark it and the remaining 14 hold the
            // offset, here 12, where the question's name begins.
            b.push_back(0xc0);
            b.push_back(12);
        } else {
            putName(b, r.name);
        }
        put16(b, r.type);
        put16(b, r.klass);
        // The time to live is one 32-bit field written as two halves, giving 120 seconds.
        put16(b, 0);
        put16(b, 120);
        put16(b, int(r.data.size()));
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

Bytes bytesOf(const Address& a) {
    return Bytes(a.bytes.begin(), a.bytes.begin() + (a.v6 ? 16 : 4));
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which then runs once per row. The
// look-ups are built inside the test slots, so no state passes from one row to the next.
class TestNameQuery : public QObject {
    Q_OBJECT

private slots:
    // An empty text in the last two columns means that no message may be sent by that protocol.
    void queriesFollowTheName_data() {
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("llmnr");
        QTest::addColumn<QString>("mdns");
        QTest::newRow("single label") << "VNLLM"
                                      << "VNLLM"
                                      << "VNLLM.local";
        QTest::newRow(".local") << "box.local"
                                << ""
                                << "box.local";
        QTest::newRow("DNS name") << "files.example.org"
                                  << ""
                                  << "";
        QTest::newRow("two labels in .local") << "a.b.local"
                                              << ""
                                              << "";
        QTest::newRow("not a host name") << "a/b"
                                         << ""
                                         << "";
        // One character more than the 63 a label may have.
        QTest::newRow("label too long") << QString(64, u'x') << ""
                                        << "";
    }
    void queriesFollowTheName() {
        QFETCH(QString, computer);
        QFETCH(QString, llmnr);
        QFETCH(QString, mdns);
        const Lookup lookup(computer.toStdString(), links(), Id);
        // The expected bytes come from the same encoder the tests are about, so this checks only
        // which name is asked for; queryWireFormat pins the bytes themselves.
        const auto expected = [](const QString& name) {
            return name.isEmpty() ? Bytes() : names::query(Id, name.toStdString(), names::TypeA);
        };
        QCOMPARE(lookup.message(Protocol::Llmnr, names::TypeA), expected(llmnr));
        QCOMPARE(lookup.message(Protocol::Mdns, names::TypeA), expected(mdns));
    }

    void queryWireFormat() {
        const Bytes q = names::query(0x1234, "ab.local", names::TypeAaaa);
        // Id, zero flags, one question and three empty sections, then the labels, type 28 (AAAA)
        // and class 1 (IN).
        const Bytes expected = {0x12, 0x34, 0, 0,   0,   1,   0,   0,   0, 0, 0,  0, 2,
                                'a',  'b',  5, 'l', 'o', 'c', 'a', 'l', 0, 0, 28, 0, 1};
        QCOMPARE(q, expected);
        // An empty label would encode as a zero byte, which ends a name, so no message is made at
        // all.
        QVERIFY(names::query(1, "a..b", names::TypeA).empty());
    }

    // Each datagram alone, to a fresh look-up of "VNLLM" (LLMNR) / "VNLLM.local" (mDNS).
    void repliesTakenOrRefused_data() {
        QTest::addColumn<Protocol>("protocol");
        QTest::addColumn<Bytes>("datagram");
        QTest::addColumn<Address>("from");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("taken");

        const Address peer = v4("10.77.0.12");
        const Address peer6 = v6("fe80::12", 3);
        const Record own{"", names::TypeA, 1, bytesOf(peer)};
        const Bytes good = reply("VNLLM", {own});
        const Protocol L = Protocol::Llmnr, M = Protocol::Mdns;

        QTest::newRow("LLMNR answer") << L << good << peer << 5355 << true;
        // Both the question and the record carry the name in lower case, written out instead of
        // pointed to, so the comparison must ignore case.
        QTest::newRow("answer in other case")
            << L << reply("vnllm", {{"vnllm", names::TypeA, 1, bytesOf(peer)}}) << peer << 5355
            << true;
        // The top bit of the class is the cache-flush flag in multicast DNS; without it 0x8001 is
        // class 1.
        QTest::newRow("mDNS answer, cache-flush class")
            << M << reply("VNLLM.local", {{"", names::TypeA, 0x8001, bytesOf(peer)}}) << peer
            << 5353 << true;
        QTest::newRow("IPv6 link-local answer")
            << L
            << reply("VNLLM", {{"", names::TypeAaaa, 1, bytesOf(peer6)}}, Id, 0x8000,
                     names::TypeAaaa)
            << peer6 << 5355 << true;
        QTest::newRow("the answering address among others")
            << L << reply("VNLLM", {{"", names::TypeA, 1, bytesOf(v4("10.77.0.13"))}, own}) << peer
            << 5355 << true;

        // Not an answer to our question.
        QTest::newRow("other id") << L << reply("VNLLM", {own}, Id + 1) << peer << 5355 << false;
        QTest::newRow("a query, not a reply")
            << L << reply("VNLLM", {own}, Id, 0) << peer << 5355 << false;
        // The reply bit with response code 3 in the low four bits.
        QTest::newRow("error code")
            << L << reply("VNLLM", {own}, Id, 0x8003) << peer << 5355 << false;
        // The opcode occupies the four bits from bit 11, so these flags are 0xa800.
        QTest::newRow("other opcode")
            << L << reply("VNLLM", {own}, Id, 0x8000 | (5 << 11)) << peer << 5355 << false;
        QTest::newRow("record for another name")
            << L << reply("VNLLM", {{"OTHER", names::TypeA, 1, bytesOf(peer)}}) << peer << 5355
            << false;
        QTest::newRow("LLMNR port for mDNS")
            << M << reply("VNLLM.local", {own}) << peer << 5355 << false;
        QTest::newRow("from a DNS port") << L << good << peer << 53 << false;

        // Spoofed: pointing at a computer other than the one that answered, or from off-link.
        QTest::newRow("address of another computer")
            << L << reply("VNLLM", {{"", names::TypeA, 1, bytesOf(v4("10.77.0.13"))}}) << peer
            << 5355 << false;
        QTest::newRow("off-link sender")
            << L << reply("VNLLM", {{"", names::TypeA, 1, bytesOf(v4("192.0.2.7"))}})
            << v4("192.0.2.7") << 5355 << false;
        QTest::newRow("broadcast sender")
            << L << reply("VNLLM", {{"", names::TypeA, 1, bytesOf(v4("10.77.0.255"))}})
            << v4("10.77.0.255") << 5355 << false;
        // The record's bytes match the sender's, but its scope is 4 and this computer's links are
        // on interface 3.
        QTest::newRow("link-local of another interface")
            << L << reply("VNLLM", {{"", names::TypeAaaa, 1, bytesOf(peer6)}}, Id, 0x8000)
            << v6("fe80::12", 4) << 5355 << false;

        // Wrong types and lengths.
        QTest::newRow("CNAME") << L << reply("VNLLM", {{"", 5, 1, bytesOf(peer)}}) << peer << 5355
                               << false;
        QTest::newRow("A of 16 bytes")
            << L << reply("VNLLM", {{"", names::TypeA, 1, bytesOf(peer6)}}) << peer << 5355
            << false;
        // The last four bytes equal the sender's IPv4 address, yet the mapped form does not count
        // as that address.
        QTest::newRow("AAAA over IPv4")
            << L << reply("VNLLM", {{"", names::TypeAaaa, 1, bytesOf(v6("::ffff:10.77.0.12"))}})
            << peer << 5355 << false;
        QTest::newRow("class CH") << L << reply("VNLLM", {{"", names::TypeA, 3, bytesOf(peer)}})
                                  << peer << 5355 << false;

        // Malformed.
        Bytes loop = good;
        // Offset 23: 12 bytes of header, 7 for the name (length, five letters, zero) and 4 for
        // type and class.
        loop[12 + 7 + 4] = 0xc0; // the answer's name points at itself
        loop[12 + 7 + 5] = std::uint8_t(12 + 7 + 4);
        QTest::newRow("pointer to itself") << L << loop << peer << 5355 << false;
        Bytes forward = good;
        // Offset 23 holds the answer's own pointer back to 12, so following it would also go round
        // in a circle.
        forward[12] = 0xc0; // the question's name points forward, into the answer
        forward[13] = std::uint8_t(12 + 7 + 4);
        QTest::newRow("pointer forward") << L << forward << peer << 5355 << false;
        Bytes extended = good;
        // The top bits are 01, neither a plain label nor a pointer, while the low six still give
        // the right length of 5.
        extended[12] = 0x45;
        QTest::newRow("extended label type") << L << extended << peer << 5355 << false;
        Bytes cut = good;
        // The record still declares four bytes of data, but two are left.
        cut.resize(cut.size() - 2);
        QTest::newRow("record cut short") << L << cut << peer << 5355 << false;
        Bytes header(good.begin(), good.begin() + 11);
        QTest::newRow("shorter than a header") << L << header << peer << 5355 << false;
        Bytes many = good;
        // Byte 7 is the low half of the answer count; the message still holds one answer.
        many[7] = 64; // 64 answers and the question
        QTest::newRow("too many records") << L << many << peer << 5355 << false;
        Bytes oversized = good;
        oversized.resize(names::MaxMessage + 1);
        QTest::newRow("oversized") << L << oversized << peer << 5355 << false;
        // Five labels of 60 take 5 * 61 + 1 = 306 bytes. Each is within the label limit, so only
        // the total is too long.
        QTest::newRow("name over 255 bytes")
            << L
            << reply("VNLLM", {{std::string(60, 'a') + "." + std::string(60, 'b') + "." +
                                    std::string(60, 'c') + "." + std::string(60, 'd') + "." +
                                    std::string(60, 'e'),
                                names::TypeA, 1, bytesOf(peer)}})
            << peer << 5355 << false;
    }
    void repliesTakenOrRefused() {
        QFETCH(Protocol, protocol);
        QFETCH(Bytes, datagram);
        QFETCH(Address, from);
        QFETCH(int, port);
        QFETCH(bool, taken);
        Lookup lookup("VNLLM", links(), Id);
        const std::optional<Address> found =
            lookup.datagram(protocol, datagram.data(), datagram.size(), from, port);
        QCOMPARE(found.has_value(), taken);
        // The value is read only after the comparison above has shown that there is one.
        if (taken)
            QVERIFY(*found == from);
    }

    // A flood of junk ends the look-up: later answers, good or not, are no longer looked at.
    void floodEndsTheLookup() {
        Lookup lookup("VNLLM", links(), Id);
        const Address peer = v4("10.77.0.12");
        // Wrong only in its id, so refused replies must count towards the limit as well.
        const Bytes junk = reply("VNLLM", {{"", names::TypeA, 1, bytesOf(peer)}}, Id + 1);
        for (std::size_t i = 0; i < names::MaxReplies; ++i)
            QVERIFY(!lookup.datagram(Protocol::Llmnr, junk.data(), junk.size(), peer, 5355));
        QVERIFY(lookup.flooded());
        const Bytes good = reply("VNLLM", {{"", names::TypeA, 1, bytesOf(peer)}});
        // The same reply is taken by a fresh look-up, so only the flood can be the reason it is
        // refused here.
        QVERIFY(!lookup.datagram(Protocol::Llmnr, good.data(), good.size(), peer, 5355));
    }

    void addressText_data() {
        QTest::addColumn<Address>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("IPv4") << v4("10.77.0.12") << "10.77.0.12";
        QTest::newRow("link-local") << v6("fe80::a:0:0:1") << "fe80::a:0:0:1";
        // The runs are two and three zero groups long; only the longer one may become "::", since
        // two would make the text ambiguous.
        QTest::newRow("longest zero run") << v6("2001:db8:0:0:1:0:0:0") << "2001:db8:0:0:1::";
        QTest::newRow("single zero group kept")
            << v6("2001:db8:0:1:1:1:1:1") << "2001:db8:0:1:1:1:1:1";
        QTest::newRow("all zero") << v6("::") << "::";
    }
    void addressText() {
        QFETCH(Address, address);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(address.text()), text);
    }
};

QTEST_GUILESS_MAIN(TestNameQuery)
#include "tst_name_query.moc"
