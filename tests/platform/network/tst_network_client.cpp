/*
 * Runs a network client against a Samba server and a GVfs session started for the tests, and
 * checks the numeric code of each operation together with what it leaves behind. One fixture and
 * one client are shared by the whole run: tests connect and disconnect through add() and cancel(),
 * then look at the drive links, the remembered list, the mounts and the server's own folders.
 * cleanup() takes drives, mounts and the remembered list back to nothing between tests, so no test
 * may lean on an earlier one. main() has a second role: with a certain environment variable set,
 * the same executable makes a single connection attempt and prints its code.
 */
#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/remembered_connections.h"
#include "support/samba_gvfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

using platform::linux_drives::MappedDrive;
namespace error = platform::error;

namespace {

// Asked again at each check instead of being kept, so the answer shows the state after the latest
// connect or disconnect. An empty optional means that no drive of that name is recognised, which
// is a different thing from a drive whose mounted flag is false.
std::optional<MappedDrive> drive(const std::string& name) {
    return platform::linux_drives::findDrive(name);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // The marker text keeps a failed open apart from an empty file, so a comparison that expects
    // content shows which of the two happened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Run as a child with the session bus switched off: the client must answer, not hang.
int probeWithoutBus() {
    auto network = platform::makeNetworkClient();
    // The code is the only thing printed, because noSessionBusIsNoNetwork() compares the whole
    // trimmed output with "1222".
    std::cout << network->addConnection(platform::diskShare("Q:", "\\\\127.0.0.1\\docs"),
                                        std::string(), std::nullopt, 0)
              << std::endl;
    // Exits with 0 whatever the code was; the parent judges the printed number.
    return 0;
}

} // namespace

class NetworkClientTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls these three by name: the first before all tests, cleanup() after each test and
    // after each row of a data-driven one, the last at the end.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void connectReadsThroughTheDrive();
    void sameDriveTwiceIsInUse();
    void disconnectTwice();
    void failuresGiveTheirCodes_data();
    void failuresGiveTheirCodes();
    void hostThatDoesNotAnswerFailsInSeconds();
    void printerShareIsNoDrive();
    void namedCredentials();
    void emptyDriveConnectsWithoutADrive();
    void twoDrivesShareOneMount();
    void subfolderOfAShare();
    void openFileRefusesTheDisconnect();
    void rememberedConnectionsFollowConnectAndDisconnect();
    void noSessionBusIsNoNetwork();
    void staleDriveIsNotConnectedAndCanBeReplaced();
    void companionReattachesAfterNewLogon();
    void connectCyclesLeaveNoDescriptorsOpen();
    void deadFuseDaemon();
    void driveNameHeldByOthersIsLeftAlone_data();
    void driveNameHeldByOthersIsLeftAlone();
    void plantedTemporaryLinksAreNeverFollowed();
    void notesWithoutTargetCountOnlyForLinksIntoGvfs();
    void restartedSmbDaemon();

private:
    // Connects with an empty password and no user name. The default flags of 1 put the connection
    // on the remembered list, while 0 leaves it out, as the R: and S: drives in
    // rememberedConnectionsFollowConnectAndDisconnect() show.
    std::uint32_t add(const std::optional<std::string>& local, const std::string& remote,
                      std::uint32_t flags = 1) {
        return network_->addConnection(platform::diskShare(local, remote), std::string(),
                                       std::nullopt, flags);
    }
    // Takes a drive name or, for a connection without a drive, the network path. The last argument
    // stays false so that a share in use can answer DeviceInUse; cleanup() passes true instead.
    std::uint32_t cancel(const std::string& name, std::uint32_t flags = 1) {
        return network_->cancelConnection(name, flags, false);
    }
    // The shares GVfs shows as mounted. gvfsd-fuse learns of an unmount from the daemon a
    // moment after the unmount has returned, so tests wait for the folder to empty.
    QStringList mountFolders() const { return shares_.session.mountNames(); }
    // Ends the mounts but leaves the drive links and the remembered list on disk, which is what a
    // new logon finds. A failing QVERIFY2 returns from this helper only, so the caller carries on
    // with its next line.
    void restartGvfs() {
        shares_.session.stopGvfs();
        QString why;
        QVERIFY2(shares_.session.startGvfs(&why), qPrintable(why));
    }

    // The gio command, as the user runs it (never waiting for an answer on its input).
    static bool gio(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(QStringLiteral("gio"), arguments);
        process.closeWriteChannel();
        // The exit code counts only once the process has ended. After 10 s without an end the
        // result is false, and the QProcess destructor kills the command.
        const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
        // Filled in on failure too, with whatever was printed up to then.
        if (output)
            *output = process.readAllStandardOutput();
        return ok;
    }
    // What `gio mount -l` lists of the session's mounts.
    QByteArray gioMounts() const {
        QByteArray listed;
        gio({QStringLiteral("mount"), QStringLiteral("-l")}, &listed);
        return listed;
    }
    bool gioListsShare(const char* share) const {
        // Matches a prefix of the address: "docs" would also be found in a share called "docs2".
        // Names passed here must therefore not begin the name of another share that may be
        // mounted.
        return gioMounts().contains(QByteArray("smb://127.0.0.1/") + share);
    }

