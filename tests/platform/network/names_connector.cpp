// Connects a share by the computer's name with the real network client in a private GVfs
// session, for the LAN test, which starts it inside its client namespace.
//
//   names_connector locate NAME
//   names_connector connect \\NAME\share
//
// locate prints "LOCATED HOW HOST MS" or "NONE MS". connect stores the password in
// $NAMES_STORED_PASSWORD (when set) for the user $NAMES_STORED_USER at NAME in the session's
// keyring as `varnel --save-password` does, maps the share to V:, and prints "CODE N MS", the
// drive's note ("NOTE \\NAME\share"), a "FILE name" line for each entry of the drive, then the code
// of the Unmap ("UNMAP N").
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/keyring.h"
#include "platform/linux/name_lookup.h"
#include "support/gvfs_session.h"
#include "support/keyring_daemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

int locate(const std::string& name) {
    QElapsedTimer timer;
    timer.start();
    const auto found = platform::name_lookup::locate(name);
    if (found)
        std::printf("LOCATED %s %s %lld\n", found->how.c_str(), found->uriHost.c_str(),
                    static_cast<long long>(timer.elapsed()));
    else
        std::printf("NONE %lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

int connect(const std::string& remote) {
    const char* password = std::getenv("NAMES_STORED_PASSWORD");
    const char* user = std::getenv("NAMES_STORED_USER");
    testsupport::GvfsSession session;
    testsupport::KeyringDaemon keyring;
    QString why;
    if (!session.start(&why) || !keyring.start(&why)) {
        std::printf("SETUP %s\n", qPrintable(why));
        return 3;
    }
    if (password) {
        const std::string computer = remote.substr(2, remote.find('\\', 2) - 2);
        if (platform::keyring::store(computer, user ? user : "", "", password) !=
            platform::keyring::Status::Done) {
            std::printf("SETUP the password could not be stored\n");
            return 3;
        }
    }
    std::unique_ptr<platform::NetworkClient> network = platform::makeNetworkClient();
    QElapsedTimer timer;
    timer.start();
    const std::uint32_t code =
        network->addConnection(platform::diskShare("V:", remote), std::string(), std::nullopt, 0);
    std::printf("CODE %u %lld\n", code, static_cast<long long>(timer.elapsed()));
    if (code != 0)
        return 0;
    const auto drive = platform::linux_drives::findDrive("V:");
    if (drive) {
        std::printf("NOTE %s\n", drive->remoteName.c_str());
        for (const QString& entry :
             QDir(QString::fromStdString(drive->linkPath)).entryList(QDir::Files))
            std::printf("FILE %s\n", qPrintable(entry));
    }
    std::printf("UNMAP %u\n", network->cancelConnection(std::string("V:"), 0, false));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    int result = 2;
    if (arguments.size() == 3 && arguments[1] == QLatin1String("locate"))
        result = locate(argv[2]);
    else if (arguments.size() == 3 && arguments[1] == QLatin1String("connect"))
        result = connect(argv[2]);
    std::fflush(stdout);
    return result;
}
