// Times listing the disk shares of a workgroup of real Samba servers (a LAN of network
// namespaces started here) through the Path Information window, against peers in the same run,
// and prints the ratio.
//
//   varnel_listing_bench [rounds] [servers]        NetBIOS workgroup, against smbtree
//   varnel_listing_bench [rounds] [servers] wsd    servers with no NetBIOS, announced by wsdd,
//        against a WS-Discovery probe with the same timing followed by smbclient -L per host
#include "support/lan_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Listing {
    double processMs = 0;
    double windowMs = 0;
    int lines = 0;
};

Listing windowListing(const testsupport::LanFixture& lan, const QString& workgroup) {
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    lan.runInClient(QStringLiteral(LAN_LISTER),
                    {QStringLiteral("window"), workgroup, QStringLiteral("0")}, &output, 120000,
                    {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    Listing result;
    result.processMs = double(timer.elapsed());
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("RUN "))
            result.windowMs = line.mid(4).toDouble();
        else if (line.startsWith("\\\\"))
            ++result.lines;
    }
    return result;
}

// The peer of the WSD LAN: the probe alone (our own, so with the same timing), then smbclient -L
// for each host it found, one after the other as a script would. Counts the disk shares.
Listing probeThenSmbclient(const testsupport::LanFixture& lan, const QString& workgroup,
                           double* probeMs) {
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    lan.runInClient(QStringLiteral(LAN_LISTER), {QStringLiteral("discover"), workgroup}, &output,
                    60000, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    *probeMs = double(timer.elapsed());
    const QString smbclient = QStandardPaths::findExecutable(QStringLiteral("smbclient"));
    Listing result;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("HOST "))
            continue;
        const QString address = QString::fromLatin1(line.split(' ').value(2));
        QByteArray shares;
        lan.runInClient(smbclient,
                        {QStringLiteral("-N"), QStringLiteral("-g"), QStringLiteral("-L"),
                         QStringLiteral("//") + address},
                        &shares, 60000);
        for (const QByteArray& share : shares.split('\n')) {
            if (share.startsWith("Disk|") && !share.split('|').value(1).endsWith('$'))
                ++result.lines;
        }
    }
    result.processMs = double(timer.elapsed());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int serverCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 9) : 3;
    const bool wsd = argc > 3 && QByteArray(argv[3]) == "wsd";
    QVector<testsupport::LanFixture::Kind> kinds;
    for (int i = 0; i < serverCount; ++i)
        kinds.push_back(
            {(wsd ? QStringLiteral("VWSBENCH%1") : QStringLiteral("VNBBENCH%1")).arg(i + 1), !wsd,
             wsd});
    testsupport::LanFixture lan(kinds);
    QString why;
    std::printf("starting %d %s servers%s...\n", serverCount, wsd ? "WSD-only" : "NetBIOS",
                wsd ? "" : " and waiting for the browse election");
    std::fflush(stdout);
    if (!lan.start(&why)) {
        std::fprintf(stderr, "cannot start the LAN: %s\n", qPrintable(why));
        return 1;
    }
    const QString smbtree = QStandardPaths::findExecutable(QStringLiteral("smbtree"));
    const QString workgroup = QString::fromLatin1(testsupport::LanFixture::Workgroup);

    std::vector<double> windowMs, processMs, peerMs, probeMs;
    int lines = 0, peerLines = 0;
    for (int round = 0; round < rounds; ++round) {
        const Listing ours = windowListing(lan, workgroup);
        processMs.push_back(ours.processMs);
        windowMs.push_back(ours.windowMs);
        lines = ours.lines;
        if (wsd) {
            double probe = 0;
            const Listing peer = probeThenSmbclient(lan, workgroup, &probe);
            peerMs.push_back(peer.processMs);
            probeMs.push_back(probe);
            peerLines = peer.lines;
        } else {
            QByteArray output;
            QElapsedTimer timer;
            timer.start();
            lan.runInClient(smbtree, lan.smbtreeArguments(), &output, 120000);
            peerMs.push_back(double(timer.elapsed()));
        }
    }
    const double ours = median(processMs);
    const double peer = median(peerMs);
    std::printf("servers %d, shares listed %d (peer %d), rounds %d (medians)\n", serverCount, lines,
                peerLines, rounds);
    std::printf("Path Information listing (in the window): %.0f ms\n", median(windowMs));
    std::printf("Path Information listing (whole process): %.0f ms\n", ours);
    if (wsd) {
        std::printf("probe (same timing), whole process:      %.0f ms\n", median(probeMs));
        std::printf("probe + smbclient -L per host:           %.0f ms\n", peer);
        std::printf("ratio (ours / probe + smbclient): %.2f\n", ours / peer);
    } else {
        std::printf("smbtree -U guest%% (whole process):        %.0f ms\n", peer);
        std::printf("ratio (ours / smbtree): %.2f\n", ours / peer);
    }
    lan.stop();
    return 0;
}
