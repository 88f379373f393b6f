#include "components/flasher.h"

#include <QPainter>

Flasher::Flasher(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Flasher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
}
