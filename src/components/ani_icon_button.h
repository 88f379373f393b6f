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
// read leaves the button with its caption only. The file is read when the button is first drawn
// or asked about its icon: a window's buttons on pages not yet shown cost nothing at start-up.
class AniIconButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString animation READ animation WRITE setAnimation)
public:
    explicit AniIconButton(QWidget* parent = nullptr);

    QString animation() const { return animation_; }
    // A resource or file path of an .ani file.
    void setAnimation(const QString& path);

    // Whether an animation was loaded; false for a missing or damaged file.
    bool hasIcon() const;
    bool isPlaying() const { return timer_.isActive(); }
    int frameCount() const;
    int stepCount() const;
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
    void load() const;
    void updatePlaying();
    void advance();

    QString animation_;
    // Read from animation_ on first use.
    mutable bool loaded_ = true;
    mutable QList<QPixmap> frames_;
    mutable std::vector<int> sequence_;
    mutable std::vector<int> stepMsecs_;
    int step_ = 0;
    bool hovered_ = false;
    QTimer timer_;
};
