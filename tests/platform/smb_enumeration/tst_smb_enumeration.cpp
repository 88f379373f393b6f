#include "platform/error_codes.h"
#include "platform/linux/smb_enumeration.h"
#include "platform/linux/smb_listing.h"
#include "platform/linux/smb_reachability.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;

// QTest keeps column values in QVariant, so the vector type must be declared as a metatype before
// batches_data() can use it as a column and QFETCH can read it back.
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

namespace {

// Leaves lpLocalName unset, which recordBytes() counts differently from an empty one. The other
// texts are fixed, so two shares differ in size just by the length of their remote names.
NetResource share(const std::string& remoteName) {
    NetResource r;
    r.dwScope = net::RESOURCE_GLOBALNET;
    r.dwType = net::RESOURCETYPE_DISK;
    r.dwDisplayType = net::RESOURCEDISPLAYTYPE_SHARE;
    r.dwUsage = net::RESOURCEUSAGE_CONNECTABLE;
    r.lpRemoteName = remoteName;
    r.lpComment = std::string();
    r.lpProvider = std::string("Microsoft Windows Network");
    return r;
}

// A listening TCP socket on a free loopback port.
class Listener {
public:
    // The port in the zeroed address is 0, which lets the kernel choose a free one. getsockname()
    // then reads the choice back, so parallel runs do not compete for a fixed number.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        // In and out: the room available on the way in, the length written on the way out.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    // Can be called twice. The descriptor becomes -1 after the first call, so the destructor does
    // not close a number that the process may have given to something else since.
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

class TestSmbEnumeration : public QObject {
    Q_OBJECT

private slots:
    void recordBytes() {
        NetResource r = share("\\\\A\\b");
        // 32 + "\\A\b" (5 + NUL) + "" (NUL) + provider (25 + NUL); the absent local name
        // takes nothing.
        QCOMPARE(smb_enumeration::recordBytes(r), 32u + 6u + 1u + 26u);
        // A name that is present but empty still takes its terminator, hence exactly one byte more
        // than an absent one.
        r.lpLocalName = std::string();
        QCOMPARE(smb_enumeration::recordBytes(r), 32u + 6u + 1u + 26u + 1u);
    }

    void batches_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("bufferSize");
        // Per call: the code, then the count delivered.
        QTest::addColumn<std::vector<std::uint32_t>>("expected");
        // The name \\HOST\s0 has 9 characters, so by the sum in recordBytes() one record takes 32
        // + 10 + 1 + 26 = 69 bytes. The rows below derive their buffer sizes from this.
        const std::uint32_t one = smb_enumeration::recordBytes(share("\\\\HOST\\s0"));
        QTest::newRow("all fit") << 3 << -1 << 8000
                                 << std::vector<std::uint32_t>{0, 3, error::NoMoreItems, 0};
        // Five entries, two at a time: 2, 2 and 1. The end is reported by a further call that
        // delivers nothing, not along with the last record.
        QTest::newRow("at most count")
            << 5 << 2 << 8000
            << std::vector<std::uint32_t>{0, 2, 0, 2, 0, 1, error::NoMoreItems, 0};
        // With 69-byte records the buffer is 138 + 34 = 172 bytes. Two fit, a third would need
        // 207, so the count of -1 sets no limit here and the size does.
        QTest::newRow("buffer holds two")
            << 3 << -1 << int(2 * one + one / 2)
            << std::vector<std::uint32_t>{0, 2, 0, 1, error::NoMoreItems, 0};
        // One byte short of a single record: the call reports MoreData and delivers none.
        QTest::newRow("none fits")
            << 2 << -1 << int(one - 1) << std::vector<std::uint32_t>{error::MoreData, 0};
        QTest::newRow("empty") << 0 << -1 << 8000
                               << std::vector<std::uint32_t>{error::NoMoreItems, 0};
        // Checks the first call alone: 8000 / 69 = 115 whole records, well under the 300 on offer.
        QTest::newRow("8000 bytes hold many")
            << 300 << -1 << 8000 << std::vector<std::uint32_t>{0, 8000 / one};
    }
    void batches() {
        QFETCH(int, entries);
        QFETCH(int, count);
        QFETCH(int, bufferSize);
        QFETCH(std::vector<std::uint32_t>, expected);
        std::vector<NetResource> all;
        // The number stays a single digit so that every name has the same length and every record
        // costs the same.
        for (int i = 0; i < entries; ++i)
            all.push_back(share("\\\\HOST\\s" + std::to_string(i % 10)));
        std::size_t next = 0;
        // Both this and size are handed over by reference and are not reset between calls. After
        // the first call wanted holds the count just delivered, and that is what the next call
        // asks for.
        std::int32_t wanted = count;
        std::uint32_t size = static_cast<std::uint32_t>(bufferSize);
        std::vector<NetResource> records;
        // Runs on across the batches, so a record skipped or delivered twice at a batch boundary
        // shows up as a name mismatch.
        std::size_t delivered = 0;
        for (std::size_t i = 0; i < expected.size(); i += 2) {
            const std::uint32_t code = smb_enumeration::takeBatch(all, next, wanted, size, records);
            QCOMPARE(code, expected[i]);
            QCOMPARE(std::uint32_t(wanted), expected[i + 1]);
            QCOMPARE(records.size(), std::size_t(expected[i + 1]));
            for (const NetResource& r : records)
                QCOMPARE(*r.lpRemoteName, *all[delivered++].lpRemoteName);
            // On MoreData the size comes back as what the next record needs, and next still points
            // at that record, so a caller can retry with a larger buffer.
            if (code == error::MoreData)
                QCOMPARE(size, smb_enumeration::recordBytes(all[next]));
        }
    }

