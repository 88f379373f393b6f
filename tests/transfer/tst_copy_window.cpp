// The copy-progress window under a window manager (a private Xvfb with icewm): owned by the
// window of the copy buttons, centred on the screen by its frame, and a close of it, by Escape or
// by the window manager's close, stops the copy after the file being copied.

#include "support/fake_files.h"
#include "support/x_display.h"
#include "transfer_fixture.h"

#include "transfer/copy_progress_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace transfertest;
using testsupport::runToEnd;

namespace {

// The X window a window's WM_TRANSIENT_FOR names, or 0.
WId transientFor(WId window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                          QStringLiteral("WM_TRANSIENT_FOR")});
    // A missing or stuck xprop ends here as 0 after at most five seconds, so the caller's
    // comparison fails and the test does not hang.
    if (!xprop.waitForFinished(5000))
        return 0;
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const qsizetype at = out.indexOf(QLatin1String("window id # "));
    // The marker is 12 characters long, so the text after it is the id, such as "0x1c00007" and a
    // newline. Base 0 makes the 0x prefix select hexadecimal; text that is no number gives 0, the
    // same as an absent property.
    return at < 0 ? 0 : out.mid(at + 12).trimmed().toULongLong(nullptr, 0);
}

} // namespace

// The tests act in the middle of a copy through files_->onCopy, which runs once the current file
// is already counted in files_->copies. Clicking command16 returns only when the copy is over, so
// the results can be checked right after it.
class CopyWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkdir("left"));
        QVERIFY(QDir(dir_->path()).mkdir("right"));
        files_ = std::make_unique<testsupport::FakeFiles>();
        page_ = std::make_unique<Page>(*files_);
        page_->window.setGeometry(100, 100, 300, 200);
        page_->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page_->window));
        page_->dir1.setPath(dir_->filePath("left"));
        page_->dir2.setPath(dir_->filePath("right"));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            writeFile(dir_->filePath("left/") + name, QByteArray("content of ") + name);
        // The four files were written after dir1 had opened the folder, so the list must be read
        // again before its rows can be selected.
        page_->file1.Refresh();
        for (int i = 0; i < page_->file1.ListCount(); ++i)
            page_->file1.setSelected(i, true);
    }
    // The page holds a reference to *files_, so it must go before the next init() replaces that
    // object.
    void cleanup() { page_.reset(); }

    void ownedByTheMainWindowAndCentredByItsFrame() {
        WId owner = 0;
        files_->onCopy = [&] {
            if (files_->copies.size() == 1)
                owner = transientFor(page_->page->progressWindow()->winId());
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(owner, page_->window.winId());
        transfer::CopyProgressWindow* window = page_->page->progressWindow();
        // The frame is placed once the window manager has told it, during the copy or after.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // QRect::center() rounds down for even sizes (a width of 200 from x = 0 gives 99), hence
        // one pixel of tolerance, for both axes together.
        QTRY_VERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4, client at %5,%6")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(window->geometry().x())
                                    .arg(window->geometry().y())));
        // Without a frame both geometries are equal, and the check above could not tell centring
        // by the frame from centring by the client area.
        QVERIFY(window->frameGeometry().height() > window->height()); // it has a frame
    }

    void closingStopsTheCopyAfterTheCurrentFile_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("window manager's close") << "alt+F4";
    }
    void closingStopsTheCopyAfterTheCurrentFile() {
        QFETCH(QString, keys);
        // A QVERIFY that fails in this hook returns from the lambda only: the copy goes on, and
        // the checks after the click still run.
        files_->onCopy = [&] {
            if (files_->copies.size() != 2)
                return;
            auto* window = page_->page->progressWindow();
            const std::string id = std::to_string(window->winId());
            // With --sync the command returns once the window is active, so the key sent next goes
            // to the progress window.
            QVERIFY(runToEnd({"xdotool", "windowactivate", "--sync", id}));
            QVERIFY(runToEnd({"xdotool", "key", "--clearmodifiers", keys.toStdString()}));
            // The wait runs the event loop inside the hook, so the request arrives while b.txt,
            // the second of four files, is still the current one.
            QTRY_VERIFY_WITH_TIMEOUT(window->stopRequested(), 5000);
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(files_->copies.size(), size_t(2));
        const QString to = dir_->filePath("right");
        QCOMPARE(entries(to), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(listed(page_->file2), QStringList({"a.txt", "b.txt"}));
        QVERIFY(!page_->page->progressWindow()->isVisible());
        QCOMPARE(page_->dialogs.messages.size(), 1);
        // This reference is used only before the next copy, which appends a message and may move
        // the list's storage.
        const auto& message = page_->dialogs.messages[0];
        QCOMPARE(message.title, QStringLiteral("Copy Stopped"));
        QCOMPARE(message.text, QStringLiteral("2 files were copied:\n\na.txt\nb.txt\n\n"
                                              "These 2 files were not copied:\n\n"
                                              "c.txt: Not copied, as the copy was stopped.\n"
                                              "d.txt: Not copied, as the copy was stopped."));

        // The next copy starts afresh and runs to its end.
        files_->onCopy = nullptr;
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(entries(to), QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
        QCOMPARE(page_->dialogs.messages.size(), 2);
        QCOMPARE(page_->dialogs.messages[1].text, "Your file has transfered successfully");
    }

    // Keys for the other windows wait for the end of the copy, as clicks do.
    void otherWindowsKeysWaitForTheEnd() {
        QLineEdit box;
        box.setGeometry(500, 100, 120, 30);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(runToEnd({"xdotool", "windowactivate", "--sync", std::to_string(box.winId())}));
        QTRY_VERIFY(box.isActiveWindow());
        box.setFocus();
        // The mark differs from an empty text, so the comparison below also proves that the hook
        // of the fourth copy ran.
        QString duringCopy = QStringLiteral("-");
        files_->onCopy = [&] {
            if (files_->copies.size() == 1) {
                // Typed into the box, which the user brings to the front during the copy.
                QVERIFY(
                    runToEnd({"xdotool", "windowactivate", "--sync", std::to_string(box.winId())}));
                // Escape between the two letters checks two things: it does not stop the copy, and
                // the keys held back arrive in order, as "xy".
                QVERIFY(runToEnd({"xdotool", "key", "--clearmodifiers", "x", "Escape", "y"}));
                // Gives the keys time to get through too early, were they not held back; the text
                // is then read at the fourth file.
                QTest::qWait(300);
            } else if (files_->copies.size() == 4) {
                duringCopy = box.text();
            }
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(files_->copies.size(), size_t(4)); // Escape elsewhere stops nothing
        QCOMPARE(duringCopy, QString());
        QTRY_COMPARE(box.text(), QStringLiteral("xy"));
    }

private:
    // Members are destroyed in reverse order, so page_ goes before the files_ it refers to.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testsupport::FakeFiles> files_;
    std::unique_ptr<Page> page_;
};

int main(int argc, char** argv) {
    return testsupport::runOnXDisplay<CopyWindowTest>(argc, argv, true);
}

#include "tst_copy_window.moc"
