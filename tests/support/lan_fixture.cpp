/*
 * Builds a small LAN on one machine out of network namespaces: a bridge, one namespace per Samba
 * server and one for the client. start() checks root and tools, lets addNamespaces() turn kinds_
 * into servers_ and wire them up, then runs startServer() for each and polls until they answer.
 * Tests then run programs from the client's place with runInClient(), which start() also uses for
 * its own probes. The position of a server in servers_ decides its address, link name and
 * namespace name, so that list must keep its order until stop(). PIDs and namespaces are recorded
 * as soon as they exist, so stop() can clean up after a start() that failed halfway.
 */
#include "support/lan_fixture.h"

#include "support/samba_server.h"
#include "support/smb_conf.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <QRegularExpression>

#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Looks in these folders instead of PATH, which may lack the sbin ones. Gives an empty string for
// a missing tool, which is how start() notices it.
QString sbin(const QString& name) {
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Replaces what the file held; its folder must exist already.
bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Held while namespaces are added. The first `ip netns add` on a machine turns /run/netns into a
// mount point; two fixtures doing that at once stack two mounts there, and a namespace made
// between them can never be deleted again ("Device or resource busy"), so they take turns.
class NamespaceLock {
public:
    // On /run itself, so that the lock leaves no file behind.
    NamespaceLock() : fd_(::open("/run", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Waits until the other fixture's lock is gone. If /run could not be opened, the fixture
        // goes on without a lock.
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~NamespaceLock() {
        // Closing the descriptor releases the lock. O_CLOEXEC matters for this: a child that
        // inherited the descriptor would keep the lock held.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;

private:
    int fd_;
};

void endProcess(qint64& pid) {
    // kill() with 0 would hit this process's own group, and with -1 every process it may signal,
    // so a PID that was not set must stop here.
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    // Zeroed so that a later switchOff() or stop() cannot signal a process that got the same PID
    // since.
    pid = 0;
}

} // namespace

LanFixture::LanFixture(QStringList serverNames) {
    for (const QString& name : serverNames)
        kinds_.push_back({name, true, false});
    // With PID 4321 the names become vl4321br, vl4321s1, vl4321c and, for links, vl4321i0.
    // removeLeftovers() reads the PID back out of them, so its pattern must follow any change
    // here. Link names may have 15 characters at most, which leaves little room for a longer tag.
    tag_ = QStringLiteral("vl%1").arg(::getpid());
}

LanFixture::LanFixture(QVector<Kind> servers) : kinds_(std::move(servers)) {
    tag_ = QStringLiteral("vl%1").arg(::getpid());
}

QString LanFixture::clientHome() const {
    return dir_.filePath(QStringLiteral("client"));
}

// Gives up after 10 s. The reason goes to why if the caller passed one; removeLeftovers() and
// stop() pass none and carry on after a failure.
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
    // Stays true until addNamespaces() has made its first namespace. That tells a machine that
    // cannot run the fixture from a failure later on.
    unavailable_ = true;
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root to create network namespaces");
        return false;
    }
    // Starts with what every setup uses; the loop adds the tools of the kinds asked for, so a LAN
    // without mDNS does not need avahi-daemon. A tool listed twice is merely looked up twice.
    QStringList tools = {QStringLiteral("ip"), QStringLiteral("smbd"), QStringLiteral("ss")};
    for (const Kind& kind : kinds_) {
        if (kind.netbios)
            tools << QStringLiteral("nmbd") << QStringLiteral("smbtree")
                  << QStringLiteral("nmblookup");
        if (kind.wsdd)
            tools << QStringLiteral("wsdd");
        if (kind.llmnr)
            tools << QStringLiteral("llmnrd");
        if (kind.mdns)
            tools << QStringLiteral("avahi-daemon") << QStringLiteral("unshare")
                  << QStringLiteral("dbus-daemon");
    }
    for (const QString& tool : tools) {
        if (sbin(tool).isEmpty()) {
            *why = QStringLiteral("%1 is not installed").arg(tool);
            return false;
        }
    }
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    for (const Kind& kind : kinds_) {
        if (kind.ipv6Only && !QFile::exists(QStringLiteral("/proc/sys/net/ipv6"))) {
            *why = QStringLiteral("this kernel has no IPv6");
            return false;
        }
    }
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
    // Fills servers_ and client_, which everything below relies on.
    if (!addNamespaces(why))
        return false;

    // The client gets Samba folders of its own, so its name caches and locks stay apart from the
    // machine's and from the servers'.
    const QDir root(dir_.path());
    for (const char* sub :
         {"client/.smb", "client/cache", "client/lock", "client/state", "client/private"})
        root.mkpath(QString::fromLatin1(sub));
    const QString home = clientHome();
    const QStringList clientFolders = {QStringLiteral("cache directory = %1/cache").arg(home),
                                       QStringLiteral("lock directory = %1/lock").arg(home),
                                       QStringLiteral("state directory = %1/state").arg(home),
                                       QStringLiteral("private dir = %1/private").arg(home)};
    // With bcast as the one method, names are found by NetBIOS broadcast on the test LAN and not
    // through DNS or a hosts file.
    const QStringList clientNames = {QStringLiteral("workgroup = ") +
                                         QString::fromLatin1(Workgroup),
                                     QStringLiteral("name resolve order = bcast")};
    if (!writeSmbConf(home + QStringLiteral("/.smb/smb.conf"),
                      {{}, clientNames + clientFolders, {}})) {
        *why = QStringLiteral("cannot write the client's smb.conf");
        return false;
    }
    // smbtree only browses with SMB1 when its own configuration says so.
    if (!writeSmbConf(home + QStringLiteral("/smbtree.conf"),
                      {{},
                       clientNames +
                           QStringList{QStringLiteral("client min protocol = NT1"),
                                       QStringLiteral("client max protocol = NT1")} +
                           clientFolders,
                       {}})) {
        *why = QStringLiteral("cannot write the client's smbtree.conf");
        return false;
    }

    // The others start once the master browser is elected, so that their first announcements
    // reach it instead of waiting minutes for the next round.
    QElapsedTimer timer;
    // One clock for the whole start: it is not restarted between waits. With waitMs at 60000 and
    // 40 s spent on the browse list, 20 s remain for the ports and names.
    timer.start();
    // The argument is how many entries from the front of servers_ to look at, not how many NetBIOS
    // servers to expect. For modern, NB1, NB2 the master is at index 1, so the first wait is for 2
    // entries and needs NB1 alone; the last one is for 3 and needs NB1 and NB2.
    auto waitForBrowseList = [&](int servers) {
        int held = 0;
        while (!browseListHolds(servers, &held)) {
            // Looked at after a failed probe, so the list is asked for at least once. A probe may
            // itself take up to 20 s, so the wait can run past waitMs by that much.
            if (timer.elapsed() > waitMs) {
                *why = QStringLiteral("the workgroup's browse list did not hold %1 servers after "
                                      "%2 s (it held %3)")
                           .arg(servers)
                           .arg(waitMs / 1000)
                           .arg(held);
                return false;
            }
            QThread::msleep(500);
        }
        return true;
    };
    // The first NetBIOS server is the master browser; modern servers start at once.
    int master = -1;
    // Goes in list order, so a modern server listed after the master starts when the master's wait
    // has ended.
    for (int i = 0; i < servers_.size(); ++i) {
        if (servers_[i].netbios && master < 0) {
            master = i;
            if (!startServer(servers_[i], true, why) || !waitForBrowseList(i + 1))
                return false;
        } else if (!servers_[i].netbios && !startServer(servers_[i], false, why)) {
            return false;
        }
    }
    // The remaining NetBIOS servers, now that the master is there to hear them. When there is no
    // NetBIOS server, master is -1 and this loop starts nothing.
    for (int i = 0; i < servers_.size(); ++i) {
        if (servers_[i].netbios && i != master && !startServer(servers_[i], false, why))
            return false;
    }
    if (master >= 0 && !waitForBrowseList(int(servers_.size())))
        return false;
    // startDaemon() returns before its daemon is ready, so readiness is checked from outside: 445
    // is smbd, 5357 is the port on which wsdd answers over HTTP.
    for (const Server& server : servers_) {
        // nmbd may announce a server before its name answers a query, and before its smbd
        // takes connections.
        while (!listens(server, 445) || (server.wsdd && !listens(server, 5357)) ||
               (server.netbios && !nameAnswers(server)) ||
               (server.mdns && !avahiAnnounced(server))) {
            if (timer.elapsed() > waitMs) {
                *why = QStringLiteral("smbd or wsdd on %1 did not listen").arg(server.name);
                return false;
            }
            QThread::msleep(50);
        }
    }
    return true;
}

// The bridge namespace and one namespace per member (the servers, then the client), each linked
// to the bridge.
bool LanFixture::addNamespaces(QString* why) {
    // Held until this method returns, so the cleanup of old namespaces and the making of new ones
    // happen in one turn.
    const NamespaceLock lock;
    removeLeftovers();

    const QString bridge = tag_ + QStringLiteral("br");
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), bridge}, why)) {
        *why = QStringLiteral("cannot create network namespaces: ") + *why;
        return false;
    }
    unavailable_ = false;
    // Recorded after the add succeeded, so stop() deletes just the namespaces this fixture made.
    namespaces_ << bridge;
    if (!ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("add"),
             QStringLiteral("br0"), QStringLiteral("type"), QStringLiteral("bridge"),
             // Multicast reaches every member, whether or not the bridge saw it join.
             QStringLiteral("mcast_snooping"), QStringLiteral("0")},
            why) ||
        !ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("br0"), QStringLiteral("up")},
            why))
        return false;

    // Members: the servers, then the client.
    QStringList members;
    // Turns what the test asked for into servers with names and addresses; nothing is running yet.
    for (int i = 0; i < kinds_.size(); ++i) {
        Server server;
        server.name = kinds_[i].name;
        server.netbios = kinds_[i].netbios;
        server.wsdd = kinds_[i].wsdd;
        // hardened and ipv6Only are dropped for a NetBIOS server: it has to speak SMB1, and
        // NetBIOS over TCP/IP works on IPv4.
        server.hardened = kinds_[i].hardened && !kinds_[i].netbios;
        server.ipv6Only = kinds_[i].ipv6Only && !kinds_[i].netbios;
        server.llmnr = kinds_[i].llmnr;
        server.mdns = kinds_[i].mdns;
        server.workgroup = kinds_[i].workgroup;
        // Namespaces count from 1 and links from 0: the first server sits in namespace s1 and
        // behind link i0.
        server.ns = tag_ + QStringLiteral("s%1").arg(i + 1);
        // The first server's last octet is 11, the third's is 13. The client has 250, so the
        // scheme holds for up to 239 servers.
        server.address = server.ipv6Only ? QString() : QStringLiteral("10.77.0.%1").arg(11 + i);
        servers_ << server;
        members << server.ns;
    }
    client_ = tag_ + QStringLiteral("c");
    members << client_;
    // members has the servers first, so i is also the index in servers_, and the client comes last
    // with i equal to servers_.size(). startServer() and clientInterface() work out the link names
    // from the same rule.
    for (int i = 0; i < members.size(); ++i) {
        const QString& ns = members[i];
        const QString address =
            i < servers_.size() ? servers_[i].address : QStringLiteral("10.77.0.250");
        const QString inside = tag_ + QStringLiteral("i%1").arg(i);
        const QString outside = tag_ + QStringLiteral("o%1").arg(i);
        if (!ip({QStringLiteral("netns"), QStringLiteral("add"), ns}, why))
            return false;
        // Recorded before the links are made, so that stop() removes the namespace even if one of
        // the next steps fails.
        namespaces_ << ns;
        // Link-local addresses usable at once: with duplicate detection they stay tentative for
        // a second or two, and the first IPv6 probe of a test would find nobody.
        if (QFile::exists(QStringLiteral("/proc/sys/net/ipv6")) &&
            !ip({QStringLiteral("netns"), QStringLiteral("exec"), ns,
                 sbin(QStringLiteral("sysctl")), QStringLiteral("-qw"),
                 QStringLiteral("net.ipv6.conf.all.accept_dad=0"),
                 QStringLiteral("net.ipv6.conf.default.accept_dad=0")},
                why))
            return false;
        // A veth pair works like a cable: the inside end lies in the member's namespace, the
        // outside end in the bridge's, where it is plugged into br0. The chain stops at the first
        // command that fails, and why holds that command's error. A new namespace starts with its
        // loopback down, hence the last step.
        if (!ip({QStringLiteral("link"), QStringLiteral("add"), inside, QStringLiteral("netns"), ns,
                 QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                 QStringLiteral("name"), outside, QStringLiteral("netns"), bridge},
                why) ||
            !ip({QStringLiteral("-n"), bridge, QStringLiteral("link"), QStringLiteral("set"),
                 outside, QStringLiteral("master"), QStringLiteral("br0"), QStringLiteral("up")},
                why) ||
            // An IPv6-only server keeps just the link-local address its link gets by itself.
            (!address.isEmpty() &&
             !ip({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"),
                  address + QStringLiteral("/24"), QStringLiteral("brd"),
                  QStringLiteral("10.77.0.255"), QStringLiteral("dev"), inside},
                 why)) ||
            !ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), inside,
                 QStringLiteral("up")},
                why) ||
            !ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")},
                why))
            return false;
    }
    return true;
}

