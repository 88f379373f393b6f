#pragma once

#include <QString>

#include <memory>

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

// The user's store, one definition per platform: an INI file under ~/.config
// (linux/settings_store.cpp), QSettings in the registry (windows/settings_store.cpp).
std::unique_ptr<Settings> makeSettings();

} // namespace platform
