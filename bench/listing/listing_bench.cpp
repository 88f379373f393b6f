// Times listing the disk shares of a workgroup of real Samba servers (a LAN of network
// namespaces started here) through the Path Information window, against peers in the same run,
// and prints the ratio.
//
//   varnel_listing_bench [rounds] [servers]        NetBIOS workgroup, against smbtree and against
//        the floor: smbtree -S, then smbclient -L for each server, 16 at a time
//   varnel_listing_bench [rounds] [servers] wsd    servers with no NetBIOS, announced by wsdd,
//        against a WS-Discovery probe with the same timing followed by smbclient -L per host
//   varnel_listing_bench [rounds] [servers] mixed  a NetBIOS, a WS-Discovery-only and a
//        DNS-SD-only server in turn, the client with its own avahi-daemon; against the peers in
//        one script: smbtree -S, the probe and avahi-browse -rtp _smb._tcp, then smbclient -L
//        for each computer, 16 at a time
//
// VARNEL_LAN_LISTER names another build's netbrowse_lan_lister to time instead of this one's;
// VARNEL_LAN_LISTER_BEFORE one to time as well in the same rounds (an earlier build, say).
#include "../timing.h"
#include "support/lan_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

struct Listing {
    double processMs = 0;
    double windowMs = 0;
    double stallMs = -1; // the longest the window's event loop waited; -1 when not told
    int lines = 0;
};

QString lister() {
    const QString other = qEnvironmentVariable("VARNEL_LAN_LISTER");
    return other.isEmpty() ? QStringLiteral(LAN_LISTER) : other;
}

Listing windowListing(const testsupport::LanFixture& lan, const QString& workgroup,
                      const QString& program = lister()) {
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    lan.runInClient(program, {QStringLiteral("window"), workgroup, QStringLiteral("0")}, &output,
                    120000, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    Listing result;
    result.processMs = double(timer.elapsed());
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("RUN "))
            result.windowMs = line.mid(4).toDouble();
        else if (line.startsWith("STALL "))
            result.stallMs = line.mid(6).toDouble();
        else if (line.startsWith("\\\\"))
            ++result.lines;
    }
    return result;
}

int diskShares(const QByteArray& smbclientOutput) {
    int lines = 0;
    for (const QByteArray& share : smbclientOutput.split('\n')) {
        if (share.startsWith("Disk|") && !share.split('|').value(1).endsWith('$'))
            ++lines;
    }
    return lines;
}