// Gives the daemon's PID, or 0 with the reason in why. Detached, so the daemon outlives the local
// QProcess and ends through endProcess(). A PID means that the launch worked, not that the daemon
// accepted its configuration, which is why start() polls afterwards.
qint64 LanFixture::startDaemon(const Server& server, const QStringList& command, const QString& log,
                               QString* why) {
    // ip netns exec replaces itself with the daemon, so the PID is the daemon's.
    QProcess process;
    process.setProgram(sbin(QStringLiteral("ip")));
    process.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), server.ns} +
                         command);
    // The output goes to files named after log; avahiAnnounced() reads one of them, so the .err
    // ending matters.
    process.setStandardOutputFile(log + QStringLiteral(".out"));
    process.setStandardErrorFile(log + QStringLiteral(".err"));
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        *why = QStringLiteral("%1 did not start").arg(command.value(0));
        return 0;
    }
    return pid;
}

// Asks from the client by broadcast, as another machine on the LAN would. The space after the
// address keeps last octet 11 from matching 110.
bool LanFixture::nameAnswers(const Server& server) const {
    QByteArray output;
    return runInClient(
               sbin(QStringLiteral("nmblookup")),
               {QStringLiteral("-s"), clientHome() + QStringLiteral("/smbtree.conf"), server.name},
               &output, 10000) == 0 &&
           output.contains(server.address.toLatin1() + ' ');
}

