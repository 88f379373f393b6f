#include "support/lan_fixture.h"

#include "support/samba_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString sbin(const QString& name) {
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

void endProcess(qint64& pid) {
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    pid = 0;
}

} // namespace

LanFixture::LanFixture(QStringList serverNames) : serverNames_(std::move(serverNames)) {
    tag_ = QStringLiteral("vl%1").arg(::getpid() % 100000);
}

QString LanFixture::clientHome() const {
    return dir_.filePath(QStringLiteral("client"));
}

bool LanFixture::ip(const QStringList& arguments, QString* why) {
    QProcess process;
    process.start(sbin(QStringLiteral("ip")), arguments);
    const bool ok = process.waitForFinished(10000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && why)
        *why =
            QStringLiteral("ip %1 failed: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return ok;
}

bool LanFixture::start(QString* why, int waitMs) {
    unavailable_ = true;
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root to create network namespaces");
        return false;
    }
    for (const char* tool : {"ip", "smbd", "nmbd", "smbtree"}) {
        if (sbin(QString::fromLatin1(tool)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return false;
        }
    }
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);

    const QString bridge = tag_ + QStringLiteral("br");
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), bridge}, why)) {
        *why = QStringLiteral("cannot create network namespaces: ") + *why;
        return false;
    }
    unavailable_ = false;
    namespaces_ << bridge;
    if (!ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("add"),
             QStringLiteral("br0"), QStringLiteral("type"), QStringLiteral("bridge")},
            why) ||
        !ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("br0"), QStringLiteral("up")},
            why))
        return false;

    // Members: the servers, then the client.
    QStringList members;
    for (int i = 0; i < serverNames_.size(); ++i) {
        Server server;
        server.name = serverNames_[i];
        server.ns = tag_ + QStringLiteral("s%1").arg(i + 1);
        server.address = QStringLiteral("10.77.0.%1").arg(11 + i);
        servers_ << server;
        members << server.ns;
    }
    client_ = tag_ + QStringLiteral("c");
    members << client_;
    for (int i = 0; i < members.size(); ++i) {
        const QString& ns = members[i];
        const QString address =
            i < servers_.size() ? servers_[i].address : QStringLiteral("10.77.0.100");
        const QString inside = tag_ + QStringLiteral("i%1").arg(i);
        const QString outside = tag_ + QStringLiteral("o%1").arg(i);
        if (!ip({QStringLiteral("netns"), QStringLiteral("add"), ns}, why))
            return false;
        namespaces_ << ns;
        if (!ip({QStringLiteral("link"), QStringLiteral("add"), inside, QStringLiteral("netns"), ns,
                 QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                 QStringLiteral("name"), outside, QStringLiteral("netns"), bridge},
                why) ||
            !ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("set"),
                 outside, QStringLiteral("master"), QStringLiteral("br0"), QStringLiteral("up")},
                why) ||
            !ip({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"),
                 address + QStringLiteral("/24"), QStringLiteral("brd"),
                 QStringLiteral("10.77.0.255"), QStringLiteral("dev"), inside},
                why) ||
            !ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), inside,
                 QStringLiteral("up")},
                why) ||
            !ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")},
                why))
            return false;
    }

    const QDir root(dir_.path());
    for (const char* sub :
         {"client/.smb", "client/cache", "client/lock", "client/state", "client/private"})
        root.mkpath(QString::fromLatin1(sub));
    const QString home = clientHome();
    if (!writeFile(home + QStringLiteral("/.smb/smb.conf"),
                   QStringLiteral("[global]\n"
                                  "workgroup = %1\n"
                                  "name resolve order = bcast\n"
                                  "cache directory = %2/cache\n"
                                  "lock directory = %2/lock\n"
                                  "state directory = %2/state\n"
                                  "private dir = %2/private\n")
                       .arg(QString::fromLatin1(Workgroup), home))) {
        *why = QStringLiteral("cannot write the client's smb.conf");
        return false;
    }
    // smbtree only browses with SMB1 when its own configuration says so.
    if (!writeFile(home + QStringLiteral("/smbtree.conf"),
                   QStringLiteral("[global]\n"
                                  "workgroup = %1\n"
                                  "name resolve order = bcast\n"
                                  "client min protocol = NT1\n"
                                  "client max protocol = NT1\n"
                                  "cache directory = %2/cache\n"
                                  "lock directory = %2/lock\n"
                                  "state directory = %2/state\n"
                                  "private dir = %2/private\n")
                       .arg(QString::fromLatin1(Workgroup), home))) {
        *why = QStringLiteral("cannot write the client's smbtree.conf");
        return false;
    }

    // The others start once the master browser is elected, so that their first announcements
    // reach it instead of waiting minutes for the next round.
    QElapsedTimer timer;
    timer.start();
    auto waitForBrowseList = [&](int servers) {
        while (!browseListHolds(servers)) {
            if (timer.elapsed() > waitMs) {
                *why = QStringLiteral("the workgroup's browse list did not hold %1 servers after "
                                      "%2 s")
                           .arg(servers)
                           .arg(waitMs / 1000);
                return false;
            }
            QThread::msleep(500);
        }
        return true;
    };
    if (!startServer(servers_[0], true, why) || !waitForBrowseList(1))
        return false;
    for (int i = 1; i < servers_.size(); ++i) {
        if (!startServer(servers_[i], false, why))
            return false;
    }
    return waitForBrowseList(int(servers_.size()));
}