// The peer of the WSD LAN: the probe alone (our own, so with the same timing), then smbclient -L
// for each host it found, one after the other as a script would. Counts the disk shares.
Listing probeThenSmbclient(const testsupport::LanFixture& lan, const QString& workgroup,
                           double* probeMs) {
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    lan.runInClient(lister(), {QStringLiteral("discover"), workgroup}, &output, 60000,
                    {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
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
        result.lines += diskShares(shares);
    }
    result.processMs = double(timer.elapsed());
    return result;
}

// The floor of a NetBIOS workgroup listing made of standard tools, as one shell pipeline in the
// client namespace: the browse list alone (smbtree -S), then smbclient -L for each server, 16 at
// a time. Counts the disk shares.
Listing floorListing(const testsupport::LanFixture& lan) {
    const QString smbtree = QStandardPaths::findExecutable(QStringLiteral("smbtree"));
    const QString smbclient = QStandardPaths::findExecutable(QStringLiteral("smbclient"));
    const QStringList tree = lan.smbtreeArguments();
    const QString script =
        QStringLiteral("%1 -S %2 | sed -n 's/^[[:space:]]*\\\\\\\\\\([^[:space:]]*\\).*/\\1/p' | "
                       "xargs -P16 -I{} %3 -N -g -s %4/.smb/smb.conf -L //{} 2>/dev/null")
            .arg(smbtree, tree.join(u' '), smbclient, lan.clientHome());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    lan.runInClient(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, &output, 120000);
    Listing result;
    result.processMs = double(timer.elapsed());
    result.lines = diskShares(output);
    return result;
}

// The peers of the mixed LAN, as one shell pipeline in the client namespace (beside the client's
// avahi-daemon): the computers of each way of finding them, then smbclient -L for each, 16 at a
// time. Counts the disk shares.
Listing mixedPeers(const testsupport::LanFixture& lan, const QString& workgroup) {
    const QString smbtree = QStandardPaths::findExecutable(QStringLiteral("smbtree"));
    const QString smbclient = QStandardPaths::findExecutable(QStringLiteral("smbclient"));
    const QString browse = QStandardPaths::findExecutable(QStringLiteral("avahi-browse"));
    const QString script =
        QStringLiteral("{ %1 -S %2 | sed -n 's/^[[:space:]]*\\\\\\\\\\([^[:space:]]*\\).*/\\1/p'; "
                       "%3 discover %4 | sed -n 's/^HOST [^ ]* \\([^ ]*\\).*/\\1/p'; "
                       "%5 -rtp _smb._tcp | awk -F';' '$1 == \"=\" && $3 == \"IPv4\" "
                       "{ print $8 }'; } | sort -u | "
                       "xargs -P16 -I{} %6 -N -g -s %7/.smb/smb.conf -L //{} 2>/dev/null")
            .arg(smbtree, lan.smbtreeArguments().join(u' '), lister(), workgroup, browse, smbclient,
                 lan.clientHome());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    lan.runInClient(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, &output, 120000,
                    {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    Listing result;
    result.processMs = double(timer.elapsed());
    result.lines = diskShares(output);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int serverCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : 3;
    const bool wsd = argc > 3 && QByteArray(argv[3]) == "wsd";
    const bool mixed = argc > 3 && QByteArray(argv[3]) == "mixed";
    QVector<testsupport::LanFixture::Kind> kinds;
    for (int i = 0; i < serverCount; ++i) {
        if (mixed) {
            const QString name = QStringLiteral("VMXBENCH%1").arg(i + 1);
            kinds.push_back(i % 3 == 0   ? testsupport::LanFixture::Kind{name}
                            : i % 3 == 1 ? testsupport::LanFixture::Kind{name, false, true}
                                         : testsupport::LanFixture::Kind{name, false, false, false,
                                                                         false, false, true});
            continue;
        }
        kinds.push_back(
            {(wsd ? QStringLiteral("VWSBENCH%1") : QStringLiteral("VNBBENCH%1")).arg(i + 1), !wsd,
             wsd});
    }
    testsupport::LanFixture lan(kinds);
    lan.setClientAvahi(mixed);
    QString why;
    std::printf("starting %d %s servers%s...\n", serverCount,
                mixed ? "mixed"
                : wsd ? "WSD-only"
                      : "NetBIOS",
                wsd ? "" : " and waiting for the browse election");
    std::fflush(stdout);
    // A big workgroup takes a while to announce itself to the master browser.
    if (!lan.start(&why, 120000 + 3000 * serverCount)) {
        std::fprintf(stderr, "cannot start the LAN: %s\n", qPrintable(why));
        return 1;
    }
    const QString smbtree = QStandardPaths::findExecutable(QStringLiteral("smbtree"));
    const QString workgroup = QString::fromLatin1(testsupport::LanFixture::Workgroup);

    const QString before = qEnvironmentVariable("VARNEL_LAN_LISTER_BEFORE");
    std::vector<double> windowMs, processMs, peerMs, probeMs, floorMs, beforeMs, stallMs;
    int lines = 0, peerLines = 0, floorLines = 0, beforeLines = 0;
    std::vector<std::function<bool()>> steps = {[&] {
        const Listing ours = windowListing(lan, workgroup);
        processMs.push_back(ours.processMs);
        windowMs.push_back(ours.windowMs);
        stallMs.push_back(ours.stallMs);
        lines = ours.lines;
        return true;
    }};
    if (!before.isEmpty()) {
        steps.push_back([&] {
            const Listing earlier = windowListing(lan, workgroup, before);
            beforeMs.push_back(earlier.processMs);
            beforeLines = earlier.lines;
            return true;
        });
    }
    if (mixed) {
        steps.push_back([&] {
            const Listing peer = mixedPeers(lan, workgroup);
            peerMs.push_back(peer.processMs);
            peerLines = peer.lines;
            return true;
        });
    } else if (wsd) {
        steps.push_back([&] {
            double probe = 0;
            const Listing peer = probeThenSmbclient(lan, workgroup, &probe);
            peerMs.push_back(peer.processMs);
            probeMs.push_back(probe);
            peerLines = peer.lines;
            return true;
        });
    } else {
        steps.push_back([&] {
            QByteArray output;
            QElapsedTimer timer;
            timer.start();
            lan.runInClient(smbtree, lan.smbtreeArguments(), &output, 120000);
            peerMs.push_back(double(timer.elapsed()));
            const Listing floor = floorListing(lan);
            floorMs.push_back(floor.processMs);
            floorLines = floor.lines;
            return true;
        });
    }
    benchtiming::interleave(rounds, benchtiming::Order::Fixed, steps);
    const double ours = benchtiming::median(processMs);
    const double peer = benchtiming::median(peerMs);
    std::printf("servers %d, shares listed %d (peer %d), rounds %d (medians)\n", serverCount, lines,
                peerLines, rounds);
    std::printf("Path Information listing (in the window): %.0f ms\n",
                benchtiming::median(windowMs));
    std::printf("Path Information listing (whole process): %.0f ms\n", ours);
    std::printf("longest the window waited for the listing: %.0f ms\n",
                benchtiming::median(stallMs));
    if (!beforeMs.empty())
        std::printf("the same with %s: %.0f ms (%d shares)\n", qPrintable(before),
                    benchtiming::median(beforeMs), beforeLines);
    if (mixed) {
        std::printf("smbtree -S, probe, avahi-browse, smbclient -L x16: %.0f ms\n", peer);
        std::printf("ratio (ours / peers): %.2f\n", ours / peer);
    } else if (wsd) {
        std::printf("probe (same timing), whole process:      %.0f ms\n",
                    benchtiming::median(probeMs));
        std::printf("probe + smbclient -L per host:           %.0f ms\n", peer);
        std::printf("ratio (ours / probe + smbclient): %.2f\n", ours / peer);
    } else {
        std::printf("smbtree -U guest%% (whole process):        %.0f ms\n", peer);
        std::printf("floor: smbtree -S, then smbclient -L x16:  %.0f ms (%d shares)\n",
                    benchtiming::median(floorMs), floorLines);
        std::printf("ratio (ours / smbtree): %.2f\n", ours / peer);
        std::printf("ratio (ours / floor):   %.2f\n", ours / benchtiming::median(floorMs));
        if (!beforeMs.empty())
            std::printf("before: ratio / smbtree %.2f, / floor %.2f\n",
                        benchtiming::median(beforeMs) / peer,
                        benchtiming::median(beforeMs) / benchtiming::median(floorMs));
    }
    lan.stop();
    return 0;
}