// ss runs inside the server's namespace, so listeners elsewhere on the machine do not count. -H
// leaves out the heading, so any output at all means that something listens on the port.
bool LanFixture::listens(const Server& server, int port) const {
    QProcess process;
    process.start(sbin(QStringLiteral("ip")),
                  {QStringLiteral("netns"), QStringLiteral("exec"), server.ns,
                   sbin(QStringLiteral("ss")), QStringLiteral("-Hltn"),
                   QStringLiteral("sport = :%1").arg(port)});
    return process.waitForFinished(5000) && !process.readAllStandardOutput().trimmed().isEmpty();
}

// server must be an element of servers_, because its index is worked out from its position in
// memory. The order inside is fixed: smb.conf first, then the account, which pdbedit adds through
// that file, then the daemons. master matters for a NetBIOS server alone.
bool LanFixture::startServer(Server& server, bool master, QString* why) {
    const QString d = dir_.filePath(server.name);
    const QDir root(d);
    for (const char* sub : {"spool", "pub", "docs"})
        root.mkpath(QString::fromLatin1(sub));
    ::chmod(QString(d + QStringLiteral("/spool")).toLocal8Bit().constData(), 01777);
    ::chmod(QString(d + QStringLiteral("/pub")).toLocal8Bit().constData(), 0777);
    // Besides being the configuration, this path marks the server's processes: switchOff() and
    // stop() look for it to find those whose PID is not recorded.
    server.config = d + QStringLiteral("/smb.conf");
    QStringList global = {
        QStringLiteral("workgroup = ") +
            (server.workgroup.isEmpty() ? QString::fromLatin1(Workgroup) : server.workgroup),
        QStringLiteral("netbios name = ") + server.name,
        QStringLiteral("server string = Varnel LAN server ") + server.name,
    };
    // Alone in its namespace, an IPv6-only server may listen on every address.
    if (server.ipv6Only)
        global << QStringLiteral("bind interfaces only = no");
    else
        global << QStringLiteral("interfaces = %1/24").arg(server.address)
               << QStringLiteral("bind interfaces only = yes");
    // The master browser is settled by configuration: level 65 with both master options on for one
    // server, level 0 with both off for the others, so they do not compete for the role.
    if (server.netbios) {
        const QString yesNo = master ? QStringLiteral("yes") : QStringLiteral("no");
        global << QStringLiteral("server min protocol = NT1")
               << QStringLiteral("local master = ") + yesNo
               << QStringLiteral("preferred master = ") + yesNo
               << QStringLiteral("os level = ") +
                      (master ? QStringLiteral("65") : QStringLiteral("0"))
               << QStringLiteral("domain master = no");
    } else if (server.hardened) {
        global << QStringLiteral("server min protocol = SMB3_11")
               << QStringLiteral("smb encrypt = required")
               << QStringLiteral("server signing = mandatory");
    } else {
        global << QStringLiteral("server min protocol = SMB2_02");
    }
    // Without NetBIOS, port 139 has no use, so a modern server answers on 445 alone.
    if (!server.netbios)
        global << QStringLiteral("disable netbios = yes") << QStringLiteral("smb ports = 445");
    const QString guest = QStringLiteral("guest ok = yes");
    // A server named ALPHA offers pub_ALPHA, docs_ALPHA, admin_ALPHA$ and laser. Samba shares are
    // read-only unless told otherwise, so pub takes writes and docs does not. The closing $ marks
    // a share as hidden by Windows convention. A job sent to laser is spooled but goes nowhere,
    // since its print command is /bin/true.
    const QList<SmbShare> shares = {
        {QStringLiteral("pub_") + server.name,
         {QStringLiteral("path = ") + d + QStringLiteral("/pub"), guest,
          QStringLiteral("writable = yes")}},
        {QStringLiteral("docs_") + server.name,
         {QStringLiteral("path = ") + d + QStringLiteral("/docs"), guest}},
        {QStringLiteral("admin_%1$").arg(server.name),
         {QStringLiteral("path = ") + d + QStringLiteral("/docs"), guest}},
        {QStringLiteral("laser"),
         {QStringLiteral("path = ") + d + QStringLiteral("/spool"),
          QStringLiteral("printable = yes"), guest, QStringLiteral("print command = /bin/true")}},
    };
    if (!writeSmbConf(server.config, {d, global, shares})) {
        *why = QStringLiteral("cannot write %1").arg(server.config);
        return false;
    }
    if (server.hardened && !addHardenedAccount(server, why))
        return false;
    const QString logs = d + QStringLiteral("/log/");
    // -F keeps smbd and nmbd in the foreground. If they went to the background, the recorded PID
    // would belong to a process that has already ended.
    const QStringList samba = {QStringLiteral("-F"), QStringLiteral("--no-process-group"),
                               QStringLiteral("-s"), server.config};
    // Stored in the server at once, so stop() can end smbd even if one of the next daemons fails
    // to start.
    server.smbdPid =
        startDaemon(server, QStringList{sbin(QStringLiteral("smbd"))} + samba, logs + "smbd", why);
    if (!server.smbdPid)
        return false;
    if (server.netbios) {
        server.nmbdPid = startDaemon(server, QStringList{sbin(QStringLiteral("nmbd"))} + samba,
                                     logs + "nmbd", why);
        if (!server.nmbdPid)
            return false;
    }
    if (server.wsdd) {
        const int index = int(&server - servers_.data());
        // Speaks one IP version, the one the server has an address for. The endpoint's last two
        // digits are the index plus 10, so the first server ends in 10 and the fourth in 13; they
        // stay two digits up to index 89.
        server.wsddPid = startDaemon(
            server,
            {sbin(QStringLiteral("wsdd")),
             server.ipv6Only ? QStringLiteral("-6") : QStringLiteral("-4"), QStringLiteral("-s"),
             QStringLiteral("-i"), tag_ + QStringLiteral("i%1").arg(index), QStringLiteral("-w"),
             QString::fromLatin1(Workgroup), QStringLiteral("-n"), server.name,
             // wsdd derives its endpoint from the machine's host name, which all servers share.
             QStringLiteral("-U"),
             QStringLiteral("5e1f0000-0000-4000-8000-0000000000%1").arg(index + 10)},
            logs + "wsdd", why);
        if (!server.wsddPid)
            return false;
    }
    // The server's end of its link, named as addNamespaces() made it: i0 for the first server.
    const QString interface = tag_ + QStringLiteral("i%1").arg(int(&server - servers_.data()));
    if (server.llmnr) {
        server.llmnrPid =
            startDaemon(server,
                        {sbin(QStringLiteral("llmnrd")), QStringLiteral("-6"), QStringLiteral("-H"),
                         server.name, QStringLiteral("-i"), interface},
                        logs + "llmnrd", why);
        if (!server.llmnrPid)
            return false;
    }
    if (server.mdns) {
        // avahi-daemon keeps its socket and PID file in /run/avahi-daemon and reads its services
        // from /etc/avahi/services: both are private folders of this server, mounted over the
        // system's in a mount namespace of its own.
        for (const char* sub : {"avahi-run", "avahi-services"})
            root.mkpath(QString::fromLatin1(sub));
        const QString conf = d + QStringLiteral("/avahi-daemon.conf");
        // The service file makes avahi-daemon announce SMB on port 445 under the server's name.
        // D-Bus is switched off in the configuration, so the daemon needs no system bus in this
        // namespace.
        if (!writeFile(d + QStringLiteral("/avahi-services/smb.service"),
                       QStringLiteral("<?xml version=\"1.0\" standalone='no'?>\n"
                                      "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                                      "<service-group><name>%1</name><service>"
                                      "<type>_smb._tcp</type><port>445</port>"
                                      "</service></service-group>\n")
                           .arg(server.name)) ||
            !writeFile(conf, QStringLiteral("[server]\n"
                                            "host-name=%1\n"
                                            "domain-name=local\n"
                                            "use-ipv4=yes\n"
                                            "use-ipv6=yes\n"
                                            "allow-interfaces=%2\n"
                                            "enable-dbus=no\n"
                                            "[publish]\n"
                                            "publish-workstation=no\n"
                                            "[wide-area]\n"
                                            "enable-wide-area=no\n")
                                 .arg(server.name.toLower(), interface))) {
            *why = QStringLiteral("cannot write %1").arg(conf);
            return false;
        }
        // A bind mount needs an existing folder to cover, and this one may be missing where
        // avahi-daemon has not run before.
        QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
        // Joined with && so that the daemon does not start on the system's own folders when a
        // mount failed. With exec the shell turns into avahi-daemon, so the PID that startDaemon()
        // returned stays the right one.
        const QString script =
            QStringLiteral("mount --bind '%1/avahi-run' /run/avahi-daemon && "
                           "mount --bind '%1/avahi-services' /etc/avahi/services && "
                           "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f '%2'")
                .arg(d, conf);
        server.avahiPid = startDaemon(server,
                                      {sbin(QStringLiteral("unshare")), QStringLiteral("-m"),
                                       QStringLiteral("--propagation"), QStringLiteral("private"),
                                       QStringLiteral("sh"), QStringLiteral("-c"), script},
                                      logs + "avahi", why);
        if (!server.avahiPid)
            return false;
    }
    return true;
}