    testsupport::SambaGvfs shares_;
    // Stays null when initTestCase() skips the run, which is why cleanupTestCase() tests it before
    // use.
    std::unique_ptr<platform::NetworkClient> network_;
};

void NetworkClientTest::initTestCase() {
    QString why;
    // A skip here skips every test, so a machine that cannot start the servers reports no
    // failures.
    if (!shares_.start(&why))
        QSKIP(qPrintable(why));
    network_ = platform::makeNetworkClient();
}

void NetworkClientTest::cleanup() {
    // A test that killed gvfsd-fuse leaves a new logon behind it.
    struct stat fuse {
    }, parent{};
    const QByteArray folder = QFile::encodeName(shares_.session.fuseFolder());
    // A mounted folder has another device number than its parent. Equal numbers mean that nothing
    // is mounted there, and a failing stat is what a mount point gives once its daemon has died;
    // both call for a restart. It comes before the disconnects below, which need a working
    // session.
    if (::stat(folder, &fuse) != 0 || ::stat(folder + "/..", &parent) != 0 ||
        fuse.st_dev == parent.st_dev)
        restartGvfs();
    // Every test starts with no drives and nothing remembered.
    for (const MappedDrive& mapped : platform::linux_drives::mappedDrives())
        network_->cancelConnection(mapped.name, 1, true);
    // Connections without a drive do not appear among the mapped drives, so they are ended by
    // network path. The results are ignored, since after most tests there is nothing left to end.
    for (const char* share : {"public", "docs"})
        network_->cancelConnection(std::string("\\\\127.0.0.1\\") + share, 1, true);
    QFile::remove(QString::fromStdString(platform::remembered::filePath()));
}

void NetworkClientTest::cleanupTestCase() {
    // The disconnects in cleanup() need the session, so the servers stop last. stop() runs after a
    // skipped start as well.
    if (network_)
        cleanup();
    shares_.stop();
}

void NetworkClientTest::connectReadsThroughTheDrive() {
    // Given in lower case and looked up as "F:" below: the letter is stored in upper case.
    QCOMPARE(add("f:", "\\\\127.0.0.1\\docs"), error::Success);

    const auto mapped = drive("F:");
    QVERIFY(mapped);
    QVERIFY(mapped->mounted);
    QCOMPARE(mapped->remoteName, std::string("\\\\127.0.0.1\\docs"));
    // rfind with position 0 can match only at the very start, so this asks whether the target lies
    // under the FUSE folder.
    QVERIFY(mapped->target.rfind(shares_.session.fuseFolder().toStdString(), 0) == 0);
    QCOMPARE(readAll(QString::fromStdString(mapped->linkPath) + "/readme.txt"),
             QByteArray("hello from docs\n"));
    const auto all = platform::linux_drives::mappedDrives();
    QCOMPARE(all.size(), size_t(1));
    QCOMPARE(all[0].name, std::string("F:"));
}

// An assigned letter is refused whether the second request names another share or the same one,
// and whatever the case of the letter. Only a drive that is no longer mounted may be replaced, see
// staleDriveIsNotConnectedAndCanBeReplaced().
void NetworkClientTest::sameDriveTwiceIsInUse() {
    QCOMPARE(add("G:", "\\\\127.0.0.1\\docs"), error::Success);
    QCOMPARE(add("G:", "\\\\127.0.0.1\\public"), error::AlreadyAssigned);
    QCOMPARE(add("g:", "\\\\127.0.0.1\\docs"), error::AlreadyAssigned);
    // The first connection is untouched.
    QCOMPARE(drive("G:")->remoteName, std::string("\\\\127.0.0.1\\docs"));
    QVERIFY(drive("G:")->mounted);
}

void NetworkClientTest::disconnectTwice() {
    QCOMPARE(add("H:", "\\\\127.0.0.1\\docs"), error::Success);
    // Kept before the disconnect, because afterwards there is no drive left to ask for its target.
    const std::string target = drive("H:")->target;
    QCOMPARE(cancel("h:"), error::Success);
    QVERIFY(!drive("H:"));
    // The share is unmounted too: nothing else used it.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(target)));
    QCOMPARE(cancel("H:"), error::NotConnected);
    QCOMPARE(cancel("Y:"), error::NotConnected);
}

