#include "netbrowse/path_information.h"
#include "platform/factories.h"
#include "platform/linux/smb_enumeration.h"
#include "platform/portable/discovery.h"
#include "shell/form1.h"
#include "support/fake_services.h"
#include "support/samba_server.h"
#include "support/smb_conf.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A discovery that takes its time, as WS-Discovery's listening window does: the loopback smbd
// is found after a moment, and the source only ends after `lasts`.
class SlowSource final : public platform::discovery::Source {
public:
    // The duration has to be at least the 150 ms that pass before the computer is reported, as the
    // rest is found by subtraction: 1500 ms leaves 1350 ms of waiting after the report.
    explicit SlowSource(std::chrono::milliseconds lasts) : lasts_(lasts) {}
    void find(const std::string&, std::chrono::milliseconds,
              const platform::discovery::Found& found) override {
        std::this_thread::sleep_for(150ms);
        found({"VARNELLOOP", "127.0.0.1"});
        std::this_thread::sleep_for(lasts_ - 150ms);
    }

private:
    std::chrono::milliseconds lasts_;
};

qint64 msBetween(Clock::time_point a, Clock::time_point b) {
    // Whole milliseconds, rounded towards zero, and negative when b is earlier than a.
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// Finds the window by its title among the visible top-level ones, and gives null when none is
// open. A closed window that still exists is passed over because it is hidden.
QWidget* pathInformationWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Path Information") && w->isVisible())
            return w;
    return nullptr;
}

// Has to be well above the 600 ms after which the click is sent, so that the click falls inside
// the listing.
constexpr int DiscoveryMs = 1500;

} // namespace

// The Path Information listing against the real network client, with a discovery that takes
// more than a second: the main window answers a tab click within 100 ms while it runs, and the
// listing still ends with the shares found.
class TestListingResponsive : public QObject {
    Q_OBJECT

    testsupport::SambaServer samba;
    // HOME points here for the rest of the process, so the directory is a member and lasts as long
    // as the tests do.
    QTemporaryDir home;

private slots:
    void initTestCase() {
        QString why;
        if (!samba.start(&why))
            QSKIP(qPrintable(why));
        // libsmbclient reads HOME/.smb/smb.conf; keep its caches out of the system's.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".smb/cache")));
        const QString cache = home.filePath(QStringLiteral(".smb/cache"));
        QVERIFY(testsupport::writeSmbConf(home.filePath(QStringLiteral(".smb/smb.conf")),
                                          {{},
                                           {QStringLiteral("cache directory = ") + cache,
                                            QStringLiteral("lock directory = ") + cache,
                                            QStringLiteral("state directory = ") + cache},
                                           {}}));
        qputenv("HOME", home.path().toLocal8Bit());
    }
    void cleanupTestCase() {
        platform::smb_enumeration::useDiscoverySources({});
        samba.stop();
    }

    void tabClickAnsweredDuringListing_data() {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("first listing, at load") << false;
        QTest::newRow("Refresh") << true;
    }
    void tabClickAnsweredDuringListing() {
        QFETCH(bool, refresh);
        platform::smb_enumeration::useDiscoverySources([] {
            platform::discovery::Sources sources;
            sources.push_back(std::make_unique<SlowSource>(std::chrono::milliseconds(DiscoveryMs)));
            return sources;
        });

        QTemporaryDir folder;
        QVERIFY(QDir::setCurrent(folder.path()));
        testsupport::FakeServices fakes(folder.path());
        fakes.dialogs.answers = {QStringLiteral("VARNELLAN")};
        std::unique_ptr<platform::NetworkClient> network = platform::makeNetworkClient();
        platform::Services services{*network,       fakes.files,   fakes.registry, fakes.shell,
                                    fakes.settings, fakes.dialogs, fakes.session};
        shell::Form1 form(services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QTabBar* bar = tabs->tabBar();
        const int target = tabs->currentIndex() == 1 ? 2 : 1;
        const QPoint where = bar->tabRect(target).center();

        auto* openButton = form.findChild<QAbstractButton*>(QStringLiteral("Command19"));
        QVERIFY(openButton);
        if (refresh) {
            openButton->click();
            QVERIFY(pathInformationWindow());
        }

        // The user's click comes from outside, at a moment of its own, as the desktop sends it.
        std::atomic<Clock::time_point> clicked{};
        Clock::time_point answered{};
        connect(tabs, &QTabWidget::currentChanged, this, [&] { answered = Clock::now(); });
        // The mouse device and the positions are taken here, on the window's thread: widgets are
        // not for other threads, and a device that Qt first makes on the user's thread cannot
        // have the application as its parent, so it is never freed.
        const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
        const QPointF at(where);
        const QPointF global = bar->mapToGlobal(at);
        const Clock::time_point started = Clock::now();
        std::thread user([&] {
            std::this_thread::sleep_for(600ms);
            clicked = Clock::now();
            QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                             Qt::LeftButton, Qt::LeftButton,
                                                             Qt::NoModifier, mouse));
            QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                             Qt::LeftButton, Qt::NoButton,
                                                             Qt::NoModifier, mouse));
        });
        if (refresh) {
            pathInformationWindow()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        } else {
            openButton->click();
        }
        const Clock::time_point listed = Clock::now();
        user.join();
        QCoreApplication::processEvents();

        QCOMPARE(tabs->currentIndex(), target);
        // The click came while the listing ran, and was answered at once.
        QVERIFY2(msBetween(started, listed) >= DiscoveryMs - 100,
                 qPrintable(QString::number(msBetween(started, listed))));
        QVERIFY(clicked.load() < listed);
        QVERIFY2(answered < listed, "the click was only answered after the listing");
        const qint64 latency = msBetween(clicked.load(), answered);
        qInfo("tab click answered after %lld ms, listing took %lld ms", latency,
              msBetween(started, listed));
        QVERIFY2(latency < 100, qPrintable(QStringLiteral("answered after %1 ms").arg(latency)));

        QWidget* window = pathInformationWindow();
        QVERIFY(window);
        const QString text =
            window->findChild<QPlainTextEdit*>(QStringLiteral("Text50"))->toPlainText();
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(QStringLiteral("\\\\VARNELLOOP\\public")) &&
                     lines.contains(QStringLiteral("\\\\VARNELLOOP\\docs")),
                 qPrintable(text));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("printer")), qPrintable(line));
        window->close();
        QDir::setCurrent(QDir::tempPath());
    }
};

// The forms are real widgets in this process, so a full QApplication is needed.
QTEST_MAIN(TestListingResponsive)
#include "tst_listing_responsive.moc"
