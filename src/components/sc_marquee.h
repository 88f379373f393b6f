#pragma once

#include <QColor>
#include <QFrame>
#include <QTimer>

// A banner whose caption scrolls through it by itself, right to left, over a transparent
// background (it is meant to lie on a coloured panel). The font is the widget's font; the text
// colour is textColor, or the palette's WindowText while textColor is not set. Scrolling runs
// only while the banner is shown. It takes the focus by the Tab key only, and shows it with a
// dotted frame.
class ScMarquee : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    explicit ScMarquee(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // Milliseconds per one-pixel step.
    int interval() const { return timer_.interval(); }
    void setInterval(int msecs) { timer_.setInterval(msecs); }

    // Left edge of the caption relative to the contents rectangle, in pixels.
    int offset() const { return offset_; }
    bool isScrolling() const { return timer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step();

    QString caption_;
    QColor textColor_; // invalid: use the palette
    int offset_ = 0;
    QTimer timer_;
};
