// The main window's life against fake services and real files in a temporary program folder.
#include "shell/form1.h"
#include "shell/instance_guard.h"
#include "shell/program_end.h"

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "components/flasher.h"
#include "components/ss_tab.h"
#include "components/tray_icon.h"
#include "support/fake_services.h"
#include "utilities/about_page.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using shell::Form1;
using testsupport::FakeServices;

namespace {

// Compared character for character with what the box shows, so its exact wording is part of the
// check. This one appears when the window closes with a share connected; the next one when a
// logoff is refused.
const QString warningText = QStringLiteral(
    "You still have mapped drives if you are planning on shutting down windows these drives "
    "will be reconnected automatically next time windows starts. If there is a possibility the "
    "networked computer will not be running please unmap the drives before shutting down "
    "windows!");
const QString logoffText = QStringLiteral(
    "Please close Varnel before shutting down windows. If you leave Mapped Drives conected they "
    "will be connected automatically next time Windows restarts as long as the networked "
    "computer is still running. If there is a possiblility the networked computer will not be "
    "running please unmap drives before shuting down windows.");

// The settings name under which a lamp's state is stored: lamp 4 gives "MyApp/Controls/Shape4".
QString key(int lamp) {
    return QStringLiteral("MyApp/Controls/Shape%1").arg(lamp);
}

} // namespace

