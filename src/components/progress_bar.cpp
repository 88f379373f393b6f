#include "components/progress_bar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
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

void ProgressBar::valueMoved() {
    const bool draw = frameIsOver() && (!held_ || sinceHold_.elapsed() >= frameInterval_);
    if (draw) {
        heldBack_.stop();
        if (!updatesEnabled())
            setUpdatesEnabled(true);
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
    if (drawnValue_ == value() && updatesEnabled())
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
    if (drawnValue_ != value())
        repaint();
}

QString ProgressBar::text() const {
    return isTextVisible() ? QProgressBar::text() : QString();
}

void ProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    sinceDrawn_.start();
    drawnValue_ = value();
    ++drawCount_;
}
