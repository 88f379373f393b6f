#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct SmbShare {
    QString name;
    QStringList settings; // "path = ...", "guest ok = yes", ...
};

// An smb.conf of a test's own. A server's (`folder` set) keeps everything smbd and nmbd write
// (PID, locks, state, caches, passwords, logs) below that folder, which the writer makes, serves
// guests and loads no printers of the system; a client's (`folder` empty) has only `global`.
struct SmbConf {
    QString folder;
    QStringList global;
    QList<SmbShare> shares;
};

bool writeSmbConf(const QString& path, const SmbConf& conf);

} // namespace testsupport
