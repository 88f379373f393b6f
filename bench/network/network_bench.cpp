// Times connect + disconnect of a loopback share through the network client against the same
// round done with the gio command, in one private Samba server and GVfs session.
// "cycles N" instead runs N connect/disconnect cycles and prints this process's open
// descriptors and resident memory before and after them, with the descriptors of the
// session's gvfsd-fuse, against the same count of `gio mount` / `gio mount -u` cycles.
#include "../timing.h"
#include "platform/factories.h"
#include "support/gvfs_session.h"
#include "support/samba_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool gio(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gio"), arguments);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

struct Usage {
    int descriptors = 0;
    int eventDescriptors = 0;
    int sockets = 0;
    long rssKiB = 0;
};

Usage usage(const QString& process = QStringLiteral("self")) {
    Usage u;
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(process);
    const QStringList fds = QDir(folder).entryList(QDir::System);
    for (const QString& fd : fds) {
        char target[256];
        const ssize_t n = ::readlink(qPrintable(folder + fd), target, sizeof target - 1);
        if (n < 0)
            continue;
        target[n] = '\0';
        ++u.descriptors;
        if (std::strstr(target, "eventfd"))
            ++u.eventDescriptors;
        if (std::strncmp(target, "socket:", 7) == 0)
            ++u.sockets;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                u.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
    return u;
}

void print(const char* when, const Usage& u) {
    std::printf("%-22s %5d descriptors (%d eventfd, %d sockets), RSS %ld KiB\n", when,
                u.descriptors, u.eventDescriptors, u.sockets, u.rssKiB);
    std::fflush(stdout);
}

// The session's gvfsd-fuse, whose descriptors a client's calls may leave open.
QString fuseDaemon(const testsupport::GvfsSession& session) {
    const QList<qint64> pids = session.daemonProcesses(QStringLiteral("gvfsd-fuse"));
    return pids.size() == 1 ? QString::number(pids.front()) : QString();
}

// Connect + disconnect, N times, watching descriptors and memory, then the same number of
// `gio mount` / `gio mount -u` cycles for gvfsd-fuse's count.
int cycles(platform::NetworkClient& network, const platform::NetResource& share,
           const testsupport::GvfsSession& session, const QString& uri, int count) {
    auto cycle = [&](int round) {
        const auto connected = network.addConnection(share, std::string(), std::nullopt, 0);
        const auto disconnected = network.cancelConnection(std::string("F:"), 0, false);
        if (connected != 0 || disconnected != 0) {
            std::fprintf(stderr, "cycle %d failed: %u %u\n", round, connected, disconnected);
            return false;
        }
        return true;
    };
    const QString daemon = fuseDaemon(session);
    if (daemon.isEmpty()) {
        std::fprintf(stderr, "no single gvfsd-fuse in the session\n");
        return 1;
    }
    // The first cycles open what stays open for the process's life (buses, the GVfs client).
    for (int round = 0; round < 3; ++round)
        if (!cycle(round))
            return 1;
    const Usage before = usage();
    const Usage daemonBefore = usage(daemon);
    print("after 3 warm-up cycles", before);
    print("  gvfsd-fuse", daemonBefore);
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < count; ++round) {
        if (!cycle(round))
            return 1;
        if ((round + 1) % 100 == 0 && round + 1 < count) {
            print(qPrintable(QStringLiteral("after %1 cycles").arg(round + 1)), usage());
            print("  gvfsd-fuse", usage(daemon));
        }
    }
    const double msPerCycle = double(timer.elapsed()) / count;
    const Usage after = usage();
    const Usage daemonAfter = usage(daemon);
    print(qPrintable(QStringLiteral("after %1 cycles").arg(count)), after);
    print("  gvfsd-fuse", daemonAfter);

    for (int round = 0; round < count; ++round)
        if (!gio({"mount", "-a", uri}) || !gio({"mount", "-u", uri})) {
            std::fprintf(stderr, "gio cycle %d failed\n", round);
            return 1;
        }
    const Usage daemonAfterGio = usage(daemon);
    print(qPrintable(QStringLiteral("after %1 gio cycles").arg(count)), daemonAfterGio);

    std::printf("descriptors %+d, RSS %+ld KiB over %d cycles (%.0f ms per cycle)\n",
                after.descriptors - before.descriptors, after.rssKiB - before.rssKiB, count,
                msPerCycle);
    std::printf("gvfsd-fuse descriptors per cycle: varnel %+.2f, gio mount/mount -u %+.2f\n",
                double(daemonAfter.descriptors - daemonBefore.descriptors) / count,
                double(daemonAfterGio.descriptors - daemonAfter.descriptors) / count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool cycleMode = argc > 1 && std::strcmp(argv[1], "cycles") == 0;
    if (cycleMode) {
        --argc;
        ++argv;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    // GVfs's FUSE side keeps a stale view of a share for about a second after it is unmounted;
    // a pause between rounds (not timed) keeps that out of both columns, as in real use.
    const int pauseMs = argc > 2 ? std::max(0, atoi(argv[2])) : 1500;

    testsupport::SambaServer samba;
    testsupport::GvfsSession session;
    QString why;
    if (!samba.start(&why) || !session.start(&why)) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 2;
    }
    auto network = platform::makeNetworkClient();
    const platform::NetResource share = platform::diskShare("F:", "\\\\127.0.0.1\\docs");
    const QString uri = QStringLiteral("smb://127.0.0.1/docs");
    if (cycleMode) {
        const int code =
            cycles(*network, share, session, uri, argc > 1 ? std::max(1, atoi(argv[1])) : 1000);
        session.stop();
        samba.stop();
        return code;
    }

    // One untimed round each warms up the backends.
    network->addConnection(share, std::string(), std::nullopt, 0);
    network->cancelConnection(std::string("F:"), 0, false);
    gio({"mount", "-a", uri});
    gio({"mount", "-u", uri});
    QThread::msleep(pauseMs);

    std::vector<double> ours, theirs;
    QElapsedTimer timer;
    auto connectDisconnect = [&] {
        timer.start();
        const auto connected = network->addConnection(share, std::string(), std::nullopt, 0);
        const auto disconnected = network->cancelConnection(std::string("F:"), 0, false);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (connected != 0 || disconnected != 0) {
            std::fprintf(stderr, "round %d failed: %u %u\n", int(ours.size()) - 1, connected,
                         disconnected);
            return false;
        }
        QThread::msleep(pauseMs);
        return true;
    };
    auto gioMountUnmount = [&] {
        timer.start();
        const bool ok = gio({"mount", "-a", uri}) && gio({"mount", "-u", uri});
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "gio round %d failed\n", int(theirs.size()) - 1);
            return false;
        }
        QThread::msleep(pauseMs);
        return true;
    };
    if (!benchtiming::interleave(rounds, benchtiming::Order::Fixed,
                                 {connectDisconnect, gioMountUnmount}))
        return 1;
    const double a = benchtiming::median(ours), b = benchtiming::median(theirs);
    std::printf("rounds %d, pause %d ms\n", rounds, pauseMs);
    std::printf("varnel connect+disconnect  median %8.1f ms\n", a);
    std::printf("gio mount + gio mount -u   median %8.1f ms\n", b);
    std::printf("ratio varnel/gio           %8.2f  (below 1 is faster)\n", a / b);
    session.stop();
    samba.stop();
    return 0;
}
