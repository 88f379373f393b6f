/*
 * Wraps a QSystemTrayIcon, owned as a child object, and turns its click and double-click
 * activations into one signal; activations for other reasons, such as a context menu request, are
 * dropped.
 */
#include "components/tray_icon.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(icon, this)) {
    icon_->setToolTip(toolTip);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit UserAction();
            });
    icon_->show();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::isShown() const {
    return icon_->isVisible();
}
