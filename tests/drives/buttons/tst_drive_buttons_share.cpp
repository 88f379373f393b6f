#include "components/flasher.h"
#include "drives/drive_buttons.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/remembered_connections.h"
#include "support/fake_dialogs.h"
#include "support/samba_gvfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

// Clicks on the drive buttons, answered by a real share: the codes the user reads are the
// network client's own.
class DriveButtonsShareTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void connectTwiceThenUnmapTwice();
    void emptyDriveBoxConnectsTheShare();
    void emptyDriveBoxLeavesADriveOfTheSameShare();
    void fuseDaemonThatDoesNotAnswer();

private:
    struct Row {
        explicit Row(QWidget* page) {
            controls.name = new QLineEdit(page);
            controls.path = new QLineEdit(page);
            controls.drive = new QLineEdit(page);
            controls.connect = new QPushButton(page);
            controls.disconnect = new QPushButton(QStringLiteral("Unmap"), page);
            controls.connected = new Flasher(page);
            controls.notConnected = new Flasher(page);
            controls.connected->setVisible(false);
            controls.notConnected->setVisible(true);
        }
        void set(const QString& drive, const QString& path) {
            controls.drive->setText(drive);
            controls.path->setText(path);
        }
        bool shownConnected() const {
            return controls.connected->Visible() && !controls.notConnected->Visible();
        }
        drives::DriveButtonRow controls;
    };
    QString lastMessage() const { return dialogs_.messages.last().text; }
    QStringList mountFolders() const { return shares_.session.mountNames(); }

    testsupport::SambaGvfs shares_;
    std::unique_ptr<platform::NetworkClient> network_;
    testsupport::FakeDialogs dialogs_;
};

void DriveButtonsShareTest::initTestCase() {
    QString why;
    if (!shares_.start(&why))
        QSKIP(qPrintable(why));
    network_ = platform::makeNetworkClient();
}

void DriveButtonsShareTest::cleanup() {
    QFile::remove(QString::fromStdString(platform::remembered::filePath()));
}

void DriveButtonsShareTest::cleanupTestCase() {
    if (network_) {
        testsupport::SambaGvfs::disconnectAll(*network_);
        network_->cancelConnection(std::string("\\\\127.0.0.1\\docs"), 1, true);
    }
    shares_.stop();
}

