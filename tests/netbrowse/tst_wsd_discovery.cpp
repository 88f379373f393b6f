// The discovery steps fed with recorded and hostile replies: what is fetched, from where, and
// which computers come out.
#include "platform/portable/wsd_discovery.h"
#include "platform/portable/xml_reader.h"

#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>

using platform::wsd::Collector;

namespace {

// Returns the address in network byte order, as inet_pton writes it. Text that is not an IPv4
// address leaves the zeroed structure as it was and gives 0.
std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// "10.77.0.11", or "fe80::5%2" with the interface index after the %.
platform::wsd::Peer peer(const QString& text) {
    // A colon occurs in IPv6 text but not in dotted IPv4, so it decides which kind of peer is
    // built.
    if (!text.contains(u':'))
        return platform::wsd::Peer::ipv4(ip(qPrintable(text)));
    // inet_pton does not take an interface index, so the part before the % is parsed alone:
    // "fe80::5%2" gives the bytes of fe80::5 and index 2. Without a % the index is 0.
    std::array<unsigned char, 16> bytes{};
    inet_pton(AF_INET6, qPrintable(text.section(u'%', 0, 0)), bytes.data());
    return platform::wsd::Peer::ipv6(bytes, text.section(u'%', 1).toUInt());
}

// The namespace declarations shared by all the envelopes. The reader refuses a prefix that is not
// declared, so a prefix used in the templates below must be added here too.
const QString Ns = QStringLiteral("xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                                  "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                                  "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                                  "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
                                  "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\"");
// The endpoint addresses of two devices. Uuid2 also serves as a message ID that is not our
// probe's.
const QString Uuid1 = QStringLiteral("urn:uuid:11111111-2222-4333-8444-555555555555");
const QString Uuid2 = QStringLiteral("urn:uuid:aaaaaaaa-2222-4333-8444-555555555555");

// A ProbeMatch or ResolveMatch; xaddrs empty leaves the element out, as wsdd does.
QString match(const QString& kind, const QString& relatesTo, const QString& endpoint,
              const QString& xaddrs = {},
              const QString& types = QStringLiteral("wsdp:Device pub:Computer")) {
    // The kind fills both element names and the action: "ProbeMatch" gives wsd:ProbeMatches around
    // wsd:ProbeMatch. All values go in with a single arg() call, which does not look for markers
    // inside inserted text, so an address holding "%20" or "%eth0" comes through unchanged.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope %1><soap:Header>"
               "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
               "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/%2es</wsa:Action>"
               "<wsa:MessageID>urn:uuid:99999999-2222-4333-8444-555555555555</wsa:MessageID>"
               "<wsa:RelatesTo>%3</wsa:RelatesTo></soap:Header><soap:Body><wsd:%2es><wsd:%2>"
               "<wsa:EndpointReference><wsa:Address>%4</wsa:Address></wsa:EndpointReference>"
               "<wsd:Types>%5</wsd:Types>%6<wsd:MetadataVersion>1</wsd:MetadataVersion>"
               "</wsd:%2></wsd:%2es></soap:Body></soap:Envelope>")
        .arg(Ns, kind, relatesTo, endpoint, types,
             xaddrs.isEmpty() ? QString()
                              : QStringLiteral("<wsd:XAddrs>%1</wsd:XAddrs>").arg(xaddrs));
}

QString metadata(const QString& computer) {
    // The computer is given as "NAME/Workgroup:GROUP" or "NAME/Domain:GROUP", one string inside
    // pub:Computer. It is inserted without escaping, which lets a row put an entity reference
    // there.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope %1><soap:Header>"
               "<wsa:Action>http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse</wsa:Action>"
               "</soap:Header><soap:Body><wsx:Metadata "
               "xmlns:wsx=\"http://schemas.xmlsoap.org/ws/2004/09/mex\">"
               "<wsx:MetadataSection "
               "Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">"
               "<wsdp:Relationship "
               "Type=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/host\"><wsdp:Host>"
               "<wsdp:Types>pub:Computer</wsdp:Types><pub:Computer>%2</pub:Computer></wsdp:Host>"
               "</wsdp:Relationship></wsx:MetadataSection></wsx:Metadata></soap:Body></"
               "soap:Envelope>")
        .arg(Ns, computer);
}