// Each row gives a local name, a network path and the code expected. The codes are written as
// plain numbers, so a changed constant in the error header would show up here.
void NetworkClientTest::failuresGiveTheirCodes_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<uint>("code");
    QTest::newRow("missing share") << "J:"
                                   << "\\\\127.0.0.1\\nosuchshare" << 67u;
    QTest::newRow("missing folder below the share") << "J:"
                                                    << "\\\\127.0.0.1\\docs\\nofolder" << 67u;
    QTest::newRow("refused host") << "J:"
                                  << "\\\\127.0.0.2\\docs" << 53u;
    // The .invalid domain is reserved and never resolves, so this row does not depend on the
    // network the test runs in.
    QTest::newRow("unknown host name") << "J:"
                                       << "\\\\no-such-host.invalid\\docs" << 53u;
    // add() sends no user and an empty password, so the share that wants a password must refuse
    // it.
    QTest::newRow("password share without password") << "J:"
                                                     << "\\\\127.0.0.1\\secret" << 1326u;
    // The share in this row and the next one exists, so only the malformed local name can cause
    // the 1200.
    QTest::newRow("local name not a drive") << "JJ"
                                            << "\\\\127.0.0.1\\docs" << 1200u;
    QTest::newRow("drive without colon") << "J"
                                         << "\\\\127.0.0.1\\docs" << 1200u;
    QTest::newRow("path without backslashes") << "J:"
                                              << "127.0.0.1\\docs" << 67u;
    QTest::newRow("share missing") << "J:"
                                   << "\\\\127.0.0.1" << 67u;
    // Refused as a bad name like the rows above it, so ".." cannot lead from one share to another.
    QTest::newRow("climbing out of the share") << "J:"
                                               << "\\\\127.0.0.1\\docs\\..\\x" << 67u;
}

void NetworkClientTest::failuresGiveTheirCodes() {
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(uint, code);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(add(local.toStdString(), remote.toStdString()), std::uint32_t(code));
    QVERIFY2(timer.elapsed() < 8000, "a failure must come in seconds");
    // A failed connect leaves nothing half done: no drive, no remembered entry although the flags
    // asked for one, and no mount. The mount check polls, since the folder empties a little late.
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    QVERIFY(platform::remembered::load().empty());
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
}