// ip netns exec shows the files in /etc/netns/<name> in place of those in /etc, so these lines are
// seen by programs run in the client and not by the machine. The file replaces the system's hosts
// file, hence the localhost line. Call it after start(), which sets client_; a second call
// replaces the first one's lines.
bool LanFixture::setClientHosts(const QString& lines) {
    const QString folder = QStringLiteral("/etc/netns/") + client_;
    return QDir().mkpath(folder) &&
           writeFile(folder + QStringLiteral("/hosts"),
                     QStringLiteral("127.0.0.1 localhost\n") + lines + u'\n');
}

// The client is the last member, so with three servers its link is i3. The answer holds from
// start() until stop(), which empties servers_.
QString LanFixture::clientInterface() const {
    return tag_ + QStringLiteral("i%1").arg(servers_.size());
}

// Reads the log that startServer() had avahi-daemon write. A log that is not there yet counts as
// not announced, and start() asks again.
bool LanFixture::avahiAnnounced(const Server& server) const {
    QFile log(dir_.filePath(server.name) + QStringLiteral("/log/avahi.err"));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Server startup complete");
}

// The string is static, so the pointer stays valid after the return. The PID in the name keeps
// test processes running side by side apart, and lets removeLeftovers() tell whose account it was.
const char* LanFixture::hardenedUser() {
    static const std::string name = "varnellan" + std::to_string(::getpid());
    return name.c_str();
}

