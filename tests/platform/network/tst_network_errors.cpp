/*
 * Checks the network client, the drive links and the remembered connections in a temporary home
 * without a session bus, so that no real share or user setting is touched. Input goes through the
 * client and must come back as a code, leaving neither a link nor a remembered entry. The slots
 * share one directory and run in the order declared, so each must leave both lists empty for the
 * next.
 */
#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/remembered_connections.h"

#include <QTemporaryDir>
#include <QtTest>

class NetworkErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void driveNames_data();
    void driveNames();
    void badInputFailsBeforeTheNetwork_data();
    void badInputFailsBeforeTheNetwork();
    void rememberedFileRoundTrip();
    void linksListedWithTheirNetworkPath();

private:
    // Created with the test object, before the first slot, and deleted with it, links and settings
    // included.
    QTemporaryDir dir_;
};

void NetworkErrorsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Both variables must be set before the first call into the platform code; otherwise the test
    // would work on the user's own data and settings.
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toLocal8Bit());
    // No GVfs here: a connection attempt must answer at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

// A drive name is exactly one ASCII letter and a colon, and comes back in upper case. An empty
// second column means that the text is refused.
void NetworkErrorsTest::driveNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("upper") << "F:"
                           << "F:";
    QTest::newRow("lower") << "z:"
                           << "Z:";
    QTest::newRow("no colon") << "F"
                              << "";
    QTest::newRow("two letters") << "FF:"
                                 << "";
    QTest::newRow("digit") << "1:"
                           << "";
    QTest::newRow("path") << "F:\\"
                          << "";
    QTest::newRow("slash") << "/:"
                           << "";
    // As UTF-8 this is three bytes, a two-byte letter and the colon, so it fails although it looks
    // like one letter.
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xc3\xa4:") << "";
}

void NetworkErrorsTest::driveNames() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    const auto result = platform::linux_drives::driveName(text.toStdString());
    // A refusal is an empty optional; value_or turns it into the empty string of the table.
    QCOMPARE(result.value_or(""), name.toStdString());
}

// The first row is the only valid input and gets as far as the missing bus, which gives 1222. Any
// other code therefore shows that the input was refused before a connection was tried.
void NetworkErrorsTest::badInputFailsBeforeTheNetwork_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<uint>("expected");
    QTest::newRow("no GVfs") << "F:"
                             << "\\\\host\\share" << 1222u;
    QTest::newRow("bad drive") << "F"
                               << "\\\\host\\share" << 1200u;
    QTest::newRow("no share") << "F:"
                              << "\\\\host" << 67u;
    QTest::newRow("empty share") << "F:"
                                 << "\\\\host\\" << 67u;
    QTest::newRow("forward slashes") << "F:"
                                     << "//host/share" << 67u;
    QTest::newRow("empty path") << "F:"
                                << "" << 67u;
    // A fault in the host part gives 53, while a fault in the share or the path after it gives 67.
    QTest::newRow("host with at sign") << "F:"
                                       << "\\\\user@evil\\share" << 53u;
    QTest::newRow("host with slash") << "F:"
                                     << "\\\\evil/x\\share" << 53u;
    // Unescaped, this is three backslashes and "share": the host between the second and the third
    // is empty, so the answer is 53 and not the 67 of a missing share.
    QTest::newRow("empty host") << "F:"
                                << "\\\\\\share" << 53u;
    QTest::newRow("newline") << "F:"
                             << "\\\\host\\sh\nare" << 67u;
    QTest::newRow("dot dot") << "F:"
                             << "\\\\host\\share\\.." << 67u;
}

void NetworkErrorsTest::badInputFailsBeforeTheNetwork() {
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(uint, expected);
    auto network = platform::makeNetworkClient();
    QCOMPARE(network->addConnection(platform::diskShare(local.toStdString(), remote.toStdString()),
                                    std::string(), std::nullopt, 1),
             std::uint32_t(expected));
    // A failed attempt must leave nothing behind, or the user would see a drive, or a remembered
    // connection, that never worked.
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    QVERIFY(platform::remembered::load().empty());
}

