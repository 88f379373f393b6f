#include "drives/drive_buttons.h"

namespace drives {

DriveButtons::DriveButtons(const DriveButtonTable& table, platform::NetworkClient& network,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), table_(table), network_(network), dialogs_(dialogs) {}

void DriveButtons::Connect(int) {}
void DriveButtons::Disconnect(int) {}

} // namespace drives
