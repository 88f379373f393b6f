#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

// A progress bar that draws itself at most once per screen frame (frameInterval, 16 ms), however
// often its value is set. value() follows every assignment at once; only the drawing waits.
//
// Its setValue() and value() hide QProgressBar's: within a held run younger than a frame an
// assignment is only kept, and QProgressBar is given the value when the run has lasted a frame or
// ends (it builds a style option, sends a signal and an accessibility event for each value it is
// given, which costs more than copying a small file when a run has hundreds of positions).
//
// A value set within a frame of the last drawing is held back and drawn as soon as that frame is
// over: by the next assignment after it, by release(), or by a timer when the event loop runs.
// Between hold() and release() a run of values draws nothing until the run has lasted a frame
// (then once a frame, so a long run is still seen moving); release() draws the run's last value
// at once when the bar was last drawn a frame ago or more.
//
// Assistive technology is told of a new value on the same terms: at most once a frame, and the
// last value of a run always (QProgressBar alone tells it every assignment, and a screen reader
// then costs more than the work the bar shows).
class ProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(int frameInterval READ frameInterval WRITE setFrameInterval)
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int frameInterval() const { return frameInterval_; }
    void setFrameInterval(int msecs) { frameInterval_ = msecs; }

    void setValue(int value);
    // The last value assigned.
    int value() const { return hasKept_ ? kept_ : QProgressBar::value(); }

    void hold();
    void release();

    // The value shown by the last drawing, and how many drawings there were.
    int drawnValue() const { return drawnValue_; }
    // Whether the value event going out for this bar is its own.
    bool isTelling() const { return telling_; }
    int drawCount() const { return drawCount_; }

    // Empty while the text is not shown: QProgressBar formats it for every value it is given,
    // even when nothing would show it.
    QString text() const override;

signals:
    // Every change of value(), in a held run too (QProgressBar::valueChanged is sent only for
    // what QProgressBar is given).
    void valueAssigned(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void valueMoved();
    bool frameIsOver() const;
    void drawNow();
    void tellValue();

    int frameInterval_ = 16;
    QElapsedTimer sinceDrawn_;
    QElapsedTimer sinceHold_;
    bool held_ = false;
    int kept_ = 0; // assigned in a held run but not yet given to QProgressBar
    bool hasKept_ = false;
    QTimer heldBack_; // draws a held-back value at the end of its frame
    int drawnValue_ = 0;
    int drawCount_ = 0;
    int toldValue_ = 0;
    bool told_ = false;    // toldValue_ is what assistive technology was last told
    bool telling_ = false; // the value event going out is ours
};
