/*
 * Ties each temporary folder to the PID of the process that makes it, so a later run can tell
 * abandoned folders by looking for that PID in /proc. Cleaning up goes from the outside in:
 * processes first, then mounts, then files, since a live process could write the folder again and
 * a mount below it would block its removal.
 */
#include "support/leftovers.h"

#include "support/samba_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

QString ownedFolderTemplate(const QString& kind) {
    return QDir::tempPath() + QStringLiteral("/varnel-%1-%2-XXXXXX").arg(kind).arg(::getpid());
}

void removeLeftovers(const QString& kind) {
    const QRegularExpression name(QStringLiteral("^varnel-%1-(\\d+)-\\w{6}$").arg(kind));
    const QDir temporary(QDir::tempPath());
    for (const QString& entry : temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry);
        // A folder stays while any process has its PID, even an unrelated one that got the number
        // later.
        if (!match.hasMatch() || QFile::exists(QStringLiteral("/proc/") + match.captured(1)))
            continue;
        const QString folder = temporary.filePath(entry);
        stopProcessesMentioning(folder);
        stopProcessesMentioning(folder, true);
        // The deepest mounts first.
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        QStringList points;
        if (table.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : table.readAll().split('\n')) {
                // Field 4, counted from 0, is the mount point; value() gives an empty string for
                // the blank last line.
                const QString point = QString::fromLocal8Bit(line.split(' ').value(4));
                if (point.startsWith(folder + u'/'))
                    points << point;
            }
        }
        std::sort(points.begin(), points.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& point : points)
            ::umount2(point.toLocal8Bit().constData(), MNT_DETACH);
        QDir(folder).removeRecursively();
    }
}

} // namespace testsupport