bool LanFixture::addHardenedAccount(const Server& server, QString* why) {
    const auto run = [](const QString& program, const QStringList& arguments,
                        const QByteArray& input) {
        return runTool(sbin(program), arguments, input);
    };
    const QString user = QString::fromLatin1(hardenedUser());
    // Samba needs a Unix account behind its own. The hardened servers of this process share one,
    // so the second server finds it there and skips useradd.
    if (!::getpwnam(hardenedUser())) {
        if (!run(QStringLiteral("useradd"),
                 {QStringLiteral("-M"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"),
                  user},
                 {})) {
            *why = QStringLiteral("cannot create the account of the hardened server");
            return false;
        }
        // Set just when useradd ran here, so stop() does not delete an account that was there
        // before.
        createdUser_ = true;
    }
    // pdbedit -t reads the password from standard input, then once more to confirm it. This keeps
    // it off the command line, which other processes can read.
    const QByteArray password = QByteArray(HardenedPassword) + "\n" + HardenedPassword + "\n";
    if (!run(QStringLiteral("pdbedit"),
             {QStringLiteral("-s"), server.config, QStringLiteral("-a"), QStringLiteral("-u"), user,
              QStringLiteral("-t")},
             password)) {
        *why = QStringLiteral("pdbedit could not add the account of %1").arg(server.name);
        return false;
    }
    return true;
}

// Gives the program's exit code, or -1 when it did not start, crashed or ran past timeoutMs.
// output may be null; otherwise it gets standard output, also the part written before a time-out.
int LanFixture::runInClient(const QString& program, const QStringList& arguments,
                            QByteArray* output, int timeoutMs,
                            const QStringList& extraEnvironment) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), clientHome());
    for (const QString& entry : extraEnvironment) {
        // Splits at the first equals sign, so A=b=c sets A to b=c. These entries go in last and
        // can replace HOME as well.
        const qsizetype eq = entry.indexOf(u'=');
        environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(environment);
    // Warnings on standard error stay out of output, which nameAnswers() and browseListHolds()
    // search.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList command{program};
    if (clientAvahi_) {
        // A desktop's avahi-daemon serves its clients on the system bus: both run in a mount
        // namespace with private /run/avahi-daemon and /run/dbus, and are ended by the PIDs in
        // those folders when the program has run.
        const QString d = dir_.filePath(QStringLiteral("client"));
        QDir(d).mkpath(QStringLiteral("avahi-run"));
        QDir(d).mkpath(QStringLiteral("dbus-run"));
        writeFile(d + QStringLiteral("/avahi-daemon.conf"),
                  QStringLiteral("[server]\nhost-name=varnelclient\nuse-ipv4=yes\nuse-ipv6=yes\n"
                                 "allow-interfaces=%1\nenable-dbus=yes\n[publish]\n"
                                 "publish-addresses=no\npublish-workstation=no\n"
                                 "[wide-area]\nenable-wide-area=no\n")
                      .arg(clientInterface()));
        QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
        QDir().mkpath(QStringLiteral("/run/dbus"));
        // In sh -c the word after the script is $0, so the program is $0 and its arguments are $@.
        // The bus starts before avahi-daemon, which connects to it. PID files of an earlier run
        // are removed first, because the folders outlive each run. Exit code 97 means that the
        // setup failed and the program did not run; otherwise its own code is kept in rc across
        // the cleanup and passed on.
        command =
            QStringList{sbin(QStringLiteral("unshare")),
                        QStringLiteral("-m"),
                        QStringLiteral("--propagation"),
                        QStringLiteral("private"),
                        QStringLiteral("sh"),
                        QStringLiteral("-c"),
                        QStringLiteral("mount --bind '%1/avahi-run' /run/avahi-daemon && "
                                       "mount --bind '%1/dbus-run' /run/dbus && "
                                       "rm -f /run/dbus/pid /run/avahi-daemon/pid && "
                                       "dbus-daemon --system --fork && "
                                       "avahi-daemon -D --no-drop-root --no-chroot --no-rlimits -f "
                                       "'%1/avahi-daemon.conf' || exit 97; \"$0\" \"$@\"; rc=$?; "
                                       "avahi-daemon -k; kill $(cat /run/dbus/pid); exit $rc")
                            .arg(d),
                        program};
    }
    // The caller's arguments come last in both forms, right after the program.
    process.start(sbin(QStringLiteral("ip")),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), client_} + command +
                      arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Gives the killed process time to end, so that what it wrote can be collected.
        process.waitForFinished(2000);
        if (output)
            *output = process.readAllStandardOutput();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Browses as guest; the percent sign ends the user name and spares the password prompt, which
