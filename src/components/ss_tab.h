#pragma once

#include <QTabWidget>

// The tab strip: Click(previousTab) is emitted when the user selects a tab.
class SSTab : public QTabWidget {
    Q_OBJECT
public:
    explicit SSTab(QWidget* parent = nullptr);

signals:
    void Click(int previousTab);

private:
    int current_ = 0;
};
