#include "components/progress_bar.h"

#include <QAccessible>

namespace {

QAccessible::UpdateHandler earlierHandler = nullptr;

// Holds back the value events that QProgressBar sends for every assignment to a ProgressBar; the
// bar sends its own. Everything else goes on as before.
void filterUpdates(QAccessibleEvent* event) {
    if (event->type() == QAccessible::ValueChanged) {
        if (const auto* bar = qobject_cast<ProgressBar*>(event->object()); bar && !bar->isTelling())
            return;
    }
    if (earlierHandler) {
        earlierHandler(event);
        return;
    }
    // Qt hands an event to the platform's bridge only while no handler is installed.
    QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    static const bool filtering = [] {
        earlierHandler = QAccessible::installUpdateHandler(filterUpdates);
        return true;
    }();
    (void)filtering;
    heldBack_.setSingleShot(true);
    connect(&heldBack_, &QTimer::timeout, this, [this] {
        if (!held_)
            drawNow();
    });
    // Runs inside setValue(), before QProgressBar repaints: with updates off that repaint is
    // skipped.
    connect(this, &QProgressBar::valueChanged, this, &ProgressBar::valueMoved);
}

bool ProgressBar::frameIsOver() const {
    return !sinceDrawn_.isValid() || sinceDrawn_.elapsed() >= frameInterval_;
}

void ProgressBar::setValue(int value) {
    const int before = this->value();
    if (held_ && sinceHold_.elapsed() < frameInterval_) {
        // What QProgressBar::setValue ignores is ignored here too.
        const bool outOfRange = value < minimum() || value > maximum();
        if (!outOfRange || (minimum() == 0 && maximum() == 0)) {
            kept_ = value;
            hasKept_ = true;
        }
    } else {
        hasKept_ = false;
        QProgressBar::setValue(value);
    }
    if (this->value() != before)
        emit valueAssigned(this->value());
}

void ProgressBar::valueMoved() {
    hasKept_ = false; // the value was also given to QProgressBar directly
    const bool draw = (!held_ || sinceHold_.elapsed() >= frameInterval_) && frameIsOver();
    if (draw) {
        heldBack_.stop();
        if (!updatesEnabled())
            setUpdatesEnabled(true);
        tellValue();
        return; // QProgressBar draws it now if a pixel moves
    }
    if (updatesEnabled())
        setUpdatesEnabled(false);
    if (!held_ && !heldBack_.isActive())
        heldBack_.start(int(frameInterval_ - sinceDrawn_.elapsed()));
}

void ProgressBar::hold() {
    held_ = true;
    sinceHold_.start();
}

void ProgressBar::release() {
    held_ = false;
    if (hasKept_) {
        hasKept_ = false;
        QProgressBar::setValue(kept_);
    }
    const bool toldAll = !QAccessible::isActive() || (told_ && toldValue_ == QProgressBar::value());
    if (drawnValue_ == QProgressBar::value() && updatesEnabled() && toldAll)
        return;
    if (frameIsOver())
        drawNow();
    else if (!heldBack_.isActive())
        heldBack_.start(int(frameInterval_ - sinceDrawn_.elapsed()));
}

void ProgressBar::drawNow() {
    heldBack_.stop();
    if (!updatesEnabled())
        setUpdatesEnabled(true);
    if (drawnValue_ != QProgressBar::value())
        repaint();
    tellValue();
}

void ProgressBar::tellValue() {
    if (!QAccessible::isActive() || !isVisible() || (told_ && toldValue_ == QProgressBar::value()))
        return;
    told_ = true;
    toldValue_ = QProgressBar::value();
    telling_ = true;
    QAccessibleValueChangeEvent event(this, QProgressBar::value());
    QAccessible::updateAccessibility(&event);
    telling_ = false;
}

QString ProgressBar::text() const {
    return isTextVisible() ? QProgressBar::text() : QString();
}

void ProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    sinceDrawn_.start();
    drawnValue_ = QProgressBar::value();
    ++drawCount_;
}
