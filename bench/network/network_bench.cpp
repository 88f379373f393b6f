// Times connect + disconnect of a loopback share through the network client against the same
// round done with the gio command, in one private Samba server and GVfs session.
#include "platform/factories.h"
#include "support/gvfs_session.h"
#include "support/samba_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool gio(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gio"), arguments);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
    platform::NetResource share;
    share.dwScope = 2;
    share.dwType = 1;
    share.dwDisplayType = 3;
    share.dwUsage = 1;
    share.lpLocalName = std::string("F:");
    share.lpRemoteName = std::string("\\\\127.0.0.1\\docs");
    const QString uri = QStringLiteral("smb://127.0.0.1/docs");

    // One untimed round each warms up the backends.
    network->addConnection(share, std::string(), std::nullopt, 0);
    network->cancelConnection(std::string("F:"), 0, false);
    gio({"mount", "-a", uri});
    gio({"mount", "-u", uri});
    QThread::msleep(pauseMs);

    std::vector<double> ours, theirs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        const auto connected = network->addConnection(share, std::string(), std::nullopt, 0);
        const auto disconnected = network->cancelConnection(std::string("F:"), 0, false);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (connected != 0 || disconnected != 0) {
            std::fprintf(stderr, "round %d failed: %u %u\n", round, connected, disconnected);
            return 1;
        }
        QThread::msleep(pauseMs);

        timer.start();
        const bool ok = gio({"mount", "-a", uri}) && gio({"mount", "-u", uri});
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "gio round %d failed\n", round);
            return 1;
        }
        QThread::msleep(pauseMs);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("rounds %d, pause %d ms\n", rounds, pauseMs);
    std::printf("varnel connect+disconnect  median %8.1f ms\n", a);
    std::printf("gio mount + gio mount -u   median %8.1f ms\n", b);
    std::printf("ratio varnel/gio           %8.2f  (below 1 is faster)\n", a / b);
    session.stop();
    samba.stop();
    return 0;
}
