/*
 * Holds input back with a filter on the application object, which sees events before their
 * receivers do. Input outside open_ is cloned into held_ and swallowed, and release() posts the
 * clones in their order.
 */
#include "transfer/held_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace transfer {
namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool belongsTo(QObject* receiver, QWidget* window) {
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window() == window;
    // Native input reaches the QWindow before any widget, so the handle must match too.
    return receiver == window->windowHandle();
}

} // namespace

HeldInput::HeldInput(QWidget* open) : open_(open) {
    QCoreApplication::instance()->installEventFilter(this);
}

HeldInput::~HeldInput() {
    release();
}

void HeldInput::release() {
    // Removed first, or the posted events would be caught again on delivery.
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [receiver, event] : held_) {
        // Null when the receiver was deleted meanwhile; clear() then frees its event.
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
    }
    held_.clear();
}

bool HeldInput::eventFilter(QObject* receiver, QEvent* event) {
    if (!isInput(event->type()) || (open_ && belongsTo(receiver, open_)))
        return false;
    // The original belongs to its sender and may not outlive this delivery.
    held_.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
    return true;
}

} // namespace transfer
