/*
 * Drives a PathInformation window against a fake network and fake dialogs, checking the listed
 * paths, the requests and handles behind them, and what user actions do in the middle of a
 * listing. The workgroup is rebuilt before each test; the test then queues dialog answers, builds
 * the window and calls Open, whose first listing is finished when it returns. The fake network
 * records opens, batches and closes for later checks. Its onBatch hook can post a timer event that
 * arrives while a listing yields, so tests that interrupt a refresh install it after Open.
 */
#include "netbrowse/path_information.h"
#include "support/fake_dialogs.h"
#include "support/fake_network.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using netbrowse::PathInformation;
using platform::NetResource;
using testsupport::FakeNetwork;

namespace {

// Finds the list by its object name. findChild gives null when the name does not match, and the
// callers use the result unchecked, so the window must be open and the name must stay as it is in
// the form.
QPlainTextEdit* list(PathInformation& window) {
    return window.window()->findChild<QPlainTextEdit*>(QStringLiteral("Text50"));
}
// The box that keeps the name the user answered with. It stays hidden, so tests read it through
// its object name.
QLineEdit* name(PathInformation& window) {
    return window.window()->findChild<QLineEdit*>(QStringLiteral("Text51"));
}
QPushButton* refresh(PathInformation& window) {
    return window.window()->findChild<QPushButton*>(QStringLiteral("Command1"));
}

// The list as the window holds it, line ends written out. The text box keeps each CR LF that
// ends a line as its own line separator.
QString text(PathInformation& window) {
    // toPlainText ends lines with LF alone. A CR left inside a line would show as <CR>, so a path
    // stored with a stray one fails the comparison visibly.
    QString plain = list(window)->toPlainText();
    return plain.replace(QStringLiteral("\r"), QStringLiteral("<CR>"))
        .replace(QStringLiteral("\n"), QStringLiteral("<LF>"));
}

} // namespace

class TestPathInformation : public QObject {
    Q_OBJECT

private:
    // Windows get these two fakes by reference. As members they outlive the window built inside
    // each test, and their records can still be read after it closes.
    FakeNetwork network;
    testsupport::FakeDialogs dialogs;

    // ALPHA has four shares, one of them a printer, BETA has one, and GAMMA cannot be opened. A
    // full listing therefore makes four opens (OFFICE and three computers) but gets just three
    // handles to close.
    void workgroup() {
        network.reset();
        network.containers["OFFICE"] = {FakeNetwork::computer("ALPHA"),
                                        FakeNetwork::computer("BETA"),
                                        FakeNetwork::computer("GAMMA")};
        network.containers["\\\\ALPHA"] = {
            FakeNetwork::share("ALPHA", "public"),
            FakeNetwork::share("ALPHA", "laser", platform::net::RESOURCETYPE_PRINT),
            FakeNetwork::share("ALPHA", "docs"), FakeNetwork::share("ALPHA", "music")};
        network.containers["\\\\BETA"] = {FakeNetwork::share("BETA", "backup")};
        network.openFailures["\\\\GAMMA"] = platform::error::BadNetPath;
        // Drops queued answers along with recorded inputs and messages, so the counts in a test
        // start from zero.
        dialogs = {};
    }

private slots:
    // Registers the compiled resources by hand, which is needed when they are linked in from a
    // static library.
    void initTestCase() { Q_INIT_RESOURCE(varnel); }
    // Qt Test calls this before each test function and each data row, so changes a row makes to
    // the network do not reach the next one.
    void init() { workgroup(); }