void NetworkClientTest::hostThatDoesNotAnswerFailsInSeconds() {
    // Accepts connections (the kernel completes them) but never says a word.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // SMB's standard port. Ports below 1024 usually need privileges on Linux and the port may be
    // taken, so a failed bind skips the test instead of failing it.
    address.sin_port = htons(445);
    ::inet_pton(AF_INET, "127.0.0.3", &address.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        QSKIP("cannot listen on 127.0.0.3:445");
    }
    QElapsedTimer timer;
    timer.start();
    // The code and the time are stored and the socket is closed before the first check, because a
    // failing QCOMPARE returns at once and would leave the listener open.
    const std::uint32_t code = add("K:", "\\\\127.0.0.3\\docs");
    const qint64 elapsed = timer.elapsed();
    ::close(fd);
    QCOMPARE(code, error::BadNetPath);
    QVERIFY2(elapsed < 15000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
    QVERIFY(!drive("K:"));
}

void NetworkClientTest::namedCredentials() {
    const std::string user = testsupport::SambaServer::PasswordUser;
    const auto secret = platform::diskShare("X:", "\\\\127.0.0.1\\secret");
    // The password comes before the user name in this call. The wrong one is tried first, so the
    // success that follows on the same letter also shows that a failed logon does not block the
    // next attempt.
    QCOMPARE(network_->addConnection(secret, std::string("wrong"), user, 0), error::LogonFailure);
    QVERIFY(!drive("X:"));
    QCOMPARE(
        network_->addConnection(secret, std::string(testsupport::SambaServer::Password), user, 0),
        error::Success);
    QVERIFY(drive("X:")->mounted);
    // Written through the drive but read back from the server's own folder, which proves that the
    // data reached the share. The file is closed in between so that no bytes wait in QFile's
    // buffer.
    QFile file(QString::fromStdString(drive("X:")->linkPath) + "/written.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("by name"), qint64(7));
    file.close();
    QCOMPARE(readAll(shares_.samba.shareFolder("secret") + "/written.txt"), QByteArray("by name"));
    // Whatever the mount's location looks like with a user in it, the disconnect finds it.
    QCOMPARE(cancel("X:", 0), error::Success);
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
}

void NetworkClientTest::printerShareIsNoDrive() {
    // GVfs takes about 15 s to give up on a printer share; the time limit answers first.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(add("K:", "\\\\127.0.0.1\\printer"), error::BadNetPath);
    QVERIFY(timer.elapsed() < 15000);
    QVERIFY(!drive("K:"));
    QVERIFY(platform::remembered::load().empty());
}

void NetworkClientTest::emptyDriveConnectsWithoutADrive() {
    QCOMPARE(add(std::string(), "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    // No drive exists, yet one share is mounted: the connection shows only as a mount and as a
    // remembered entry with an empty local name.
    QCOMPARE(mountFolders().size(), 1);
    QCOMPARE(platform::remembered::load(),
             (std::vector<platform::remembered::Connection>{{"", "\\\\127.0.0.1\\docs"}}));
    // Absent and empty local names mean the same.
    QCOMPARE(add(std::nullopt, "\\\\127.0.0.1\\docs"), error::Success);
    // Connecting the same path twice without a drive succeeds, unlike a repeated drive letter, and
    // the list still holds one entry and not two.
    QCOMPARE(platform::remembered::load().size(), size_t(1));

    QCOMPARE(cancel("\\\\127.0.0.1\\docs"), error::Success);
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
    QVERIFY(platform::remembered::load().empty());
    QCOMPARE(cancel("\\\\127.0.0.1\\docs"), error::NotConnected);

    // A mount the user made elsewhere is no connection of ours.
    QVERIFY(gio({"mount", "-a", "smb://127.0.0.1/public"}));
    QVERIFY(gioListsShare("public"));
    // The share is mounted, but not by this client, so the disconnect must refuse and leave the
    // mount alone.
    QCOMPARE(cancel("\\\\127.0.0.1\\public"), error::NotConnected);
    QVERIFY(gioListsShare("public"));
    // Taken down with the tool that mounted it, since the client has just declined to do so.
    QVERIFY(gio({"mount", "-u", "smb://127.0.0.1/public"}));
}

// A share stays mounted while a drive still uses it: ending L: leaves M: readable, and only ending
// M: empties the mount folder.
void NetworkClientTest::twoDrivesShareOneMount() {
    QCOMPARE(add("L:", "\\\\127.0.0.1\\docs"), error::Success);
    QCOMPARE(add("M:", "\\\\127.0.0.1\\docs"), error::Success);
    QCOMPARE(cancel("L:"), error::Success);
    // M: still reaches the share.
    QVERIFY(drive("M:")->mounted);
    QCOMPARE(readAll(QString::fromStdString(drive("M:")->linkPath) + "/readme.txt"),
             QByteArray("hello from docs\n"));
    QCOMPARE(cancel("M:"), error::Success);
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
}

void NetworkClientTest::subfolderOfAShare() {
    // Made directly in the server's folder, so the connect meets a path that already exists on the
    // share.
    QDir().mkpath(shares_.samba.shareFolder("docs") + "/inner/deeper");
    QFile file(shares_.samba.shareFolder("docs") + "/inner/deeper/note.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("deep");
    file.close();
    QCOMPARE(add("N:", "\\\\127.0.0.1\\docs\\inner\\deeper"), error::Success);
    QCOMPARE(readAll(QString::fromStdString(drive("N:")->linkPath) + "/note.txt"),
             QByteArray("deep"));
    // The drive reports the full path it was given, subfolders included, and not just the share.
    QCOMPARE(drive("N:")->remoteName, std::string("\\\\127.0.0.1\\docs\\inner\\deeper"));
    QCOMPARE(cancel("N:"), error::Success);
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
}

void NetworkClientTest::openFileRefusesTheDisconnect() {
    QCOMPARE(add("P:", "\\\\127.0.0.1\\public"), error::Success);
    const QString path = QString::fromStdString(drive("P:")->linkPath) + "/open.txt";
    // A bare descriptor, so each write goes straight to the file system and the file stays open
    // until the explicit close.
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "first ", 6), ssize_t(6));

    QCOMPARE(cancel("P:"), error::DeviceInUse);
    QVERIFY(drive("P:") && drive("P:")->mounted);
    // The writer goes on undisturbed.
    QCOMPARE(::write(fd, "second", 6), ssize_t(6));
    // Checked because a network file system may report a failed write only at close.
    QCOMPARE(::close(fd), 0);
    QCOMPARE(readAll(shares_.samba.shareFolder("public") + "/open.txt"),
             QByteArray("first second"));

    // A working folder on the drive counts too.
    QProcess sleeper;
    // Only the working folder holds the share here, with no file open on it. waitForStarted()
    // makes sure that the child is in that folder before the disconnect is tried.
    sleeper.setWorkingDirectory(QString::fromStdString(drive("P:")->target));
    sleeper.start("sleep", {"30"});
    QVERIFY(sleeper.waitForStarted());
    QCOMPARE(cancel("P:"), error::DeviceInUse);
    sleeper.kill();
    // Until the process has really ended, its working folder still counts as use, and the last
    // disconnect could be refused.
    sleeper.waitForFinished();

    QCOMPARE(cancel("P:"), error::Success);
}

void NetworkClientTest::rememberedConnectionsFollowConnectAndDisconnect() {
    using Connection = platform::remembered::Connection;
    QCOMPARE(add("r:", "\\\\127.0.0.1\\docs"), error::Success);
    // Flags of 0: the drive works but is not remembered, so the list below holds R: alone.
    QCOMPARE(add("S:", "\\\\127.0.0.1\\public", 0), error::Success);
    QCOMPARE(platform::remembered::load(),
             (std::vector<Connection>{{"R:", "\\\\127.0.0.1\\docs"}}));
    const QByteArray text = readAll(QString::fromStdString(platform::remembered::filePath()));
    // Fixes the format on disk: drive name, tab, network path, newline.
    QVERIFY(text.contains("R:\t\\\\127.0.0.1\\docs\n"));

    QCOMPARE(cancel("S:", 0), error::Success);
    QCOMPARE(platform::remembered::load().size(), size_t(1));
    QCOMPARE(cancel("R:"), error::Success);
    QVERIFY(platform::remembered::load().empty());
}

void NetworkClientTest::noSessionBusIsNoNetwork() {
    QProcess child;
    // Starts from the full environment so that the child differs from this process only in the two
    // variables set below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment.insert("VARNEL_NETWORK_PROBE", "1");
    child.setProcessEnvironment(environment);
    // Starts this same executable again. main() sees the probe variable and makes the one attempt
    // without running any tests, so the child starts no further children.
    child.start(QCoreApplication::applicationFilePath(), {});
    // A client that hangs without a bus fails here after 20 s instead of stalling the run.
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("1222"));
    QVERIFY(!drive("Q:"));
}

void NetworkClientTest::staleDriveIsNotConnectedAndCanBeReplaced() {
    QCOMPARE(add("T:", "\\\\127.0.0.1\\docs"), error::Success);
    restartGvfs();
    // The link outlives the session, so the drive is still found with its network path, but with
    // mounted false.
    QVERIFY(drive("T:"));
    QVERIFY(!drive("T:")->mounted);
    QCOMPARE(drive("T:")->remoteName, std::string("\\\\127.0.0.1\\docs"));

    // The same call that answers AlreadyAssigned for a live drive succeeds here, because the old
    // mount is gone.
    QCOMPARE(add("T:", "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(drive("T:")->mounted);
    QCOMPARE(readAll(QString::fromStdString(drive("T:")->linkPath) + "/readme.txt"),
             QByteArray("hello from docs\n"));

    // A stale drive disconnects cleanly as well.
    restartGvfs();
    QCOMPARE(cancel("T:"), error::Success);
    QVERIFY(!drive("T:"));
    QVERIFY(platform::remembered::load().empty());
}

void NetworkClientTest::companionReattachesAfterNewLogon() {
    QCOMPARE(add("U:", "\\\\127.0.0.1\\docs"), error::Success);
    QCOMPARE(add(std::string(), "\\\\127.0.0.1\\public"), error::Success);
    QCOMPARE(add("V:", "\\\\127.0.0.1\\public"), error::Success);
    // Remembered, then the server lost the share: skipped, the others still come back.
    QCOMPARE(platform::remembered::remember({"W:", "\\\\127.0.0.1\\gone"}), true);
    restartGvfs();
    QVERIFY(!drive("U:")->mounted);

    QProcess companion;
    companion.start(VARNEL_RECONNECT, {"--verbose"});
    QVERIFY(companion.waitForFinished(60000));
    const QByteArray report = companion.readAllStandardOutput();
    QCOMPARE(companion.exitCode(), 1); // one failed
    // One line of the report holds the drive name, the network path and the code, separated by
    // tabs; 67 is also the code a direct connect gives for a missing share.
    QVERIFY2(report.contains("W:\t\\\\127.0.0.1\\gone\t67"), report.constData());

    QVERIFY(drive("U:")->mounted);
    QVERIFY(drive("V:")->mounted);
    QVERIFY(!drive("W:"));
    QCOMPARE(readAll(QString::fromStdString(drive("U:")->linkPath) + "/readme.txt"),
             QByteArray("hello from docs\n"));
    // Replaying the list leaves it as it was.
    QCOMPARE(platform::remembered::load().size(), size_t(4));
}

void NetworkClientTest::deadFuseDaemon() {
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(gioListsShare("docs"));
    QCOMPARE(shares_.session.killDaemon(QStringLiteral("gvfsd-fuse")), 1);

    QElapsedTimer timer;
    timer.start();
    // Two outcomes are accepted with the daemon dead, but each must be honest: success with the
    // share gone from GVfs, or an error with the drive still there.
    const std::uint32_t unmapped = cancel("F:");
    const qint64 unmapMs = timer.elapsed();
    // Success only when GVfs has really let the share go.
    if (unmapped == error::Success)
        QVERIFY2(!gioListsShare("docs"), gioMounts().constData());
    else
        QVERIFY(drive("F:"));

    timer.start();
    // With no FUSE folder to link to, the answer is NoNetwork even though the server itself is
    // reachable.
    QCOMPARE(add("G:", "\\\\127.0.0.1\\public"), error::NoNetwork);
    const qint64 connectMs = timer.elapsed();
    QVERIFY(!drive("G:"));
    // F: may still be listed if its disconnect failed, so one entry is allowed. G: was checked to
    // have no drive, and its failed connect should add nothing.
    QVERIFY(platform::remembered::load().size() <= 1);
    // Nothing mounted for a drive that was never made.
    QTRY_VERIFY_WITH_TIMEOUT(!gioListsShare("public"), 5000);
    qInfo("dead gvfsd-fuse: Unmap %u in %lld ms, connect 1222 in %lld ms", unmapped, unmapMs,
          connectMs);
    QVERIFY2(connectMs < 2000, qPrintable(QStringLiteral("took %1 ms").arg(connectMs)));

    // Restarted inside the test to show that the same client object recovers; cleanup() would
    // otherwise do it too late for the check below.
    restartGvfs();
    // With FUSE back, the drive works as before.
    QCOMPARE(add("G:", "\\\\127.0.0.1\\public"), error::Success);
    QVERIFY(drive("G:")->mounted);
}

namespace {

// Linux lists a process's descriptors under /proc/<pid>/fd, where "self" is the caller. The
// results are only compared before against after, not taken as exact totals.
int openDescriptors(const QString& process = QStringLiteral("self")) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(process)).entryList(QDir::System).size());
}

} // namespace

// Each cycle used to leave two event descriptors and a socket open here, and two sockets in the
// session's gvfsd-fuse (its connections to the share's backend, made when the share's folder
// was listed through FUSE after the connect); 1000-cycle figures are in bench/network.
void NetworkClientTest::connectCyclesLeaveNoDescriptorsOpen() {
    const QList<qint64> daemons = shares_.session.daemonProcesses(QStringLiteral("gvfsd-fuse"));
    // Exactly one daemon must run, because the counts before and after are read from this one
    // process id.
    QCOMPARE(daemons.size(), 1);
    const QString fuse = QString::number(daemons.front());
    // Covers both kinds of connection, one with a drive and one without, and ends each, so a round
    // leaves nothing connected.
    auto cycle = [&] {
        QCOMPARE(add("F:", "\\\\127.0.0.1\\docs", 0), error::Success);
        QCOMPARE(cancel("F:", 0), error::Success);
        QCOMPARE(add(std::string(), "\\\\127.0.0.1\\public"), error::Success);
        QCOMPARE(cancel("\\\\127.0.0.1\\public"), error::Success);
    };
    // The first cycles open what stays open for the process's life (buses, GVfs's client).
    for (int round = 0; round < 2; ++round)
        cycle();
    // Taken after the two warm-up rounds, so that descriptors opened once and kept are part of the
    // baseline.
    const int before = openDescriptors();
    const int fuseBefore = openDescriptors(fuse);
    // Four rounds make eight connects, so even one descriptor lost per connect would add 8, well
    // above the slack of 2 allowed below.
    constexpr int Cycles = 4;
    for (int round = 0; round < Cycles; ++round)
        cycle();
    const int after = openDescriptors();
    const int fuseAfter = openDescriptors(fuse);
    qInfo("%d descriptors before %d cycles, %d after; gvfsd-fuse %d, %d after", before, Cycles,
          after, fuseBefore, fuseAfter);
    // The socket of the last backend daemon may still wait for its close to be seen; a leak
    // shows as three more descriptors for every connect and disconnect.
    QVERIFY2(after <= before + 2,
             qPrintable(QStringLiteral("%1 descriptors became %2").arg(before).arg(after)));
    QVERIFY2(
        fuseAfter <= fuseBefore + 2,
        qPrintable(
            QStringLiteral("gvfsd-fuse: %1 descriptors became %2").arg(fuseBefore).arg(fuseAfter)));
}

namespace {

// What sits at a path, read without following links: kind, link target or file content.
QByteArray snapshot(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat describes the link itself, so a dangling link is reported as a link and not as
    // "absent".
    if (::lstat(name, &info) != 0)
        return "absent";
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(name, target, sizeof target);
        // readlink writes no terminating zero, so the length has to come from its result.
        return "link to " + QByteArray(target, int(n));
    }
    // Sorted by name so that two snapshots of an unchanged folder compare equal. Names starting
    // with a dot are not listed.
    if (S_ISDIR(info.st_mode))
        return "folder of " + QDir(path)
                                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name)
                                  .join(',')
                                  .toUtf8();
    return "file " + readAll(path);
}

} // namespace

