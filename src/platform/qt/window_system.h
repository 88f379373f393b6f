#pragma once

#include <QByteArray>
#include <QString>

// Which of Qt's window-system plugins the program runs on, and what it says when it finds no
// display at all.
namespace platform {

// The plugin list to hand to Qt (-platform) when neither QT_QPA_PLATFORM nor -platform names
// one, from the DISPLAY and WAYLAND_DISPLAY given: X11 wherever an X display is given, XWayland
// included, since the window's fixed places and the notification area need it, then Wayland;
// Wayland alone when only that is given. Empty: leave the choice to Qt (no display given, or a
// system without either).
QByteArray preferredWindowSystem(const QByteArray& display, const QByteArray& waylandDisplay);

// The one line said when no display could be opened.
QString noDisplayMessage(const QByteArray& display, const QByteArray& waylandDisplay);

} // namespace platform
