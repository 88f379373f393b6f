#pragma once

#include <QObject>

namespace platform {
class NetworkClient;
class Dialogs;
} // namespace platform

namespace netbrowse {

// The Path Information window Form2: asks for a domain or workgroup and lists the disk shares
// of its computers. Open() is the main window's Command19.
class PathInformation : public QObject {
    Q_OBJECT
public:
    PathInformation(platform::NetworkClient& network, platform::Dialogs& dialogs,
                    QObject* parent = nullptr);
    ~PathInformation() override;

    // Creates and shows the window (modeless, without an owner), or brings it to the front.
    void Open();
    // Whether a Path Information window is loaded and visible.
    bool isOpen() const;

signals:
    // The window was closed and destroyed.
    void closed();

private:
    platform::NetworkClient& network_;
    platform::Dialogs& dialogs_;
};

} // namespace netbrowse
