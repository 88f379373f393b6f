/*
 * Clicks the connect and unmap buttons of a five-row page and checks both what reaches the network
 * and what the user is shown. A fake network records the calls and answers with a code the test
 * picks, and fake dialogs record the messages. One click runs the whole way before it returns:
 * network call, message box, then lamps on success, so results are checked right after it. Each
 * test declares page, network and dialogs before the buttons object that uses them, so that object
 * is destroyed first.
 */
#include "components/flasher.h"
#include "drives/drive_buttons.h"
#include "platform/error_codes.h"
#include "support/fake_dialogs.h"
#include "support/fake_network.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QtTest>
#include <memory>

namespace {

// The five rows of controls on one page, every drive button shown as not connected.
struct Page {
    // Gives the rows different texts, so that a mix-up between rows shows: n = 0 makes
    // \\server1\share on F:, n = 4 makes \\server5\share on J:.
    Page() {
        for (int n = 0; n < 5; ++n) {
            auto& row = table[size_t(n)];
            row.name = new QLineEdit(QStringLiteral("Button %1").arg(n + 1), &widget);
            row.path = new QLineEdit(QStringLiteral("\\\\server%1\\share").arg(n + 1), &widget);
            row.drive = new QLineEdit(QStringLiteral("%1:").arg(QChar('F' + n)), &widget);
            row.connect = new QPushButton(QStringLiteral("Button %1").arg(n + 1), &widget);
            row.disconnect = new QPushButton(QStringLiteral("Unmap"), &widget);
            row.connected = new Flasher(&widget);
            row.notConnected = new Flasher(&widget);
            // Both lamps are set explicitly, so a test starts from a known pair whatever a new
            // Flasher shows.
            row.connected->setVisible(false);
            row.notConnected->setVisible(true);
        }
    }
    // Counts rows from 1, as the button captions do, while the table counts from 0:
    // shownConnected(2) looks at table[1]. Passing 0 would index far outside the table.
    bool shownConnected(int n) const {
        const auto& row = table[size_t(n - 1)];
        return row.connected->Visible() && !row.notConnected->Visible();
    }
    // Not the plain opposite of shownConnected(): a row with both lamps on, or both off, satisfies
    // neither, so a half-done switch fails whichever is asked.
    bool shownNotConnected(int n) const {
        const auto& row = table[size_t(n - 1)];
        return !row.connected->Visible() && row.notConnected->Visible();
    }
    // Parent and owner of the controls; the table holds only bare pointers to them. Declared
    // before the table, it already exists when the constructor fills the rows.
    QWidget widget;
    drives::DriveButtonTable table;
};

} // namespace

class DriveButtonsTest : public QObject {
    Q_OBJECT
private slots:
    void connectPassesTheRecordExactly_data();
    void connectPassesTheRecordExactly();
    void connectSuccessShowsBoxThenLamps();
    void connectFailureShowsCodeAndKeepsLamps_data();
    void connectFailureShowsCodeAndKeepsLamps();
    void disconnectPassesNameFlagsForce_data();
    void disconnectPassesNameFlagsForce();
    void emptyDriveBoxConnectsAndUnmapsByPath();
    void disconnectSuccessShowsBoxThenLamps();
    void disconnectFailureShowsCodeAndKeepsLamps_data();
    void disconnectFailureShowsCodeAndKeepsLamps();
    void eachButtonDrivesOnlyItsOwnRow_data();
    void eachButtonDrivesOnlyItsOwnRow();
    void twoButtonsOnOneLetterKeepTheirOwnLamps();
};

// Texts that tidying up would change: a missing colon, lower case, outer spaces, forward slashes,
// empty boxes. They must arrive as typed, so the same strings serve as input and as expected
// result.
void DriveButtonsTest::connectPassesTheRecordExactly_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("path");
    QTest::newRow("letter and share") << "F:"
                                      << "\\\\host\\share";
    QTest::newRow("empty drive box") << ""
                                     << "\\\\host\\share";
    QTest::newRow("no colon, lower case") << "g"
                                          << "\\\\host\\share";
    // Trimming either box would make this row fail; the path has a space at both ends.
    QTest::newRow("spaces kept") << " h: "
                                 << " \\\\host\\share\\sub ";
    QTest::newRow("no backslashes") << "F:"
                                    << "host/share";
    QTest::newRow("both empty") << ""
                                << "";
    // The bytes are spelled as escapes and decoded by fromUtf8(), so the text does not depend on
    // the encoding of the source. The drive stays plain ASCII; only the path tests the conversion.
    QTest::newRow("non-ASCII") << "F:" << QString::fromUtf8("\\\\h\xc3\xb6st\\\xc3\xa4");
}