class Form1LifeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<FakeServices> fakes_;
    // Made from the fakes and handed to the window by reference, so it has to live as long as
    // form_ does.
    std::unique_ptr<platform::Services> services_;
    std::unique_ptr<Form1> form_;

    // Not part of init(), so that a test can change the fakes or write files before the window is
    // created and reads them.
    void start() {
        services_ = std::make_unique<platform::Services>(fakes_->services());
        form_ = std::make_unique<Form1>(*services_);
    }
    // Looks for the name and the type together, so a control of another class counts as missing.
    // That aborts the run, and callers need no null test.
    template <typename T = QWidget> T* control(const char* name) {
        T* widget = form_->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    Flasher* lamp(int number) {
        return control<Flasher>(qPrintable(QStringLiteral("Shape%1").arg(number)));
    }
    // Presses the button directly without the mouse, so it also works for a button on a page that
    // is not in front.
    void click(const char* button) { control<QAbstractButton>(button)->click(); }

    // pixels from twips as the window lays them out
    static int px(int twips) { return (twips * 2 + 15) / 30; }
    // The arguments are in twips as the window's code lays them out, and 385 is taken off the
    // form's height before the conversion. For the normal mode that is 5950 - 385 = 5565, or 371
    // pixels; for the expanded one 7865, or 524. The width stays the same in both, and the status
    // bar keeps to the bottom edge.
    void verifyMode(int top, int height, int tab, int file) {
        QCOMPARE(form_->y(), px(top));
        QCOMPARE(form_->height(), px(height - 385));
        QCOMPARE(control("SSTab1")->height(), px(tab));
        QCOMPARE(control("File1")->height(), px(file));
        QCOMPARE(control("File2")->height(), px(file));
        QCOMPARE(form_->width(), 469);
        QCOMPARE(control("StatusBar1")->geometry(), QRect(0, form_->height() - 25, 469, 25));
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        // The program looks for its configuration in the working folder, so this has to point at
        // the temporary one before the window is created.
        QVERIFY(QDir::setCurrent(folder_->path()));
        fakes_ = std::make_unique<FakeServices>(folder_->path());
    }
    void cleanup() {
        // Takes things down in the reverse order of their making: the window uses the services,
        // and these use the fakes. The working folder is left before the temporary folder is
        // deleted.
        form_.reset();
        services_.reset();
        fakes_.reset();
        QDir::setCurrent(QDir::tempPath());
        folder_.reset();
    }

    void firstStartShowsNothingConnected() {
        start();
        for (int number = 1; number <= 10; ++number)
            QCOMPARE(lamp(number)->Visible(), number > 5);
        QVERIFY(fakes_->dialogs.messages.size() == 1); // no configuration files yet
        QVERIFY(fakes_->network.adds.empty());         // the start-up asks no network
    }

    void storedStatesAreRestored_data() {
        QTest::addColumn<QStringList>("stored"); // "N=value"
        QTest::addColumn<QString>("visible");    // '1' per lamp shown, Shape1 first
        // The default is 0000011111. Storing True for 3 lights the third lamp and False for 8 puts
        // out the eighth, which gives 0010011011; the other eight keep their defaults.
        QTest::newRow("button 3 connected") << QStringList{"3=True", "8=False"} << "0010011011";
        QTest::newRow("all ten stored")
            << QStringList{"1=True",  "2=False", "3=False", "4=False", "5=True",
                           "6=False", "7=True",  "8=True",  "9=True",  "10=False"}
            << "1000101110";
        QTest::newRow("neither True nor False: the default")
            << QStringList{"1=yes", "6=", "2=true"} << "0100011111";
    }
    void storedStatesAreRestored() {
        QFETCH(QStringList, stored);
        QFETCH(QString, visible);
        for (const QString& entry : stored) {
            // split() keeps empty parts, so "6=" gives an empty second part and not a list of one.
            const QStringList parts = entry.split('=');
            fakes_->settings.values[key(parts[0].toInt())] = parts[1];
        }
        start();
        for (int number = 1; number <= 10; ++number)
            QCOMPARE(lamp(number)->Visible(), visible[number - 1] == '1');
    }

    void startUpLoadsTheConfigurationBesideTheProgram() {
        for (int button = 1; button <= 5; ++button) {
            QFile file(QDir(folder_->path()).filePath(QStringLiteral("config%1.ini").arg(button)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Three lines per file: the button's name, the path and the drive letter, each ended
            // by CR LF. File n fills map button 2n - 1 and text boxes 3n - 2 to 3n, so file 3
            // names Command5 and the path from file 5 lands in Text14.
            file.write(QStringLiteral("Button %1\r\n\\\\HOST\\s%1\r\nF:\r\n").arg(button).toUtf8());
        }
        start();
        QCOMPARE(QString::fromStdString(fakes_->files.workingFolders.front()), folder_->path());
        QCOMPARE(control<QAbstractButton>("Command5")->text(), QStringLiteral("Button 3"));
        QCOMPARE(control<QLineEdit>("Text14")->text(), QStringLiteral("\\\\HOST\\s5"));
        QCOMPARE(control<QAbstractButton>("Command6")->text(), QStringLiteral("Unmap"));
        // All five files exist, so the message that firstStartShowsNothingConnected() counts does
        // not appear.
        QVERIFY(fakes_->dialogs.messages.isEmpty());
        QCOMPARE(qobject_cast<QTabWidget*>(control("SSTab1"))->currentIndex(), 0);
    }

    void aboutTextKeepsItsLineEndsAndBlanks() {
        const QByteArray expected =
            "This program was developed to try and make file transfer \r\n"
            "over small networks easier for the general user. It is also \r\n"
            "very handy for the more advanced user.\r\n"
            "The mapping of network drives can be saved using the \r\n"
            "configure page. To stay informed with updates to this \r\n"
            "program and others I have created please visit my Home \r\n"
            "Page on a regular basis.\r\n";
        QCOMPARE(utilities::aboutText().toLatin1(), expected);
        start();
        // The box holds line breaks as paragraphs; the text and its blanks are all there.
        const QString shown = control<QPlainTextEdit>("Text16")->toPlainText();
        QCOMPARE(shown.toLatin1(), QByteArray(expected).replace("\r\n", "\n"));
        // Seven lines that each end in a break make seven paragraphs and an empty eighth one.
        QCOMPARE(control<QPlainTextEdit>("Text16")->document()->blockCount(), 8);
    }

    void sizeModes() {
        start();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The modes change the top edge and the heights, so the left edge must stay where the
        // window first appeared.
        const int left = form_->x();
        verifyMode(1500, 5950, 5055, 2750);
        click("Command15");
        verifyMode(5, 8250, 7400, 5100);
        QCOMPARE(form_->x(), left);
        click("Command18");
        verifyMode(1500, 5950, 5055, 2750);
        // Any tab change comes back to the normal size, whichever tab.
        auto* tabs = qobject_cast<QTabWidget*>(control("SSTab1"));
        // Each index differs from the page in front at that point, since setting the same page
        // again would emit no change. The window is expanded again before each switch, so every
        // one has a size to restore.
        for (int tab : {1, 3, 0}) {
            click("Command15");
            verifyMode(5, 8250, 7400, 5100);
            tabs->setCurrentIndex(tab);
            verifyMode(1500, 5950, 5055, 2750);
        }
        QCOMPARE(form_->x(), left);
    }

    void tabClickReReadsTheSixListsInOrder() {
        int drivesVersion = 0;
        fakes_->files.drivesFrom = [&drivesVersion] {
            return std::vector<platform::DriveInfo>{
                {"/", "/", "root " + std::to_string(drivesVersion++)}};
        };
        start();
        QStringList order;
        QObject watching; // the connections end with the test
        for (const char* name : {"Drive1", "Drive2", "Dir1", "Dir2", "File1", "File2"}) {
            QAbstractItemModel* model = nullptr;
            if (auto* combo = form_->findChild<QComboBox*>(name))
                model = combo->model();
            else
                model = control<QAbstractItemView>(name)->model();
            const QString list = QLatin1String(name);
            auto record = [&order, list] {
                if (!order.contains(list))
                    order << list;
            };
            connect(model, &QAbstractItemModel::modelReset, &watching, record);
            connect(model, &QAbstractItemModel::rowsInserted, &watching, record);
            connect(model, &QAbstractItemModel::rowsRemoved, &watching, record);
            connect(model, &QAbstractItemModel::dataChanged, &watching, record);
            connect(model, &QAbstractItemModel::layoutChanged, &watching, record);
        }
        // Something new in every list, so each re-read shows.
        const QString dirs = control<DirListBox>("Dir1")->Path();
        QCOMPARE(control<DirListBox>("Dir2")->Path(), dirs);
        QVERIFY(QDir(dirs).mkdir(QStringLiteral("new folder")));
        const QString filesFolder = control<FileListBox>("File1")->Path();
        QFile newFile(QDir(filesFolder).filePath(QStringLiteral("new file.txt")));
        QVERIFY(newFile.open(QIODevice::WriteOnly));
        newFile.close();

        qobject_cast<QTabWidget*>(control("SSTab1"))->setCurrentIndex(1);
        QCOMPARE(order, (QStringList{"Drive2", "Drive1", "Dir2", "Dir1", "File1", "File2"}));
        const QAbstractItemModel& file2 = *control<FileListBox>("File2")->model();
        QVERIFY(!file2
                     .match(file2.index(0, 0), Qt::DisplayRole, QStringLiteral("new file.txt"), 1,
                            Qt::MatchExactly)
                     .isEmpty());
    }

    void closeWarnsOnlyWhenAConnectedLampIsLit_data() {
        QTest::addColumn<QString>("lit"); // '1' per lamp shown, Shape1 first
        QTest::addColumn<bool>("warned");
        QTest::newRow("nothing connected") << "0000011111" << false;
        QTest::newRow("button 2 connected") << "0100010111" << true;
        // All ten lamps are dark. The warning depends on lamps 1 to 5 being lit, not on lamps 6 to
        // 10 being out.
        QTest::newRow("only not-connected lamps off") << "0000000000" << false;
        QTest::newRow("all connected") << "1111100000" << true;
    }
    void closeWarnsOnlyWhenAConnectedLampIsLit() {
        QFETCH(QString, lit);
        QFETCH(bool, warned);
        start();
        form_->show();
        // Drops the message about the absent configuration files, so that the count below covers
        // the closing alone.
        fakes_->dialogs.messages.clear();
        for (int number = 1; number <= 10; ++number)
            lamp(number)->setVisible(lit[number - 1] == '1');
        QVERIFY(form_->findChild<TrayIcon*>(QStringLiteral("TrayIcon1")));
        QSignalSpy unloaded(form_.get(), &Form1::unloaded);
        qsizetype storedDuringWarning = 0;
        // Called by the fake dialog at the moment the box would be open. It notes how many
        // settings exist by then, which tells whether the states were stored before or after the
        // warning.
        fakes_->dialogs.onMessage = [this, &storedDuringWarning](const auto&) {
            storedDuringWarning = fakes_->settings.values.size();
        };
        click("Command12");
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(!form_->isVisible());
        QCOMPARE(fakes_->dialogs.messages.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(fakes_->dialogs.messages[0].text, warningText);
            QCOMPARE(fakes_->dialogs.messages[0].title, QStringLiteral("Warning!"));
            QCOMPARE(fakes_->dialogs.messages[0].icon, platform::MessageIcon::Information);
        }
        // One value for each lamp, lit or not, so the next start does not have to fall back on a
        // default.
        QCOMPARE(fakes_->settings.values.size(), 10);
        for (int number = 1; number <= 10; ++number) {
            QCOMPARE(fakes_->settings.values.value(key(number)),
                     lit[number - 1] == '1' ? QStringLiteral("True") : QStringLiteral("False"));
        }
        QVERIFY(!form_->findChild<TrayIcon*>(QStringLiteral("TrayIcon1")));
        QCOMPARE(storedDuringWarning, 0); // the states are stored once the box is dismissed
    }

    void closeButtonStoresTheStatesToo() {
        fakes_->settings.values[key(4)] = QStringLiteral("True");
        start();
        form_->show();
        // Closing through the window frame takes the same course as the Exit button: the warning,
        // then the stored states.
        QVERIFY(form_->close());
        QCOMPARE(fakes_->settings.values.value(key(4)), QStringLiteral("True"));
        // Nothing was stored for lamp 9 beforehand, so this is its default, written out on
        // closing.
        QCOMPARE(fakes_->settings.values.value(key(9)), QStringLiteral("True"));
        // The last message is taken because the one about absent configuration files from the
        // start-up is still in the list.
        QCOMPARE(fakes_->dialogs.messages.last().title, QStringLiteral("Warning!"));
    }

    void settingsThatCannotBeWrittenAreReported() {
        fakes_->settings.writable = false;
        start();
        form_->show();
        fakes_->dialogs.messages.clear();
        QVERIFY(form_->close());
        // No share shows as connected, so the one message is about the settings and not the
        // warning. The window closes in spite of the failure.
        QCOMPARE(fakes_->dialogs.messages.size(), 1);
        QVERIFY(form_->isUnloaded());
    }

    void logoffIsRefused_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void logoffIsRefused() {
        QFETCH(bool, shown);
        // A share is connected here, yet the box must carry the logoff text and not the closing
        // warning, because the refusal comes before any closing steps.
        fakes_->settings.values[key(2)] = QStringLiteral("True");
        start();
        if (shown)
            form_->show();
        fakes_->dialogs.messages.clear();
        QVERIFY(fakes_->session.endLogon());
        QCOMPARE(fakes_->dialogs.messages.size(), 1);
        QCOMPARE(fakes_->dialogs.messages[0].text, logoffText);
        QCOMPARE(fakes_->dialogs.messages[0].title, QStringLiteral("Varnel"));
        QCOMPARE(fakes_->dialogs.messages[0].icon, platform::MessageIcon::Critical);
        QCOMPARE(form_->isVisible(), shown);
        QVERIFY(!form_->isUnloaded());
        // The single value is the one set at the top of this test.
        QCOMPARE(fakes_->settings.values.size(), 1); // nothing stored
        QVERIFY(form_->findChild<TrayIcon*>(QStringLiteral("TrayIcon1")));
    }

    void onlyTheEndOfTheLogonIsRefused() {
        QVERIFY(shell::refusesClose(shell::CloseReason::LogonEnding));
        QVERIFY(!shell::refusesClose(shell::CloseReason::UserOrProgram));
        QVERIFY(!shell::refusesClose(shell::CloseReason::TaskManager));
        start();
        fakes_->dialogs.messages.clear();
        // A false result lets the window close. No lamp of the first five is lit, so no box
        // appears either.
        QVERIFY(!form_->QueryUnload(shell::CloseReason::TaskManager));
        QVERIFY(fakes_->dialogs.messages.isEmpty());
    }

    // The system's requests to end the program close the window as the task manager does: the
    // warning when a share shows connected, then the ten states stored; never refused.
    void endBySignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("lit");
        QTest::newRow("SIGTERM, nothing connected") << int(SIGTERM) << "0000011111";
        // The same lamp pattern as a stored "3=True" with "8=False": one connected share is enough
        // for the warning.
        QTest::newRow("SIGTERM, button 3 connected") << int(SIGTERM) << "0010011011";
        QTest::newRow("SIGHUP, hidden") << int(SIGHUP) << "1000001111";
        QTest::newRow("SIGINT") << int(SIGINT) << "0000000000";
    }
    void endBySignal() {
        QFETCH(int, signalNumber);
        QFETCH(QString, lit);
        // The guard keeps its socket in this folder, so a copy of the program already running for
        // the user cannot be mistaken for the first instance.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_->path()));
        shell::InstanceGuard guard;
        QVERIFY(!guard.anotherInstanceRuns());
        // Has to come before the signals are raised; until a handler is installed, the default
        // action of these signals would end the test process itself.
        guard.listenForEnd(fakes_->dialogs);
        start();
        form_->show();
        if (signalNumber == SIGHUP)
            form_->hide();
        // Ties the guard to the window, which is what a signal will close. The window must exist
        // first, hence the call after start().
        QVERIFY(guard.guard(*form_));
        fakes_->dialogs.messages.clear();
        for (int number = 1; number <= 10; ++number)
            lamp(number)->setVisible(lit[number - 1] == '1');
        // The first five characters are the connected lamps, the same rule that the warning
        // follows.
        const bool warned = lit.left(5).contains('1');

        ::raise(signalNumber);
        ::raise(signalNumber); // a second one while closing changes nothing
        // A signal is not acted on inside raise(); the window closes once the event loop runs, so
        // this waits for it.
        QTRY_VERIFY(form_->isUnloaded());
        QVERIFY(fakes_->dialogs.stopped); // nobody is asked any more
        QCOMPARE(fakes_->dialogs.messages.size(), warned ? 1 : 0);
        if (warned)
            QCOMPARE(fakes_->dialogs.messages[0].text, warningText);
        QCOMPARE(fakes_->settings.values.size(), 10);
        for (int number = 1; number <= 10; ++number) {
            QCOMPARE(fakes_->settings.values.value(key(number)),
                     lit[number - 1] == '1' ? QStringLiteral("True") : QStringLiteral("False"));
        }
        // Later tests must not inherit a path to a folder that cleanup() removes.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A start that comes while another one is still deciding whether it is the first waits for
    // it, and then reaches it instead of becoming a first one too.
    void startWaitsForTheOneDeciding() {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_->path()));
        const platform::InstanceNames names = platform::instanceNames();
        const int lock = ::open(QFile::encodeName(names.lockFile).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(names.server).constData(),
                 sizeof address.sun_path);
        // The one deciding becomes the first a moment later, then lets go of the lock.
        std::thread deciding([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::listen(listening, 5);
            ::close(lock);
        });
        bool reached = false;
        {
            shell::InstanceGuard later;
            reached = later.anotherInstanceRuns();
        }
        deciding.join();
        ::close(listening);
        ::unlink(address.sun_path);
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(reached);
    }

    // A second start finds the first, which comes to the front (out of the notification area
    // too); a socket left by an instance that died does not count as one. A start that comes
    // while the first one's window is still being built ends at once and is answered when the
    // window is there.
    void secondStartBringsTheFirstForward_data() {
        QTest::addColumn<bool>("staleSocket");
        QTest::addColumn<bool>("runtimeFolder"); // false: XDG_RUNTIME_DIR names no folder
        QTest::addColumn<bool>("whileBuilding");
        QTest::newRow("first start") << false << true << false;
        QTest::newRow("after an instance died") << true << true << false;
        QTest::newRow("no runtime folder") << false << false << false;
        QTest::newRow("while the window is being built") << false << true << true;
    }
    void secondStartBringsTheFirstForward() {
        QFETCH(bool, staleSocket);
        QFETCH(bool, runtimeFolder);
        QFETCH(bool, whileBuilding);
        QVERIFY(QFile::setPermissions(folder_->path(), QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR",
                QFile::encodeName(folder_->path() + (runtimeFolder ? "" : "/missing")));
        // The temporary folder too is the test's own, so no other instance can be met there.
        const QString temporary = folder_->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary));
        const QString socketPath = platform::instanceNames().server;
        if (runtimeFolder) {
            QCOMPARE(QFileInfo(socketPath).path(), folder_->path());
        } else {
            // A folder of the user's own in the temporary folder, which nobody else may enter.
            const QFileInfo inside(QFileInfo(socketPath).path());
            QCOMPARE(inside.path(), temporary);
            QCOMPARE(int(inside.permissions() & 0x0077), 0);
        }
        if (staleSocket) {
            // Bound and closed without being removed, as a killed instance leaves it.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                     sizeof address.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            QVERIFY(QFileInfo::exists(socketPath));
        }
        auto first = std::make_unique<shell::InstanceGuard>();
        QVERIFY(!first->anotherInstanceRuns());
        start();
        if (!whileBuilding)
            first->guard(*form_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        click("Command13"); // Hide
        QVERIFY(!form_->isVisible() || form_->isMinimized());

        {
            shell::InstanceGuard second;
            QVERIFY(second.anotherInstanceRuns());
        }
        if (whileBuilding) {
            QTest::qWait(50);
            QVERIFY(!form_->isVisible() || form_->isMinimized()); // nobody to answer it yet
            QVERIFY(first->guard(*form_));
            QVERIFY(form_->isVisible() && !form_->isMinimized());
        }
        QTRY_VERIFY(form_->isVisible() && !form_->isMinimized());
        QVERIFY(!form_->isUnloaded());
        // The socket goes with the instance that listens on it (a later start need not find it
        // dead first), and only with that one: the second start's end left it.
        QVERIFY(QFileInfo::exists(socketPath));
        first.reset();
        QVERIFY(!QFileInfo::exists(socketPath));
        qunsetenv("XDG_RUNTIME_DIR");
        if (oldTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemporary);
    }

    void hideAndComeBack() {
        start();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The page is chosen before the window is expanded because a change of tab returns it to
        // the normal size, as sizeModes() shows.
        qobject_cast<QTabWidget*>(control("SSTab1"))->setCurrentIndex(2);
        click("Command15");
        click("Command13");
        if (TrayIcon::isAvailable())
            QVERIFY(!form_->isVisible());
        else // nowhere to come back from: minimised instead
            QVERIFY(form_->isMinimized());
        // Stands in for the user's action on the icon in the notification area.
        emit form_->findChild<TrayIcon*>(QStringLiteral("TrayIcon1"))->UserAction();
        QVERIFY(form_->isVisible());
        QVERIFY(!form_->isMinimized());
        QCOMPARE(qobject_cast<QTabWidget*>(control("SSTab1"))->currentIndex(), 2);
        // The expanded height of 524 pixels is kept while the window is away, and so is the page.
        QCOMPARE(form_->height(), px(8250 - 385));
        // Showing a window that is shown changes nothing.
        emit form_->findChild<TrayIcon*>(QStringLiteral("TrayIcon1"))->UserAction();
        QVERIFY(form_->isVisible());
    }

    void saveAndResetButtons() {
        start();
        click("Command11");
        QCOMPARE(control<QLineEdit>("Text15")->text(), QStringLiteral("blank"));
        // Reset fills the text boxes with "blank" but empties the button's caption. The caption
        // takes the new name once Save is pressed.
        QCOMPARE(control<QAbstractButton>("Command9")->text(), QString());
        fakes_->dialogs.messages.clear();
        click("Command14");
        QCOMPARE(control<QAbstractButton>("Command9")->text(), QStringLiteral("blank"));
        QCOMPARE(fakes_->dialogs.messages.size(), 1);
        QCOMPARE(fakes_->dialogs.messages[0].text, QStringLiteral("Configuration Saved"));
        QFile file(QDir(folder_->path()).filePath(QStringLiteral("config1.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // File 1 holds the first three boxes, one per line, in the same three-line form that the
        // start-up reads.
        QCOMPARE(file.readAll(), QByteArray("blank\r\nblank\r\nblank\r\n"));
    }

    // The program ends when Form1 is unloaded and no other window of it is visible.
    void endRule_data() {
        QTest::addColumn<bool>("otherWindow");
        QTest::addColumn<bool>("otherVisible");
        QTest::newRow("main window alone") << false << false;
        QTest::newRow("hidden second window") << true << false;
        QTest::newRow("visible second window") << true << true;
    }
    void endRule() {
        QFETCH(bool, otherWindow);
        QFETCH(bool, otherVisible);
        start();
        int quits = 0;
        // The end rule is given a counter in place of a real quit, so the test goes on and can
        // tell one call from several.
        shell::ProgramEnd end(*form_, [&quits] { ++quits; });
        form_->show();
        std::unique_ptr<QWidget> other;
        if (otherWindow) {
            other = std::make_unique<QWidget>();
            other->setWindowTitle(QStringLiteral("Path Information"));
            other->show();
            if (!otherVisible)
                other->hide(); // like the copy-progress window between copies
        }
        // Gives the rule a chance to act on pending events before the count is read; the main
        // window is still open, so nothing may happen.
        QTest::qWait(20);
        QCOMPARE(quits, 0);
        click("Command12");
        QTest::qWait(20);
        // Exit unloads the main window in all three rows. The visible second window holds the end
        // back until it is closed, which then brings exactly one quit.
        QCOMPARE(quits, otherVisible ? 0 : 1);
        if (otherVisible) {
            other->close();
            QTest::qWait(20);
            QCOMPARE(quits, 1);
        }
    }

    // The real Path Information window, opened from the Configure page, outlives the main one.
    void openPathInformationKeepsTheProgram() {
        start();
        int quits = 0;
        shell::ProgramEnd end(*form_, [&quits] { ++quits; });
        form_->show();
        click("Command19");
        QWidget* pathInformation = nullptr;
        // The window is opened by the program and not known to the test, so it is looked up by
        // title among the visible top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowTitle() == QStringLiteral("Path Information") && window->isVisible())
                pathInformation = window;
        }
        QVERIFY(pathInformation);
        click("Command12");
        QTest::qWait(20);
        // The main window is gone, but this one is still in use and keeps the program going.
        QCOMPARE(quits, 0);
        QVERIFY(pathInformation->isVisible());
        pathInformation->close();
        QTest::qWait(20);
        QCOMPARE(quits, 1);
    }

    // After a copy the copy-progress window only hides: Exit still ends the program.
    void hiddenCopyProgressWindowDoesNotKeepTheProgram() {
        QDir here(folder_->path());
        QVERIFY(here.mkdir(QStringLiteral("target")));
        QFile source(here.filePath(QStringLiteral("report.txt")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("contents");
        source.close();
        start();
        int quits = 0;
        shell::ProgramEnd end(*form_, [&quits] { ++quits; });
        form_->show();
        qobject_cast<QTabWidget*>(control("SSTab1"))->setCurrentIndex(1);
        // Moves the left file list to the folder as well, so that it offers report.txt for
        // selection in the loop below.
        control<DirListBox>("Dir1")->setPath(folder_->path());
        control<DirListBox>("Dir2")->setPath(here.filePath(QStringLiteral("target")));
        auto* files = control<FileListBox>("File1");
        for (int i = 0; i < files->ListCount(); ++i)
            files->setSelected(i, files->List(i) == QStringLiteral("report.txt"));
        fakes_->dialogs.messages.clear();
        click("Command16");
        QCOMPARE(fakes_->dialogs.messages.size(), 1);
        // Shows that the copy has finished before Exit is pressed; by then the progress window is
        // expected to be hidden, not gone.
        QCOMPARE(fakes_->dialogs.messages[0].title, QStringLiteral("Complete"));
        QVERIFY(QFile::exists(here.filePath(QStringLiteral("target/report.txt"))));
        click("Command12");
        QTest::qWait(20);
        QCOMPARE(quits, 1);
    }

    void closingAnotherWindowWhileHiddenKeepsTheProgram() {
        start();
        int quits = 0;
        shell::ProgramEnd end(*form_, [&quits] { ++quits; });
        form_->show();
        QWidget pathInformation;
        pathInformation.show();
        // Hidden but not unloaded, so the rule must not count the main window as gone.
        form_->hide(); // in the notification area
        pathInformation.close();
        QTest::qWait(20);
        QCOMPARE(quits, 0);
        // Qt's own rule has to stay off. With it on, closing the last visible window would end the
        // program while the main window waits in the notification area.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void endRuleDecision() {
        QWidget shown;
        shown.show();
        QWidget hidden;
        // A tooltip is a top-level window too, but one left on the screen must not keep the
        // program alive.
        QWidget tool(nullptr, Qt::ToolTip);
        tool.show();
        // The first argument tells whether the main window is unloaded. While it is not, the
        // answer is no even with an empty list; afterwards a single visible ordinary window is
        // enough to prevent the end.
        QVERIFY(!shell::programShouldEnd(false, {}));
        QVERIFY(shell::programShouldEnd(true, {}));
        QVERIFY(shell::programShouldEnd(true, {&hidden, &tool}));
        QVERIFY(!shell::programShouldEnd(true, {&hidden, &shown}));
    }
};

QTEST_MAIN(Form1LifeTest)
#include "tst_form1_life.moc"
