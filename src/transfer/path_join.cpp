/*
 * Looks only at the folder's last character, so an empty folder gains a separator too.
 */
#include "transfer/path_join.h"

#include <QDir>

namespace transfer {

QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace transfer
