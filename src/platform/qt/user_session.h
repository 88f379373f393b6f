#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// What belongs to the user's session as a whole: the names under which one instance of the
// program is found, and the ends of the program that the system asks for by signal.
namespace platform {

struct InstanceNames {
    QString server;   // for QLocalServer and QLocalSocket: one per user
    QString lockFile; // held while an instance decides whether it is the first
};
InstanceNames instanceNames();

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
