#include "shell/instance_guard.h"

#include "shell/form1.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

namespace shell {
namespace {

constexpr int waitMs = 2000;

// True when an instance answered and was asked to come to the front.
bool askRunningInstance(const QString& server) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write("show\n");
    socket.waitForBytesWritten(waitMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace

InstanceGuard::InstanceGuard() {
    const platform::InstanceNames names = platform::instanceNames();
    // Held while this instance decides, so two started together never both become the first;
    // the lock of a process that has ended counts as free.
    QLockFile deciding(names.lockFile);
    deciding.setStaleLockTime(0);
    deciding.tryLock(3 * waitMs);

    if (askRunningInstance(names.server)) {
        handedOver_ = true;
        return;
    }
    // Nobody answers: what is there is a dead instance's socket.
    QLocalServer::removeServer(names.server);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(names.server))
        qWarning("Varnel: cannot listen as %s: %s", qPrintable(names.server),
                 qPrintable(server_.errorString()));
}

InstanceGuard::~InstanceGuard() {
    server_.close();
}

void InstanceGuard::listenForEnd(platform::Dialogs& dialogs) {
    dialogs_ = &dialogs;
    connect(&endSignals_, &platform::EndSignals::endRequested, this, &InstanceGuard::endBySignal);
    endSignals_.listen();
}

bool InstanceGuard::guard(Form1& window) {
    window_ = &window;
    connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::bringToFront);
    if (ending_) {
        window.closeAs(CloseReason::TaskManager);
        return false;
    }
    // A start that came while the window was being built is answered now.
    if (server_.hasPendingConnections())
        bringToFront();
    return true;
}

void InstanceGuard::bringToFront() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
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
