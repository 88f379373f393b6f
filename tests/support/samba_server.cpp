/*
 * Runs a private smbd for tests and undoes what was set up for it. start() checks for root, the
 * smbd program, leftovers and a free port before it writes the configuration, then creates the
 * account where one is needed and hands over to startServer(). A name in onlyShare_ selects the
 * single guest share without an account, an empty one the four shares. pid_ and createdUser_
 * record what stop() has to undo, and the path of smb.conf doubles as the mark that finds smbd's
 * processes in /proc.
 */
#include "support/samba_server.h"

#include "support/smb_conf.h"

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

// Makes a real connection and drops it at once. A closed loopback port is refused immediately, so
// this can be polled in a short loop; a failing socket() counts as closed.
bool loopbackPortOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// Scans /proc afresh for each round of signals, so processes that ended or started in between are
// accounted for. The marker has to be specific, as any other process that carries it is signalled.
void stopProcessesMentioning(const QString& marker, bool inEnvironment) {
    const QByteArray needle = marker.toLocal8Bit();
    auto find = [&] {
        QList<qint64> pids;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            // The number check also drops /proc/self, which would otherwise lead back to this
            // process.
            if (!isPid || pid == ::getpid())
                continue;
            QFile file(
                QStringLiteral("/proc/%1/%2").arg(entry, inEnvironment ? "environ" : "cmdline"));
            // A process can end between the listing and the open, which then fails and skips it.
            // Arguments in cmdline are separated by zero bytes, so the marker must lie within one
            // argument.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                pids << pid;
        }
        return pids;
    };
    for (qint64 pid : find())
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Leaves as soon as nothing matches, at the latest after about 3 s. An ended process that is
    // not yet reaped has an empty cmdline, so it does not hold up the loop.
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
    // Tools that read up to the end of their input would hang without this. The channel closes
    // after the buffered input is written.
    process.closeWriteChannel();
    // The exit code means something only after a normal exit. After a timeout the destructor of
    // QProcess kills the tool.
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString SambaServer::configPath() const {
    return dir_.filePath(QStringLiteral("smb.conf"));
}

QString SambaServer::shareFolder(const QString& share) const {
    return dir_.filePath(QStringLiteral("shares/") + share);
}

