#include "shell/instance_guard.h"

#include "shell/form1.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace shell {

InstanceGuard::InstanceGuard() : handedOver_(channel_.reachRunningInstance()) {}

void InstanceGuard::listenForEnd(platform::Dialogs& dialogs) {
    dialogs_ = &dialogs;
    connect(&endSignals_, &platform::EndSignals::endRequested, this, &InstanceGuard::endBySignal);
    endSignals_.listen();
}

bool InstanceGuard::guard(Form1& window) {
    window_ = &window;
    connect(&channel_, &platform::InstanceChannel::frontRequested, this,
            &InstanceGuard::bringToFront);
    if (ending_) {
        window.closeAs(CloseReason::TaskManager);
        return false;
    }
    // A start that came while the window was being built is answered now.
    if (channel_.answer())
        bringToFront();
    return true;
}

void InstanceGuard::bringToFront() {
    if (window_ && !ending_)
        window_->bringToFront();
}

void InstanceGuard::endBySignal() {
    if (ending_)
        return;
    ending_ = true;
    if (dialogs_)
        dialogs_->stopAsking();
    closeWindow();
}

void InstanceGuard::closeWindow() {
    if (!window_)
        return; // still being built: guard() closes it
    // The boxes have been told to close, but the handler that opened one goes on only once
    // this returns to its loop: the window closes after that handler has run to its end (or
    // after half a second, should some other loop of Qt's be running, such as a menu's).
    if (QThread::currentThread()->loopLevel() > 1 && closeDelays_ < 50) {
        ++closeDelays_;
        QTimer::singleShot(10, this, &InstanceGuard::closeWindow);
        return;
    }
    window_->closeAs(CloseReason::TaskManager);
    // The system asked the process to end: an open Path Information window does not keep it.
    QCoreApplication::exit(0);
}

} // namespace shell
