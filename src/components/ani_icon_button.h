#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QTimer>

#include <vector>

// A push button with an animated icon (a Windows animated cursor, RIFF form type ACON) to the
// left of its centred caption. A press is reported through clicked() and Click().
//
// Look: light grey face, black caption, a one-pixel bevel (white above and left, grey below and
// right) that turns over while the button is pressed, no border line, the icon drawn 32 x 32.
// The animation plays while the pointer is over the button or the button has the focus; at
// other times, and while the button is disabled, it shows its first step. A file that cannot be
// read leaves the button with its caption only.
class AniIconButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString animation READ animation WRITE setAnimation)
public:
    explicit AniIconButton(QWidget* parent = nullptr);

    QString animation() const { return animation_; }
    // A resource or file path of an .ani file.
    void setAnimation(const QString& path);

    // Whether an animation was loaded; false for a missing or damaged file.
    bool hasIcon() const { return !frames_.isEmpty(); }
    bool isPlaying() const { return timer_.isActive(); }
    int frameCount() const { return int(frames_.size()); }
    int stepCount() const { return int(sequence_.size()); }
    int currentStep() const { return step_; }
    // Frame shown at this moment; a null pixmap when there is no icon.
    QPixmap currentFrame() const;

    QSize sizeHint() const override;

    static constexpr int iconSize = 32;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePlaying();
    void advance();

    QString animation_;
    QList<QPixmap> frames_;
    std::vector<int> sequence_;
    std::vector<int> stepMsecs_;
    int step_ = 0;
    bool hovered_ = false;
    QTimer timer_;
};
