/*
 * Maps the two display values passed in to a plugin list for Qt or to an error line. Neither
 * function reads the environment itself, and an empty value counts the same as an unset one.
 */
#include "platform/qt/window_system.h"

namespace platform {

QByteArray preferredWindowSystem(const QByteArray& display, const QByteArray& waylandDisplay) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt tries the names in order and takes the first that opens.
    if (!display.isEmpty())
        return waylandDisplay.isEmpty() ? QByteArrayLiteral("xcb")
                                        : QByteArrayLiteral("xcb;wayland");
    if (!waylandDisplay.isEmpty())
        return QByteArrayLiteral("wayland");
#else
    Q_UNUSED(display);
    Q_UNUSED(waylandDisplay);
#endif
    return {};
}

QString noDisplayMessage(const QByteArray& display, const QByteArray& waylandDisplay) {
    if (display.isEmpty() && waylandDisplay.isEmpty())
        return QStringLiteral(
            "varnel: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set.");
    auto shown = [](const char* name, const QByteArray& value) {
        return QLatin1String(name) + (value.isEmpty()
                                          ? QStringLiteral(" not set")
                                          : QLatin1Char('=') + QString::fromLocal8Bit(value));
    };
    // The two-argument arg() fills both places in one pass, so a "%2" inside a value stays as it
    // is. A display of ":0" alone gives "(DISPLAY=:0, WAYLAND_DISPLAY not set)".
    QString message = QStringLiteral("varnel: no display could be opened (%1, %2)")
                          .arg(shown("DISPLAY", display), shown("WAYLAND_DISPLAY", waylandDisplay));
    // With both values empty the function has already returned, so here a Wayland display was
    // given.
    if (display.isEmpty())
        message += QStringLiteral("; a Wayland display needs Qt's Wayland plugin (qt6-wayland)");
    return message + QLatin1Char('.');
}

} // namespace platform
