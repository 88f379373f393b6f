#include "drives/drive_buttons.h"

#include "components/flasher.h"
#include "platform/dialogs.h"
#include "platform/network_client.h"
#include "platform/text_encoding.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>

namespace drives {

DriveButtons::DriveButtons(const DriveButtonTable& table, platform::NetworkClient& network,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), table_(table), network_(network), dialogs_(dialogs) {
    // Buttons count from 1 and table rows from 0. Each lambda keeps its own copy of the number.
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
            // Captures a copy of the row, so the widget pointers are still there when a lamp
            // signal calls this long after the loop has ended.
            const auto describe = [row] {
                row.connect->setAccessibleDescription(row.connected->Visible()
                                                          ? QStringLiteral("connected")
                                                          : QStringLiteral("not connected"));
            };
            // Sets the description for the lamps' initial state, since the signals report later
            // switches only.
            describe();
            connect(row.connected, &Flasher::Switched, this, describe);
            connect(row.notConnected, &Flasher::Switched, this, describe);
        }
    }
}

void DriveButtons::Connect(int button) {
    run({button, true});
}

void DriveButtons::Disconnect(int button) {
    run({button, false});
}

// Example: button 2 is clicked while button 1 waits for its answer. The nested call finds busy_
// set, leaves 2 in the queue and returns; the outer loop takes it up once the work for button 1
// has returned.
void DriveButtons::run(Click click) {
    if (click.button < 1 || click.button > int(table_.size()))
        return;
    queued_.push_back(click);
    if (busy_)
        return; // answered in turn by the click that is running
    busy_ = true;
    while (!queued_.empty()) {
        // Taken off the queue before it runs, because clicks arriving during the call are appended
        // to the same queue.
        const Click next = queued_.front();
        queued_.pop_front();
        next.connect ? connectNow(next.button) : disconnectNow(next.button);
    }
    busy_ = false;
}

std::optional<std::uint32_t> DriveButtons::offTheWindow(std::function<std::uint32_t()> call) {
    struct Pending {
        std::mutex mutex;
        std::optional<std::uint32_t> code;
    };
    auto pending = std::make_shared<Pending>();
    std::thread([pending, call = std::move(call)] {
        const std::uint32_t code = call();
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->code = code;
    }).detach();
    // The window looks for the answer on its own timer; the thread above never calls into Qt.
    // Under Wine, an event posted to the window from a thread that then ends could leave the
    // window's event loop asleep for good (nothing was delivered to it after that, not even its
    // timers); with no event from the thread, the window's own timer is delivered.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &pending] {
        const std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->code)
            loop.quit();
    });
    look.start(10);
    // Returns early when the program is told to end (every event loop is left then).
    loop.exec();
    const std::lock_guard<std::mutex> lock(pending->mutex);
    return pending->code;
}

// The boxes are read when the click's turn comes, so a click that waited in the queue uses the
// texts as they are then.
void DriveButtons::connectNow(int button) {
    const DriveButtonRow& row = table_[size_t(button - 1)];

    // The boxes' current texts, saved or not, passed on exactly as typed.
    const std::string local = platform::toPlatform8Bit(row.drive->text());
    const std::string remote = platform::toPlatform8Bit(row.path->text());

    const platform::NetResource resource = platform::diskShare(local, remote);
    platform::NetworkClient& network = network_;
    // The resource is captured by value, since the worker may still be using it after this
    // function has returned without an answer.
    const std::optional<std::uint32_t> answer = offTheWindow([&network, resource] {
        return network.addConnection(resource, std::string(), std::nullopt,
                                     platform::net::CONNECT_UPDATE_PROFILE);
    });
    // Without an answer the outcome is unknown, so no message appears and the lamps stay as they
    // are.
    if (!answer)
        return;
    const std::uint32_t result = *answer;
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

void DriveButtons::disconnectNow(int button) {
    const DriveButtonRow& row = table_[size_t(button - 1)];

    // With an empty drive box the connection to detach is the one without a drive that the
    // path box's share made; the networking client knows it by that network path.
    std::string name = platform::toPlatform8Bit(row.drive->text());
    if (name.empty())
        name = platform::toPlatform8Bit(row.path->text());
    platform::NetworkClient& network = network_;
    const std::optional<std::uint32_t> answer = offTheWindow([&network, name] {
        return network.cancelConnection(name, platform::net::CONNECT_UPDATE_PROFILE, false);
    });
    if (!answer)
        return;
    const std::uint32_t result = *answer;
    if (result == 0) {
        dialogs_.messageBox(QStringLiteral("Net Disconnection Successful!"),
                            QStringLiteral("Share Disconnected"),
                            platform::MessageIcon::Information);
        // Both lamps are switched together, and only on success; a failed detach leaves them
        // showing the earlier state.
        row.connected->setVisible(false);
        row.notConnected->setVisible(true);
    } else {
        dialogs_.messageBox(QStringLiteral("ERROR: %1 - Net Disconnection Failed!").arg(result),
                            QStringLiteral("Share not Disconnected"),
                            platform::MessageIcon::Exclamation);
    }
}

} // namespace drives
