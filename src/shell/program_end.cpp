/*
 * Turns the main window's unloaded signal into one call of quit_. The signal, and after it the
 * close, hide or destruction of a top-level widget, leads through scheduleCheck() to a check
 * queued on the event loop. That check puts the current top-level widgets to programShouldEnd(),
 * and ended_ keeps quit_ from running twice.
 */
#include "shell/program_end.h"

#include "shell/form1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace shell {

bool keepsProgramRunning(const QWidget* window) {
    // A minimised window still counts as visible to Qt, so it keeps the program running.
    if (!window || !window->isWindow() || !window->isVisible())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
        return true;
    default: // tooltips, popups, splash screens, tool windows
        return false;
    }
}

bool programShouldEnd(bool mainWindowUnloaded, const QList<QWidget*>& topLevelWindows) {
    if (!mainWindowUnloaded)
        return false;
    for (const QWidget* window : topLevelWindows) {
        if (keepsProgramRunning(window))
            return false;
    }
    return true;
}

ProgramEnd::ProgramEnd(Form1& mainWindow, std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (!quit_)
        quit_ = [] { QCoreApplication::quit(); };
    QApplication::setQuitOnLastWindowClosed(false);
    connect(&mainWindow, &Form1::unloaded, this, [this] {
        mainUnloaded_ = true;
        scheduleCheck();
    });
    qApp->installEventFilter(this);
}

ProgramEnd::~ProgramEnd() {
    // qApp is null once the application object is gone, so this object may outlive it.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ProgramEnd::eventFilter(QObject* watched, QEvent* event) {
    if (mainUnloaded_ && !ended_) {
        switch (event->type()) {
        case QEvent::Close:
        case QEvent::Hide:
        case QEvent::Destroy:
            // QWindow objects get some of these events too; isWidgetType() is what makes the cast
            // valid.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                scheduleCheck();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Checked once the event has been handled: a window that is closing is still visible while
// its own close event is delivered.
void ProgramEnd::scheduleCheck() {
    // Events that come close together, such as the Close and Hide of one window, share one queued
    // check.
    if (checkPending_)
        return;
    checkPending_ = true;
    QTimer::singleShot(0, this, [this] {
        checkPending_ = false;
        check();
    });
}

void ProgramEnd::check() {
    if (ended_ || !programShouldEnd(mainUnloaded_, QApplication::topLevelWidgets()))
        return;
    ended_ = true;
    quit_();
}

} // namespace shell
