// Times listing the disk shares of a workgroup of real Samba servers (a LAN of network
// namespaces started here) through the Path Information window, against smbtree listing the
// same workgroup in the same run, and prints the ratio.
//
//   varnel_listing_bench [rounds] [servers]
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int serverCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 9) : 3;
    QStringList names;
    for (int i = 0; i < serverCount; ++i)
        names << QStringLiteral("VNBBENCH%1").arg(i + 1);
    testsupport::LanFixture lan(names);
    QString why;
    std::printf("starting %d servers and waiting for the browse election...\n", serverCount);
    std::fflush(stdout);
    if (!lan.start(&why)) {
        std::fprintf(stderr, "cannot start the LAN: %s\n", qPrintable(why));
        return 1;
    }
    const QString smbtree = QStandardPaths::findExecutable(QStringLiteral("smbtree"));
    const QString workgroup = QString::fromLatin1(testsupport::LanFixture::Workgroup);

    std::vector<double> windowMs, processMs, smbtreeMs;
    int lines = 0;
    for (int round = 0; round < rounds; ++round) {
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        lan.runInClient(QStringLiteral(LAN_LISTER),
                        {QStringLiteral("window"), workgroup, QStringLiteral("0")}, &output, 120000,
                        {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        processMs.push_back(double(timer.elapsed()));
        lines = 0;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("RUN "))
                windowMs.push_back(line.mid(4).toDouble());
            else if (line.startsWith("\\\\"))
                ++lines;
        }
        timer.restart();
        lan.runInClient(smbtree, lan.smbtreeArguments(), &output, 120000);
        smbtreeMs.push_back(double(timer.elapsed()));
    }
    const double ours = median(processMs);
    const double peer = median(smbtreeMs);
    std::printf("servers %d, shares listed %d, rounds %d (medians)\n", serverCount, lines, rounds);
    std::printf("Path Information listing (in the window): %.0f ms\n", median(windowMs));
    std::printf("Path Information listing (whole process): %.0f ms\n", ours);
    std::printf("smbtree -U guest%% (whole process):        %.0f ms\n", peer);
    std::printf("ratio (ours / smbtree): %.2f\n", ours / peer);
    lan.stop();
    return 0;
}
