#pragma once

#include <QAbstractButton>
#include <QColor>

// A push button with an animated icon (a Windows animated cursor, RIFF form type ACON) to the
// left of its centred caption. A press is reported through clicked() and Click().
class AniIconButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString animation READ animation WRITE setAnimation)
public:
    explicit AniIconButton(QWidget* parent = nullptr);

    QString animation() const { return animation_; }
    // A resource or file path of an .ani file; a file that cannot be read leaves the button
    // with its caption only.
    void setAnimation(const QString& path);

    QSize sizeHint() const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString animation_;
};
