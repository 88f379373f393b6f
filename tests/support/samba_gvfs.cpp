/*
 * Starts the Samba server before the GVfs session and stops them in reverse, reporting the first
 * failure with the part it came from.
 */
#include "support/samba_gvfs.h"

#include "platform/linux/drive_links.h"
#include "platform/linux/remembered_connections.h"

#include <QFile>

namespace testsupport {

bool SambaGvfs::start(QString* why) {
    QString reason;
    if (!samba.start(&reason)) {
        *why = QStringLiteral("no Samba server: ") + reason;
        return false;
    }
    // If this fails the server is still running; stop() or its destructor ends it.
    if (!session.start(&reason)) {
        *why = QStringLiteral("no GVfs session: ") + reason;
        return false;
    }
    return true;
}

void SambaGvfs::stop() {
    session.stop();
    samba.stop();
}

void SambaGvfs::disconnectAll(platform::NetworkClient& network) {
    for (const auto& mapped : platform::linux_drives::mappedDrives())
        network.cancelConnection(mapped.name, 1, true);
    // The loop reaches only drives mapped now; deleting the file forgets the rest.
    QFile::remove(QString::fromStdString(platform::remembered::filePath()));
}

} // namespace testsupport
