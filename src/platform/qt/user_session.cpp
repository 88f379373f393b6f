#include "platform/qt/user_session.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include "platform/linux/user_folders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#else
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#endif

namespace platform {

#ifdef Q_OS_UNIX
namespace {

// A folder (not a link) of this user's that nobody else may enter.
bool isPrivateFolder(const QString& folder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace
#endif

InstanceNames instanceNames() {
#ifdef Q_OS_UNIX
    // The runtime folder if it is there and the user's own (0700). Otherwise a folder of this
    // user's own in the shared temporary folder: a socket that another user could make there
    // under a guessed name would otherwise stop every start of the program.
    QString folder = QString::fromStdString(user_folders::runtimeFolder());
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        folder = QDir(QDir::tempPath()).filePath(QStringLiteral("varnel-%1").arg(::getuid()));
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!isPrivateFolder(folder))
            folder = QString::fromStdString(user_folders::configHome() + "/varnel");
    }
    const QString base = QDir(folder).filePath(QStringLiteral("varnel-instance"));
    return {base, base + QStringLiteral(".lock")};
#else
    // Pipe names are machine-wide: the user's profile folder tells users apart.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString name = QStringLiteral("varnel-instance-") + QString::fromLatin1(user.left(16));
    return {name, QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"))};
#endif
}

namespace {

// How long a start waits for the lock and for the first instance to take its request.
constexpr int waitMs = 2000;

} // namespace

#ifdef Q_OS_UNIX
namespace {

using Clock = std::chrono::steady_clock;

// Held while this instance decides. flock() rather than a lock file with contents: the lock of
// a process that has ended is free at once, and taking it writes nothing to the disk.
class DecidingLock {
public:
    explicit DecidingLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(3 * waitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~DecidingLock() {
        if (fd_ >= 0)
            ::close(fd_); // lets go of the lock
    }
    DecidingLock(const DecidingLock&) = delete;
    DecidingLock& operator=(const DecidingLock&) = delete;

private:
    int fd_ = -1;
};

// False when the path does not fit a socket address.
bool socketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= int(sizeof address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// True when an instance listens at path: it was asked to come to the front, or its backlog stayed
// full (it is starting up and already has more requests than it takes).
bool askRunningInstance(const QString& path) {
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A full backlog (many starts at once) is waited out; anything else means nobody listens.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    int connected = -1;
    while ((connected =
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EAGAIN && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still a full backlog at the end: an instance listens, only too busy to take this start.
    const bool busy = connected != 0 && errno == EAGAIN;
    if (connected == 0) {
        // The request is the connection itself; the line is for anyone reading along.
        [[maybe_unused]] const ssize_t sent = ::send(fd, "show\n", 5, MSG_NOSIGNAL);
    }
    ::close(fd);
    return connected == 0 || busy;
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    // The socket goes with the instance, so that the next start need not find it dead first.
    if (listening_ >= 0) {
        ::close(listening_);
        ::unlink(listeningPath_.constData());
    }
}

bool InstanceChannel::reachRunningInstance() {
    const InstanceNames names = instanceNames();
    const DecidingLock deciding(names.lockFile);
    if (askRunningInstance(names.server))
        return true;

    // Nobody answers: what is there is a dead instance's socket.
    const QByteArray path = QFile::encodeName(names.server);
    ::unlink(path.constData());
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const char* failure = nullptr;
    if (!socketAddress(names.server, address))
        failure = "the name is too long";
    else if (fd < 0 ||
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 50) != 0)
        failure = std::strerror(errno);
    if (failure) {
        qWarning("Varnel: cannot listen as %s: %s", path.constData(), failure);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listening_ = fd;
    listeningPath_ = path;
    // Later starts wait in the backlog until answer().
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (takeRequests())
            emit frontRequested();
    });
    return false;
}

bool InstanceChannel::answer() {
    const bool came = takeRequests();
    if (notifier_)
        notifier_->setEnabled(true);
    return came;
}

bool InstanceChannel::takeRequests() {
    bool any = false;
    int fd = -1;
    while (listening_ >= 0 && (fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
        ::close(fd);
        any = true;
    }
    return any;
}
#else
namespace {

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

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    if (server_)
        server_->close();
}

bool InstanceChannel::reachRunningInstance() {
    const InstanceNames names = instanceNames();
    // The lock of a process that has ended counts as free.
    QLockFile deciding(names.lockFile);
    deciding.setStaleLockTime(0);
    deciding.tryLock(3 * waitMs);

    if (askRunningInstance(names.server))
        return true;
    // Nobody answers: what is there is a dead instance's socket.
    QLocalServer::removeServer(names.server);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(names.server))
        qWarning("Varnel: cannot listen as %s: %s", qPrintable(names.server),
                 qPrintable(server_->errorString()));
    return false;
}

bool InstanceChannel::answer() {
    if (!server_)
        return false;
    const bool came = takeRequests();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        if (takeRequests())
            emit frontRequested();
    });
    return came;
}

bool InstanceChannel::takeRequests() {
    bool any = false;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
        any = true;
    }
    return any;
}
#endif

#ifdef Q_OS_UNIX
namespace {

int signalPipe[2] = {-1, -1};
constexpr int endSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onEndSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : endSignals)
        ::sigaction(number, &action, nullptr);
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

EndSignals::~EndSignals() {
    if (!notifier_)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : endSignals)
        ::sigaction(number, &action, nullptr);
}

void EndSignals::listen() {
    if (notifier_)
        notifier_->setEnabled(true);
}

void EndSignals::readPipe() {
    unsigned char bytes[16];
    const ssize_t got = ::read(signalPipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i)
        emit endRequested(bytes[i]);
}
#else
EndSignals::EndSignals(QObject* parent) : QObject(parent) {}
EndSignals::~EndSignals() = default;
void EndSignals::listen() {}
void EndSignals::readPipe() {}
#endif

} // namespace platform
