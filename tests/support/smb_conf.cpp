/*
 * Turns an SmbConf into the text of an smb.conf and writes it to a path. With a folder set it
 * first makes the subfolders that smbd needs and adds the global lines that point there; without
 * one it writes just what the caller gave.
 */
#include "support/smb_conf.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// False when a subfolder cannot be made or the file cannot be opened or written in full. An
// existing file is replaced.
bool writeSmbConf(const QString& path, const SmbConf& conf) {
    QStringList global;
    if (!conf.folder.isEmpty()) {
        const QDir root(conf.folder);
        for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc", "binddns",
                                "usershares", "log"})
            if (!root.mkpath(QString::fromLatin1(sub)))
                return false;
        const QString f = conf.folder;
        global = QStringList{
            QStringLiteral("pid directory = %1/run").arg(f),
            QStringLiteral("lock directory = %1/lock").arg(f),
            QStringLiteral("state directory = %1/state").arg(f),
            QStringLiteral("cache directory = %1/cache").arg(f),
            QStringLiteral("private dir = %1/private").arg(f),
            QStringLiteral("ncalrpc dir = %1/ncalrpc").arg(f),
            QStringLiteral("binddns dir = %1/binddns").arg(f),
            QStringLiteral("usershare path = %1/usershares").arg(f),
            QStringLiteral("log file = %1/log/log.%m").arg(f),
            QStringLiteral("passdb backend = tdbsam:%1/private/passdb.tdb").arg(f),
            QStringLiteral("map to guest = bad user"),
            QStringLiteral("guest account = nobody"),
            QStringLiteral("load printers = no"),
            QStringLiteral("printing = bsd"),
            QStringLiteral("printcap name = /dev/null"),
        };
    }
    QString text = QStringLiteral("[global]\n");
    for (const QString& line : conf.global + global)
        text += QStringLiteral("    ") + line + u'\n';
    // A share "public" with the setting "guest ok = yes" becomes the section [public] with that
    // line indented below it.
    for (const SmbShare& share : conf.shares) {
        text += QStringLiteral("\n[%1]\n").arg(share.name);
        for (const QString& line : share.settings)
            text += QStringLiteral("    ") + line + u'\n';
    }
    QFile file(path);
    // The sizes are compared in UTF-8 bytes, as a letter such as ä is one QChar but two bytes.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace testsupport