bool SambaServer::writeConfig() {
    const QString d = dir_.path();
    const QStringList global = {
        QStringLiteral("interfaces = lo"),
        QStringLiteral("bind interfaces only = yes"),
        QStringLiteral("smb ports = %1").arg(port_),
        QStringLiteral("disable netbios = yes"),
    };
    // Adds up to mode 0777. It is set explicitly because the umask takes bits away from the
    // folders that mkpath makes.
    const auto openToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                           QFileDevice::WriteOther | QFileDevice::ExeOther |
                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    if (!onlyShare_.isEmpty()) {
        // Guests are served as nobody, who may write anywhere in it.
        QDir().mkpath(shareFolder(onlyShare_));
        ::chmod(shareFolder(onlyShare_).toLocal8Bit().constData(), 01777);
        return writeSmbConf(configPath(), {d,
                                           global,
                                           {{onlyShare_,
                                             {QStringLiteral("path = ") + shareFolder(onlyShare_),
                                              QStringLiteral("guest ok = yes"),
                                              QStringLiteral("writable = yes")}}}});
    }
    for (const char* sub : {"spool", "shares/public", "shares/docs", "shares/secret"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(shareFolder(QStringLiteral("public")), openToAll);
    ::chmod(dir_.filePath(QStringLiteral("spool")).toLocal8Bit().constData(), 01777);
    {
        // The block closes the file, so its text is written out before smbd starts.
        QFile readme(shareFolder(QStringLiteral("docs")) + QStringLiteral("/readme.txt"));
        readme.open(QIODevice::WriteOnly);
        readme.write("hello from docs\n");
    }
    // Nothing reaches a real printer: the print command renames the job within the spool folder,
    // where a test can find it by the prefix "printed-".
    return writeSmbConf(
        configPath(),
        {d,
         global + QStringList{QStringLiteral("workgroup = VARNELTEST"),
                              QStringLiteral("server string = Varnel test server"),
                              QStringLiteral("server role = standalone server"),
                              QStringLiteral("disable spoolss = yes")},
         {{QStringLiteral("public"),
           {QStringLiteral("path = ") + shareFolder(QStringLiteral("public")),
            QStringLiteral("guest ok = yes"), QStringLiteral("writable = yes")}},
          {QStringLiteral("docs"),
           {QStringLiteral("path = ") + shareFolder(QStringLiteral("docs")),
            QStringLiteral("guest ok = yes"), QStringLiteral("read only = yes")}},
          {QStringLiteral("secret"),
           {QStringLiteral("path = ") + shareFolder(QStringLiteral("secret")),
            QStringLiteral("valid users = ") + QString::fromLatin1(PasswordUser),
            QStringLiteral("guest ok = no"), QStringLiteral("writable = yes")}},
          {QStringLiteral("printer"),
           {QStringLiteral("path = ") + d + QStringLiteral("/spool"),
            QStringLiteral("printable = yes"), QStringLiteral("guest ok = yes"),
            QStringLiteral("print command = mv %s ") + d + QStringLiteral("/spool/printed-%s")}}}});
}

bool SambaServer::start(QString* why) {
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root to run smbd on port %1").arg(port_);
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
    if (loopbackPortOpen(port_)) {
        *why = QStringLiteral("127.0.0.1:%1 is taken by another server").arg(port_);
        return false;
    }
    // QTemporaryDir opens its folder to the owner alone. Mode 0755 lets the accounts that smbd
    // acts as pass through to the shares below.
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
    // Has to come before pdbedit, which reads this file and so adds the account to the folder's
    // own password database instead of the system's.
    if (!writeConfig()) {
        *why = QStringLiteral("cannot write smb.conf");
        return false;
    }
    if (!onlyShare_.isEmpty())
        return startServer(smbd, why);

    // id fails for an unknown name. An account that was there before leaves createdUser_ false, so
    // stop() does not delete it.
    if (!runTool(QStringLiteral("id"), {QString::fromLatin1(PasswordUser)})) {
        if (!runTool(QStringLiteral("useradd"),
                     {QStringLiteral("-M"), QStringLiteral("-s"),
                      QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(PasswordUser)})) {
            *why = QStringLiteral("cannot create the account for the password share");
            return false;
        }
        createdUser_ = true;
    }
    const passwd* account = ::getpwnam(PasswordUser);
    if (!account || ::chown(shareFolder(QStringLiteral("secret")).toLocal8Bit().constData(),
                            account->pw_uid, account->pw_gid) != 0) {
        *why = QStringLiteral("cannot give the password share to its account");
        return false;
    }
    // pdbedit -t reads the password and its repetition from standard input, one on each line.
    const QByteArray password = QByteArray(Password) + "\n" + Password + "\n";
    if (!runTool(QStringLiteral("pdbedit"),
                 {QStringLiteral("-s"), configPath(), QStringLiteral("-a"), QStringLiteral("-u"),
                  QString::fromLatin1(PasswordUser), QStringLiteral("-t")},
                 password)) {
        *why = QStringLiteral("pdbedit could not add the share account");
        return false;
    }

    return startServer(smbd, why);
}

bool SambaServer::startServer(const QString& smbd, QString* why) {
    if (!runTool(smbd, {QStringLiteral("-D"), QStringLiteral("-s"), configPath()})) {
        *why = QStringLiteral("smbd did not start");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // smbd -D puts itself in the background, so its success does not yet mean that the port is
    // open.
    while (!loopbackPortOpen(port_) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QFile pidFile(dir_.path() + QStringLiteral("/run/smbd.pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        pid_ = pidFile.readAll().trimmed().toLongLong();
    if (!loopbackPortOpen(port_)) {
        stop();
        *why = QStringLiteral("smbd does not answer on 127.0.0.1:%1").arg(port_);
        return false;
    }
    if (pid_ <= 0)
        pid_ = 1; // running; its processes are found by the config path anyway
    return true;
}

// Can be called again, as the destructor does after an explicit stop: the cleared pid_ and
// createdUser_ turn a second call into nothing.
void SambaServer::stop() {
    // A pid_ of 1 marks a running server whose PID is unknown. It must not be signalled, since PID
    // 1 is init; the search by config path ends that server.
    if (pid_ > 1)
        ::kill(pid_t(pid_), SIGTERM);
    if (pid_ > 0)
        stopProcessesMentioning(configPath());
    pid_ = 0;
    // Comes after the processes have ended, because userdel refuses an account that is still in
    // use.
    if (createdUser_) {
        runTool(QStringLiteral("userdel"), {QString::fromLatin1(PasswordUser)});
        createdUser_ = false;
    }
}

} // namespace testsupport