void DriveButtonsTest::connectPassesTheRecordExactly() {
    QFETCH(QString, drive);
    QFETCH(QString, path);
    Page page;
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);

    // Edited after the handlers were wired, as a user edits unsaved boxes.
    page.table[2].drive->setText(drive);
    page.table[2].path->setText(path);
    page.table[2].connect->click();

    // Checked before front(), which is undefined on an empty container. It also shows that one
    // click makes one call, with no retry.
    QCOMPARE(network.adds.size(), size_t(1));
    const auto& call = network.adds.front();
    // These four fields and the flags further down are fixed: they must be the same whatever the
    // boxes hold.
    QCOMPARE(call.resource.dwScope, 2u);
    QCOMPARE(call.resource.dwType, 1u);
    QCOMPARE(call.resource.dwDisplayType, 3u);
    QCOMPARE(call.resource.dwUsage, 1u);
    // An empty box must still be passed as an empty string, not left out, so presence is checked
    // apart from the text.
    QVERIFY(call.resource.lpLocalName.has_value());
    // toStdString() gives UTF-8, while the path is compared in the system encoding. The drive
    // texts in the data are ASCII, so the difference does not matter here.
    QCOMPARE(*call.resource.lpLocalName, drive.toStdString());
    QVERIFY(call.resource.lpRemoteName.has_value());
    // In the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
    QCOMPARE(*call.resource.lpRemoteName,
             QByteArray(QStringEncoder(QStringConverter::System)(path)).toStdString());
    QVERIFY(!call.resource.lpComment.has_value());
    QVERIFY(!call.resource.lpProvider.has_value());
    // The password is handed over as a value and the user name is not handed over at all, so
    // presence is checked for each.
    QVERIFY(call.password.has_value());
    QCOMPARE(*call.password, std::string());
    QVERIFY(!call.userName.has_value());
    QCOMPARE(call.flags, 1u);
    // Connecting must not first detach whatever holds the letter.
    QVERIFY(network.cancels.empty());
}

void DriveButtonsTest::connectSuccessShowsBoxThenLamps() {
    Page page;
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);
    // Starts false, so the test also fails if the message callback never runs.
    bool lampsStillOldDuringBox = false;
    // Runs inside the click, at the moment the box would be open, and looks at the lamps then. It
    // captures locals by reference, which is fine as they outlive the click.
    dialogs.onMessage = [&](const testsupport::FakeDialogs::Message&) {
        lampsStillOldDuringBox = page.shownNotConnected(2);
    };

    // table[1] is the row that the lamp checks call 2.
    page.table[1].connect->click();

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("Net Connection Successful!"));
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Share Connected"));
    QCOMPARE(dialogs.messages[0].icon, platform::MessageIcon::Information);
    QVERIFY(lampsStillOldDuringBox);
    QVERIFY(page.shownConnected(2));
}

// The message must carry the network's code unchanged, in decimal.
void DriveButtonsTest::connectFailureShowsCodeAndKeepsLamps_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("85") << 85u << "ERROR: 85 - Net Connection Failed!";
    QTest::newRow("53") << 53u << "ERROR: 53 - Net Connection Failed!";
    QTest::newRow("1326") << 1326u << "ERROR: 1326 - Net Connection Failed!";
    // The largest 32-bit unsigned value: printed as a signed number it would read -1.
    QTest::newRow("large") << 4294967295u << "ERROR: 4294967295 - Net Connection Failed!";
}

