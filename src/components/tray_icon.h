#pragma once

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;

// The notification-area icon. UserAction() is its one event for the program: a click or a
// double click on the icon.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(const QIcon& icon, const QString& toolTip, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a notification area to show the icon in.
    static bool isAvailable();
    bool isShown() const;

signals:
    void UserAction();

private:
    QSystemTrayIcon* icon_;
};
