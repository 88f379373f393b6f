#include "platform/settings.h"

#include <QSettings>

namespace platform {
namespace {

// The values live where the classic GetSetting/SaveSetting keep them
// (HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>), so stored
// states of earlier installs are found again.
constexpr const char* Organization = "VB and VBA Program Settings";

class QtSettingsStore final : public Settings {
public:
    QString getSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, Organization, application);
        return store.value(section + '/' + key, defaultValue).toString();
    }

    bool saveSetting(const QString& application, const QString& section, const QString& key,
                     const QString& value) override {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, Organization, application);
        store.setValue(section + '/' + key, value);
        store.sync();
        return store.status() == QSettings::NoError;
    }
};

} // namespace

std::unique_ptr<Settings> makeSettings() {
    return std::make_unique<QtSettingsStore>();
}

} // namespace platform
