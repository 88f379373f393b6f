#include "components/sc_marquee.h"

#include <QPainter>

ScMarquee::ScMarquee(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus); // it has its place in the tab order; shows it by a dotted frame
    timer_.setInterval(30);       // about 33 pixels a second: easy to read while it moves
    connect(&timer_, &QTimer::timeout, this, &ScMarquee::step);
}

void ScMarquee::setCaption(const QString& caption) {
    caption_ = caption;
    offset_ = contentsRect().width();
    update();
}

void ScMarquee::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

QSize ScMarquee::sizeHint() const {
    return {200, fontMetrics().height() + 2 * frameWidth() + 4};
}

void ScMarquee::step() {
    // Once the caption has left on the left it comes in again from the right.
    if (--offset_ < -fontMetrics().horizontalAdvance(caption_))
        offset_ = contentsRect().width();
    update();
}

void ScMarquee::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    timer_.start();
}

void ScMarquee::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    timer_.stop();
}

void ScMarquee::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (offset_ > contentsRect().width())
        offset_ = contentsRect().width();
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
