/*
 * Runs a gnome-keyring-daemon for tests and works with it through command line tools, gdbus for
 * bus calls and secret-tool for passwords. start() launches and unlocks the daemon and succeeds
 * once its name is on the session bus, which the storing, searching and locking calls rely on.
 * Daemon and tools take the bus address and folders from this process's environment, so that has
 * to point at the wanted session beforehand.
 */
#include "support/keyring_daemon.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>

namespace testsupport {
namespace {

constexpr const char* LoginPassword = "varnel-login";

// Gives standard output only, and nothing at all if the program can't start. In that case exitCode
// isn't written, so callers preset it to -1; a crash gives -1 too. Closing the write channel is
// what ends the input for tools that read to its end.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
               int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool secretsOnBus() {
    // The bus itself is asked, and NameHasOwner doesn't start the service, so true means that a
    // keyring already runs.
    const QByteArray answer =
        run(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
             QStringLiteral("org.freedesktop.secrets")});
    return answer.contains("true");
}

} // namespace

bool KeyringDaemon::start(QString* why) {
    for (const char* tool : {"gnome-keyring-daemon", "secret-tool", "gdbus"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (gnome-keyring, libsecret-tools)")
                       .arg(QString::fromLatin1(tool));
            return false;
        }
    }
    daemon_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // Only errors are forwarded; standard output stays captured for the message below when the
    // daemon exits early.
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                   QStringLiteral("--replace"), QStringLiteral("--components=secrets")});
    if (!daemon_.waitForStarted()) {
        *why = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // --unlock reads the login password up to the end of its input.
    daemon_.write(LoginPassword);
    // No event loop runs here, so this wait is what pushes the password out.
    daemon_.waitForBytesWritten(2000);
    daemon_.closeWriteChannel();
    QElapsedTimer timer;
    timer.start();
    while (!secretsOnBus() && timer.elapsed() < 5000)
        QThread::msleep(20);
    if (!secretsOnBus()) {
        *why = QStringLiteral("the keyring did not appear on the session bus (%1)")
                   .arg(daemon_.state() == QProcess::NotRunning
                            ? QStringLiteral("gnome-keyring-daemon exited: ") +
                                  QString::fromLocal8Bit(daemon_.readAllStandardOutput())
                            : QStringLiteral("gnome-keyring-daemon runs"));
        // Last, because the message above depends on the daemon's state before it is stopped.
        stop();
        return false;
    }
    return true;
}

void KeyringDaemon::stop() {
    if (daemon_.state() == QProcess::NotRunning)
        return;
    // A paused process would leave SIGTERM pending and use up the whole wait.
    resume();
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000))
        daemon_.kill();
    daemon_.waitForFinished(1000);
}

// SIGSTOP leaves the process and its bus name in place but nothing answers, as with a hung
// service.
bool KeyringDaemon::pause() {
    return daemon_.state() == QProcess::Running && ::kill(pid_t(daemon_.processId()), SIGSTOP) == 0;
}

void KeyringDaemon::resume() {
    if (daemon_.state() == QProcess::Running)
        ::kill(pid_t(daemon_.processId()), SIGCONT);
}

bool KeyringDaemon::lock() {
    int code = -1;
    run(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
         QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.Secret.Service.Lock"),
         QStringLiteral("[objectpath '/org/freedesktop/secrets/collection/login']")},
        {}, &code);
    return code == 0;
}

// For user u1 and server srv the label is u1@srv. secret-tool reads the password from its input,
// and saving again with the same attributes replaces the item.
bool KeyringDaemon::storeNetworkPassword(const QString& user, const QString& server,
                                         const QByteArray& password) {
    int code = -1;
    run(QStringLiteral("secret-tool"),
        {QStringLiteral("store"), QStringLiteral("--label=") + user + QLatin1Char('@') + server,
         QStringLiteral("xdg:schema"), QStringLiteral("org.gnome.keyring.NetworkPassword"),
         QStringLiteral("user"), user, QStringLiteral("server"), server, QStringLiteral("protocol"),
         QStringLiteral("smb")},
        password, &code);
    return code == 0;
}

QString KeyringDaemon::entries(const QString& server) {
    QProcess process;
    // Merged to return whatever secret-tool prints on either stream, which run() wouldn't do.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("secret-tool"),
                  {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                   server, QStringLiteral("protocol"), QStringLiteral("smb")});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAll());
}

// Empty when nothing matches and also when the tool can't start, so the two look alike.
QByteArray KeyringDaemon::lookup(const QString& user, const QString& server) {
    return run(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("user"), user, QStringLiteral("server"),
                server, QStringLiteral("protocol"), QStringLiteral("smb")});
}

} // namespace testsupport