// nobody would answer.
QStringList LanFixture::smbtreeArguments() const {
    return {QStringLiteral("-U"), QStringLiteral("guest%"), QStringLiteral("-s"),
            clientHome() + QStringLiteral("/smbtree.conf")};
}

// True when the NetBIOS servers among the first `servers` entries are listed. held gets the number
// found for start()'s error text, and stays 0 when smbtree failed.
bool LanFixture::browseListHolds(int servers, int* held) const {
    QByteArray output;
    *held = 0;
    // Servers only (-S): their shares are not needed to know who is listed.
    if (runInClient(sbin(QStringLiteral("smbtree")), smbtreeArguments() << QStringLiteral("-S"),
                    &output, 20000) != 0)
        return false;
    int missing = 0;
    for (int i = 0; i < servers; ++i) {
        if (!servers_[i].netbios)
            continue;
        // The space after the name keeps a server NAS1 from being taken as listed when the output
        // has just NAS10.
        if (output.contains(QByteArray("\\\\") + servers_[i].name.toLatin1() + ' '))
            ++*held;
        else
            ++missing;
    }
    return missing == 0;
}

// Acts like pulling the plug: SIGKILL gives the daemons no chance to announce that they are
// leaving. The namespace and its link stay, and so does the entry in servers_, so the indexes of
// the others do not move.
void LanFixture::switchOff(const QString& name) {
    for (Server& server : servers_) {
        if (server.name != name)
            continue;
        endProcess(server.smbdPid);
        endProcess(server.nmbdPid);
        endProcess(server.wsddPid);
        endProcess(server.llmnrPid);
        endProcess(server.avahiPid);
        // smbd forks a child for each connection, and the children outlive a killed parent. They
        // carry the configuration path on their command line.
        stopProcessesMentioning(server.config);
    }
}