QString http(const QString& body) {
    // Gives no length and no chunks, so the body reaches to the end of the connection.
    return QStringLiteral(
               "HTTP/1.0 200 OK\r\nServer: wsdd\r\nContent-Type: application/soap+xml\r\n\r\n") +
           body;
}

// Sends the body in two chunks, so that it has to be joined again before it is parsed. Chunk sizes
// are hexadecimal byte counts: "abcdef" becomes 3, abc, 3, def and the closing 0. The cut is made
// by bytes, which is harmless for the ASCII bodies used here but could split a longer UTF-8
// character.
QString httpChunked(const QString& body) {
    const QByteArray b = body.toUtf8();
    const QByteArray half = b.left(b.size() / 2), rest = b.mid(b.size() / 2);
    return QStringLiteral("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                          "chunked\r\n\r\n%1\r\n%2\r\n%3\r\n%4\r\n0\r\n\r\n")
        .arg(QString::number(half.size(), 16), QString::fromUtf8(half),
             QString::number(rest.size(), 16), QString::fromUtf8(rest));
}

// One thing arriving: a datagram from an address, or the answer to the latest metadata request
// ("http"). "{probe}" and "{resolve}" stand for the probe's and the latest Resolve's message ID.
struct Event {
    QString from; // an address, or "http"
    // The datagram, or for "http" the whole response with its status line and headers.
    QString text;
};

} // namespace