    void listsDiskSharesOfEveryComputer() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        QVERIFY(window.isOpen());
        QCOMPARE(dialogs.inputs.size(), 1);
        QCOMPARE(dialogs.inputs[0].prompt,
                 QStringLiteral("Please enter your networks Domain or Workgroup Name"));
        QCOMPARE(dialogs.inputs[0].title, QStringLiteral("Important"));
        QCOMPARE(dialogs.inputs[0].defaultAnswer, QStringLiteral("Here"));
        QCOMPARE(name(window)->text(), QStringLiteral("OFFICE"));
        // The printer share "laser" is left out, the order is that of the containers, and GAMMA's
        // failed open adds no line and, as checked next, no message.
        QCOMPARE(text(window), QStringLiteral("\\\\ALPHA\\public<LF>\\\\ALPHA\\docs<LF>"
                                              "\\\\ALPHA\\music<LF>\\\\BETA\\backup<LF>"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void requestsAndHandles() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        // One open for the domain, then one each for ALPHA, BETA and GAMMA, in that order; the
        // indexes below rely on it.
        QCOMPARE(network.opens.size(), std::size_t(4));
        const FakeNetwork::Open& domain = network.opens[0];
        QCOMPARE(domain.scope, platform::net::RESOURCE_GLOBALNET);
        QCOMPARE(domain.type, platform::net::RESOURCETYPE_ANY);
        QCOMPARE(domain.usage, 0u);
        QCOMPARE(domain.request.dwScope, 2u);
        QCOMPARE(domain.request.dwType, 1u);
        QCOMPARE(domain.request.dwDisplayType, 0u);
        QCOMPARE(domain.request.dwUsage, 1u);
        // An optional holding "" is not the same as an empty optional: these string fields must be
        // present but empty, not null.
        QCOMPARE(domain.request.lpLocalName, std::optional<std::string>(""));
        QCOMPARE(domain.request.lpRemoteName, std::optional<std::string>("OFFICE"));
        QCOMPARE(domain.request.lpComment, std::optional<std::string>(""));
        QCOMPARE(domain.request.lpProvider, std::optional<std::string>(""));
        // Starts at 1 because entry 0 is the domain, which is asked for any resource type; the
        // computers are asked for disks.
        for (std::size_t i = 1; i < network.opens.size(); ++i) {
            QCOMPARE(network.opens[i].type, platform::net::RESOURCETYPE_DISK);
            QCOMPARE(network.opens[i].usage, 0u);
        }
        QCOMPARE(network.opens[3].request.lpRemoteName, std::optional<std::string>("\\\\GAMMA"));
        // Every handle closed exactly once; never more than the domain's and one computer's.
        QVERIFY(network.openHandles.empty());
        // Four opens less GAMMA's, which failed and gave no handle.
        QCOMPARE(network.closes, 3);
        QCOMPARE(network.badCloses, 0);
        // The domain's handle stays open while a computer is listed, and that computer's is closed
        // before the next is opened.
        QCOMPARE(network.mostOpenAtOnce, std::size_t(2));
    }

    void batchesPassTheCountOnAndYieldFirst() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        // ALPHA's three disk shares come in batches of two: -1, then the 2 delivered, then the
        // 1 delivered, which meets the end.
        std::vector<std::int32_t> alphaCounts;
        for (const FakeNetwork::Batch& batch : network.batches) {
            QCOMPARE(batch.bufferSizeIn, 8000u);
            QVERIFY2(batch.yieldsSincePrevious >= 1, "no yield before a batch request");
            // Handle 2 is the second one opened, after the domain's, and so belongs to ALPHA.
            if (batch.handle == 2)
                alphaCounts.push_back(batch.countIn);
        }
        QCOMPARE(alphaCounts, (std::vector<std::int32_t>{-1, 2, 1}));
    }

