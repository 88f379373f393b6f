/*
 * Runs a private smbd for tests, from its folder tree and configuration to the end of its last
 * process, with the port, process and tool helpers that this needs. start() clears leftovers,
 * writes smb.conf, prepares the system and Samba accounts and then launches the daemon, each step
 * relying on those before it. The configuration path links start and stop: smbd gets it on its
 * command line, and stop() finds the processes by it. pid_ and createdUser_ record what stop() has
 * to undo.
 */
#include "support/samba_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool loopbackPortOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With no listener, loopback refuses the connection at once, so this can be called in a
    // polling loop.
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// Each find() scans /proc afresh, so SIGKILL goes only to processes that still match after the
// wait, including ones started meanwhile. The marker must not be empty, as an empty one is found
// in every file that can be read; the callers pass full paths.
void stopProcessesMentioning(const QString& marker, bool inEnvironment) {
    const QByteArray needle = marker.toLocal8Bit();
    auto find = [&] {
        QList<qint64> pids;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid || pid == ::getpid())
                continue;
            QFile file(
                QStringLiteral("/proc/%1/%2").arg(entry, inEnvironment ? "environ" : "cmdline"));
            // Both files separate their entries with NUL bytes, so a plain byte search finds the
            // marker within an entry. A process that ended after the listing fails to open and is
            // passed over.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                pids << pid;
        }
        return pids;
    };
    for (qint64 pid : find())
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Gives up after 3 s, or goes on as soon as nothing matches.
    while (!find().isEmpty() && timer.elapsed() < 3000)
        QThread::msleep(20);
    for (qint64 pid : find())
        ::kill(pid_t(pid), SIGKILL);
}

bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    // Sends end of file, without which a tool that reads its input to the end would wait until the
    // time-out.
    process.closeWriteChannel();
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString SambaServer::configPath() const {
    return dir_.filePath(QStringLiteral("smb.conf"));
}

QString SambaServer::shareFolder(const QString& share) const {
    return dir_.filePath(QStringLiteral("shares/") + share);
}

