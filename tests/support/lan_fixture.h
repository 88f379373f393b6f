#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include "support/leftovers.h"

namespace testsupport {

// A small LAN of network namespaces: a bridge, servers with their own address, smbd and nmbd in
// one workgroup (the first is its local master browser), and a client namespace to run listings
// in. Nothing is linked to the host's own network. Each server offers the guest disk shares
// "pub_NAME" and "docs_NAME", the printer share "laser" and the hidden share "admin_NAME$".
// Servers can instead be modern ones: SMB2 and later only, no NetBIOS, announced by wsdd
// (WS-Discovery) in the workgroup; NetBIOS servers can run wsdd too. A modern server can also be
// hardened: SMB3.1.1 only, encryption and signing required, so it refuses guests and lists its
// shares only to the account hardenedUser(); or IPv6-only, with just its link-local address and
// wsdd announcing it on ff02::c. A server's name can also be answered by llmnrd (LLMNR) or by
// an avahi-daemon of its own (multicast DNS, which also announces its SMB service by DNS-SD),
// each with its private runtime folders. stop() removes it all and ends the servers by PID.
class LanFixture {
public:
    static constexpr const char* Workgroup = "VARNELLAN";
    // The account of the hardened servers, one for each test process: the machine's accounts
    // are shared by all network namespaces, and a fixture that stops removes the one it made.
    static const char* hardenedUser();
    static constexpr const char* HardenedPassword = "Lan-Hardened-42";

    struct Server {
        QString name;        // NetBIOS name
        QString ns;          // its namespace
        QString address;     // 10.77.0.11 and up; the client is 10.77.0.250
        QString config;      // absolute smb.conf path
        bool netbios = true; // SMB1, nmbd and the browse list; otherwise SMB2+ only, no NetBIOS
        bool wsdd = false;   // announced by WS-Discovery
        bool hardened = false;
        bool ipv6Only = false; // address empty
        bool llmnr = false;    // its name answered by llmnrd (LLMNR, IPv4 and IPv6)
        bool mdns = false;     // "name.local" answered by its own avahi-daemon, SMB by DNS-SD
        QString workgroup = QString(); // empty: Workgroup
        qint64 smbdPid = 0;
        qint64 nmbdPid = 0;
        qint64 wsddPid = 0;
        qint64 llmnrPid = 0;
        qint64 avahiPid = 0;
    };
    struct Kind {
        QString name;
        bool netbios = true;
        bool wsdd = false;
        bool hardened = false; // modern servers only
        bool ipv6Only = false; // modern servers only
        bool llmnr = false;
        bool mdns = false;
        QString workgroup = QString();
    };

    explicit LanFixture(QStringList serverNames = {QStringLiteral("VNBALPHA"),
                                                   QStringLiteral("VNBBETA")});
    explicit LanFixture(QVector<Kind> servers);
    ~LanFixture() { stop(); }
    LanFixture(const LanFixture&) = delete;
    LanFixture& operator=(const LanFixture&) = delete;

    // False with the reason when it cannot run here (not root, no ip, smbd or wsdd). Returns once
    // the workgroup's browse list holds every NetBIOS server, their names answer, every smbd and
    // wsdd takes connections, or false after waitMs.
    bool start(QString* why, int waitMs = 120000);
    // After a failed start: whether this machine cannot run the LAN at all (not root, tools
    // missing, no namespaces), as opposed to a LAN that was built and did not work.
    bool unavailable() const { return unavailable_; }
    void stop();

    const QVector<Server>& servers() const { return servers_; }
    // Ends a server's smbd and nmbd without notice, as when the computer is switched off.
    void switchOff(const QString& name);

    // HOME for libsmbclient in the client namespace (its .smb/smb.conf resolves by broadcast).
    QString clientHome() const;
    // Runs program inside the client namespace with HOME set as above; waits up to timeoutMs.
    // The exit code, or -1 when it did not finish; stdout in output.
    int runInClient(const QString& program, const QStringList& arguments, QByteArray* output,
                    int timeoutMs = 60000, const QStringList& extraEnvironment = {}) const;

    // The client's interface in its namespace.
    QString clientInterface() const;
    // Whether runInClient runs the program beside an avahi-daemon of the client's own on a system
    // bus of its own, as a desktop has them (in a mount namespace with private /run/avahi-daemon
    // and /run/dbus).
    void setClientAvahi(bool on) { clientAvahi_ = on; }
    // Gives the client namespace its own hosts file (ip netns exec mounts it over /etc/hosts);
    // stop() removes it.
    bool setClientHosts(const QString& lines);

    // Arguments for smbtree run with runInClient(): guest, browsing with SMB1.
    QStringList smbtreeArguments() const;

private:
    bool ip(const QStringList& arguments, QString* why = nullptr);
    bool addNamespaces(QString* why);
    void removeLeftovers();
    bool startServer(Server& server, bool master, QString* why);
    // Whether the browse list holds every NetBIOS server among the first servers.
    bool browseListHolds(int servers, int* held) const;
    // Whether the server's NetBIOS name answers a broadcast query from the client yet.
    bool nameAnswers(const Server& server) const;
    // Whether something in the server's namespace takes TCP connections on port yet.
    bool listens(const Server& server, int port) const;
    // Whether the server's avahi-daemon has made its name known on the link.
    bool avahiAnnounced(const Server& server) const;
    // The account hardenedUser() with its password in the server's own password database.
    bool addHardenedAccount(const Server& server, QString* why);
    qint64 startDaemon(const Server& server, const QStringList& command, const QString& log,
                       QString* why);

    QTemporaryDir dir_{ownedFolderTemplate(QStringLiteral("lan"))};
    QString tag_;
    QStringList namespaces_;
    QVector<Kind> kinds_;
    QVector<Server> servers_;
    QString client_;
    bool unavailable_ = false;
    bool createdUser_ = false;
    bool clientAvahi_ = false;
};

} // namespace testsupport
