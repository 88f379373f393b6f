#include "drives/lamp_states.h"

#include "components/flasher.h"
#include "platform/settings.h"

namespace drives {
namespace {

const QString settingsApplication = QStringLiteral("MyApp");
const QString settingsSection = QStringLiteral("Controls");

QString keyOf(int number) {
    return QStringLiteral("Shape%1").arg(number);
}

// Shape1 to Shape5 are the connected lamps, Shape6 to Shape10 the not-connected ones.
Flasher* lampOf(const DriveButtonTable& table, int number) {
    return number <= 5 ? table[size_t(number - 1)].connected
                       : table[size_t(number - 6)].notConnected;
}

// The program itself only writes "True" and "False"; anything else counts as absent.
bool indicatorState(const QString& text, bool absent) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return absent;
}

} // namespace

void restoreLampStates(const DriveButtonTable& table, platform::Settings& settings) {
    for (int number = 1; number <= 10; ++number) {
        const bool absent = number > 5; // a first start shows every button as not connected
        const QString text =
            settings.getSetting(settingsApplication, settingsSection, keyOf(number),
                                absent ? QStringLiteral("True") : QStringLiteral("False"));
        lampOf(table, number)->setVisible(indicatorState(text, absent));
    }
}

bool storeLampStates(const DriveButtonTable& table, platform::Settings& settings) {
    bool stored = true;
    for (int number = 1; number <= 10; ++number) {
        stored &= settings.saveSetting(settingsApplication, settingsSection, keyOf(number),
                                       lampOf(table, number)->Visible() ? QStringLiteral("True")
                                                                        : QStringLiteral("False"));
    }
    return stored;
}

} // namespace drives
