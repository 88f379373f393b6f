#include "components/ss_tab.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>

namespace {

// Lines, filled rectangles and pictures that have no name and take no focus: drawn for the eye
// only.
bool isDecoration(const QWidget* widget) {
    if (!widget->accessibleName().isEmpty() || widget->focusPolicy() != Qt::NoFocus)
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().isEmpty();
    return widget->metaObject() == &QFrame::staticMetaObject;
}

// A page as assistive technology sees it: its controls without the decoration, so a screen
// reader walking the page meets only what carries meaning.
class AccessiblePage : public QAccessibleWidget {
public:
    explicit AccessiblePage(QWidget* page) : QAccessibleWidget(page) {}

    int childCount() const override { return int(controls().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList list = controls();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(controls().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QWidgetList controls() const {
        QWidgetList list;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !isDecoration(child))
                list << child;
        }
        return list;
    }
};

QAccessibleInterface* accessiblePage(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    QObject* stack = object->parent();
    if (!qobject_cast<QStackedWidget*>(stack) || !qobject_cast<SSTab*>(stack->parent()))
        return nullptr;
    return new AccessiblePage(static_cast<QWidget*>(object));
}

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
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessiblePage);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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
