// The real settings store and the real message and input boxes.
#include "platform/qt/factories.h"
#include "platform/qt/window_system.h"
#include "platform/settings.h"
#include "support/when_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

#ifdef Q_OS_WIN
const char* const windowsStore = "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\MyApp";
#endif

} // namespace

using testsupport::whenModal;

// Qt Test runs the private slots in declaration order, after initTestCase, and runs a slot with a
// matching _data function once per row. The dialog tests share one pattern: the handler is armed
// with whenModal first, because messageBox and inputBox return only once their box has closed.
class QtServicesTest : public QObject {
    Q_OBJECT

private:
    // Held as a member so that the folder outlives every test; QTemporaryDir deletes it on
    // destruction.
    QTemporaryDir config_;

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Before the first QSettings, which fixes where the per-user store lives.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
#ifdef Q_OS_WIN
        // The registry ignores XDG_CONFIG_HOME, so values from an earlier run would survive and
        // defeat the default checks in settingsRoundTrip. Removing an empty key clears everything
        // under this path.
        QSettings(QString::fromLatin1(windowsStore), QSettings::NativeFormat).remove(QString());
#endif
    }

    void settingsRoundTrip() {
        auto settings = platform::makeSettings();
        // Nothing is stored yet, so each read must hand back its own default. The two defaults
        // differ, which rules out a fixed answer.
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape1", "False"),
                 QStringLiteral("False"));
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape6", "True"),
                 QStringLiteral("True"));
        // Each value saved is the opposite of the default used to read it. Shape6 is stored as
        // False and later read with default True, so getting False proves that the stored value
        // won.
        QVERIFY(settings->saveSetting("MyApp", "Controls", "Shape1", "True"));
        QVERIFY(settings->saveSetting("MyApp", "Controls", "Shape6", "False"));
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape1", "False"),
                 QStringLiteral("True"));
        // A second store (the next start) finds the values in the per-user file.
        QCOMPARE(platform::makeSettings()->getSetting("MyApp", "Controls", "Shape6", "True"),
                 QStringLiteral("False"));
#ifdef Q_OS_WIN
        // Where the classic GetSetting and SaveSetting keep them.
        const QSettings registry(QString::fromLatin1(windowsStore), QSettings::NativeFormat);
        QCOMPARE(registry.value("Controls/Shape1").toString(), QStringLiteral("True"));
        QCOMPARE(registry.value("Controls/Shape6").toString(), QStringLiteral("False"));
#else
        // `settings` is still alive here, so the values must have reached the disk without waiting
        // for its destructor.
        QFile file(QDir(config_.path()).filePath("varnel/MyApp.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(content.contains("[Controls]") && content.contains("Shape1=True"),
                 content.constData());
#endif
    }

#ifndef _WIN32 // the registry has no file that a folder could stand in for
    // Uses the name Other, so the blocked path leaves the MyApp file of settingsRoundTrip alone.
    void unwritableSettingsAreReported() {
        // A folder where the store's file should be: no user, root included, can write it.
        QVERIFY(QDir(config_.path()).mkpath("varnel/Other.conf"));
        QVERIFY(!platform::makeSettings()->saveSetting("Other", "Controls", "Shape1", "True"));
    }
