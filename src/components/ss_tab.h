#pragma once

#include <QTabWidget>

// The tab strip: one row of tabs of equal width across the strip, 20 pixels high (the classic
// 295 twips), so the controls of a page can be placed at the strip's coordinates less that row.
// Click(previousTab) is emitted when the user selects a tab.
class SSTab : public QTabWidget {
    Q_OBJECT
public:
    explicit SSTab(QWidget* parent = nullptr);

    static constexpr int tabRowHeight = 20;

signals:
    void Click(int previousTab);

private:
    int current_ = 0;
};
