/*
 * Runs network drives end to end with passwords kept in the desktop keyring, against a Samba
 * server, a GVfs session and a keyring daemon that are started once and shared by the tests. A
 * test typically puts a password in, directly through keyring_ or by running the program with
 * --save-password, then connects through network_ without giving a password and checks the result
 * code, the mounted drive and the file on the server. Wrong, missing, hung and locked keyrings
 * must end in a prompt logon failure. Drives and entries are removed after each test, and the test
 * that locks the keyring has to stay last.
 */
#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/file_copy.h"
#include "platform/linux/file_copy_smb.h"
#include "platform/linux/keyring.h"
#include "platform/linux/remembered_connections.h"
#include "support/keyring_daemon.h"
#include "support/samba_gvfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace error = platform::error;
using testsupport::SambaServer;

namespace {

// The keyring files a password under the bare server name, while the network client takes the
// whole share path. Both constants must name the same server, or a stored password would not be
// found for the share.
const QString Server = QStringLiteral("127.0.0.1");
const QString SecretShare = QStringLiteral("\\\\127.0.0.1\\secret");

// What one run of the program gave. exitCode stays -1 when the program could not be started, so
// such a run cannot pass for a success or for one of the refusals, which are 1 and 2.
struct Run {
    int exitCode = -1;
    QByteArray output; // standard output and error together
    qint64 ms = 0;
};

// The real program, as a user runs it from a terminal without a display: a window (or any
// QApplication) could not even start there.
Run varnel(const QStringList& arguments, const QByteArray& input, const QString& bus = {}) {
    // The changes go into a copy that is handed to the child, so another bus address or a missing
    // display does not touch the test's own session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!bus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    // With both channels in one, a check that the password is absent from the output covers the
    // error messages too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(VARNEL_PROGRAM), arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // Closing the channel gives the program an end of input after the last byte. Without it, a run
    // whose input stops before the password would wait for more until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        process.kill();
    run.ms = timer.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

// The program on a terminal of its own (a pseudo-terminal), answering each prompt once it shows.
// Gives everything the terminal displayed, and the exit status.
Run varnelOnTerminal(const QStringList& arguments,
                     const QList<QPair<QByteArray, QByteArray>>& dialogue) {
    Run run;
    std::vector<QByteArray> args{QByteArray(VARNEL_PROGRAM)};
    for (const QString& argument : arguments)
        args.push_back(argument.toLocal8Bit());
    // execv wants a null-terminated array of writable strings. The pointers lead into args, so
    // args must not change once they are taken. All this is built before the fork, which leaves
    // the child little to do before it becomes the program.
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error; the parent keeps
    // the other end in terminal, where it reads what is displayed and writes what is typed.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QElapsedTimer timer;
    timer.start();
    int next = 0;
    while (timer.elapsed() < 20000) {
        // The test is on all output so far, so a prompt that arrives in two reads is still
        // recognised. It must be the very end of the output, with its trailing space. Moving next
        // on keeps a prompt from being answered twice while it is still the last thing shown.
        if (next < dialogue.size() && run.output.endsWith(dialogue[next].first)) {
            const QByteArray& answer = dialogue[next].second;
            if (::write(terminal, answer.constData(), size_t(answer.size())) != answer.size())
                break;
            ++next;
        }
        pollfd wait{terminal, POLLIN, 0};
        // Waiting at most 100 ms at a time brings the loop back to its 20 second limit even when
        // the program says nothing.
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // the program has ended and closed the terminal
        run.output.append(buffer, int(n));
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(terminal);
    // Only a normal exit has a status to give; a child ended by a signal gives -1. 127 means that
    // the program could not be executed at all.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ms = timer.elapsed();
    return run;
}

// The three lines --save-password reads when it is not on a terminal: user, domain, password. An
// empty domain still takes its line, so user "u" with password "p" becomes "u\n\np\n".
QByteArray passwordInput(const char* user, const char* domain, const char* password) {
    return QByteArray(user) + '\n' + domain + '\n' + password + '\n';
}

} // namespace

// Holds the services and the client that the tests share. Qt Test runs the private slots in the
// order they are declared, with cleanup() after each test or data row, so the place of a test in
// this list matters.
class KeyringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void storedPasswordConnects();
    void wrongStoredPasswordIsALogonFailure();
    void savePasswordThenConnect();
    void terminalDoesNotEchoThePassword();
    void forgetPasswordRemovesTheEntry();
    void serverNameInAnyCase();
    void commandRefusesBadInput_data();
    void commandRefusesBadInput();
    void companionUsesTheStoredPassword();
    void copyLogsOnAsGvfsDoes_data();
    void copyLogsOnAsGvfsDoes();
    void noKeyringIsSaid();
    void hungKeyringIsALogonFailure();
    // Last: it leaves the keyring locked.
    void lockedKeyringNeitherAsksNorHangs();

private:
    std::uint32_t connect(const char* drive, const QString& remote) {
        // As the drive buttons call it: an empty password, no user name, no dialog.
        return network_->addConnection(platform::diskShare(drive, remote.toStdString()),
                                       std::string(), std::nullopt, 1);
    }
    // Writes through the drive and finds the file in the share's folder on the server.
    void writesThrough(const char* drive) {
        // QVERIFY and QCOMPARE return from this helper only: a failure here is recorded, but the
        // calling test goes on with its next line.
        const auto mapped = platform::linux_drives::findDrive(drive);
        QVERIFY(mapped && mapped->mounted);
        QFile file(QString::fromStdString(mapped->linkPath) + QStringLiteral("/from-keyring.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("through the keyring");
        file.close();
        // Read from the server's own folder, not back through the drive, so that data held only in
        // a cache on the client's side cannot satisfy the check.
        QFile arrived(shares_.samba.shareFolder(QStringLiteral("secret")) +
                      QStringLiteral("/from-keyring.txt"));
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QCOMPARE(arrived.readAll(), QByteArray("through the keyring"));
    }
    int storedEntries() { return keyring_.entries(Server).count(QStringLiteral("attribute.user")); }

    // The keyring is started after the shares and stopped before them. Members are destroyed in
    // reverse order, so the client goes first and the shares' session last.
    testsupport::SambaGvfs shares_;
    testsupport::KeyringDaemon keyring_;
    std::unique_ptr<platform::NetworkClient> network_;
};

void KeyringTest::initTestCase() {
    QString why;
    // A skip in initTestCase skips the whole test program, so a machine without the needed
    // services reports a reason instead of failures.
    if (!shares_.start(&why))
        QSKIP(qPrintable(why));
    if (!keyring_.start(&why))
        QSKIP(qPrintable(QStringLiteral("no desktop keyring: ") + why));
    // Set only once both services run. Until then the pointer is null, which cleanupTestCase() has
    // to allow for.
    network_ = platform::makeNetworkClient();
}

void KeyringTest::cleanup() {
    testsupport::SambaGvfs::disconnectAll(*network_);
    int removed = 0;
    platform::keyring::forget(Server.toStdString(), removed);
}

void KeyringTest::cleanupTestCase() {
    // Qt Test calls this after a skipped initTestCase too, when there is no client to disconnect
    // with.
    if (network_)
        cleanup();
    keyring_.stop();
    shares_.stop();
}

void KeyringTest::storedPasswordConnects() {
    QVERIFY(
        keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, SambaServer::Password));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(connect("S:", SecretShare), error::Success);
    qInfo("connect with a keyring password: %lld ms", timer.elapsed());
    writesThrough("S:");
}

void KeyringTest::wrongStoredPasswordIsALogonFailure() {
    QVERIFY(keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, "not-the-password"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(connect("S:", SecretShare), error::LogonFailure);
    // The time is checked as well as the code: a refusal that came only after a long wait would
    // leave the user in front of a stuck window.
    QVERIFY2(timer.elapsed() < 8000, "a refused password must fail in seconds");
    QVERIFY(!platform::linux_drives::findDrive("S:"));
    // The whole list must be empty, not just free of S:, so this also relies on earlier tests
    // leaving nothing remembered. A refused connection that stayed in the list would be tried
    // again by the logon companion.
    QVERIFY(platform::remembered::load().empty());
}

void KeyringTest::savePasswordThenConnect() {
    // A first, wrong entry for the same user is replaced, not kept beside the new one.
    Run saved = varnel({"--save-password", SecretShare},
                       passwordInput(SambaServer::PasswordUser, "", "first-try"));
    QCOMPARE(saved.exitCode, 0);
    saved = varnel({"--save-password", SecretShare},
                   passwordInput(SambaServer::PasswordUser, "", SambaServer::Password));
    QVERIFY2(saved.exitCode == 0, saved.output.constData());
    QVERIFY(!saved.output.contains(SambaServer::Password));
    QVERIFY(!saved.output.contains("first-try"));
    qInfo("--save-password: %lld ms", saved.ms);
    // Two saves for one user must leave one entry. With two, which password a logon gets would be
    // a matter of chance.
    QCOMPARE(storedEntries(), 1);
    // Where GVfs reads it.
    QCOMPARE(keyring_.lookup(SambaServer::PasswordUser, Server), QByteArray(SambaServer::Password));

    QCOMPARE(connect("T:", SecretShare), error::Success);
    writesThrough("T:");
}

void KeyringTest::terminalDoesNotEchoThePassword() {
    // Each answer ends with a newline, as the Enter key would; for the domain, Enter alone means
    // none.
    const Run run = varnelOnTerminal({"--save-password", SecretShare},
                                     {{"User name: ", QByteArray(SambaServer::PasswordUser) + '\n'},
                                      {"Domain (empty for none): ", "\n"},
                                      {"Password: ", QByteArray(SambaServer::Password) + '\n'}});
    QVERIFY2(run.exitCode == 0, run.output.constData());
    // The user name shows as it is typed; the password never does.
    QVERIFY2(run.output.contains(QByteArray("User name: ") + SambaServer::PasswordUser),
             run.output.constData());
    // The check before this one shows that the terminal does echo what is typed, so the missing
    // password proves that the program turned the echo off for it.
    QVERIFY2(!run.output.contains(SambaServer::Password), run.output.constData());
    QCOMPARE(keyring_.lookup(SambaServer::PasswordUser, Server), QByteArray(SambaServer::Password));
    QCOMPARE(connect("T:", SecretShare), error::Success);
}

void KeyringTest::forgetPasswordRemovesTheEntry() {
    QCOMPARE(varnel({"--save-password", SecretShare},
                    passwordInput(SambaServer::PasswordUser, "VARNELTEST", SambaServer::Password))
                 .exitCode,
             0);
    QCOMPARE(storedEntries(), 1);
    // The forget command below is given neither user nor domain, so an entry with a domain must be
    // found by its server alone.
    QVERIFY(keyring_.entries(Server).contains(QStringLiteral("attribute.domain = VARNELTEST")));

    const Run forgotten = varnel({"--forget-password", SecretShare}, {});
    QVERIFY2(forgotten.exitCode == 0, forgotten.output.constData());
    QCOMPARE(storedEntries(), 0);
    QCOMPARE(connect("U:", SecretShare), error::LogonFailure);

    // Forgetting a second time finds nothing and must say so with exit code 1, so a script can
    // tell it from a removal.
    const Run again = varnel({"--forget-password", SecretShare}, {});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains("No password is stored"), again.output.constData());
}

void KeyringTest::serverNameInAnyCase() {
    // Saved in one spelling, used in two others and forgotten in yet another: the server name must
    // be brought to one form both when storing and when looking up.
    QCOMPARE(varnel({"--save-password", "\\\\LocalHost\\secret"},
                    passwordInput(SambaServer::PasswordUser, "", SambaServer::Password))
                 .exitCode,
             0);
    QCOMPARE(connect("V:", QStringLiteral("\\\\LOCALHOST\\secret")), error::Success);
    QCOMPARE(connect("W:", QStringLiteral("\\\\localhost\\secret")), error::Success);
    cleanup();
    QCOMPARE(varnel({"--forget-password", "\\\\LOCALHOST\\secret"}, {}).exitCode, 0);
    QCOMPARE(connect("V:", QStringLiteral("\\\\localhost\\secret")), error::LogonFailure);
}

void KeyringTest::commandRefusesBadInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // 2 is expected for arguments or input that cannot be accepted as they stand, 1 where the user
    // name is empty or the input ends too early.
    QTest::addColumn<int>("exitCode");
    // The password is a text that occurs nowhere else, so finding it in the output can only mean
    // that the program repeated its input.
    const QByteArray good = passwordInput(SambaServer::PasswordUser, "", "pw-never-shown");
    auto row = [&](const char* name, QStringList arguments, QByteArray input, int exitCode) {
        QTest::newRow(name) << arguments << input << exitCode;
    };
    row("no path", {"--save-password"}, good, 2);
    row("two paths", {"--save-password", SecretShare, SecretShare}, good, 2);
    row("forget without a path", {"--forget-password"}, {}, 2);
    row("forward slashes", {"--save-password", "//127.0.0.1/secret"}, good, 2);
    // Without the C++ escapes this is three backslashes and "secret": the computer's name between
    // the second and the third is empty.
    row("no computer", {"--save-password", "\\\\\\secret"}, good, 2);
    row("user in the host", {"--save-password", "\\\\u@127.0.0.1\\secret"}, good, 2);
    row("slash in the host", {"--save-password", "\\\\127.0.0.1/x\\secret"}, good, 2);
    row("host like an option", {"--save-password", "\\\\-rf\\secret"}, good, 2);
    row("non-ASCII host", {"--save-password", QString::fromUtf8("\\\\h\xc3\xa4st\\s")}, good, 2);
    row("empty user", {"--save-password", SecretShare}, passwordInput("", "", "pw-never-shown"), 1);
    row("input ends before the password", {"--save-password", SecretShare},
        QByteArray(SambaServer::PasswordUser) + "\n", 1);
    // The keyring takes a NUL byte as the end of a text: "al" and "P" would be stored.
    row("NUL in the user", {"--save-password", SecretShare},
        QByteArray("al\0ice\n\npw-never-shown\n", 23), 2);
    // The length is given because a QByteArray made from a plain literal stops at the first NUL.
    // 19 is two newlines, the 14 letters of the password, the NUL, "w" and a newline; change the
    // text and the number must follow.
    row("NUL in the password", {"--save-password", SecretShare},
        QByteArray(SambaServer::PasswordUser) + QByteArray("\n\npw-never-shown\0w\n", 19), 2);
    // 14 bytes repeated 750,000 times make 10,500,000 bytes, which must be refused without being
    // stored or repeated in the message.
    row("10 MB password", {"--save-password", SecretShare},
        QByteArray(SambaServer::PasswordUser) + "\n\n" +
            QByteArray("pw-never-shown").repeated(750000) + "\n",
        2);
}

void KeyringTest::commandRefusesBadInput() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    const Run run = varnel(arguments, input);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.output.isEmpty()); // says why
    QVERIFY(!run.output.contains("pw-never-shown"));
    // A refusal must come before anything is written: not even a shortened name or password may be
    // left in the keyring.
    QCOMPARE(storedEntries(), 0);
}