// Namespaces of fixtures that were killed before they could stop (a test's time-out), found by
// their names. Their servers are ended first.
void LanFixture::removeLeftovers() {
    // vl4321br, vl4321s2 and vl4321c match and capture 4321, the PID of the fixture that made
    // them.
    const QRegularExpression ours(QStringLiteral("^vl(\\d+)(br|s\\d+|c)$"));
    const QStringList names =
        QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        // Its fixture's process is gone, and it is older than any test runs (another fixture
        // whose PID merely looks alike is left alone).
        const QFileInfo made(QStringLiteral("/run/netns/") + name);
        if (!match.hasMatch() || QFile::exists(QStringLiteral("/proc/") + match.captured(1)) ||
            made.lastModified().secsTo(QDateTime::currentDateTime()) < 15 * 60)
            continue;
        QProcess pids;
        pids.start(sbin(QStringLiteral("ip")),
                   {QStringLiteral("netns"), QStringLiteral("pids"), name});
        pids.waitForFinished(10000);
        for (const QByteArray& pid : pids.readAllStandardOutput().split('\n')) {
            // The output ends with a line break, so the last piece is empty and converts to 0,
            // which kill() would take as this process's own group.
            if (pid.toLongLong() > 0)
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
        // Comes after the kills: a namespace lives on without its name as long as a process is
        // inside it.
        ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
    // The accounts of their hardened servers (hardenedUser()), whose fixture's process is gone.
    const QRegularExpression account(QStringLiteral("^varnellan(\\d+)$"));
    // Names are gathered first and deleted after the walk, so that userdel does not change the
    // account list while it is being read.
    QStringList accounts;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        const QRegularExpressionMatch match = account.match(QString::fromLatin1(entry->pw_name));
        if (match.hasMatch() && !QFile::exists(QStringLiteral("/proc/") + match.captured(1)))
            accounts << match.captured(0);
    }
    ::endpwent();
    for (const QString& user : accounts)
        QProcess::execute(sbin(QStringLiteral("userdel")), {user});
    // The qualifier picks the free function; inside the class the plain name means this method.
    testsupport::removeLeftovers(QStringLiteral("lan"));
}

