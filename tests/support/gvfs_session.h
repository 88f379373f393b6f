#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "support/leftovers.h"

namespace testsupport {

// A private desktop session for GIO/GVfs: its own HOME, XDG folders and session bus, and gvfsd
// with its FUSE folder. start() points this process's environment at it, so call it before the
// first GIO call of the process. Its processes are found and stopped by PID.
class GvfsSession {
public:
    GvfsSession() = default;
    ~GvfsSession() { stop(); }
    GvfsSession(const GvfsSession&) = delete;
    GvfsSession& operator=(const GvfsSession&) = delete;

    bool start(QString* why);
    void stop();

    // Ends gvfsd and its backends and unmounts the FUSE folder, as a logout does; the bus stays.
    void stopGvfs();
    // Starts gvfsd again, as the next logon does.
    bool startGvfs(QString* why);
    // Kills (SIGKILL) this session's processes running `program` ("gvfsd-smb", "gvfsd-fuse"),
    // as a crash would, and waits until they are gone; gives how many there were.
    int killDaemon(const QString& program);
    // Sends signal (SIGSTOP, SIGCONT) to this session's processes running `program`; gives how
    // many there were.
    int signalDaemon(const QString& program, int signal);
    // This session's processes running `program`, by PID.
    QList<qint64> daemonProcesses(const QString& program) const;

    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    QString runtimeDir() const { return dir_.filePath(QStringLiteral("runtime")); }
    QString fuseFolder() const { return runtimeDir() + QStringLiteral("/gvfs"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString busAddress() const;
    // The names in the FUSE folder: the mounts gvfsd-fuse knows. Read without looking behind
    // any of them, which a mount that is just being made or removed may not answer yet.
    QStringList mountNames() const;

private:
    // This session's processes (not this one, not the bus), found by their runtime folder.
    QList<qint64> sessionProcesses() const;

    QTemporaryDir dir_{ownedFolderTemplate(QStringLiteral("gvfs"))};
    QProcess bus_;
    QProcess gvfsd_;
    bool started_ = false;
};

} // namespace testsupport
