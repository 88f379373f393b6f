#pragma once

#include "platform/dialogs.h"
#include "platform/qt/user_session.h"

#include <QObject>

namespace shell {

class Form1;

// One instance of the program per user session, and the end of the program by signal.
//
// Made before the main window: when another instance of this user runs already, that one is
// asked to bring its window to the front and anotherInstanceRuns() is true (the caller then
// ends, with nothing shown). A socket left by an instance that died is taken over.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    InstanceGuard();

    bool anotherInstanceRuns() const { return handedOver_; }

    // From now on SIGTERM, SIGHUP or SIGINT end the program, whatever box is open: nobody
    // answers boxes any more (Dialogs::stopAsking), and the window, once there and once the
    // handler that showed a box has run to its end, closes as the task manager's close does:
    // no refusal, the ten states stored. Then the program ends; a second signal meanwhile
    // changes nothing.
    void listenForEnd(platform::Dialogs& dialogs);

    // From now on a later start brings `window` to the front (out of the notification area
    // too), and an end by signal closes it. False when a signal came while the window was
    // being built: the window has been closed, and the program ends.
    bool guard(Form1& window);

private:
    void bringToFront();
    void endBySignal();
    void closeWindow();

    platform::EndSignals endSignals_;
    platform::InstanceChannel channel_;
    platform::Dialogs* dialogs_ = nullptr;
    Form1* window_ = nullptr;
    bool handedOver_ = false;
    bool ending_ = false;
    int closeDelays_ = 0;
};

} // namespace shell
