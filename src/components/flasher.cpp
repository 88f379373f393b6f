#include "components/flasher.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Screen readers get the lamp as an indicator named by what it means ("Drive 1 connected"),
// so the state is not told by colour alone. A lamp that is switched off is invisible to them,
// as it is on screen.
class AccessibleFlasher : public QAccessibleWidget {
public:
    explicit AccessibleFlasher(QWidget* lamp) : QAccessibleWidget(lamp, QAccessible::Indicator) {}

    QString text(QAccessible::Text kind) const override {
        const auto* lamp = static_cast<const Flasher*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return lamp->accessibleName();
        case QAccessible::Description:
            return lamp->Visible() ? QStringLiteral("lit") : QStringLiteral("off");
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* accessibleFlasher(const QString& className, QObject* object) {
    if (className == QLatin1String("Flasher") && object && object->isWidgetType())
        return new AccessibleFlasher(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Flasher::Flasher(QWidget* parent) : QWidget(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFlasher);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &Flasher::toggle);
}

void Flasher::setVisible(bool visible) {
    const bool was = Visible();
    QWidget::setVisible(visible);
    if (Visible() != was)
        emit Switched(Visible());
}

void Flasher::setColor(const QColor& color) {
    color_ = color;
    update();
}

void Flasher::toggle() {
    lit_ = !lit_;
    update();
}

// The timer runs only while the lamp can be seen: hidden lamps and lamps on a page that is not
// the current one cost nothing.
void Flasher::showEvent(QShowEvent*) {
    lit_ = true;
    timer_.start();
}

void Flasher::hideEvent(QHideEvent*) {
    timer_.stop();
}

void Flasher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor light = lit_ ? color_ : color_.darker(220);
    // A glass dome: bright spot up and to the left, the colour's own shade towards the rim.
    QRadialGradient glass(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5),
                          lamp.width() * 0.7);
    glass.setColorAt(0, lit_ ? light.lighter(170) : light.lighter(130));
    glass.setColorAt(0.6, light);
    glass.setColorAt(1, light.darker(150));
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(glass);
    painter.drawEllipse(lamp);
}
