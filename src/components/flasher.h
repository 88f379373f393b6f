#pragma once

#include <QWidget>

// An indicator lamp that flashes by itself while it is shown. The program reads and sets only
// whether it is visible.
class Flasher : public QWidget {
    Q_OBJECT
public:
    explicit Flasher(QWidget* parent = nullptr);

    // Whether the lamp is switched on, regardless of whether its page is the current one.
    bool Visible() const { return !isHidden(); }

    QSize sizeHint() const override { return {17, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