void NetworkErrorsTest::rememberedFileRoundTrip() {
    using Connection = platform::remembered::Connection;
    QVERIFY(platform::remembered::load().empty());
    // An entry with a drive is identified by the drive; one without is identified by its network
    // path, which is why the second "two" adds nothing.
    QVERIFY(platform::remembered::remember({"F:", "\\\\a\\one"}));
    QVERIFY(platform::remembered::remember({"", "\\\\a\\two"}));
    QVERIFY(platform::remembered::remember({"F:", "\\\\a\\three"})); // replaces F:
    QVERIFY(platform::remembered::remember({"", "\\\\a\\two"}));     // no duplicate
    // The comparison includes the order: the new F: entry comes before "two", although it was
    // stored after it.
    QCOMPARE(platform::remembered::load(),
             (std::vector<Connection>{{"F:", "\\\\a\\three"}, {"", "\\\\a\\two"}}));
    QVERIFY(platform::remembered::forget("F:"));
    QVERIFY(platform::remembered::forget("\\\\a\\two"));
    // Forgetting the last entry empties the list but keeps the file, which the folder listing
    // below still expects.
    QVERIFY(platform::remembered::load().empty());
    // No temporary file is left behind.
    QCOMPARE(QDir(dir_.filePath("config/varnel")).entryList(QDir::Files),
             QStringList{"remembered-connections"});
    auto network = platform::makeNetworkClient();
    QCOMPARE(network->cancelConnection(std::string("F:"), 1, false), 2250u);
    // Without any name to disconnect, the answer is the same as for a drive that is not connected.
    QCOMPARE(network->cancelConnection(std::nullopt, 1, false), 2250u);
}

void NetworkErrorsTest::linksListedWithTheirNetworkPath() {
    const QString target = dir_.filePath("target");
    QDir().mkpath(target);
    // Any folder can serve as the target, so no mount is needed. The second link points to a
    // folder that was never made, and creating it must succeed all the same.
    QVERIFY(platform::linux_drives::createLink("G:", target.toStdString(), "\\\\h\\s"));
    QVERIFY(
        platform::linux_drives::createLink("E:", dir_.filePath("gone").toStdString(), "\\\\h\\t"));
    // Sorted by name: G: was created first but E: is listed first. The size is checked before the
    // indexing, since a failed QCOMPARE leaves the slot.
    const auto drives = platform::linux_drives::mappedDrives();
    QCOMPARE(drives.size(), size_t(2));
    QCOMPARE(drives[0].name, std::string("E:"));
    // False because the target folder does not exist; the drive is listed nevertheless, so that it
    // can still be disconnected.
    QCOMPARE(drives[0].mounted, false);
    QCOMPARE(drives[0].remoteName, std::string("\\\\h\\t"));
    QCOMPARE(drives[1].name, std::string("G:"));
    QCOMPARE(drives[1].mounted, true);
    QCOMPARE(drives[1].target, target.toStdString());

    // A file held open below the folder, by this very process, counts as in use.
    QVERIFY(!platform::linux_drives::inUse(target.toStdString()));
    // Opening for writing creates the file, so the folder goes from unused to in use by this one
    // handle.
    QFile open(target + "/held.txt");
    QVERIFY(open.open(QIODevice::WriteOnly));
    QVERIFY(platform::linux_drives::inUse(target.toStdString()));
    QVERIFY(!platform::linux_drives::inUse((target + "-other").toStdString()));
    open.close();

    // A disconnect of a drive whose mount is gone just removes it.
    auto network = platform::makeNetworkClient();
    // The lower-case name finds E:, and the call succeeds without a session bus because there is
    // nothing left to unmount.
    QCOMPARE(network->cancelConnection(std::string("e:"), 1, false), 0u);
    // Removed directly rather than through the client, since its target is a plain folder and no
    // mount.
    platform::linux_drives::removeLink("G:");
    QVERIFY(platform::linux_drives::mappedDrives().empty());
}

QTEST_GUILESS_MAIN(NetworkErrorsTest)
#include "tst_network_errors.moc"
