/*
 * Runs a private session bus and gvfsd under a temporary folder, so that GIO calls in the test
 * process reach them instead of the user's desktop. start() checks the machine, makes the folders,
 * points the environment at them, then starts the bus and hands over to startGvfs(), which waits
 * for the FUSE mount. The environment has to be set before the daemons start, because they inherit
 * it, and its XDG_RUNTIME_DIR entry is also how sessionProcesses() finds them again. Teardown runs
 * the other way: stopGvfs() ends the daemons and the mount, then stop() ends the bus.
 */
#include "support/gvfs_session.h"

#include "support/samba_server.h"
#include "support/smb_conf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <QCoreApplication>

#include <cerrno>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

namespace testsupport {
namespace {

// The FUSE folder is a mount point once gvfsd-fuse runs: it sits on another device.
bool isMountPoint(const QString& path) {
    struct stat self {
    }, parent{};
    // A folder that is missing or whose daemon died fails stat() and counts as not mounted, so
    // stopGvfs() has to ask isDeadMount() as well.
    return ::stat(path.toLocal8Bit().constData(), &self) == 0 &&
           ::stat((path + QStringLiteral("/..")).toLocal8Bit().constData(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// A FUSE folder whose daemon was killed stays mounted and answers "not connected".
bool isDeadMount(const QString& path) {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) != 0 && errno == ENOTCONN;
}

} // namespace

QString GvfsSession::busAddress() const {
    return QStringLiteral("unix:path=") + runtimeDir() + QStringLiteral("/bus");
}

QStringList GvfsSession::mountNames() const {
    QStringList names;
    DIR* folder = ::opendir(QFile::encodeName(fuseFolder()).constData());
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name = entry->d_name;
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(folder);
    return names;
}

// Gives false with the reason in why. If startGvfs() is what fails, the bus is left running with
// started_ set, and stop() or the destructor ends it.
bool GvfsSession::start(QString* why) {
    if (!QFile::exists(QStringLiteral("/usr/libexec/gvfsd"))) {
        *why = QStringLiteral("GVfs (gvfsd) is not installed");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        *why = QStringLiteral("no /dev/fuse for the GVfs FUSE folder");
        return false;
    }
    removeLeftovers(QStringLiteral("gvfs"));
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    // libsmbclient (inside gvfsd-smb) reads ~/.smb/smb.conf: keep the client on loopback.
    QDir().mkpath(home() + QStringLiteral("/.smb"));
    writeSmbConf(
        home() + QStringLiteral("/.smb/smb.conf"),
        {{},
         {QStringLiteral("disable netbios = yes"), QStringLiteral("name resolve order = host")},
         {}});

    // This process's own environment changes here, and stop() does not put it back.
    // systemEnvironment() below copies it, so these lines must come before the bus starts.
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home() + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress().toLocal8Bit());
    qputenv("GIO_USE_VOLUME_MONITOR", "unix");

    // Their output goes to files: a pipe that nobody reads fills up, and then gvfsd-fuse
    // (which inherits it) stops answering in the middle of a write.
    bus_.setStandardOutputFile(dir_.filePath(QStringLiteral("bus.log")));
    bus_.setStandardErrorFile(dir_.filePath(QStringLiteral("bus.log")), QIODevice::Append);
    bus_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // --nofork keeps the daemon under the PID that bus_ knows, which sessionProcesses() needs to
    // leave the bus out.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--address=") + busAddress()});
    if (!bus_.waitForStarted()) {
        *why = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    started_ = true;
    QElapsedTimer timer;
    timer.start();
    // waitForStarted() tells no more than that the program was launched; the socket file shows
    // that the bus has got as far as listening.
    while (!QFile::exists(runtimeDir() + QStringLiteral("/bus")) && timer.elapsed() < 5000)
        QThread::msleep(10);
    if (!QFile::exists(runtimeDir() + QStringLiteral("/bus"))) {
        *why = QStringLiteral("the session bus did not come up");
        stop();
        return false;
    }
    return startGvfs(why);
}

bool GvfsSession::startGvfs(QString* why) {
    gvfsd_.setStandardOutputFile(dir_.filePath(QStringLiteral("gvfsd.log")), QIODevice::Append);
    gvfsd_.setStandardErrorFile(dir_.filePath(QStringLiteral("gvfsd.log")), QIODevice::Append);
    gvfsd_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    gvfsd_.start(QStringLiteral("/usr/libexec/gvfsd"), {});
    if (!gvfsd_.waitForStarted()) {
        *why = QStringLiteral("gvfsd did not start");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // gvfsd launches gvfsd-fuse by itself, so the mount appears some time after gvfsd has started.
    while (!isMountPoint(fuseFolder()) && timer.elapsed() < 5000)
        QThread::msleep(10);
    if (!isMountPoint(fuseFolder())) {
        *why = QStringLiteral("gvfsd-fuse did not mount %1").arg(fuseFolder());
        return false;
    }
    return true;
}

QList<qint64> GvfsSession::sessionProcesses() const {
    // gvfsd-fuse, gvfsd-smb and anything the bus activated carry this session's runtime folder;
    // the bus itself does too and stays.
    const QByteArray needle =
        (QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir()).toLocal8Bit() + '\0';
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == QCoreApplication::applicationPid() || pid == bus_.processId())
            continue;
        QFile file(QStringLiteral("/proc/%1/environ").arg(entry));
        // environ ends its entries with NUL, so the needle's closing NUL keeps a path ending in
        // /runtime from matching one ending in /runtime2. A process that has ended since the
        // listing fails to open and is skipped.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            pids << pid;
    }
    return pids;
}

QList<qint64> GvfsSession::daemonProcesses(const QString& program) const {
    QList<qint64> pids;
    for (qint64 pid : sessionProcesses()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // cmdline separates arguments with NUL. /usr/libexec/gvfsd-smb gives gvfsd-smb, and a name
        // without a slash stays whole because lastIndexOf() gives -1. The comparison is exact, so
        // asking for gvfsd does not find gvfsd-smb.
        const QByteArray first = cmdline.readAll().split('\0').value(0);
        if (first.mid(first.lastIndexOf('/') + 1) == program.toLocal8Bit())
            pids << pid;
    }
    return pids;
}

int GvfsSession::signalDaemon(const QString& program, int signal) {
    const QList<qint64> pids = daemonProcesses(program);
    for (qint64 pid : pids)
        ::kill(pid_t(pid), signal);
    return int(pids.size());
}

int GvfsSession::killDaemon(const QString& program) {
    const QList<qint64> victims = daemonProcesses(program);
    for (qint64 pid : victims)
        ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    while (!daemonProcesses(program).isEmpty() && timer.elapsed() < 3000)
        QThread::msleep(10);
    // The count is from before the kill, and is the same when the 3 s ran out with some still
    // listed.
    return int(victims.size());
}

void GvfsSession::stopGvfs() {
    if (!started_)
        return;
    // gvfsd goes first, since it is what starts the backends; the list of the others is read after
    // that.
    gvfsd_.terminate();
    gvfsd_.waitForFinished(3000);
    for (qint64 pid : sessionProcesses())
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (!sessionProcesses().isEmpty() && waited.elapsed() < 3000)
        QThread::msleep(20);
    // The list is read again, so SIGKILL goes to those that outlived the 3 s.
    for (qint64 pid : sessionProcesses())
        ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    while (isMountPoint(fuseFolder()) && timer.elapsed() < 2000)
        QThread::msleep(20);
    if (isMountPoint(fuseFolder()) || isDeadMount(fuseFolder())) {
        // A killed gvfsd-fuse can leave its mount behind; -z detaches it even while something
        // still uses it.
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), fuseFolder()});
    }
    gvfsd_.kill();
    gvfsd_.waitForFinished(1000);
}

void GvfsSession::stop() {
    if (!started_)
        return;
    stopGvfs();
    bus_.terminate();
    if (!bus_.waitForFinished(3000))
        bus_.kill();
    bus_.waitForFinished(1000);
    // Runs after the bus has ended, so programs it activated in the meantime are looked for too.
    stopProcessesMentioning(QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir() + QChar(u'\0'), true);
    started_ = false;
}

} // namespace testsupport
