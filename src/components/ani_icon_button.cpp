#include "components/ani_icon_button.h"

#include <QPainter>
#include <QStyleOptionButton>

AniIconButton::AniIconButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &AniIconButton::Click);
}

void AniIconButton::setAnimation(const QString& path) {
    animation_ = path;
    update();
}

QSize AniIconButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 48, 40};
}

void AniIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    if (isDown())
        option.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}