// Feeds the Collector by hand, with no sockets. A datagram returns a step: send a Resolve, or
// fetch metadata from a device. The metadata answer goes back in with that step's device number,
// and hosts() gives the computers accepted so far. The HTTP and XML helpers that this relies on
// are also tested directly.
class TestWsdDiscovery : public QObject {
    Q_OBJECT

private slots:
    void replies_data() {
        QTest::addColumn<QVector<Event>>("events");
        // In the order of the requests. A row with an address here but no host was asked and then
        // rejected for what it answered; a row with neither was stopped before any request.
        QTest::addColumn<QStringList>("fetchedFrom"); // addresses metadata was asked of
        QTest::addColumn<QStringList>("hosts");       // NAME@address

        const QString a = QStringLiteral("10.77.0.11"), b = QStringLiteral("10.77.0.12");
        const QString probe = QStringLiteral("{probe}"), resolve = QStringLiteral("{resolve}");
        const QString pm = QStringLiteral("ProbeMatch"), rm = QStringLiteral("ResolveMatch");
        const QString xa =
            QStringLiteral("http://10.77.0.11:5357/11111111-2222-4333-8444-555555555555");
        const QString good = http(metadata(QStringLiteral("ALPHA/Workgroup:VARNELLAN")));
        // Longer than a UDP datagram can be. The rows that use it put it in an XML comment, so
        // that the text stays well formed and its size is the sole reason to refuse it.
        const QString bigText(70000, u'x');

        // The match has no address, so a Resolve is sent first, and the address in its answer
        // leads to the fetch.
        QTest::newRow("wsdd: match, resolve, metadata")
            << QVector<Event>{{a, match(pm, probe, Uuid1)},
                              {a, match(rm, resolve, Uuid1, xa)},
                              {"http", good}}
            << QStringList{a} << QStringList{"ALPHA@" + a};
        // An address in the match itself makes the Resolve unnecessary. "varnelLAN" equals the
        // wanted group without regard to case, while the computer's name keeps the case it was
        // sent in.
        QTest::newRow("match with its address, domain in other case, chunked")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http",
                               httpChunked(metadata(QStringLiteral("alpha/Domain:varnelLAN")))}}
            << QStringList{a} << QStringList{"alpha@" + a};
        // The group is known only from the metadata, so the device is still asked before it is
        // turned away.
        QTest::newRow("wrong workgroup")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http", http(metadata(QStringLiteral("ALPHA/Workgroup:OTHER")))}}
            << QStringList{a} << QStringList{};
        QTest::newRow("workgroup that only starts like ours")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http",
                               http(metadata(QStringLiteral("ALPHA/Workgroup:VARNELLANX")))}}
            << QStringList{a} << QStringList{};
        // One wrong end tag makes the whole datagram unusable, even though the endpoint and the
        // types could be read before it.
        QTest::newRow("malformed match")
            << QVector<Event>{{a,
                               match(pm, probe, Uuid1, xa).replace("</wsd:Types>", "</wsd:Type>")}}
            << QStringList{} << QStringList{};
        // The replacement is well formed apart from its prefix x, which nothing declares.
        QTest::newRow("undeclared prefix")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)
                                      .replace("<wsd:MetadataVersion>1</wsd:MetadataVersion>",
                                               "<x:y/>")}}
            << QStringList{} << QStringList{};
        // Cuts "lope>" from the end of the envelope. The computer's name is complete by then but
        // must not be used.
        QTest::newRow("malformed metadata") << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                                                              {"http", good.left(good.size() - 5)}}
                                            << QStringList{a} << QStringList{};
        // mid(38) removes the 38 characters of the XML declaration, so that the new one with the
        // DOCTYPE can take its place at the start.
        QTest::newRow("entity bomb in metadata")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http",
                               http("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>" +
                                    metadata("&a;/Workgroup:VARNELLAN").mid(38))}}
            << QStringList{a} << QStringList{};
        QTest::newRow("oversized datagram")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)
                                      .replace("<wsd:MetadataVersion>",
                                               "<!--" + bigText + "--><wsd:MetadataVersion>")}}
            << QStringList{} << QStringList{};
        QTest::newRow("oversized metadata")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http", http(metadata(QStringLiteral("ALPHA/Workgroup:VARNELLAN"))
                                                .replace("<soap:Header>",
                                                         "<soap:Header><!--" + bigText + "-->"))}}
            << QStringList{a} << QStringList{};
        // A copy is made because replace() changes the string in place and the good answer is used
        // by other rows.
        QTest::newRow("HTTP error")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http", QString(good).replace("200 OK", "404 Not Found")}}
            << QStringList{a} << QStringList{};
        // The second match comes before the metadata does, so a device with a request under way
        // must be recognised.
        QTest::newRow("repeated match asks once")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {a, match(pm, probe, Uuid1, xa)},
                              {"http", good}}
            << QStringList{a} << QStringList{"ALPHA@" + a};
        // The devices have different endpoints and addresses, so both are asked. "alpha" then
        // counts as the same name as "ALPHA", and the first one in keeps its spelling and address.
        QTest::newRow("same name at two addresses listed once")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                              {"http", good},
                              {b, match(pm, probe, Uuid2, QString(xa).replace(a, b))},
                              {"http", http(metadata(QStringLiteral("alpha/Workgroup:VARNELLAN")))}}
            << QStringList{a, b} << QStringList{"ALPHA@" + a};
        // The endpoint alone does not identify a device: each address gets its own Resolve.
        // {resolve} is the latest, the one for b, so b's answer is accepted and a's stays open.
        QTest::newRow("one endpoint at two addresses: both asked")
            << QVector<Event>{{a, match(pm, probe, Uuid1)},
                              {b, match(pm, probe, Uuid1)},
                              {b, match(rm, resolve, Uuid1, QString(xa).replace(a, b))},
                              {"http", http(metadata(QStringLiteral("BETA/Workgroup:VARNELLAN")))}}
            << QStringList{b} << QStringList{"BETA@" + b};
        // Requests follow arrival, b before a, while the hosts come out by name.
        QTest::newRow("two computers sorted by name")
            << QVector<Event>{{b, match(pm, probe, Uuid2, QString(xa).replace(a, b))},
                              {"http", http(metadata(QStringLiteral("BETA/Workgroup:VARNELLAN")))},
                              {a, match(pm, probe, Uuid1, xa)},
                              {"http", good}}
            << QStringList{b, a} << QStringList{"ALPHA@" + a, "BETA@" + b};
        // The match comes from a but names b. An address is used only if it is the sender's own,
        // so a Resolve is tried, and the same answer there ends it.
        QTest::newRow("announced address is another computer's: resolved instead")
            << QVector<Event>{{a, match(pm, probe, Uuid1, QString(xa).replace(a, b))},
                              {a, match(rm, resolve, Uuid1, QString(xa).replace(a, b))}}
            << QStringList{} << QStringList{};
        // The Resolve was meant for a, so an answer from b is ignored even though its ID is right
        // and the address it names is its own.
        QTest::newRow("resolve answered from another address")
            << QVector<Event>{{a, match(pm, probe, Uuid1)},
                              {b, match(rm, resolve, Uuid1, QString(xa).replace(a, b))}}
            << QStringList{} << QStringList{};
        QTest::newRow("address off the local subnet")
            << QVector<Event>{{"192.168.9.4", match(pm, probe, Uuid1, "http://192.168.9.4:5357/x")}}
            << QStringList{} << QStringList{};
        // The sender's address is right and the port is not 5357. The Resolve answer repeats it,
        // so neither way leads to a request.
        QTest::newRow("other port")
            << QVector<Event>{{a, match(pm, probe, Uuid1, "http://10.77.0.11:8080/x")},
                              {a, match(rm, resolve, Uuid1, "http://10.77.0.11:8080/x")}}
            << QStringList{} << QStringList{};
        // The path goes into the POST line of the request, where a line end would begin a header
        // of its own. The Resolve answer then tries an escaped character, and that path is not
        // fetched either.
        QTest::newRow("path that would end the request line")
            << QVector<Event>{{a, match(pm, probe, Uuid1, "http://10.77.0.11:5357/x?\r\nHost:y")},
                              {a, match(rm, resolve, Uuid1, "http://10.77.0.11:5357/x%20y")}}
            << QStringList{} << QStringList{};
        // IPv6: link-local devices are reached through the interface their reply came in on; the
        // scope in an XAddr is the device's own name for its interface and is not compared.
        const QString six = QStringLiteral("fe80::5%2");
        // The form in which a peer is written out: all eight groups with no "::", then the
        // interface index.
        const QString sixText = QStringLiteral("fe80:0:0:0:0:0:0:5%2");
        const QString xa6 = QStringLiteral("http://[fe80::5%eth0]:5357/11111111-2222-4333-8444-5");
        QTest::newRow("IPv6 link-local: match, resolve, metadata")
            << QVector<Event>{{six, match(pm, probe, Uuid1)},
                              {six, match(rm, resolve, Uuid1, xa6)},
                              {"http", good}}
            << QStringList{sixText} << QStringList{"ALPHA@" + sixText};
        // The collector knows interface 2, and this reply came in on 3.
        QTest::newRow("IPv6 on an interface that is not ours")
            << QVector<Event>{{QStringLiteral("fe80::5%3"), match(pm, probe, Uuid1, xa6)}}
            << QStringList{} << QStringList{};
        // The interface has fd00:77::100 with a 64-bit prefix, so fd00:77::9 is a neighbour. The
        // XAddr names no port, which is accepted.
        QTest::newRow("IPv6 in the interface's prefix")
            << QVector<Event>{{QStringLiteral("fd00:77::9%2"),
                               match(pm, probe, Uuid1, "http://[fd00:77::9]/x")},
                              {"http", good}}
            << QStringList{"fd00:77:0:0:0:0:0:9%2"} << QStringList{"ALPHA@fd00:77:0:0:0:0:0:9%2"};
        // The interface index is right, but fd00:78 differs from fd00:77 within the first 64 bits.
        QTest::newRow("IPv6 off the interface's prefix")
            << QVector<Event>{{QStringLiteral("fd00:78::9%2"),
                               match(pm, probe, Uuid1, "http://[fd00:78::9]/x")}}
            << QStringList{} << QStringList{};
        QTest::newRow("IPv6 XAddr naming another address: resolved, still refused")
            << QVector<Event>{{six, match(pm, probe, Uuid1, "http://[fe80::6]:5357/x")},
                              {six, match(rm, resolve, Uuid1, "http://[fe80::6]:5357/x")}}
            << QStringList{} << QStringList{};
        // In turn: no closing bracket, text after the bracket, a port that is not taken, three
        // colons, two "::" and no brackets at all. Each is offered in the match and again in the
        // Resolve answer, so both paths must refuse it.
        for (const char* xaddr :
             {"http://[fe80::5:5357/x", "http://[fe80::5]x/y", "http://[fe80::5]:80/x",
              "http://[fe80:::5]/x", "http://[fe80::5::6]/x", "http://fe80::5/x"}) {
            QTest::newRow(qPrintable(QStringLiteral("IPv6 XAddr \"%1\"").arg(xaddr)))
                << QVector<Event>{{six, match(pm, probe, Uuid1, QString::fromLatin1(xaddr))},
                                  {six, match(rm, resolve, Uuid1, QString::fromLatin1(xaddr))}}
                << QStringList{} << QStringList{};
        }
        // The match relates to Uuid2 and not to the probe's ID, so it is dropped although the rest
        // is in order.
        QTest::newRow("not our probe")
            << QVector<Event>{{a, match(pm, Uuid2, Uuid1, xa)}} << QStringList{} << QStringList{};
        // The types lack pub:Computer, so the device is not even asked.
        QTest::newRow("a printer, not a computer")
            << QVector<Event>{{a, match(pm, probe, Uuid1, xa, "wsdp:Device")}} << QStringList{}
            << QStringList{};
        // The address is inserted as it stands, so <x/> becomes a child element. The XML is valid
        // and the endpoint is not.
        QTest::newRow("endpoint that is not a uuid")
            << QVector<Event>{{a, match(pm, probe, "urn:uuid:<x/>", xa)}} << QStringList{}
            << QStringList{};
        // Names with path separators, spaces, colons, double dots or @, and the empty name. A host
        // name ends up in network paths, where such characters would change what the path refers
        // to. The name arrives with the metadata, so the fetch has already happened.
        for (const char* name : {"..\\x", "ALPHA\\share", "ALPHA/share", "ALPHA share", "../ALPHA",
                                 "ALPHA:445", "", "a..b", "ALPHA@evil"}) {
            QTest::newRow(qPrintable(QStringLiteral("host name \"%1\"").arg(name)))
                << QVector<Event>{{a, match(pm, probe, Uuid1, xa)},
                                  {"http", http(metadata(QString::fromLatin1(name) +
                                                         "/Workgroup:VARNELLAN"))}}
                << QStringList{a} << QStringList{};
        }
    }

    void replies() {
        QFETCH(QVector<Event>, events);
        QFETCH(QStringList, fetchedFrom);
        QFETCH(QStringList, hosts);

        const std::string probeId = platform::wsd::newMessageId();
        // The one IPv6 interface of these tests: index 2, address fd00:77::100, prefix length 64.
        // The IPv6 rows are built around these values.
        platform::wsd::Interface6 link;
        link.index = 2;
        inet_pton(AF_INET6, "fd00:77::100", link.address.data());
        link.prefix = 64;
        Collector collector("VARNELLAN", {{ip("10.77.0.100"), ip("255.255.255.0")}}, probeId,
                            {link});
        QString resolveId;
        // The largest value means that no fetch has been asked for yet; device numbers themselves
        // can start at 0.
        std::size_t lastFetch = ~std::size_t(0);
        QStringList fetched;
        // Taken by value, because the placeholders are replaced in the text. The IDs are created
        // during the run and cannot be written into the rows.
        for (Event e : events) {
            e.text.replace(QStringLiteral("{probe}"), QString::fromStdString(probeId));
            e.text.replace(QStringLiteral("{resolve}"), resolveId);
            const QByteArray bytes = e.text.toUtf8();
            if (e.from == QLatin1String("http")) {
                // Catches a row that lists an HTTP answer before anything has asked for one.
                QVERIFY(lastFetch != ~std::size_t(0));
                collector.metadata(lastFetch, std::string_view(bytes.constData(), bytes.size()));
                continue;
            }
            const Collector::Step step =
                collector.datagram(std::string_view(bytes.constData(), bytes.size()), peer(e.from));
            if (step.kind == Collector::Step::Resolve) {
                // The collector makes up the Resolve's ID itself, so it is read from the message
                // to let the next event answer it.
                const QRegularExpression id(
                    QStringLiteral("<wsa:MessageID>([^<]+)</wsa:MessageID>"));
                resolveId = id.match(QString::fromStdString(step.message)).captured(1);
                QVERIFY(step.message.find("<wsd:Resolve>") != std::string::npos);
            } else if (step.kind == Collector::Step::Fetch) {
                fetched << QString::fromStdString(step.peer.text());
                // For an IPv4 peer the step also carries the plain address, which must be the same
                // one.
                if (!step.peer.v6)
                    QCOMPARE(step.address, step.peer.v4);
                QVERIFY(QString::fromStdString(step.request).startsWith(QLatin1String("POST /")));
                // Says which device the next HTTP answer belongs to. A later fetch replaces it, so
                // a row must answer a request before it causes another.
                lastFetch = step.device;
            }
        }
        // Compared as lists, so the order and the number of requests count too.
        QCOMPARE(fetched, fetchedFrom);
        QStringList got;
        for (const platform::wsd::Host& h : collector.hosts())
            got << QString::fromStdString(h.name) + u'@' + QString::fromStdString(h.text);
        QCOMPARE(got, hosts);
    }

    // Looking for one computer by name: its workgroup does not matter, its name does.
    void lookingForOneComputer_data() {
        QTest::addColumn<QString>("announced"); // pub:Computer in its metadata
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("same name, other workgroup")
            << "ALPHA/Workgroup:OTHER" << QStringList{"ALPHA@10.77.0.11"};
        QTest::newRow("name in other case, a domain")
            << "alpha/Domain:CORP" << QStringList{"alpha@10.77.0.11"};
        // Its group is the one used in the tests above, but here the name alone decides.
        QTest::newRow("another computer") << "BETA/Workgroup:VARNELLAN" << QStringList{};
        QTest::newRow("name that only starts like it")
            << "ALPHA2/Workgroup:VARNELLAN" << QStringList{};
        // The name fits, yet without a "/Workgroup:" or "/Domain:" part the metadata is not
        // accepted.
        QTest::newRow("no membership") << "ALPHA" << QStringList{};
    }
    void lookingForOneComputer() {
        QFETCH(QString, announced);
        QFETCH(QStringList, hosts);
        const std::string probeId = platform::wsd::newMessageId();
        // The group is left empty and no IPv6 interface is given; lookFor then sets the name to
        // match, before any reply is handed in.
        Collector collector("", {{ip("10.77.0.100"), ip("255.255.255.0")}}, probeId);
        collector.lookFor("ALPHA");
        const QByteArray probeMatch =
            match(QStringLiteral("ProbeMatch"), QString::fromStdString(probeId), Uuid1,
                  QStringLiteral("http://10.77.0.11:5357/11111111-2222-4333-8444-555555555555"))
                .toUtf8();
        const Collector::Step step = collector.datagram(
            std::string_view(probeMatch.constData(), std::size_t(probeMatch.size())),
            ip("10.77.0.11"));
        // The match carries its own address, so the first step is already the fetch and
        // step.device is valid below.
        QCOMPARE(step.kind, Collector::Step::Fetch);
        const QByteArray answer = http(metadata(announced)).toUtf8();
        collector.metadata(step.device,
                           std::string_view(answer.constData(), std::size_t(answer.size())));
        QStringList got;
        for (const platform::wsd::Host& h : collector.hosts())
            got << QString::fromStdString(h.name) + u'@' + QString::fromStdString(h.text);
        QCOMPARE(got, hosts);
    }

    // When an answer can be taken without waiting for the connection to close, and its body.
    void httpAnswers_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QByteArray>("body"); // "-" for none
        QTest::newRow("length, all there")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc") << true
            << QByteArray("abc");
        // Three of the five announced bytes are there, so there is no body yet. The lower-case
        // header name must be recognised for this to be noticed.
        QTest::newRow("length, part there")
            << QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nabc") << false
            << QByteArray("-");
        // The chunk itself is whole, but the closing chunk of size 0 has not come.
        QTest::newRow("chunked, not ended")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")
            << false << QByteArray("-");
        // With no length the answer cannot be known to be complete, so httpComplete stays false,
        // while httpBody still gives what is there for use once the connection closes.
        QTest::newRow("up to the close")
            << QByteArray("HTTP/1.0 200 OK\r\nServer: x\r\n\r\nab") << false << QByteArray("ab");
        // gzip is not decoded: the body is handed on as it was received.
        QTest::newRow("other transfer coding: up to the close")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nab") << false
            << QByteArray("ab");
        // Extra spaces and the capital C around the coding's name make no difference.
        QTest::newRow("chunked, ended")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding:  Chunked \r\n\r\n"
                          "3\r\nabc\r\n0\r\n\r\n")
            << true << QByteArray("abc");
        QTest::newRow("bad length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc") << false
            << QByteArray("-");
        // "2000" begins with 200, so the status must be compared as a whole and not by its first
        // digits.
        QTest::newRow("not 200") << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n")
                                 << false << QByteArray("-");
        // The empty line after the headers is absent. Another header could still follow, so not
        // even a length of 0 makes this complete.
        QTest::newRow("headers not ended")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n") << false << QByteArray("-");
    }
    void httpAnswers() {
        QFETCH(QByteArray, response);
        QFETCH(bool, complete);
        QFETCH(QByteArray, body);
        const std::string_view text(response.constData(), std::size_t(response.size()));
        QCOMPARE(platform::wsd::httpComplete(text), complete);
        const std::optional<std::string> got = platform::wsd::httpBody(text);
        // "-" stands for no body at all, which keeps that case apart from an empty one.
        QCOMPARE(got ? QByteArray::fromStdString(*got) : QByteArray("-"), body);
    }

    // The reader itself, on what the replies above do not reach.
    void xmlReader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rootText"); // "!" when it must be refused
        // Decimal 65 is A and hexadecimal 42 is B, so with the named entities the text becomes
        // <&AB".
        QTest::newRow("entities and character references") << "<a>&lt;&amp;&#65;&#x42;&quot;</a>"
                                                           << "<&AB\"";
        // The comment adds nothing. The markup inside CDATA is taken as plain text and joined with
        // the "y" after it.
        QTest::newRow("CDATA and comments") << "<a><!-- c --><![CDATA[<x>]]>y</a>"
                                            << "<x>y";
        QTest::newRow("default namespace and attributes")
            << "<?xml version=\"1.0\"?><a xmlns=\"u\" k='v'>t</a>"
            << "t";
        QTest::newRow("two roots") << "<a/><b/>"
                                   << "!";
        QTest::newRow("text after root") << "<a/>x"
                                         << "!";
        // nbsp is known from HTML, but XML itself defines just lt, gt, amp, apos and quot.
        QTest::newRow("unknown entity") << "<a>&nbsp;</a>"
                                        << "!";
        QTest::newRow("character NUL") << "<a>&#0;</a>"
                                       << "!";
        // CDATA switches off markup, not the rule about which characters XML allows.
        QTest::newRow("control character in CDATA") << "<a><![CDATA[x\x01y]]></a>"
                                                    << "!";
        QTest::newRow("unquoted attribute") << "<a k=v/>"
                                            << "!";
        QTest::newRow("attribute twice") << "<a k='1' k='2'/>"
                                         << "!";
        QTest::newRow("'<' in attribute") << "<a k='<'/>"
                                          << "!";
        QTest::newRow("crossed tags") << "<a><b></a></b>"
                                      << "!";
        QTest::newRow("truncated") << "<a><b>"
                                   << "!";
        // XML does not allow "--" inside a comment.
        QTest::newRow("bad comment") << "<a><!-- x -- y --></a>"
                                     << "!";
        // Forty nested elements are well formed; they are refused for their depth alone, which
        // bounds how deep the reader goes.
        QTest::newRow("too deep") << QString("<a>").repeated(40) + QString("</a>").repeated(40)
                                  << "!";
        QTest::newRow("empty") << ""
                               << "!";
    }
    void xmlReader() {
        QFETCH(QString, text);
        QFETCH(QString, rootText);
        const QByteArray bytes = text.toUtf8();
        std::string error;
        const auto root =
            platform::xml::parse(std::string_view(bytes.constData(), bytes.size()), &error);
        if (rootText == QLatin1String("!")) {
            // A refusal must also leave an error text, so that callers can say why.
            QVERIFY2(!root, "accepted");
            QVERIFY(!error.empty());
        } else {
            // The reader's own error becomes the failure message when a text that should pass is
            // refused.
            QVERIFY2(root, error.c_str());
            QCOMPARE(QString::fromStdString(root->text), rootText);
        }
    }
};

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestWsdDiscovery)
#include "tst_wsd_discovery.moc"
