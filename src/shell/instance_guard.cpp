#include "shell/instance_guard.h"

#include "shell/form1.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>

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

void InstanceGuard::guard(Form1& window) {
    window_ = &window;
    connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::bringToFront);
    connect(&endSignals_, &platform::EndSignals::endRequested, this, &InstanceGuard::endBySignal);
    endSignals_.listen();
    // A start that came while the window was being built is answered now.
    if (server_.hasPendingConnections())
        bringToFront();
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
    // A second signal while the warning box is open changes nothing.
    if (ending_ || !window_)
        return;
    ending_ = true;
    window_->closeAs(CloseReason::TaskManager);
    // The system asked the process to end: an open Path Information window does not keep it.
    QCoreApplication::quit();
}

} // namespace shell
