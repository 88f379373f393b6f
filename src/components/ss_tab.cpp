#include "components/ss_tab.h"

#include <QEvent>
#include <QStackedWidget>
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

bool SSTab::event(QEvent* event) {
    const bool handled = QTabWidget::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        placePages(); // after QTabWidget has laid out its pane
        break;
    default:
        break;
    }
    return handled;
}

void SSTab::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    placePages();
}

// The style insets the pane by its frame; the pages' coordinates count from the strip's edge.
void SSTab::placePages() {
    if (auto* pages = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pages->setGeometry(0, tabRowHeight, width(), height() - tabRowHeight);
}
