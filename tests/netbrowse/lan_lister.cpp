// Runs the Path Information window or one enumeration against the real network client and
// prints what it got, for the LAN tests, which start it inside their client namespace.
//
//   netbrowse_lan_lister window NAME|--cancel REFRESHES
//   netbrowse_lan_lister enum any|disk NAME|--network
//   netbrowse_lan_lister discover NAME
//   netbrowse_lan_lister sources NAME
#include "netbrowse/path_information.h"
#include "platform/dialogs.h"
#include "platform/factories.h"
#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Stands in for the person at the screen: an input box gets the scripted answer at once and a
// message box turns into a MESSAGE line, so a run never waits for anyone.
class ScriptedDialogs final : public platform::Dialogs {
public:
    explicit ScriptedDialogs(QString answer) : answer_(std::move(answer)) {}
    void messageBox(const QString& text, const QString&, platform::MessageIcon) override {
        std::printf("MESSAGE %s\n", text.toUtf8().constData());
    }
    QString inputBox(const QString&, const QString&, const QString&) override {
        ++asked;
        return answer_;
    }
    int asked = 0;

private:
    QString answer_;
};

// Prints one listing as a block: RUN with the milliseconds, the non-empty lines of the window's
// text box, then END. An empty listing is RUN followed directly by END.
void printList(netbrowse::PathInformation& window, qint64 ms) {
    std::printf("RUN %lld\n", static_cast<long long>(ms));
    const QString text =
        window.window()->findChild<QPlainTextEdit*>(QStringLiteral("Text50"))->toPlainText();
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        std::printf("%s\n", line.toUtf8().constData());
    std::printf("END\n");
    // Output to a pipe is buffered in full, so the flush hands over this block before the next
    // refresh starts.
    std::fflush(stdout);
}

// The longest the event loop went without running a 5 ms timer: how long a click would have
// waited at worst.
class StallMeter {
public:
    StallMeter() {
        clock_.start();
        timer_.setInterval(5);
        // restart() returns the time since the previous tick and starts counting anew. If the
        // event loop is held up for 300 ms, the next tick reports about 300 and becomes the
        // longest unless a longer gap came before.
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start();
    }
    qint64 longest() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

int window(const QString& name, int refreshes) {
    // The client and the dialogs are declared before the window that is given them, so they are
    // destroyed after it.
    std::unique_ptr<platform::NetworkClient> network = platform::makeNetworkClient();
    ScriptedDialogs dialogs(name == QLatin1String("--cancel") ? QString() : name);
    netbrowse::PathInformation window(*network, dialogs);
    QElapsedTimer timer;
    timer.start();
    {
        // The inner scope ends the metering with Open(), so the refreshes below run without the
        // extra 5 ms timer. STALL is printed before the first RUN, where parseWindow has no run to
        // attach it to and drops it.
        const StallMeter stalls;
        window.Open();
        std::printf("STALL %lld\n", static_cast<long long>(stalls.longest()));
    }
    printList(window, timer.elapsed());
    for (int i = 0; i < refreshes; ++i) {
        timer.restart();
        // The list is read as soon as click() returns, so the refresh has to be complete by then.
        // The timer is restarted each round, so each RUN covers its own refresh alone.
        window.window()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        printList(window, timer.elapsed());
    }
    // Counted over the opening and the refreshes together, which lets a test see whether Refresh
    // asked for the name again.
    std::printf("ASKED %d\n", dialogs.asked);
    return 0;
}

int enumerate(const QString& type, const QString& name) {
    std::unique_ptr<platform::NetworkClient> network = platform::makeNetworkClient();
    // "--network" asks for the whole network: no request record.
    platform::NetResource request;
    request.lpRemoteName = name.toStdString();
    const bool whole = name == QLatin1String("--network");
    platform::NetworkClient::EnumHandle handle = 0;
    QElapsedTimer timer;
    timer.start();
    // Only the exact word "disk" narrows the request; any other type asks for all resource types.
    const std::uint32_t wanted = type == QLatin1String("disk") ? platform::net::RESOURCETYPE_DISK
                                                               : platform::net::RESOURCETYPE_ANY;
    const std::uint32_t code = network->openEnum(platform::net::RESOURCE_GLOBALNET, wanted, 0,
                                                 whole ? nullptr : &request, handle);
    std::printf("CODE %u\n", code);
    // If the open fails, the loop is skipped and DONE repeats the code of the open, as in "CODE
    // 53" and then "DONE 53 0".
    std::uint32_t last = code;
    if (code == 0) {
        std::int32_t count = -1;
        std::uint32_t size = 8000;
        std::vector<platform::NetResource> records;
        // Reads batch after batch until a code other than 0 arrives. That code, whether the end of
        // the list or an error, stays in last and goes out with DONE, so an open that worked can
        // still end in "DONE 53".
        while ((last = network->enumResource(handle, count, size, records)) == 0) {
            for (const platform::NetResource& r : records)
                std::printf("REC %u %u %u %s\n", r.dwType, r.dwDisplayType, r.dwUsage,
                            r.lpRemoteName.value_or("").c_str());
        }
        network->closeEnum(handle);
    }
    std::printf("DONE %u %lld\n", last, static_cast<long long>(timer.elapsed()));
    return 0;
}

// WS-Discovery alone: the computers that announce themselves in the group.
int discover(const QString& group) {
    QElapsedTimer timer;
    timer.start();
    for (const platform::wsd::Host& host : platform::wsd::discover(group.toStdString())) {
        // Prints the address byte by byte in memory order, which gives the usual dotted form for
        // an address held in network order.
        const auto* b = reinterpret_cast<const unsigned char*>(&host.address);
        std::printf("HOST %s %u.%u.%u.%u\n", host.name.c_str(), b[0], b[1], b[2], b[3]);
    }
    std::printf("DONE %lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

} // namespace

// Each discovery source on its own: "SOURCE index name address" for each computer it finds.
int sources(const QString& group) {
    platform::discovery::Sources all = platform::discovery::platformSources();
    // The sources run one after another, each with its own 3000 ms, and nothing is merged: a
    // computer that two sources find is printed under both indexes.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->find(group.toStdString(), std::chrono::milliseconds(3000),
                     [&](const platform::discovery::Computer& c) {
                         std::printf("SOURCE %zu %s %s\n", i, c.name.c_str(), c.address.c_str());
                     });
    return 0;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The sizes count the program name, so "window NAME REFRESHES" makes 4. A refresh count that
    // is not a number becomes 0.
    if (args.size() == 4 && args[1] == QLatin1String("window"))
        return window(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("enum"))
        return enumerate(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("discover"))
        return discover(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("sources"))
        return sources(args[2]);
    std::fprintf(stderr,
                 "usage: %s window NAME|--cancel REFRESHES | enum any|disk NAME | discover NAME\n",
                 argv[0]);
    // Wrong arguments give 2, while the modes above return 0 even when they list nothing; their
    // findings are in the output.
    return 2;
}
