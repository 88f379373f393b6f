#include "components/ss_tab.h"

SSTab::SSTab(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = current_;
        current_ = index;
        emit Click(previous);
    });
}