// May be called again or after a failed start(): PIDs, lists and flags are cleared as it goes, so
// a second call finds nothing left. The daemons end before the namespaces they live in and before
// the account is removed.
void LanFixture::stop() {
    for (Server& server : servers_) {
        endProcess(server.smbdPid);
        endProcess(server.nmbdPid);
        endProcess(server.wsddPid);
        endProcess(server.llmnrPid);
        endProcess(server.avahiPid);
        // Empty for a server that startServer() did not reach, which has no processes to look for.
        if (!server.config.isEmpty())
            stopProcessesMentioning(server.config);
    }
    // client_ is empty if start() failed before the members were named. Without this test the path
    // would be /etc/netns itself, and the configuration of the machine's other namespaces would go
    // with it.
    if (!client_.isEmpty())
        QDir(QStringLiteral("/etc/netns/") + client_).removeRecursively();
    servers_.clear();
    // Deleting a namespace takes its ends of the virtual links with it.
    for (auto it = namespaces_.crbegin(); it != namespaces_.crend(); ++it)
        ip({QStringLiteral("netns"), QStringLiteral("delete"), *it});
    namespaces_.clear();
    if (createdUser_) {
        QProcess::execute(sbin(QStringLiteral("userdel")), {QString::fromLatin1(hardenedUser())});
        createdUser_ = false;
    }
}

} // namespace testsupport
