#pragma once

#include "drives/drive_table.h"

#include <QObject>

namespace platform {
class NetworkClient;
class Dialogs;
} // namespace platform

namespace drives {

// The ten click handlers of the five drive buttons: connect attaches the path box's share to
// the drive box's name, "Unmap" detaches it; the lamps change after the success box.
class DriveButtons : public QObject {
    Q_OBJECT
public:
    DriveButtons(const DriveButtonTable& table, platform::NetworkClient& network,
                 platform::Dialogs& dialogs, QObject* parent = nullptr);

    void Connect(int button);    // 1 to 5
    void Disconnect(int button); // 1 to 5

private:
    DriveButtonTable table_;
    platform::NetworkClient& network_;
    platform::Dialogs& dialogs_;
};

} // namespace drives