// The hazard texts pick the branch in the test below, so a new row needs a branch with exactly the
// same text.
void NetworkClientTest::driveNameHeldByOthersIsLeftAlone_data() {
    QTest::addColumn<QString>("hazard");
    QTest::newRow("regular file") << "file";
    QTest::newRow("link to a folder of the user's") << "own link";
    QTest::newRow("dangling link not ours") << "dangling";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link whose note names another target") << "wrong note";
    QTest::newRow("note that is a link") << "linked note";
}

// Nothing at a drive name that this program did not make is replaced on connect or removed on
// Unmap, and each leaves it as it was: connect answers 85 (the name is taken), Unmap 2250 (the
// name is no network connection).
void NetworkClientTest::driveNameHeldByOthersIsLeftAlone() {
    QFETCH(QString, hazard);
    const QString folder = QString::fromStdString(platform::linux_drives::drivesFolder());
    QVERIFY(QDir().mkpath(folder));
    // A drive is a link named after the letter, with a hidden note beside it that holds the
    // network path and the link's target.
    const QString name = folder + "/F:";
    const QString note = folder + "/.F.remote";
    const QString own = shares_.session.home() + "/my-folder";
    QVERIFY(QDir().mkpath(own));
    QFile keep(own + "/keep.txt");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    // The path under which GVfs shows the docs share, so the "dangling" link has the very target a
    // real drive would have.
    const QString mountPath =
        shares_.session.fuseFolder() + "/smb-share:server=127.0.0.1,share=docs";

    auto writeFile = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    if (hazard == "file") {
        writeFile(name, "a user's file\n");
    } else if (hazard == "own link") {
        QVERIFY(QFile::link(own, name));
    } else if (hazard == "dangling") {
        QVERIFY(QFile::link(mountPath, name)); // looks like a drive, has no note
    } else if (hazard == "folder") {
        QVERIFY(QDir().mkpath(name));
        writeFile(name + "/inside.txt", "x");
    } else if (hazard == "wrong note") {
        QVERIFY(QFile::link(own, name));
        // The note is well formed but names the mount path as target, while the link points to the
        // user's folder. The mismatch means the link is not a drive.
        writeFile(note, "\\\\127.0.0.1\\docs\n" + mountPath.toUtf8() + "\n");
    } else if (hazard == "linked note") {
        QVERIFY(QFile::link(own, name));
        // Here the note's text does agree with the link, so the one thing wrong is that the note
        // is itself a link.
        writeFile(own + "/note", "\\\\127.0.0.1\\docs\n" + own.toUtf8() + "\n");
        QVERIFY(QFile::link(own + "/note", note));
    }
    const QByteArray before = snapshot(name);
    const QByteArray noteBefore = snapshot(note);

    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::AlreadyAssigned);
    QCOMPARE(add("f:", "\\\\127.0.0.1\\docs"), error::AlreadyAssigned);
    QCOMPARE(cancel("F:"), error::NotConnected);
    // Forcing the disconnect must not get round the ownership check either.
    QCOMPARE(network_->cancelConnection(std::string("F:"), 1, true), error::NotConnected);

    QCOMPARE(snapshot(name), before);
    QCOMPARE(snapshot(note), noteBefore);
    // In the "linked note" row the note's file was put into this folder by the test, so the
    // expected text is "folder of keep.txt,note".
    QCOMPARE(snapshot(own),
             QByteArray("folder of keep.txt") + (hazard == "linked note" ? ",note" : ""));
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    QVERIFY(platform::remembered::load().empty());
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);

    // Once the user clears the name, the drive connects there as usual.
    QDir(name).removeRecursively();
    // Removes the file or link that the folder removal above cannot. That removal works through a
    // link into the user's folder, so the snapshots have to be compared before this point.
    QFile::remove(name);
    QFile::remove(note);
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(drive("F:")->mounted);
}