void KeyringTest::companionUsesTheStoredPassword() {
    QVERIFY(
        keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, SambaServer::Password));
    // The companion takes no drive on its command line; it finds R: in this remembered list, so
    // the entry must be there before it starts.
    QVERIFY(platform::remembered::remember({"R:", SecretShare.toStdString()}));
    // The test before unmounted this share a moment ago. For a second or so after that the
    // kernel's cache of the FUSE folder still leads to the old mount, and a new mount at the same
    // path answers EIO. A connect in this process waits that out, but the companion is a process
    // of its own that knows nothing of the unmount (at a logon nothing was unmounted just before),
    // so the test waits here.
    QTest::qWait(2500);
    QProcess companion;
    companion.start(QStringLiteral(VARNEL_RECONNECT), {QStringLiteral("--verbose")});
    QVERIFY(companion.waitForFinished(30000));
    const QByteArray report = companion.readAllStandardOutput();
    QVERIFY2(companion.exitCode() == 0, report.constData());
    // A line of the report is the drive, the remote path and the result code, separated by tabs; 0
    // is a connected drive.
    QVERIFY2(report.contains("R:\t\\\\127.0.0.1\\secret\t0"), report.constData());
    // The drive was mounted by another process, so findDrive has to see it from the system's state
    // and not from anything this process keeps.
    writesThrough("R:");
}

