#include "drives/drive_buttons.h"

#include "components/flasher.h"
#include "platform/dialogs.h"
#include "platform/network_client.h"
#include "platform/text_encoding.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace drives {

DriveButtons::DriveButtons(const DriveButtonTable& table, platform::NetworkClient& network,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), table_(table), network_(network), dialogs_(dialogs) {
    for (int button = 1; button <= int(table_.size()); ++button) {
        const DriveButtonRow& row = table_[size_t(button - 1)];
        if (row.connect)
            connect(row.connect, &QAbstractButton::clicked, this,
                    [this, button] { Connect(button); });
        if (row.disconnect)
            connect(row.disconnect, &QAbstractButton::clicked, this,
                    [this, button] { Disconnect(button); });
        // A screen reader on the connect button hears the state the lamps show; the lamps
        // themselves take no focus.
        if (row.connect && row.connected && row.notConnected) {
            const auto describe = [row] {
                row.connect->setAccessibleDescription(row.connected->Visible()
                                                          ? QStringLiteral("connected")
                                                          : QStringLiteral("not connected"));
            };
            describe();
            connect(row.connected, &Flasher::Switched, this, describe);
            connect(row.notConnected, &Flasher::Switched, this, describe);
        }
    }
}

void DriveButtons::Connect(int button) {
    if (button < 1 || button > int(table_.size()))
        return;
    const DriveButtonRow& row = table_[size_t(button - 1)];

    // The boxes' current texts, saved or not, passed on exactly as typed.
    const std::string local = platform::toPlatform8Bit(row.drive->text());
    const std::string remote = platform::toPlatform8Bit(row.path->text());

    const std::uint32_t result =
        network_.addConnection(platform::diskShare(local, remote), std::string(), std::nullopt,
                               platform::net::CONNECT_UPDATE_PROFILE);
    if (result == 0) {
        dialogs_.messageBox(QStringLiteral("Net Connection Successful!"),
                            QStringLiteral("Share Connected"), platform::MessageIcon::Information);
        row.connected->setVisible(true);
        row.notConnected->setVisible(false);
    } else {
        dialogs_.messageBox(QStringLiteral("ERROR: %1 - Net Connection Failed!").arg(result),
                            QStringLiteral("Share not Connected"),
                            platform::MessageIcon::Exclamation);
    }
}

void DriveButtons::Disconnect(int button) {
    if (button < 1 || button > int(table_.size()))
        return;
    const DriveButtonRow& row = table_[size_t(button - 1)];

    // With an empty drive box the connection to detach is the one without a drive that the
    // path box's share made; the networking client knows it by that network path.
    std::string name = platform::toPlatform8Bit(row.drive->text());
    if (name.empty())
        name = platform::toPlatform8Bit(row.path->text());
    const std::uint32_t result =
        network_.cancelConnection(name, platform::net::CONNECT_UPDATE_PROFILE, false);
    if (result == 0) {
        dialogs_.messageBox(QStringLiteral("Net Disconnection Successful!"),
                            QStringLiteral("Share Disconnected"),
                            platform::MessageIcon::Information);
        row.connected->setVisible(false);
        row.notConnected->setVisible(true);
    } else {
        dialogs_.messageBox(QStringLiteral("ERROR: %1 - Net Disconnection Failed!").arg(result),
                            QStringLiteral("Share not Disconnected"),
                            platform::MessageIcon::Exclamation);
    }
}

} // namespace drives
