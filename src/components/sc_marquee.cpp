#include "components/sc_marquee.h"

#include <QPainter>

#include <algorithm>

ScMarquee::ScMarquee(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus); // it has its place in the tab order; shows it by a dotted frame
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // woken when the next pixel is due, not a little early
    connect(&timer_, &QTimer::timeout, this, &ScMarquee::step);
}

void ScMarquee::setCaption(const QString& caption) {
    caption_ = caption;
    offset_ = contentsRect().width();
    clockOffset_ = offset_;
    clock_.start();
    update();
}

void ScMarquee::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void ScMarquee::setInterval(int msecs) {
    interval_ = std::max(1, msecs);
    clockOffset_ = offset_;
    clock_.start();
    if (timer_.isActive())
        scheduleNextStep();
}

QSize ScMarquee::sizeHint() const {
    return {200, fontMetrics().height() + 2 * frameWidth() + 4};
}

QRect ScMarquee::captionRect() const {
    const QRect area = contentsRect();
    return {area.left() + offset_, area.top(), fontMetrics().horizontalAdvance(caption_) + 2,
            area.height()};
}

void ScMarquee::step() {
    const int moved = int(clock_.elapsed() / interval_);
    int offset = clockOffset_ - moved;
    // Once the caption has left on the left it comes in again from the right. A fast caption
    // moves several pixels a frame: it is shown just gone first, never cut short.
    const int gone = -fontMetrics().horizontalAdvance(caption_);
    if (offset < gone && offset_ > gone) {
        offset = gone;
    } else if (offset < gone) {
        offset = contentsRect().width();
        clockOffset_ = offset;
        clock_.start();
    }
    if (offset != offset_) {
        const QRect before = captionRect();
        offset_ = offset;
        ++frames_;
        update(before.united(captionRect()) & contentsRect());
    }
    scheduleNextStep();
}

// Sleeps until the caption is due to move by a pixel, and at least a frame.
void ScMarquee::scheduleNextStep() {
    const qint64 elapsed = clock_.elapsed();
    const qint64 nextPixel = (elapsed / interval_ + 1) * interval_;
    const qint64 frame = 1000 / maxFramesPerSecond;
    timer_.start(int(std::max(nextPixel - elapsed, frame)));
}

void ScMarquee::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Carries on from where it stopped.
    clockOffset_ = offset_;
    clock_.start();
    scheduleNextStep();
}

void ScMarquee::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    timer_.stop();
}

void ScMarquee::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (offset_ > contentsRect().width()) {
        offset_ = contentsRect().width();
        clockOffset_ = offset_;
        clock_.start();
    }
}

void ScMarquee::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.setPen(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRect(area.left() + offset_, area.top(),
                           fontMetrics().horizontalAdvance(caption_) + 1, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, caption_);
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}
