#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indicator lamp that flashes by itself while it is shown. The program reads and sets only
// whether it is visible; the colour is set once in the form. Assistive technology sees it as an
// indicator with the widget's accessibleName, present while the lamp is switched on.
class Flasher : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    explicit Flasher(QWidget* parent = nullptr);

    // Whether the lamp is switched on, regardless of whether its page is the current one.
    bool Visible() const { return !isHidden(); }

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // Milliseconds between turning the light on and off.
    int interval() const { return timer_.interval(); }
    void setInterval(int msecs) { timer_.setInterval(msecs); }

    // Whether the light is on at this moment of its flashing.
    bool isLit() const { return lit_; }
    bool isFlashing() const { return timer_.isActive(); }

    QSize sizeHint() const override { return {17, 17}; }
    void setVisible(bool visible) override;

signals:
    // The lamp was switched on or off (not merely shown or hidden with its page).
    void Switched(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void toggle();

    QColor color_{255, 0, 0};
    QTimer timer_;
    bool lit_ = true;
};