void DriveButtonsTest::connectFailureShowsCodeAndKeepsLamps() {
    QFETCH(uint, code);
    QFETCH(QString, text);
    // Tried from both lamp states. With only one, code that forced the lamps to that state on
    // failure would pass unnoticed.
    for (bool connectedBefore : {false, true}) {
        Page page;
        page.table[0].connected->setVisible(connectedBefore);
        page.table[0].notConnected->setVisible(!connectedBefore);
        // Network and dialogs are new in each pass, so the message count below is 1 both times and
        // not 2 in the second.
        testsupport::FakeNetwork network;
        network.missingContainer = platform::error::NoNetwork;
        network.addResult = code;
        testsupport::FakeDialogs dialogs;
        drives::DriveButtons buttons(page.table, network, dialogs);

        page.table[0].connect->click();

        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, text);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Share not Connected"));
        QCOMPARE(dialogs.messages[0].icon, platform::MessageIcon::Exclamation);
        // The lamps must match the state set before the click, whichever it was.
        QVERIFY(connectedBefore ? page.shownConnected(1) : page.shownNotConnected(1));
    }
}

// The third column is the name expected in the cancel call: the drive box if it holds anything,
// otherwise the path.
void DriveButtonsTest::disconnectPassesNameFlagsForce_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("drive box as typed") << "z"
                                        << "\\\\host\\share"
                                        << "z";
    // A single space is not empty, so the path must not take its place.
    QTest::newRow("spaces are a name") << " "
                                       << "\\\\host\\share"
                                       << " ";
    // The connection without a drive is named by its network path.
    QTest::newRow("empty drive box") << ""
                                     << "\\\\host\\share\\sub"
                                     << "\\\\host\\share\\sub";
    // With nothing to fall back on, the call is still made, with an empty name.
    QTest::newRow("both boxes empty") << ""
                                      << ""
                                      << "";
}

void DriveButtonsTest::disconnectPassesNameFlagsForce() {
    QFETCH(QString, drive);
    QFETCH(QString, path);
    QFETCH(QString, name);
    Page page;
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);

    page.table[4].drive->setText(drive);
    page.table[4].path->setText(path);
    // Both boxes were filled after the handlers were wired, so the name must be read at the click.
    page.table[4].disconnect->click();

    QCOMPARE(network.cancels.size(), size_t(1));
    // Tells an empty name, as in the last data row, from one not passed at all.
    QVERIFY(network.cancels[0].name.has_value());
    QCOMPARE(*network.cancels[0].name, name.toStdString());
    QCOMPARE(network.cancels[0].flags, 1u);
    // Unmap asks without force.
    QCOMPARE(network.cancels[0].force, false);
    QVERIFY(network.adds.empty());
}

// Connect with an empty drive box makes a connection without a drive; Unmap with the same
// boxes detaches it, so its lamp can be cleared again.
void DriveButtonsTest::emptyDriveBoxConnectsAndUnmapsByPath() {
    Page page;
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);
    // Only the drive box is cleared; the path stays \\server2\share, which is the name expected
    // from Unmap below.
    page.table[1].drive->setText(QString());

    page.table[1].connect->click();
    // The local name is present but empty, so dereferencing it is allowed.
    QCOMPARE(*network.adds.back().resource.lpLocalName, std::string());
    QVERIFY(page.shownConnected(2));
    page.table[1].disconnect->click();
    QCOMPARE(*network.cancels.back().name, page.table[1].path->text().toStdString());
    QVERIFY(page.shownNotConnected(2));
    QCOMPARE(dialogs.messages.back().text, QStringLiteral("Net Disconnection Successful!"));
}

void DriveButtonsTest::disconnectSuccessShowsBoxThenLamps() {
    Page page;
    // Lit as connected beforehand, because a new page shows the opposite and the switch to not
    // connected would then be invisible.
    page.table[3].connected->setVisible(true);
    page.table[3].notConnected->setVisible(false);
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);
    bool lampsStillOldDuringBox = false;
    dialogs.onMessage = [&](const testsupport::FakeDialogs::Message&) {
        // The old state here is connected, the reverse of the connect test: the lamps may go over
        // only after the box is closed.
        lampsStillOldDuringBox = page.shownConnected(4);
    };

    page.table[3].disconnect->click();

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("Net Disconnection Successful!"));
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Share Disconnected"));
    QCOMPARE(dialogs.messages[0].icon, platform::MessageIcon::Information);
    QVERIFY(lampsStillOldDuringBox);
    QVERIFY(page.shownNotConnected(4));
}