    void filters() {
        NetResource computer;
        computer.dwUsage = net::RESOURCEUSAGE_CONTAINER;
        NetResource disk = share("\\\\A\\d");
        NetResource printer = share("\\\\A\\p");
        printer.dwType = net::RESOURCETYPE_PRINT;
        // The computer is given no type here, yet it passes the disk filter. A 0 as the usage
        // means no filtering by usage.
        QVERIFY(smb_enumeration::wanted(computer, net::RESOURCETYPE_DISK, 0));
        QVERIFY(smb_enumeration::wanted(disk, net::RESOURCETYPE_DISK, 0));
        QVERIFY(!smb_enumeration::wanted(printer, net::RESOURCETYPE_DISK, 0));
        QVERIFY(smb_enumeration::wanted(printer, net::RESOURCETYPE_ANY, 0));
        // With 0 as the type just the usage decides: a container is dropped when connectable
        // entries are asked for, and the disk share in the opposite case.
        QVERIFY(!smb_enumeration::wanted(computer, 0, net::RESOURCEUSAGE_CONNECTABLE));
        QVERIFY(!smb_enumeration::wanted(disk, 0, net::RESOURCEUSAGE_CONTAINER));
    }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("target");
        using T = smb_listing::Target;
        // The form of the name decides: a bare word is a workgroup, two leading backslashes make
        // it a computer, and a further backslash with a share name is refused.
        QTest::newRow("workgroup") << "WORKGROUP" << int(T::Workgroup);
        QTest::newRow("computer") << "\\\\SERVER" << int(T::Computer);
        QTest::newRow("dns computer") << "\\\\files.example.org" << int(T::Computer);
        QTest::newRow("share") << "\\\\SERVER\\docs" << int(T::Invalid);
        QTest::newRow("empty") << "" << int(T::Invalid);
        QTest::newRow("bare slashes") << "\\\\" << int(T::Invalid);
        // This row and the next four hold characters that would change the meaning of a URL built
        // from the name, or a control character, and all are refused.
        QTest::newRow("url path") << "GROUP/../etc" << int(T::Invalid);
        QTest::newRow("user part") << "guest@SERVER" << int(T::Invalid);
        QTest::newRow("port") << "\\\\SERVER:445" << int(T::Invalid);
        QTest::newRow("query") << "GROUP?x" << int(T::Invalid);
        QTest::newRow("control") << "GR\nOUP" << int(T::Invalid);
        QTest::newRow("too long") << QString(256, 'A') << int(T::Invalid);
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(int, target);
        QCOMPARE(int(smb_listing::classify(name.toStdString(), false)), target);
    }

    void openRefusesWhatItCannotList_data() {
        QTest::addColumn<std::uint32_t>("scope");
        QTest::addColumn<std::uint32_t>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::uint32_t>("code");
        QTest::newRow("connected scope") << net::RESOURCE_CONNECTED << 0u << "WG" << 50u;
        QTest::newRow("bad type") << net::RESOURCE_GLOBALNET << 7u << "WG" << 87u;
        // classify() calls both this name and the empty one invalid, but openEnum() tells them
        // apart: a share gives 1207, an empty or malformed name 67.
        QTest::newRow("a share") << net::RESOURCE_GLOBALNET << 0u << "\\\\S\\docs" << 1207u;
        QTest::newRow("empty name") << net::RESOURCE_GLOBALNET << 0u << "" << 67u;
        QTest::newRow("unsafe name") << net::RESOURCE_GLOBALNET << 0u << "a/b" << 67u;
    }
    void openRefusesWhatItCannotList() {
        QFETCH(std::uint32_t, scope);
        QFETCH(std::uint32_t, type);
        QFETCH(QString, name);
        QFETCH(std::uint32_t, code);
        NetResource request;
        request.lpRemoteName = name.toStdString();
        // Starts at a value other than 0, so the comparison at the end proves that a refused open
        // resets the handle instead of leaving it alone.
        NetworkClient::EnumHandle handle = 99;
        QCOMPARE(smb_enumeration::openEnum(scope, type, 0, &request, handle), code);
        QCOMPARE(handle, NetworkClient::EnumHandle(0));
    }

    void unknownHandles() {
        std::int32_t count = -1;
        std::uint32_t size = 8000;
        std::vector<NetResource> records;
        // No open came before, so 12345 belongs to no enumeration; reading from it and closing it
        // must give the same code.
        QCOMPARE(smb_enumeration::enumResource(12345, count, size, records), 6u);
        QCOMPARE(smb_enumeration::closeEnum(12345), 6u);
    }

    void probes() {
        Listener listener;
        const std::optional<std::uint32_t> loopback = smb_reachability::resolve("127.0.0.1", 100);
        QVERIFY(loopback);
        QCOMPARE(*loopback, htonl(INADDR_LOOPBACK));
        QVERIFY(smb_reachability::acceptsConnections(*loopback, listener.port(), 1000));
        QVERIFY(smb_reachability::answers(*loopback, listener.port()));
        const int port = listener.port();
        listener.close();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!smb_reachability::acceptsConnections(*loopback, port, 1000));
        QVERIFY(!smb_reachability::answers(*loopback, port));
        // The share probe stops at a host that does not answer, before libsmbclient is asked.
        const std::string share = "smb://127.0.0.1:" + std::to_string(port) + "/docs";
        QCOMPARE(smb_listing::shareErrno(share), ECONNREFUSED);
        QVERIFY(timer.elapsed() < 500);
        QCOMPARE(smb_listing::shareErrno("http://127.0.0.1/docs"), EINVAL);
        QVERIFY(!smb_reachability::resolve("VARNEL-NO-SUCH-HOST-7", 200));
    }
};

QTEST_GUILESS_MAIN(TestSmbEnumeration)
#include "tst_smb_enumeration.moc"
