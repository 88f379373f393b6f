/*
 * Keeps settings in memory under one flat key, application, section and key joined by slashes, so
 * nothing reaches the user's own settings.
 */
#pragma once

#include "platform/settings.h"

#include <QMap>

namespace testsupport {

class FakeSettings final : public platform::Settings {
public:
    QString getSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override {
        return values.value(application + '/' + section + '/' + key, defaultValue);
    }
    bool saveSetting(const QString& application, const QString& section, const QString& key,
                     const QString& value) override {
        // A refused save leaves the earlier value in place, as a read-only store would.
        if (!writable)
            return false;
        values[application + '/' + section + '/' + key] = value;
        return true;
    }

    QMap<QString, QString> values; // "MyApp/Controls/Shape1" -> "True"
    bool writable = true;
};

} // namespace testsupport
