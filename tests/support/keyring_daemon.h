#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// The desktop keyring of a test session: gnome-keyring-daemon's Secret Service on the session
// bus that this process's environment names (start the GvfsSession first), with a login keyring
// unlocked at start. Entries are written and read with secret-tool, as another program would.
// Passwords go to the tools on standard input, never on a command line.
class KeyringDaemon {
public:
    KeyringDaemon() = default;
    ~KeyringDaemon() { stop(); }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    bool start(QString* why);
    void stop();

    // Stops the daemon (SIGSTOP), as a keyring that hangs; resume() lets it go on.
    bool pause();
    void resume();

    // Locks the login keyring, as the desktop does when it was never unlocked at logon.
    bool lock();

    // An SMB password entry as GNOME Files writes it with "Remember forever".
    bool storeNetworkPassword(const QString& user, const QString& server,
                              const QByteArray& password);
    // secret-tool's description of every entry for server ("attribute.user = ...", ...).
    QString entries(const QString& server);
    // The stored password for user at server, or empty.
    QByteArray lookup(const QString& user, const QString& server);

private:
    QProcess daemon_;
};

} // namespace testsupport
