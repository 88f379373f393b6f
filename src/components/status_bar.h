#pragma once

#include <QStatusBar>

class QLabel;

// The main window's status bar: a fixed text, the short date and the short time, which the bar
// keeps current itself.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const; // 1 to 3

private:
    QLabel* panels_[3] = {};
};
