#pragma once

#include "drives/drive_table.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace platform {
class NetworkClient;
class Dialogs;
} // namespace platform

namespace drives {

// The ten click handlers of the five drive buttons: connect attaches the path box's share to
// the drive box's name, "Unmap" detaches it; the lamps change after the success box. The
// networking client is called on a worker thread while the window goes on painting and taking
// clicks; a click on a drive button made meanwhile is answered when the one before is done.
class DriveButtons : public QObject {
    Q_OBJECT
public:
    DriveButtons(const DriveButtonTable& table, platform::NetworkClient& network,
                 platform::Dialogs& dialogs, QObject* parent = nullptr);

    void Connect(int button);    // 1 to 5
    void Disconnect(int button); // 1 to 5

private:
    struct Click {
        int button;
        bool connect;
    };
    void run(Click click);
    void connectNow(int button);
    void disconnectNow(int button);
    // The client's answer, or nothing when the program ends before it came.
    std::optional<std::uint32_t> offTheWindow(std::function<std::uint32_t()> call);

    DriveButtonTable table_;
    platform::NetworkClient& network_;
    platform::Dialogs& dialogs_;
    bool busy_ = false;
    std::deque<Click> queued_;
};

} // namespace drives