// The names the program once used for its temporary files, planted as links to a user's file:
// connect and Unmap work and the user's file keeps its content.
void NetworkClientTest::plantedTemporaryLinksAreNeverFollowed() {
    const QString folder = QString::fromStdString(platform::linux_drives::drivesFolder());
    QVERIFY(QDir().mkpath(folder));
    const QString victim = shares_.session.home() + "/precious.txt";
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    const QString rememberedList = QString::fromStdString(platform::remembered::filePath());
    QVERIFY(QDir().mkpath(QFileInfo(rememberedList).path()));
    // The order matters: the checks below use the index, and the last entry is the note's real
    // name, the only one expected to change.
    const QStringList planted{folder + "/.F.remote.tmp", folder + "/F:.new",
                              rememberedList + ".tmp", folder + "/.F.remote"};
    for (const QString& path : planted)
        QVERIFY(QFile::link(victim, path));

    // Nothing sits at "F:" itself, so the connect goes ahead although the note's name is taken by
    // a link.
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(drive("F:")->mounted);
    QCOMPARE(drive("F:")->remoteName, std::string("\\\\127.0.0.1\\docs"));
    QCOMPARE(readAll(victim), QByteArray("precious"));
    QCOMPARE(cancel("F:"), error::Success);
    QCOMPARE(readAll(victim), QByteArray("precious"));
    // Links the program did not make stay; the one on the note's own name was replaced by
    // the note (a rename, which never writes through a link).
    QCOMPARE(snapshot(planted[0]), "link to " + QFile::encodeName(victim));
    QCOMPARE(snapshot(planted[1]), "link to " + QFile::encodeName(victim));
    QCOMPARE(snapshot(planted[2]), "link to " + QFile::encodeName(victim));
    // The note that took this link's place was removed again by the disconnect.
    QCOMPARE(snapshot(planted[3]), QByteArray("absent"));
    for (const QString& path : planted)
        QFile::remove(path);
}

