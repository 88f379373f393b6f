#pragma once

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>

#include <functional>

class QLabel;

// The main window's status bar: a fixed text, the short date and the short time (system
// formats), which the bar keeps current itself with a timer set for the start of each minute.
// Panel widths 200, 133 and 133 pixels (3000, 2000 and 2000 twips); no size grip.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const; // 1 to 3
    QLabel* panel(int panel) const;     // 1 to 3

    // Reads the clock, shows date and time and sets the timer for the next minute.
    void refresh();
    // Milliseconds until the next refresh; negative when none is due.
    int msecsToNextRefresh() const { return timer_.isActive() ? timer_.remainingTime() : -1; }

    // Replaces the clock (for tests); the default is the local system time.
    void setClock(std::function<QDateTime()> clock);

private:
    QLabel* panels_[3] = {};
    QTimer timer_;
    std::function<QDateTime()> clock_;
};
