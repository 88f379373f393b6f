#include "platform/qt/user_session.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include "platform/linux/user_folders.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QCryptographicHash>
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
