#pragma once

#include <QString>

namespace transfer {

// A folder and a name inside it, with exactly one separator between them: none is added when
// the folder already ends with one, as a drive root ("/", "C:\") does.
QString joinPath(const QString& folder, const QString& name);

} // namespace transfer
