#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QSocketNotifier;

// What belongs to the user's session as a whole: the names under which one instance of the
// program is found, and the ends of the program that the system asks for by signal.
namespace platform {

struct InstanceNames {
    QString server;   // for QLocalServer and QLocalSocket: one per user
    QString lockFile; // held while an instance decides whether it is the first
};
InstanceNames instanceNames();

// How later starts of the program reach the first one of the user's session. On Linux a Unix
// socket of its own, without Qt's network library: that library and the Kerberos and proxy
// libraries it brings cost the start-up more than the whole exchange. On Windows a local
// server (a named pipe).
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Asks an instance that runs already to come to the front and returns true when one
    // answered. Otherwise this one becomes the instance that later starts reach, taking over
    // a socket left by an instance that died, and returns false. Two started together never
    // both become the first: each decides under a lock, which the system lets go of when the
    // process holding it ends.
    bool reachRunningInstance();

    // From now on each later start emits frontRequested. True when one or more came since
    // reachRunningInstance() (they are not emitted).
    bool answer();

signals:
    void frontRequested();

private:
    bool takeRequests();

#ifdef Q_OS_UNIX
    int listening_ = -1;
    QByteArray listeningPath_;
    QSocketNotifier* notifier_ = nullptr;
#else
    QLocalServer* server_ = nullptr;
#endif
};

// SIGTERM, SIGHUP and SIGINT (on systems that have them) become endRequested, delivered by
// the event loop once listen() has been called; until then they wait. The signal handler only
// writes the signal's number to a pipe. Without signals (Windows) nothing is ever emitted: the
// system asks a window to close there.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override; // the default handling comes back

    void listen();

signals:
    void endRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
