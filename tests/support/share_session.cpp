// A loopback SMB share mounted through GVfs, for the shell benchmarks: the private smbd with one
// writable guest share and a GVfs session of its own with the share mounted. Once both run it
// prints, as lines for the shell's eval, the session's environment (export ...), port, share
// (the folder the share serves) and mounted (its FUSE folder), then "ready"; at SIGTERM, SIGINT
// or SIGHUP it unmounts and stops everything it started, by PID.
//   varnel_share_session [--port N] [--share NAME]      (default 4455, "bench")

#include "support/samba_gvfs.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

// Single quotes keep every character but the quote itself.
QByteArray quoted(const QString& value) {
    QByteArray text = value.toLocal8Bit();
    text.replace('\'', "'\\''");
    return '\'' + text + '\'';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 4455;
    QString share = QStringLiteral("bench");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--share") && i + 1 < args.size())
            share = args[++i];
        else {
            std::fprintf(stderr, "usage: varnel_share_session [--port N] [--share NAME]\n");
            return 2;
        }
    }
    // A handler, not blocked signals: the servers started below inherit a signal mask.
    if (::pipe(stopPipe) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    testsupport::SambaGvfs servers(port, share);
    QString why;
    if (!servers.start(&why)) {
        std::fprintf(stderr, "varnel_share_session: %s\n", qPrintable(why));
        return 1;
    }
    const QString uri = QStringLiteral("smb://127.0.0.1:%1/%2").arg(port).arg(share);
    // A refused mount asks again and again; give up instead of waiting for ever.
    QProcess mount;
    mount.setStandardOutputFile(QProcess::nullDevice());
    mount.setStandardErrorFile(QProcess::nullDevice());
    mount.start(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("-a"), uri});
    mount.closeWriteChannel();
    if (!mount.waitForFinished(30000))
        mount.kill();
    QString mounted;
    for (const QString& name : servers.session.mountNames())
        if (name.startsWith(QLatin1String("smb-share:")))
            mounted = servers.session.fuseFolder() + u'/' + name;
    if (mounted.isEmpty()) {
        std::fprintf(stderr, "varnel_share_session: %s did not mount\n", qPrintable(uri));
        return 1;
    }

    QByteArray out = "export";
    for (const char* name :
         {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
          "DBUS_SESSION_BUS_ADDRESS", "GIO_USE_VOLUME_MONITOR"})
        out += ' ' + QByteArray(name) + '=' + quoted(qEnvironmentVariable(name));
    out += "\nport=" + QByteArray::number(port) +
           "\nshare=" + quoted(servers.samba.shareFolder(share)) + "\nmounted=" + quoted(mounted) +
           "\nready\n";
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);

    char byte = 0;
    while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    servers.stop();
    return 0;
}
