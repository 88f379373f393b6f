#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/leftovers.h"

namespace testsupport {

// A private smbd on 127.0.0.1:445 with guest shares "public" (writable) and "docs", a password
// share "secret" for the account below, and a printer share "printer"; or, made with a port and
// a share name, one writable guest share on 127.0.0.1:port and no account. Everything it writes
// lives in one temporary folder; stop() ends smbd and its helpers by PID.
class SambaServer {
public:
    static constexpr const char* PasswordUser = "varnelsmb";
    static constexpr const char* Password = "Varnel-Test-7";

    SambaServer() = default;
    SambaServer(int port, const QString& share) : port_(port), onlyShare_(share) {}
    ~SambaServer() { stop(); }
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // False with the reason when it cannot run here (not root, port taken, no smbd).
    bool start(QString* why);
    void stop();
    bool running() const { return pid_ > 0; }

    // The folder that a share serves.
    QString shareFolder(const QString& share) const;
    QString configPath() const;
    int port() const { return port_; }

private:
    bool writeConfig();
    bool startServer(const QString& smbd, QString* why);

    QTemporaryDir dir_{ownedFolderTemplate(QStringLiteral("smb"))};
    int port_ = 445;
    QString onlyShare_;
    qint64 pid_ = 0;
    bool createdUser_ = false;
};

// Runs program with input on its standard input; whether it ended with 0 within 20 s.
bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// Whether something accepts TCP connections on 127.0.0.1:port.
bool loopbackPortOpen(int port);

// Ends the processes whose command line mentions marker (not this one): SIGTERM, then SIGKILL.
void stopProcessesMentioning(const QString& marker, bool inEnvironment = false);

} // namespace testsupport