void DriveButtonsTest::disconnectFailureShowsCodeAndKeepsLamps_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("2250") << 2250u << "ERROR: 2250 - Net Disconnection Failed!";
    QTest::newRow("2404") << 2404u << "ERROR: 2404 - Net Disconnection Failed!";
}

// A failed unmapping must leave the row shown as connected, even for a code that could suggest the
// connection is gone.
void DriveButtonsTest::disconnectFailureShowsCodeAndKeepsLamps() {
    QFETCH(uint, code);
    QFETCH(QString, text);
    Page page;
    // Restored at start as connected, whatever the network says.
    page.table[0].connected->setVisible(true);
    page.table[0].notConnected->setVisible(false);
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    // Answers the cancel call only; addResult is the separate answer for connecting.
    network.cancelResult = code;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);

    page.table[0].disconnect->click();

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].text, text);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Share not Disconnected"));
    QCOMPARE(dialogs.messages[0].icon, platform::MessageIcon::Exclamation);
    QVERIFY(page.shownConnected(1));
}

void DriveButtonsTest::eachButtonDrivesOnlyItsOwnRow_data() {
    QTest::addColumn<int>("button");
    // One data row for each button, counted from 1 to suit the lamp checks.
    for (int n = 1; n <= 5; ++n)
        QTest::newRow(qPrintable(QStringLiteral("drive button %1").arg(n))) << n;
}

void DriveButtonsTest::eachButtonDrivesOnlyItsOwnRow() {
    QFETCH(int, button);
    Page page;
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);
    const auto& row = page.table[size_t(button - 1)];

    row.connect->click();
    // For button 3 this expects H: and \\server3\share. A handler wired to the wrong row would
    // send another row's texts.
    QCOMPARE(*network.adds.back().resource.lpLocalName, row.drive->text().toStdString());
    QCOMPARE(*network.adds.back().resource.lpRemoteName, row.path->text().toStdString());
    // Looks at the other four rows too, so a click that lights a neighbour's lamp fails.
    for (int n = 1; n <= 5; ++n)
        QVERIFY(n == button ? page.shownConnected(n) : page.shownNotConnected(n));

    row.disconnect->click();
    QCOMPARE(*network.cancels.back().name, row.drive->text().toStdString());
    for (int n = 1; n <= 5; ++n)
        QVERIFY(page.shownNotConnected(n));
    // back() sees only the latest call; the counts catch a click that was handled twice or reached
    // several rows.
    QCOMPARE(network.adds.size(), size_t(1));
    QCOMPARE(network.cancels.size(), size_t(1));
}

// Lamps belong to a row, not to a drive letter: two rows share K: and must still be switched
// separately.
void DriveButtonsTest::twoButtonsOnOneLetterKeepTheirOwnLamps() {
    Page page;
    page.table[0].drive->setText(QStringLiteral("K:"));
    page.table[1].drive->setText(QStringLiteral("K:"));
    testsupport::FakeNetwork network;
    network.missingContainer = platform::error::NoNetwork;
    testsupport::FakeDialogs dialogs;
    drives::DriveButtons buttons(page.table, network, dialogs);

    page.table[0].connect->click();
    // Changed between the clicks, so the first connection succeeds and the second is refused. Only
    // row 1 lights up.
    network.addResult = 85;
    page.table[1].connect->click();
    QVERIFY(page.shownConnected(1));
    QVERIFY(page.shownNotConnected(2));

    // Detaching through the second button switches only the second's lamps.
    page.table[1].disconnect->click();
    // The name sent is the letter both rows share, yet row 1 stays lit, as its own button was not
    // clicked. The cancel succeeds because the 85 set above applies to connecting only.
    QCOMPARE(*network.cancels.back().name, std::string("K:"));
    QVERIFY(page.shownConnected(1));
    QVERIFY(page.shownNotConnected(2));
    QCOMPARE(dialogs.messages.back().text, QStringLiteral("Net Disconnection Successful!"));
}

QTEST_MAIN(DriveButtonsTest)
#include "tst_drive_buttons.moc"
