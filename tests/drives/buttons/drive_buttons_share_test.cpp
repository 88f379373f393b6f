/*
 * Drives one row of drive buttons against a Samba server and a GVfs session started for the run,
 * and reads the result from the recorded dialog, the two lamps and the list of mapped drives.
 * Server, session, network client and dialog recorder are shared by the tests, while page, row and
 * buttons are built anew in each. A connection left by one test is therefore still there in the
 * next, until the final cleanup detaches what remains.
 */
#include "components/flasher.h"
#include "drives/drive_buttons.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "support/fake_dialogs.h"
#include "support/gvfs_session.h"
#include "support/samba_server.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Clicks on the drive buttons, answered by a real share: the codes the user reads are the
// network client's own.
class DriveButtonsShareTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectTwiceThenUnmapTwice();
    void emptyDriveBoxConnectsTheShare();

private:
    // The controls are children of the page, which deletes them, so the row's bare pointers are
    // good only while the page lives.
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
        // Both lamps must agree, so a half-switched pair counts as not connected. The page is
        // never shown, so QWidget::isVisible() would be false here whatever the lamps say.
        bool shownConnected() const {
            return controls.connected->Visible() && !controls.notConnected->Visible();
        }
        drives::DriveButtonRow controls;
    };
    // Needs at least one recorded message: last() on an empty list is undefined.
    QString lastMessage() const { return dialogs_.messages.last().text; }

    testsupport::SambaServer samba_;
    testsupport::GvfsSession session_;
    std::unique_ptr<platform::NetworkClient> network_;
    testsupport::FakeDialogs dialogs_;
};

// A skip here leaves out the tests but still runs cleanupTestCase(), with network_ null. The
// client is made last, once server and session are both up.
void DriveButtonsShareTest::initTestCase() {
    QString why;
    if (!samba_.start(&why))
        QSKIP(qPrintable(QStringLiteral("no Samba server: ") + why));
    if (!session_.start(&why))
        QSKIP(qPrintable(QStringLiteral("no GVfs session: ") + why));
    network_ = platform::makeNetworkClient();
}

void DriveButtonsShareTest::cleanupTestCase() {
    // Null when initTestCase() skipped before making the client.
    if (network_) {
        for (const auto& mapped : platform::linux_drives::mappedDrives())
            network_->cancelConnection(mapped.name, 1, true);
        // The share connected with an empty drive box is not among the mapped drives, so the loop
        // above misses it and it is named by its path.
        network_->cancelConnection(std::string("\\\\127.0.0.1\\docs"), 1, true);
    }
    session_.stop();
    samba_.stop();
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
    // QVERIFY leaves the test on failure, so the lines after it may follow the pointer. Reading a
    // file through the link shows that the mount reaches the share and is not merely listed.
    const auto mapped = platform::linux_drives::findDrive("F:");
    QVERIFY(mapped && mapped->mounted);
    QFile readme(QString::fromStdString(mapped->linkPath) + QStringLiteral("/readme.txt"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(readme.readAll(), QByteArray("hello from docs\n"));
    // Closed first, so that the test itself holds no file open on the share when Unmap is clicked.
    readme.close();

    // F: is still mapped, so connecting again is refused, and the lamps must go on showing the
    // first connection.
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

    // F: is free again after the unmapping, so this refusal comes from the share name and not from
    // the letter.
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
    // The lamp is lit although no letter is mapped. This also relies on the test before having
    // unmapped F:, as the list covers the whole session.
    QVERIFY(platform::linux_drives::mappedDrives().empty());
    // An empty drive box names no connection to detach.
    row.controls.disconnect->click();
    QCOMPARE(lastMessage(), QStringLiteral("ERROR: 2250 - Net Disconnection Failed!"));
}

QTEST_MAIN(DriveButtonsShareTest)
#include "drive_buttons_share_test.moc"