// Notes of drives made before they carried the target hold the network path only.
void NetworkClientTest::notesWithoutTargetCountOnlyForLinksIntoGvfs() {
    const QString folder = QString::fromStdString(platform::linux_drives::drivesFolder());
    QVERIFY(QDir().mkpath(folder));
    // Builds a drive by hand in the short form: a link, and a note with the network path but no
    // target line.
    auto make = [&](const char* letter, const QString& target) {
        QVERIFY(QFile::link(target, folder + "/" + letter + ":"));
        QFile note(folder + "/." + letter + ".remote");
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("\\\\127.0.0.1\\docs\n");
    };
    // Both notes are alike and only the link targets differ: F: points into the FUSE folder and
    // counts as a drive, G: points to the home folder and does not.
    make("F", shares_.session.fuseFolder() + "/smb-share:server=127.0.0.1,share=gone");
    make("G", shares_.session.home());

    QCOMPARE(drive("F:")->remoteName, std::string("\\\\127.0.0.1\\docs"));
    QVERIFY(!drive("G:"));
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success); // its share is not mounted
    QVERIFY(drive("F:")->mounted);
    QCOMPARE(cancel("F:"), error::Success);
    QCOMPARE(cancel("G:"), error::NotConnected);
    QCOMPARE(snapshot(folder + "/G:"), "link to " + QFile::encodeName(shares_.session.home()));
    // Removed by hand, because G: is not recognised as a drive and cleanup() goes by the
    // recognised ones.
    QFile::remove(folder + "/G:");
    QFile::remove(folder + "/.G.remote");
}

