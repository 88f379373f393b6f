#pragma once

#include <QString>

namespace platform {

// The per-user settings store: GetSetting / SaveSetting by application, section and key.
class Settings {
public:
    virtual ~Settings() = default;

    virtual QString getSetting(const QString& application, const QString& section,
                               const QString& key, const QString& defaultValue) = 0;
    // False when the store could not be written.
    virtual bool saveSetting(const QString& application, const QString& section, const QString& key,
                             const QString& value) = 0;
};

} // namespace platform
