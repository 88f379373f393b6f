// Times connect + disconnect of a password share through the network client, the password coming
// from the desktop keyring, against the same round with the gio command, which reads the same
// keyring entry. One private Samba server, GVfs session and gnome-keyring-daemon.
#include "../timing.h"
#include "platform/factories.h"
#include "support/gvfs_session.h"
#include "support/keyring_daemon.h"
#include "support/samba_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Standard input closed: a gio that had to ask for the password would fail, not wait.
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
    // GVfs's FUSE side keeps a stale view of a share for about a second after an unmount.
    const int pauseMs = argc > 2 ? std::max(0, atoi(argv[2])) : 1500;

    testsupport::SambaServer samba;
    testsupport::GvfsSession session;
    testsupport::KeyringDaemon keyring;
    QString why;
    if (!samba.start(&why) || !session.start(&why) || !keyring.start(&why)) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 2;
    }
    if (!keyring.storeNetworkPassword(testsupport::SambaServer::PasswordUser,
                                      QStringLiteral("127.0.0.1"),
                                      testsupport::SambaServer::Password)) {
        std::fprintf(stderr, "cannot store the password\n");
        return 2;
    }
    auto network = platform::makeNetworkClient();
    const platform::NetResource share = platform::diskShare("F:", "\\\\127.0.0.1\\secret");
    const QString uri = QStringLiteral("smb://127.0.0.1/secret");

    network->addConnection(share, std::string(), std::nullopt, 0);
    network->cancelConnection(std::string("F:"), 0, false);
    gio({"mount", uri});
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
        const bool ok = gio({"mount", uri}) && gio({"mount", "-u", uri});
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "round %d: gio mount failed\n", int(theirs.size()) - 1);
            return false;
        }
        QThread::msleep(pauseMs);
        return true;
    };
    if (!benchtiming::interleave(rounds, benchtiming::Order::Fixed,
                                 {connectDisconnect, gioMountUnmount}))
        return 1;
    const double a = benchtiming::median(ours), b = benchtiming::median(theirs);
    std::printf("password share, keyring password, %d rounds (median ms)\n", rounds);
    std::printf("  varnel connect + disconnect: %8.1f\n", a);
    std::printf("  gio mount + gio mount -u:    %8.1f\n", b);
    std::printf("  ratio varnel / gio:          %8.2f\n", a / b);
    return 0;
}
