#pragma once

#include "platform/qt/user_session.h"

#include <QLocalServer>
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
    ~InstanceGuard() override;

    bool anotherInstanceRuns() const { return handedOver_; }

    // From now on a later start brings `window` to the front (out of the notification area
    // too), and SIGTERM, SIGHUP or SIGINT close it as the task manager's close does: no
    // refusal, the warning when a share is shown connected, the ten states stored. Then the
    // program ends.
    void guard(Form1& window);

private:
    void bringToFront();
    void endBySignal();

    platform::EndSignals endSignals_;
    QLocalServer server_;
    Form1* window_ = nullptr;
    bool handedOver_ = false;
    bool ending_ = false;
};

} // namespace shell