// A copy into a share opens a connection of its own with the password GVfs reads from the
// keyring; where it cannot log on so, it leaves the share to GVfs, and the copy still arrives
// with its time.
void KeyringTest::copyLogsOnAsGvfsDoes_data() {
    QTest::addColumn<QByteArray>("stored"); // the keyring's password; empty: none
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("ownConnection");
    QTest::newRow("stored password")
        << QByteArray(SambaServer::Password) << "smb://127.0.0.1/secret/" << true;
    QTest::newRow("user named, no password kept")
        << QByteArray() << QString("smb://%1@127.0.0.1/secret/").arg(SambaServer::PasswordUser)
        << false;
    QTest::newRow("wrong password kept")
        << QByteArray("not-the-password") << "smb://127.0.0.1/secret/" << false;
}

void KeyringTest::copyLogsOnAsGvfsDoes() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, location);
    QFETCH(bool, ownConnection);
    if (!stored.isEmpty())
        QVERIFY(keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, stored));
    // Only the outcome counts: the connection is a temporary and is gone at the end of this
    // statement, before the drive is mapped.
    QCOMPARE(bool(platform::linux_files::connectShare(location.toStdString())), ownConnection);

    // The mapped drive, made with the right password whatever the keyring holds.
    platform::NetResource resource;
    resource.dwType = platform::net::RESOURCETYPE_DISK;
    resource.lpLocalName = std::string("C:");
    resource.lpRemoteName = SecretShare.toStdString();
    // Password and user are given here, unlike in connect(), so the drive is there in the rows
    // where the keyring has no password or a wrong one.
    QCOMPARE(network_->addConnection(resource, SambaServer::Password, SambaServer::PasswordUser, 0),
             error::Success);
    const auto mapped = platform::linux_drives::findDrive("C:");
    QVERIFY(mapped && mapped->mounted);
    QTemporaryDir from;
    QFile source(from.filePath("copied.txt"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("copied with a password");
    source.close();
    // The first time is the last access, the second the last modification, and only the second is
    // compared on the server. It is set after the file is closed, as a later write would replace
    // it with the current time.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source.fileName()).constData(), times, 0), 0);
    {
        // The block ends the copy session before the file on the server is examined, so nothing of
        // the copy is still open then.
        const auto session = platform::linux_files::beginCopy(
            QFile::encodeName(from.path()).toStdString(), mapped->linkPath, [] {});
        const auto result = session->copyFile(QFile::encodeName(source.fileName()).toStdString(),
                                              mapped->linkPath + "/copied.txt");
        QVERIFY2(result.ok, result.message.c_str());
    }
    const QString arrived =
        shares_.samba.shareFolder(QStringLiteral("secret")) + QStringLiteral("/copied.txt");
    QFile onServer(arrived);
    QVERIFY(onServer.open(QIODevice::ReadOnly));
    QCOMPARE(onServer.readAll(), QByteArray("copied with a password"));
    QCOMPARE(QFileInfo(arrived).lastModified().toSecsSinceEpoch(), qint64(1234567890));
    // The rows share one target name. A file left here could make the next row pass with this
    // row's copy.
    QVERIFY(QFile::remove(arrived));
}

void KeyringTest::noKeyringIsSaid() {
    const QByteArray input = passwordInput(SambaServer::PasswordUser, "", "pw-never-shown");
    // Neither address gives the program a session bus; the second names a socket that does not
    // exist. Both commands must then say that there is no keyring, with exit code 1, and not claim
    // success or that nothing is stored.
    for (const char* bus : {"disabled:", "unix:path=/nonexistent/bus"}) {
        const Run saved = varnel({"--save-password", SecretShare}, input, QString::fromLatin1(bus));
        QCOMPARE(saved.exitCode, 1);
        QVERIFY2(saved.output.contains("no desktop keyring"), saved.output.constData());
        QVERIFY(!saved.output.contains("pw-never-shown"));
        const Run forgotten =
            varnel({"--forget-password", SecretShare}, {}, QString::fromLatin1(bus));
        QCOMPARE(forgotten.exitCode, 1);
        QVERIFY2(forgotten.output.contains("no desktop keyring"), forgotten.output.constData());
    }
}

// A keyring that does not answer is answered as a locked one: gvfsd-smb would wait for it in
// the middle of the mount, and "network path not found" would send the user the wrong way.
void KeyringTest::hungKeyringIsALogonFailure() {
    QVERIFY(
        keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, SambaServer::Password));
    QVERIFY(keyring_.pause());
    // A failed check returns from the test at once. Without the guard the daemon would stay
    // paused, and cleanup() and the tests after this one would face a keyring that does not
    // answer.
    auto resume = qScopeGuard([&] { keyring_.resume(); });
    // The password is stored for the server and not for a share, so a second share on the same
    // server meets the same silent keyring.
    for (const QString& share : {SecretShare, QStringLiteral("\\\\127.0.0.1\\docs")}) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(connect("K:", share), error::LogonFailure);
        const qint64 ms = timer.elapsed();
        qInfo("connect to %s with a hung keyring: %lld ms", qPrintable(share), ms);
        QVERIFY2(ms < 5000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        QVERIFY(!platform::linux_drives::findDrive("K:"));
    }
    // The rest of the test needs the keyring now, not at the end of the scope; dismissing the
    // guard keeps it from being resumed a second time.
    resume.dismiss();
    keyring_.resume();
    // Once it answers again, the stored password connects.
    QCOMPARE(connect("K:", SecretShare), error::Success);
    writesThrough("K:");
}

