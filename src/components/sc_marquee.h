#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

// A banner whose caption scrolls through it by itself, right to left, over a transparent
// background (it is meant to lie on a coloured panel). The font is the widget's font; the text
// colour is textColor, or the palette's WindowText while textColor is not set. It takes the focus
// by the Tab key only, and shows it with a dotted frame.
//
// The caption moves one pixel every `interval` milliseconds, by the clock: the banner wakes only
// when the caption has moved by a whole pixel, at most maxFramesPerSecond times a second (a fast
// caption moves by several pixels a frame), and repaints only the strip the caption covers.
// Scrolling runs only while the banner is shown.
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
    int interval() const { return interval_; }
    void setInterval(int msecs);

    // Left edge of the caption relative to the contents rectangle, in pixels.
    int offset() const { return offset_; }
    bool isScrolling() const { return timer_.isActive(); }
    // Times the caption was moved (a frame each) since the banner was created.
    int frameCount() const { return frames_; }

    static constexpr int maxFramesPerSecond = 30;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step();
    void scheduleNextStep();
    QRect captionRect() const;

    QString caption_;
    QColor textColor_; // invalid: use the palette
    int interval_ = 33;
    int offset_ = 0;
    int frames_ = 0;
    QElapsedTimer clock_; // since the caption was at clockOffset_
    int clockOffset_ = 0;
    QTimer timer_;
};