void NetworkClientTest::restartedSmbDaemon() {
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success);
    // At least one, since more than one of these daemons may be running; gvfsd-fuse stays up,
    // unlike in deadFuseDaemon().
    QVERIFY(shares_.session.killDaemon(QStringLiteral("gvfsd-smb")) >= 1);
    // GVfs notices the lost daemon a moment later, and the drive is expected to read as unmounted
    // only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!gioListsShare("docs"), 5000);
    QVERIFY(!drive("F:")->mounted);

    // The reconnect starts a new gvfsd-smb; the first Unmap after it goes to that one.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(add("F:", "\\\\127.0.0.1\\docs"), error::Success);
    QVERIFY(drive("F:")->mounted);
    QCOMPARE(cancel("F:"), error::Success);
    qInfo("killed gvfsd-smb: reconnect and Unmap in %lld ms", timer.elapsed());
    QVERIFY(!drive("F:"));
    QTRY_VERIFY_WITH_TIMEOUT(!gioListsShare("docs"), 5000);

    // The same for a connection without a drive.
    QCOMPARE(add(std::string(), "\\\\127.0.0.1\\docs"), error::Success);
    // Without a drive there is no link to show the loss, so the test waits for the share to leave
    // GVfs's list before it connects again.
    QVERIFY(shares_.session.killDaemon(QStringLiteral("gvfsd-smb")) >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!gioListsShare("docs"), 5000);
    QCOMPARE(add(std::string(), "\\\\127.0.0.1\\docs"), error::Success);
    QCOMPARE(cancel("\\\\127.0.0.1\\docs"), error::Success);
    QTRY_VERIFY_WITH_TIMEOUT(!gioListsShare("docs"), 5000);
}

int main(int argc, char** argv) {
    // Checked before the application and test objects exist, so the probe runs without a
    // QCoreApplication and never starts the servers.
    if (qEnvironmentVariableIsSet("VARNEL_NETWORK_PROBE"))
        return probeWithoutBus();
    // Must exist before the tests run: noSessionBusIsNoNetwork() asks it for the path of this
    // executable.
    QCoreApplication app(argc, argv);
    NetworkClientTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_network_client.moc"
