#include "components/sc_marquee.h"

#include <QPainter>

ScMarquee::ScMarquee(QWidget* parent) : QFrame(parent) {}

void ScMarquee::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void ScMarquee::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}