void KeyringTest::lockedKeyringNeitherAsksNorHangs() {
    QVERIFY(
        keyring_.storeNetworkPassword(SambaServer::PasswordUser, Server, SambaServer::Password));
    QVERIFY(platform::remembered::remember({"L:", SecretShare.toStdString()}));
    // The keyring shows its unlock dialog through this bus service; here it only leaves a mark.
    const QString services = shares_.session.dataHome() + QStringLiteral("/dbus-1/services");
    // The file appears only if something on the bus calls the prompter: the bus then starts the
    // service, whose whole work is to touch this path.
    const QString asked = shares_.session.home() + QStringLiteral("/unlock-dialog-asked");
    QVERIFY(QDir().mkpath(services));
    QFile prompter(services + QStringLiteral("/org.gnome.keyring.SystemPrompter.service"));
    QVERIFY(prompter.open(QIODevice::WriteOnly));
    prompter.write(QStringLiteral("[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\n"
                                  "Exec=/usr/bin/touch %1\n")
                       .arg(asked)
                       .toUtf8());
    // Closing writes the service file out in full, which has to happen before the bus is told to
    // read its configuration again.
    prompter.close();
    QProcess::execute(QStringLiteral("gdbus"),
                      {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ReloadConfig"});
    // Locked only after the password is stored, so the entry exists but cannot be read: a
    // different case from having none.
    QVERIFY(keyring_.lock());

    // The logon companion: no unlock prompt, no wait for one; the share is skipped.
    QProcess companion;
    QElapsedTimer timer;
    timer.start();
    companion.start(QStringLiteral(VARNEL_RECONNECT), {QStringLiteral("--verbose")});
    QVERIFY(companion.waitForFinished(30000));
    const qint64 companionMs = timer.elapsed();
    const QByteArray report = companion.readAllStandardOutput();
    // The same line as for a drive that connects, but with the logon failure's code in place of 0.
    // One skipped share is enough to make the exit code 1.
    QVERIFY2(report.contains("L:\t\\\\127.0.0.1\\secret\t1326"), report.constData());
    QCOMPARE(companion.exitCode(), 1);
    QVERIFY2(companionMs < 5000, qPrintable(QStringLiteral("took %1 ms").arg(companionMs)));
    qInfo("reconnect with a locked keyring: %lld ms", companionMs);
    QVERIFY(!platform::linux_drives::findDrive("L:"));

    // The window's connect answers the same way.
    timer.restart();
    QCOMPARE(connect("M:", SecretShare), error::LogonFailure);
    QVERIFY(timer.elapsed() < 5000);

    // Nothing is removed behind the user's back, and the command says why.
    const Run forgotten = varnel({"--forget-password", SecretShare}, {});
    QCOMPARE(forgotten.exitCode, 1);
    QVERIFY2(forgotten.output.contains("locked"), forgotten.output.constData());
    // The entry can still be listed while the keyring is locked, which is how the test sees that
    // the refused command removed nothing.
    QCOMPARE(storedEntries(), 1);
    // Checked at the very end, so it covers the companion, the connect in this process and the
    // forget command together.
    QVERIFY2(!QFile::exists(asked), "the keyring was asked to show its unlock dialog");
}

// Runs the tests with a QCoreApplication, so this program needs no display either.
QTEST_GUILESS_MAIN(KeyringTest)
#include "tst_keyring.moc"