    // The network for these rows is set up in the test itself, where batches hold one entry and
    // the second batch of \\ALPHA and of MIDWAY fails.
    void failuresLeaveWhatWasListed_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // A cancelled prompt gives an empty name. The listing is still requested with it, as the
        // test checks in the first open.
        QTest::newRow("cancel") << QString() << QString();
        QTest::newRow("default Here") << QStringLiteral("Here") << QString();
        // The computer is taken as if it were the domain. Its entries are shares, which have no
        // container of their own here, so the list stays empty.
        QTest::newRow("single computer") << QStringLiteral("\\\\ALPHA") << QString();
        // MIDWAY's first batch gives ALPHA, and ALPHA's first gives "public". ALPHA's second batch
        // then fails, so "docs" is lost, and MIDWAY's second fails, so BETA is not reached. The
        // line already written stays.
        QTest::newRow("batch fails midway")
            << QStringLiteral("MIDWAY") << QStringLiteral("\\\\ALPHA\\public<LF>");
    }
    void failuresLeaveWhatWasListed() {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        network.containers["MIDWAY"] = {FakeNetwork::computer("ALPHA"),
                                        FakeNetwork::computer("BETA")};
        // Replaces the ALPHA from the common setup with two disk shares, so that the second batch
        // would bring "docs".
        network.containers["\\\\ALPHA"] = {FakeNetwork::share("ALPHA", "public"),
                                           FakeNetwork::share("ALPHA", "docs")};
        network.batchSize = 1;
        network.failSecondBatch = {"\\\\ALPHA", "MIDWAY"};
        dialogs.answers = {answer};
        PathInformation window(network, dialogs);
        window.Open();
        QVERIFY(window.isOpen());
        QCOMPARE(text(window), expected);
        // at() throws if nothing was opened, so this also proves that a request was made for each
        // answer, the empty one included.
        QCOMPARE(network.opens.at(0).request.lpRemoteName,
                 std::optional<std::string>(answer.toStdString()));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(network.openHandles.empty());
    }

    void refreshRebuildsTheSameList() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        const QString first = text(window);
        QTest::mouseClick(refresh(window), Qt::LeftButton);
        // Refreshing twice would show a list that is appended to instead of rebuilt.
        QTest::mouseClick(refresh(window), Qt::LeftButton);
        QCOMPARE(text(window), first);
        QCOMPARE(dialogs.inputs.size(), 1);
        // Opens 0 to 3 came from Open, so 4 is the first of the first refresh. It repeats the
        // earlier name although the user was not asked again.
        QCOMPARE(network.opens.at(4).request.lpRemoteName, std::optional<std::string>("OFFICE"));
        QVERIFY(network.openHandles.empty());
    }

    void openAgainOnlyRaises() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        QWidget* first = window.window();
        const std::size_t opens = network.opens.size();
        window.Open();
        // The same widget, no second prompt and no new network request: a second Open leaves the
        // existing window and its list alone.
        QCOMPARE(window.window(), first);
        QCOMPARE(dialogs.inputs.size(), 1);
        QCOMPARE(network.opens.size(), opens);
    }

    void reopenedWindowAsksAgainAndStartsEmpty() {
        dialogs.answers = {QStringLiteral("OFFICE"), QString()};
        PathInformation window(network, dialogs);
        QSignalSpy closed(&window, &PathInformation::closed);
        window.Open();
        // A QPointer becomes null when the widget is destroyed. The form deletes itself on close,
        // but through the event loop, so isOpen must turn false before the pointer does.
        QPointer<QWidget> first = window.window();
        first->close();
        QVERIFY(!window.isOpen());
        QTRY_VERIFY(first.isNull());
        QCOMPARE(closed.count(), 1);
        // The second answer is empty, so any text left in the list or the name box would have come
        // from the first window.
        window.Open();
        QCOMPARE(dialogs.inputs.size(), 2);
        QCOMPARE(text(window), QString());
        QCOMPARE(name(window)->text(), QString());
    }

    // Escape on the window or on any of its controls closes it, during a listing too.
    void escapeClosesIt_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("duringListing");
        QTest::newRow("list") << "Text50" << false;
        QTest::newRow("Refresh") << "Command1" << false;
        QTest::newRow("list, during a listing") << "Text50" << true;
    }
    void escapeClosesIt() {
        QFETCH(QString, focus);
        QFETCH(bool, duringListing);
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        QSignalSpy closed(&window, &PathInformation::closed);
        window.Open();
        QPointer<QWidget> form = window.window();
        // Wait for the window to be on screen before giving a control the focus.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto* control = form->findChild<QWidget*>(focus);
        control->setFocus();
        if (duringListing) {
            // Drops the batches of the first listing, so that the count of three below refers to
            // the refresh.
            network.batches.clear();
            // The key press is posted, not sent at once: it arrives when the listing next lets
            // events through. With the control as the timer's context, the press is dropped if the
            // control is gone by then.
            network.onBatch = [&](const FakeNetwork::Batch&) {
                if (network.batches.size() == 3 && form)
                    QTimer::singleShot(0, control,
                                       [&] { QTest::keyClick(control, Qt::Key_Escape); });
            };
            QTest::mouseClick(refresh(window), Qt::LeftButton);
        } else {
            QTest::keyClick(control, Qt::Key_Escape);
        }
        QTRY_VERIFY(form.isNull());
        QCOMPARE(closed.count(), 1);
        QVERIFY(network.openHandles.empty());
        // Other keys leave it open.
        window.Open();
        form = window.window();
        QTest::keyClick(form->findChild<QWidget*>(QStringLiteral("Text50")), Qt::Key_A);
        // Escape with Shift held is a different key press and must not close the window.
        QTest::keyClick(form, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(window.isOpen());
    }

    void shownOnlyAfterTheFirstListing() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        bool visibleDuringLoad = false;
        network.onBatch = [&](const FakeNetwork::Batch&) {
            // Keeps the result once true, so a window that shows briefly during one batch is still
            // caught. The hook is set before Open because the first listing is the one under test.
            visibleDuringLoad = visibleDuringLoad || window.window()->isVisible();
        };
        window.Open();
        QVERIFY(!visibleDuringLoad);
        QVERIFY(window.isOpen());
    }

    void layout() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        QWidget* form = window.window();
        QCOMPARE(form->windowTitle(), QStringLiteral("Path Information"));
        QCOMPARE(form->geometry(), QRect(255, 37, 282, 186));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!form->parentWidget());
        QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
        auto* label = form->findChild<QLabel*>(QStringLiteral("Label1"));
        QCOMPARE(label->text(),
                 QStringLiteral("If all network paths are not visable please click refresh"));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(label->geometry(), QRect(0, 8, 281, 17));
        QCOMPARE(list(window)->geometry(), QRect(8, 24, 265, 121));
        QCOMPARE(list(window)->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(list(window)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(list(window)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!name(window)->isVisible());
        QCOMPARE(name(window)->geometry(), QRect(88, 64, 81, 33));
        QCOMPARE(refresh(window)->text(), QStringLiteral("Refresh"));
        QCOMPARE(refresh(window)->geometry(), QRect(96, 160, 81, 17));
        QStringList tabOrder;
        // The focus chain is a ring that leads back to the form, which ends the loop. Unnamed
        // widgets and those named "qt_..." are Qt's own inner parts and are skipped.
        for (QWidget* w = form->nextInFocusChain(); w != form; w = w->nextInFocusChain()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
                w->focusPolicy() & Qt::TabFocus)
                tabOrder << w->objectName();
        }
        // Text51 is expected although it is hidden, because the walk looks at the focus policy and
        // not at visibility.
        QCOMPARE(tabOrder, (QStringList{"Text50", "Text51", "Command1"}));
        // family() returns the name that was asked for, so the test passes on systems without this
        // font.
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QVERIFY(!form->windowIcon().pixmap(32, 32).isNull());
        // Refresh keeps the hidden box hidden.
        QTest::mouseClick(refresh(window), Qt::LeftButton);
        QVERIFY(!name(window)->isVisible());
    }

    // The user closes the window while a listing waits at a yield: the listing stops, closes
    // its handles and writes nothing more.
    void closeDuringListing() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        QPointer<QWidget> form = window.window();
        network.batches.clear();
        network.onBatch = [&](const FakeNetwork::Batch&) {
            if (network.batches.size() == 3 && form)
                QTimer::singleShot(0, form, [&] { form->close(); });
        };
        // Compared after the close: the interrupted refresh may add two opens, the domain and
        // ALPHA.
        const std::size_t opensBefore = network.opens.size();
        QTest::mouseClick(refresh(window), Qt::LeftButton);
        QTRY_VERIFY(form.isNull());
        // The listing stopped inside ALPHA: BETA and GAMMA were never asked for.
        QCOMPARE(network.opens.size(), opensBefore + 2);
        QVERIFY(network.openHandles.empty());
        QCOMPARE(network.badCloses, 0);
        QVERIFY(!window.isOpen());
    }

    // Refresh pressed while a refresh runs: the list is rebuilt once, not doubled or mixed.
    void refreshDuringListing() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        PathInformation window(network, dialogs);
        window.Open();
        const QString full = text(window);
        bool pressed = false;
        network.onBatch = [&](const FakeNetwork::Batch&) {
            // Two open handles mean that the listing is inside a computer. The flag limits this to
            // one extra press; otherwise each restarted listing would be interrupted again.
            if (!pressed && network.openHandles.size() == 2) {
                pressed = true;
                QTimer::singleShot(0, refresh(window), [&] { refresh(window)->click(); });
            }
        };
        // click() returns when the handler does, so the list can be compared right after it.
        refresh(window)->click();
        QVERIFY(pressed);
        QCOMPARE(text(window), full);
        QVERIFY(network.openHandles.empty());
    }

    // The owner goes away while a listing waits at a yield.
    void ownerDestroyedDuringListing() {
        dialogs.answers = {QStringLiteral("OFFICE")};
        // Allocated on the heap because the timer below deletes it while its own listing is still
        // on the stack.
        auto* window = new PathInformation(network, dialogs);
        window->Open();
        // Each batch may post a timer, but the window is their context, so deleting it cancels the
        // others. The pointer is captured by reference and set to null, which stops later batches
        // from using it.
        network.onBatch = [&](const FakeNetwork::Batch&) {
            if (window)
                QTimer::singleShot(0, window, [&] {
                    delete window;
                    window = nullptr;
                });
        };
        // Called in the same thread, so the slot runs directly and the listing is started from the
        // button as a user would.
        QMetaObject::invokeMethod(
            window->window()->findChild<QPushButton*>(QStringLiteral("Command1")), "click");
        QTRY_VERIFY(network.openHandles.empty());
        QVERIFY(!window);
    }

    void pointerToText_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << false << QByteArray() << QString();
        QTest::newRow("empty") << true << QByteArray("") << QString();
        QTest::newRow("path") << true << QByteArray("\\\\ALPHA\\docs") << "\\\\ALPHA\\docs";
        // The length is given explicitly; without it QByteArray itself would stop at the NUL and
        // the row would test nothing.
        QTest::newRow("stops at NUL") << true << QByteArray("abc\0def", 7) << "abc";
        // 255 characters is the longest text returned whole; the next row passes 300 and gets the
        // first 255 back.
        QTest::newRow("255 kept") << true << QByteArray(255, 'x') << QString(255, 'x');
        QTest::newRow("longer cut") << true << QByteArray(300, 'y') << QString(255, 'y');
        // The system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
        QTest::newRow("8-bit text")
            << true
            << QByteArray(QStringEncoder(QStringConverter::System)(QString::fromUtf8("Büro")))
            << QString::fromUtf8("Büro");
    }
    void pointerToText() {
        QFETCH(bool, present);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // An absent pointer becomes nullopt, which is kept apart from a present but empty string.
        // Both give empty text.
        const std::optional<std::string> address =
            present ? std::optional<std::string>(bytes.toStdString()) : std::nullopt;
        QCOMPARE(netbrowse::PointerToText(address), expected);
    }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPathInformation)
#include "tst_path_information.moc"
