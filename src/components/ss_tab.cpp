#include "components/ss_tab.h"

#include <QTabBar>

namespace {

class SSTabBar : public QTabBar {
public:
    explicit SSTabBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideRight);
    }

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.setHeight(SSTab::tabRowHeight);
        if (const QWidget* strip = parentWidget(); strip && count() > 0) {
            // The last tab takes what the division leaves, so the row fills the strip exactly.
            const int width = strip->width() / count();
            size.setWidth(index == count() - 1 ? strip->width() - width * (count() - 1) : width);
        }
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

} // namespace

SSTab::SSTab(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new SSTabBar(this));
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = current_;
        current_ = index;
        emit Click(previous);
    });
}