// A failure after the account was created leaves createdUser_ set, so stop() still removes the
// account although pid_ is 0.
bool SambaServer::start(QString* why) {
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root to run smbd on port 445");
        return false;
    }
    const QString smbd = QStandardPaths::findExecutable(
        QStringLiteral("smbd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (smbd.isEmpty()) {
        *why = QStringLiteral("smbd is not installed");
        return false;
    }
    // A server a killed run left would hold the port.
    removeLeftovers(QStringLiteral("smb"));
    // Tested after the cleanup, so only a foreign server counts. Without this test, such a server
    // would also satisfy the wait for port 445 below.
    if (loopbackPortOpen(445)) {
        *why = QStringLiteral("127.0.0.1:445 is taken by another server");
        return false;
    }
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir root(dir_.path());
    for (const char* sub :
         {"run", "lock", "state", "cache", "private", "ncalrpc", "binddns", "usershares", "log",
          "spool", "shares/public", "shares/docs", "shares/secret"})
        root.mkpath(QString::fromLatin1(sub));
    // Guests act as the account "nobody", which does not own this folder, so others need write
    // access.
    QFile::setPermissions(shareFolder(QStringLiteral("public")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::WriteOther |
                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                              QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    ::chmod(dir_.filePath(QStringLiteral("spool")).toLocal8Bit().constData(), 01777);
    {
        QFile readme(shareFolder(QStringLiteral("docs")) + QStringLiteral("/readme.txt"));
        readme.open(QIODevice::WriteOnly);
        readme.write("hello from docs\n");
    }
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);

    const QString d = dir_.path();
    // One arg() call fills in %1 and %2 and leaves %m and %s for smbd to expand. "bad user" makes
    // an unknown user name a guest, while a wrong password for an existing account is still
    // refused. A print job ends up in the spool folder as "printed-" and its file name.
    const QString conf = QStringLiteral(R"([global]
    workgroup = VARNELTEST
    server string = Varnel test server
    interfaces = lo
    bind interfaces only = yes
    smb ports = 445
    disable netbios = yes
    server role = standalone server
    pid directory = %1/run
    lock directory = %1/lock
    state directory = %1/state
    cache directory = %1/cache
    private dir = %1/private
    ncalrpc dir = %1/ncalrpc
    binddns dir = %1/binddns
    usershare path = %1/usershares
    log file = %1/log/log.%m
    passdb backend = tdbsam:%1/private/passdb.tdb
    map to guest = bad user
    guest account = nobody
    load printers = no
    printing = bsd
    printcap name = /dev/null
    disable spoolss = yes

[public]
    path = %1/shares/public
    guest ok = yes
    writable = yes

[docs]
    path = %1/shares/docs
    guest ok = yes
    read only = yes

[secret]
    path = %1/shares/secret
    valid users = %2
    guest ok = no
    writable = yes

[printer]
    path = %1/spool
    printable = yes
    guest ok = yes
    print command = mv %s %1/spool/printed-%s
)")
                             .arg(d, QString::fromLatin1(PasswordUser));
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0) {
        *why = QStringLiteral("cannot write smb.conf");
        return false;
    }
    file.close();

    // Only an account created here is marked for removal; one that existed before survives stop().
    if (!runTool(QStringLiteral("id"), {QString::fromLatin1(PasswordUser)})) {
        if (!runTool(QStringLiteral("useradd"),
                     {QStringLiteral("-M"), QStringLiteral("-s"),
                      QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(PasswordUser)})) {
            *why = QStringLiteral("cannot create the account for the password share");
            return false;
        }
        createdUser_ = true;
    }
    // smbd opens files with the rights of the logged-in account, so the folder, made by root, has
    // to belong to it.
    const passwd* account = ::getpwnam(PasswordUser);
    if (!account || ::chown(shareFolder(QStringLiteral("secret")).toLocal8Bit().constData(),
                            account->pw_uid, account->pw_gid) != 0) {
        *why = QStringLiteral("cannot give the password share to its account");
        return false;
    }
    // With -t, pdbedit reads the password and its repetition from standard input, one per line.
    const QByteArray password = QByteArray(Password) + "\n" + Password + "\n";
    if (!runTool(QStringLiteral("pdbedit"),
                 {QStringLiteral("-s"), configPath(), QStringLiteral("-a"), QStringLiteral("-u"),
                  QString::fromLatin1(PasswordUser), QStringLiteral("-t")},
                 password)) {
        *why = QStringLiteral("pdbedit could not add the share account");
        return false;
    }

    // With -D the launched process returns once the daemon is in the background, so success here
    // does not yet mean that the port is open.
    if (!runTool(smbd, {QStringLiteral("-D"), QStringLiteral("-s"), configPath()})) {
        *why = QStringLiteral("smbd did not start");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!loopbackPortOpen(445) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QFile pidFile(d + QStringLiteral("/run/smbd.pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        pid_ = pidFile.readAll().trimmed().toLongLong();
    if (!loopbackPortOpen(445)) {
        stop();
        *why = QStringLiteral("smbd does not answer on 127.0.0.1:445");
        return false;
    }
    if (pid_ <= 0)
        pid_ = 1; // running; its processes are found by the config path anyway
    return true;
}

void SambaServer::stop() {
    // A pid_ of 1 only marks a server whose PID file gave no number; a signal to PID 1 would go to
    // init.
    if (pid_ > 1)
        ::kill(pid_t(pid_), SIGTERM);
    // Reaches the remaining smbd processes and waits for them, so that none still runs as the
    // account when userdel removes it.
    if (pid_ > 0)
        stopProcessesMentioning(configPath());
    pid_ = 0;
    if (createdUser_) {
        runTool(QStringLiteral("userdel"), {QString::fromLatin1(PasswordUser)});
        createdUser_ = false;
    }
}

} // namespace testsupport