#endif

    // Both enums travel as int, which needs no metatype registration. The names do not always
    // match: Exclamation is expected to appear as Warning.
    void messageBoxShowsTextTitleAndIconWithOkOnly_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << int(platform::MessageIcon::None) << int(QMessageBox::NoIcon);
        QTest::newRow("information")
            << int(platform::MessageIcon::Information) << int(QMessageBox::Information);
        QTest::newRow("exclamation")
            << int(platform::MessageIcon::Exclamation) << int(QMessageBox::Warning);
        QTest::newRow("critical") << int(platform::MessageIcon::Critical)
                                  << int(QMessageBox::Critical);
    }
    void messageBoxShowsTextTitleAndIconWithOkOnly() {
        QFETCH(int, icon);
        QFETCH(int, expected);
        auto dialogs = platform::makeDialogs();
        QString text, title;
        // NoIcon is 0, so starting at -1 makes the "none" row fail too if the handler never runs.
        int shownIcon = -1;
        int buttons = 0;
        // The handler only copies what it sees into locals, and the comparisons follow once
        // messageBox has returned. A failing QVERIFY in here leaves just the lambda, not the test
        // function.
        whenModal([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            shownIcon = int(box->icon());
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        dialogs->messageBox("Configuration Saved", "Success", platform::MessageIcon(icon));
        QCOMPARE(text, QStringLiteral("Configuration Saved"));
        QCOMPARE(title, QStringLiteral("Success"));
        QCOMPARE(shownIcon, expected);
        // With the click on Ok above, a count of one means that Ok is the sole button.
        QCOMPARE(buttons, 1);
    }

    void inputBox_data() {
        QTest::addColumn<QString>("typed"); // empty: keep the default
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("answer");
        // The rows separate the three outcomes: accepted text is returned, an untouched box
        // returns its default MSHOME, and cancelling returns an empty string even though WORKGROUP
        // was typed.
        QTest::newRow("typed") << "WORKGROUP" << true << "WORKGROUP";
        QTest::newRow("default") << "" << true << "MSHOME";
        QTest::newRow("cancel") << "WORKGROUP" << false << "";
    }
    void inputBox() {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, answer);
        auto dialogs = platform::makeDialogs();
        QString prompt;
        whenModal([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            QVERIFY(dialog);
            prompt = dialog->labelText();
            if (!typed.isEmpty())
                dialog->setTextValue(typed);
            accept ? dialog->accept() : dialog->reject();
        });
        // The call blocks inside the comparison while the handler fills in `prompt`, so the prompt
        // can be checked only afterwards.
        QCOMPARE(dialogs->inputBox("Enter the workgroup", "Varnel", "MSHOME"), answer);
        QCOMPARE(prompt, QStringLiteral("Enter the workgroup"));
    }

    // Once the program is told to end, the open box closes at once and no other is shown.
    void stopAskingClosesTheBoxAndShowsNoMore() {
        auto dialogs = platform::makeDialogs();
        // The handler presses no button; stopAsking, called while the box is open, is what has to
        // make messageBox return.
        whenModal([&](QWidget*) { dialogs->stopAsking(); });
        QElapsedTimer clock;
        clock.start();
        dialogs->messageBox("Nobody answers this", "Varnel", platform::MessageIcon::Exclamation);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!QApplication::activeModalWidget());

        int shown = 0;
        QTimer watch;
        watch.setInterval(5);
        // Should a box open after all, its own event loop would fire this timer, which counts the
        // box and closes it. The test then fails on the count instead of hanging.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++shown;
                box->close();
            }
        });
        watch.start();
        dialogs->messageBox("Not shown", "Warning!", platform::MessageIcon::Information);
        // The answer matches a cancelled box: empty, not the default MSHOME.
        QCOMPARE(dialogs->inputBox("Enter the workgroup", "Varnel", "MSHOME"), QString());
        // With no box open, no event loop has run since the timer started. Waiting 50 ms at a 5 ms
        // interval gives it several ticks, which also catches a box that opens late.
        QTest::qWait(50);
        QCOMPARE(shown, 0);
    }

#ifndef _WIN32 // X11 and Wayland: Windows has one window system
    void windowSystem_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("said"); // part of the line when none opens
        // An empty value counts as not set. When both are set, the result lists xcb before
        // wayland, and Qt tries the entries of such a semicolon-separated list in order.
        QTest::newRow("X11") << QByteArray(":0") << QByteArray() << QByteArray("xcb")
                             << "(DISPLAY=:0, WAYLAND_DISPLAY not set).";
        QTest::newRow("Wayland with XWayland")
            << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("xcb;wayland")
            << "(DISPLAY=:0, WAYLAND_DISPLAY=wayland-0).";
        QTest::newRow("Wayland only") << QByteArray() << QByteArray("wayland-0")
                                      << QByteArray("wayland") << "needs Qt's Wayland plugin";
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray()
                              << "neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    // Both functions take the display values as arguments, so the rows need no change to the
    // environment and no matching display server. The message must stay on one line.
    void windowSystem() {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, expected);
        QFETCH(QString, said);
        QCOMPARE(platform::preferredWindowSystem(display, waylandDisplay), expected);
        const QString line = platform::noDisplayMessage(display, waylandDisplay);
        QVERIFY2(line.startsWith("varnel: no display could be opened") && line.contains(said) &&
                     !line.contains('\n'),
                 qPrintable(line));
    }
#endif
};

// Supplies main with the QApplication that the widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(QtServicesTest)
#include "tst_qt_services.moc"