bool LanFixture::startServer(Server& server, bool master, QString* why) {
    const QString d = dir_.filePath(server.name);
    const QDir root(d);
    for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc", "binddns",
                            "usershares", "log", "spool", "pub", "docs"})
        root.mkpath(QString::fromLatin1(sub));
    ::chmod(QString(d + QStringLiteral("/spool")).toLocal8Bit().constData(), 01777);
    ::chmod(QString(d + QStringLiteral("/pub")).toLocal8Bit().constData(), 0777);
    server.config = d + QStringLiteral("/smb.conf");
    const QString yesNo = master ? QStringLiteral("yes") : QStringLiteral("no");
    const QString conf =
        QStringLiteral("[global]\n"
                       "workgroup = %1\n"
                       "netbios name = %2\n"
                       "server string = Varnel LAN server %2\n"
                       "interfaces = %3/24\n"
                       "bind interfaces only = yes\n"
                       "server min protocol = NT1\n"
                       "local master = %4\n"
                       "preferred master = %4\n"
                       "os level = %5\n"
                       "domain master = no\n"
                       "pid directory = %6/run\n"
                       "lock directory = %6/lock\n"
                       "state directory = %6/state\n"
                       "cache directory = %6/cache\n"
                       "private dir = %6/private\n"
                       "ncalrpc dir = %6/ncalrpc\n"
                       "binddns dir = %6/binddns\n"
                       "usershare path = %6/usershares\n"
                       "log file = %6/log/log.%m\n"
                       "passdb backend = tdbsam:%6/private/passdb.tdb\n"
                       "map to guest = bad user\n"
                       "guest account = nobody\n"
                       "load printers = no\n"
                       "printing = bsd\n"
                       "printcap name = /dev/null\n"
                       "[pub_%2]\npath = %6/pub\nguest ok = yes\nwritable = yes\n"
                       "[docs_%2]\npath = %6/docs\nguest ok = yes\n"
                       "[laser]\npath = %6/spool\nprintable = yes\nguest ok = yes\n"
                       "print command = /bin/true\n")
            .arg(QString::fromLatin1(Workgroup), server.name, server.address, yesNo,
                 master ? QStringLiteral("65") : QStringLiteral("0"), d);
    if (!writeFile(server.config, conf)) {
        *why = QStringLiteral("cannot write %1").arg(server.config);
        return false;
    }
    // ip netns exec replaces itself with the daemon, so the PID is the daemon's.
    const QString ipTool = sbin(QStringLiteral("ip"));
    for (const QString& daemon : {QStringLiteral("smbd"), QStringLiteral("nmbd")}) {
        qint64 pid = 0;
        const QStringList arguments = {QStringLiteral("netns"),
                                       QStringLiteral("exec"),
                                       server.ns,
                                       sbin(daemon),
                                       QStringLiteral("-F"),
                                       QStringLiteral("--no-process-group"),
                                       QStringLiteral("-s"),
                                       server.config};
        QProcess process;
        process.setProgram(ipTool);
        process.setArguments(arguments);
        process.setStandardOutputFile(d + QStringLiteral("/log/") + daemon +
                                      QStringLiteral(".out"));
        process.setStandardErrorFile(d + QStringLiteral("/log/") + daemon + QStringLiteral(".err"));
        if (!process.startDetached(&pid)) {
            *why = QStringLiteral("%1 did not start").arg(daemon);
            return false;
        }
        (daemon == QLatin1String("smbd") ? server.smbdPid : server.nmbdPid) = pid;
    }
    return true;
}

int LanFixture::runInClient(const QString& program, const QStringList& arguments,
                            QByteArray* output, int timeoutMs,
                            const QStringList& extraEnvironment) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), clientHome());
    for (const QString& entry : extraEnvironment) {
        const qsizetype eq = entry.indexOf(u'=');
        environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(sbin(QStringLiteral("ip")),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), client_, program} +
                      arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        if (output)
            *output = process.readAllStandardOutput();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList LanFixture::smbtreeArguments() const {
    return {QStringLiteral("-U"), QStringLiteral("guest%"), QStringLiteral("-s"),
            clientHome() + QStringLiteral("/smbtree.conf")};
}

bool LanFixture::browseListHolds(int servers) const {
    QByteArray output;
    if (runInClient(sbin(QStringLiteral("smbtree")), smbtreeArguments(), &output, 20000) != 0)
        return false;
    for (int i = 0; i < servers; ++i) {
        if (!output.contains(QByteArray("\\\\") + servers_[i].name.toLatin1() + ' '))
            return false;
    }
    return true;
}

void LanFixture::switchOff(const QString& name) {
    for (Server& server : servers_) {
        if (server.name != name)
            continue;
        endProcess(server.smbdPid);
        endProcess(server.nmbdPid);
        stopProcessesMentioning(server.config);
    }
}

void LanFixture::stop() {
    for (Server& server : servers_) {
        endProcess(server.smbdPid);
        endProcess(server.nmbdPid);
        if (!server.config.isEmpty())
            stopProcessesMentioning(server.config);
    }
    servers_.clear();
    // Deleting a namespace takes its ends of the virtual links with it.
    for (auto it = namespaces_.crbegin(); it != namespaces_.crend(); ++it)
        ip({QStringLiteral("netns"), QStringLiteral("delete"), *it});
    namespaces_.clear();
}

} // namespace testsupport