void DriveButtonsShareTest::connectTwiceThenUnmapTwice() {
    QWidget page;
    Row row(&page);
    drives::DriveButtonTable table{row.controls};
    drives::DriveButtons buttons(table, *network_, dialogs_);
    row.controls.drive->setText(QStringLiteral("F:"));
    row.controls.path->setText(QStringLiteral("\\\\127.0.0.1\\docs"));

    row.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    QVERIFY(row.shownConnected());
    const auto mapped = platform::linux_drives::findDrive("F:");
    QVERIFY(mapped && mapped->mounted);
    QFile readme(QString::fromStdString(mapped->linkPath) + QStringLiteral("/readme.txt"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(readme.readAll(), QByteArray("hello from docs\n"));
    readme.close();

    row.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 85 - Net Connection Failed!"));
    QCOMPARE(dialogs_.messages.last().title, QStringLiteral("Share not Connected"));
    QVERIFY(row.shownConnected());

    row.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Disconnection Successful!"));
    QVERIFY(!row.shownConnected());
    row.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 2250 - Net Disconnection Failed!"));
    QVERIFY(!row.shownConnected());

    row.controls.path->setText(QStringLiteral("\\\\127.0.0.1\\nosuchshare"));
    row.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 67 - Net Connection Failed!"));
    QVERIFY(!row.shownConnected());
}

void DriveButtonsShareTest::emptyDriveBoxConnectsTheShare() {
    QWidget page;
    Row row(&page);
    drives::DriveButtonTable table{row.controls};
    drives::DriveButtons buttons(table, *network_, dialogs_);
    row.controls.path->setText(QStringLiteral("\\\\127.0.0.1\\docs"));

    row.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    QVERIFY(row.shownConnected());
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    QCOMPARE(platform::remembered::load().size(), size_t(1));
    QCOMPARE(mountFolders().size(), 1);

    // Unmap with the same empty box detaches that connection and clears the lamp.
    row.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Disconnection Successful!"));
    QVERIFY(!row.shownConnected());
    QVERIFY(platform::remembered::load().empty());
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
    row.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 2250 - Net Disconnection Failed!"));
}

// A share that a drive holds is not a connection without a drive: the empty box's Unmap leaves
// the drive attached.
void DriveButtonsShareTest::emptyDriveBoxLeavesADriveOfTheSameShare() {
    QWidget page;
    Row withDrive(&page), withoutDrive(&page);
    drives::DriveButtonTable table{withDrive.controls, withoutDrive.controls};
    drives::DriveButtons buttons(table, *network_, dialogs_);
    withDrive.controls.drive->setText(QStringLiteral("G:"));
    withDrive.controls.path->setText(QStringLiteral("\\\\127.0.0.1\\docs"));
    withoutDrive.controls.path->setText(QStringLiteral("\\\\127.0.0.1\\docs"));

    withDrive.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    withoutDrive.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 2250 - Net Disconnection Failed!"));
    QVERIFY(platform::linux_drives::findDrive("G:")->mounted);

    // Both made: each Unmap takes only its own, the share stays until the last one goes.
    withoutDrive.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    withoutDrive.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Disconnection Successful!"));
    QVERIFY(platform::linux_drives::findDrive("G:")->mounted);
    withDrive.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Disconnection Successful!"));
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 5000);
    QVERIFY(platform::remembered::load().empty());
}

// With the session's gvfsd-fuse stopped, every path into the FUSE folder waits in the kernel.
// Unmap and a connect each give their message within seconds, the window goes on meanwhile, and
// a click made during the wait is answered after it.
void DriveButtonsShareTest::fuseDaemonThatDoesNotAnswer() {
    QWidget page;
    Row mapped(&page), other(&page);
    drives::DriveButtonTable table{mapped.controls, other.controls};
    drives::DriveButtons buttons(table, *network_, dialogs_);
    mapped.set(QStringLiteral("F:"), QStringLiteral("\\\\127.0.0.1\\docs"));
    other.set(QStringLiteral("G:"), QStringLiteral("\\\\127.0.0.1\\public"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    mapped.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));

    // Past the kernel's one-second cache of the FUSE folder, any look behind the link reaches
    // gvfsd-fuse.
    QTest::qWait(1500);
    const QString fuse = QStringLiteral("gvfsd-fuse");
    QCOMPARE(shares_.session.signalDaemon(fuse, SIGSTOP), 1);
    // Lets a window that waits in the kernel end at last, so that the test can fail.
    std::atomic<bool> resumed{false};
    std::thread watchdog([&] {
        for (int waited = 0; waited < 300 && !resumed; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shares_.session.signalDaemon(fuse, SIGCONT);
    });
    auto resume = qScopeGuard([&] {
        resumed = true;
        watchdog.join();
    });

    QElapsedTimer clock;
    QList<qint64> answeredAt;
    dialogs_.onMessage = [&](const testsupport::FakeDialogs::Message&) {
        answeredAt << clock.elapsed();
    };
    const int before = dialogs_.messages.size();
    qint64 clickedAt = -1;
    // The user's click on the other button while Unmap waits.
    QTimer::singleShot(0, &page, [&] {
        clickedAt = clock.elapsed();
        QTest::mouseClick(other.controls.connect, Qt::LeftButton);
    });
    clock.start();
    QTest::mouseClick(mapped.controls.disconnect, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs_.messages.size(), before + 2, 10000);
    qInfo("gvfsd-fuse stopped: Unmap answered after %lld ms, the connect clicked at %lld ms "
          "after %lld ms",
          answeredAt.value(0), clickedAt, answeredAt.value(1));

    QVERIFY2(clickedAt >= 0 && clickedAt < 500, "the window did not go on while Unmap waited");
    QVERIFY2(answeredAt[0] < 3000, "Unmap gave no message within 3 seconds");
    QVERIFY2(answeredAt[1] - answeredAt[0] < 3000, "the connect gave no message within 3 seconds");
    // GVfs lets the share go without gvfsd-fuse; no path of the FUSE folder could be checked
    // for the other share.
    QCOMPARE(dialogs_.messages[before].text, QStringLiteral("Net Disconnection Successful!"));
    QCOMPARE(dialogs_.messages[before + 1].text,
             QStringLiteral("ERROR: 1222 - Net Connection Failed!"));
    QVERIFY(!mapped.shownConnected());
    QVERIFY(!other.shownConnected());
    QVERIFY(!platform::linux_drives::findDrive("F:", false));
    QVERIFY(!platform::linux_drives::findDrive("G:", false));

    resume.dismiss();
    resumed = true;
    watchdog.join();
    dialogs_.onMessage = nullptr;
    // Once gvfsd-fuse answers again (it first works off what came while it was stopped), both
    // connect as before.
    QTRY_VERIFY_WITH_TIMEOUT(mountFolders().isEmpty(), 20000);
    other.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    mapped.controls.connect->click();
    QCOMPARE(lastMessage(), QStringLiteral("Net Connection Successful!"));
    QVERIFY(platform::linux_drives::findDrive("F:")->mounted);
}

QTEST_MAIN(DriveButtonsShareTest)
#include "tst_drive_buttons_share.moc"
