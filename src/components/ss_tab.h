#pragma once

#include <QTabWidget>

// The tab strip: one row of tabs of equal width across the strip, 20 pixels high (the classic
// 295 twips), so the controls of a page can be placed at the strip's coordinates less that row.
// The pages start right below the row at the strip's left edge, whatever inset the style gives
// its pane. Click(previousTab) is emitted when the user selects a tab.
class SSTab : public QTabWidget {
    Q_OBJECT
public:
    explicit SSTab(QWidget* parent = nullptr);

    static constexpr int tabRowHeight = 20;

signals:
    void Click(int previousTab);

protected:
    bool event(QEvent* event) override;
    void tabInserted(int index) override;

private:
    void placePages();

    int current_ = 0;
};
