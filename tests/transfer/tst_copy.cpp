/*
 * Tests copying between two file panes by clicking the real buttons, then checks the files on
 * disk, the progress window and the message that ends the copy. init() gives each test fresh
 * folders, a FakeFiles that records the requested copies and can script their results, and a Page
 * built on it whose dialogs are recorded. A list shows what its last refresh found, so tests write
 * files, refresh, select and then click. The click returns when the copy is over, so the results
 * are checked right after it.
 */
#include "support/fake_files.h"
#include "transfer_fixture.h"

#include "transfer/copy_progress_window.h"
#include "transfer/path_join.h"

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

using namespace transfertest;
using testsupport::FakeDialogs;

namespace {

// Records when Form3 is shown and hidden, wherever and whenever it is created.
class ShowHideRecorder : public QObject {
public:
    // Installed on the application, so it sees the events of a window that does not exist yet when
    // the test starts.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->objectName() == QLatin1String("Form3") && watched->isWidgetType() &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            events << (event->type() == QEvent::Show ? "shown" : "hidden");
        // False passes the event on to its receiver; true would swallow it and change what is
        // being tested.
        return false;
    }
    // Oldest first. One copy is expected to leave exactly "shown", "hidden".
    QStringList events;
};

// The values the bar should be given for a number of copied files. For 2 files these are 1 to 250,
// 0, 1 to 250 and 0, which makes 502 values; for 0 files the list is empty.
QVector<int> expectedProgress(int files) {
    QVector<int> values;
    for (int file = 0; file < files; ++file) {
        if (file > 0)
            values << 0; // back to Min at the start of the next sweep
        for (int position = 1; position <= 250; ++position)
            values << position;
    }
    if (files > 0)
        values << 0; // back to Min when the copy is over
    return values;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so no
// row sees the files or the window of another.
class CopyTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        // As the lists give folders: with the system's own separators.
        left_ = QDir::toNativeSeparators(dir_->filePath("left"));
        right_ = QDir::toNativeSeparators(dir_->filePath("right"));
        QVERIFY(QDir().mkpath(left_));
        QVERIFY(QDir().mkpath(right_));
        // The fake comes first because the page works on it; cleanup() drops the page before the
        // next init() replaces the fake.
        files_ = std::make_unique<testsupport::FakeFiles>();
        page_ = std::make_unique<Page>(*files_);
        page_->dir1.setPath(left_);
        page_->dir2.setPath(right_);
        // Setting a folder list's path must carry over to the file list beside it. The tests rely
        // on this, so it is checked here.
        QCOMPARE(page_->file1.Path(), left_);
        QCOMPARE(page_->file2.Path(), right_);
        qApp->installEventFilter(&recorder_);
        // The recorder lives as long as the test object and would otherwise keep the events of the
        // test before.
        recorder_.events.clear();
    }
    // The filter goes before the page, so that tearing down the window is not recorded.
    void cleanup() {
        qApp->removeEventFilter(&recorder_);
        page_.reset();
    }

    // A plain folder gains a separator, while both roots already end in one and must not get a
    // second. The drive root shows that a backslash counts as well.
    void joinsWithExactlyOneSeparator_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("joined");
        QTest::newRow("folder") << "/home/user"
                                << "/home/user/a.txt";
        QTest::newRow("root") << "/"
                              << "/a.txt";
        QTest::newRow("drive root") << "C:\\"
                                    << "C:\\a.txt";
    }
    void joinsWithExactlyOneSeparator() {
        QFETCH(QString, folder);
        QFETCH(QString, joined);
        QCOMPARE(transfer::joinPath(folder, "a.txt"), joined);
    }

    // With nothing selected the copy still runs its whole course: window, refresh and success
    // message, but no request to copy.
    void withoutSelectionStillShowsTheWindowAndReports() {
        writeFile(left_ + "/a.txt", "a");
        page_->file1.Refresh();
        writeFile(right_ + "/arrived.txt", "x"); // only a refresh lists it
        QVERIFY(!listed(page_->file2).contains("arrived.txt"));
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));
        QVERIFY(files_->copies.empty());
        QCOMPARE(entries(right_), QStringList{"arrived.txt"});
        // The file was missing from this list before the click, so the copy itself must have
        // refreshed the destination.
        QCOMPARE(listed(page_->file2), QStringList{"arrived.txt"});
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].text, "Your file has transfered successfully");
        QCOMPARE(page_->dialogs.messages[0].title, "Complete");
        QCOMPARE(page_->dialogs.messages[0].icon, platform::MessageIcon::Exclamation);
    }

    // Both buttons run through the same checks, with the source and destination panes swapped.
    void copiesTheSelectionInListOrder_data() {
        QTest::addColumn<bool>("rightward");
        QTest::newRow("Command16, left to right") << true;
        QTest::newRow("Command17, right to left") << false;
    }
    // Picks b.txt and d.txt out of four files and follows the copy through requests, bar values,
    // window events, lists and message. The lambdas below collect what happens while the click is
    // still running.
    void copiesTheSelectionInListOrder() {
        QFETCH(bool, rightward);
        const QString from = rightward ? left_ : right_;
        const QString to = rightward ? right_ : left_;
        FileListBox& source = rightward ? page_->file1 : page_->file2;
        FileListBox& destination = rightward ? page_->file2 : page_->file1;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            writeFile(from + "/" + name, QByteArray("content of ") + name);
        writeFile(to + "/d.txt", "old d, to be replaced"); // replaced without a question
        source.Refresh();
        destination.Refresh();
        QCOMPARE(listed(source), QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
        // Index 3 (d.txt) is selected before index 1 (b.txt), so a copy in order of selection
        // would give d, b and fail the checks below.
        source.setSelected(3, true);
        source.setSelected(1, true);

        QVector<int> progress;
        bool windowVisibleDuringSweeps = true;
        QVector<int> copiesAtSweepEnd;
        // Called at the moment the message would appear. A failing QVERIFY leaves just this
        // lambda, but the test is still marked as failed.
        page_->dialogs.onMessage = [&](const FakeDialogs::Message&) {
            // The box comes after the window is hidden, the bar reset and the list refreshed.
            QVERIFY(!page_->page->progressWindow()->isVisible());
            QCOMPARE(page_->page->progressWindow()->progressBar()->value(), 0);
            QVERIFY(listed(destination).contains("b.txt"));
        };
        // The window is created by the first copy, so its bar is watched from then on.
        bool hooked = false;
        // Connects once. A second connection would record each value twice and break the
        // comparison with expectedProgress().
        auto hook = [&] {
            if (hooked || !page_->page->progressWindow())
                return;
            hooked = true;
            connect(page_->page->progressWindow()->progressBar(), &ProgressBar::valueAssigned, this,
                    [&](int value) {
                        progress << value;
                        // Resets to 0 are exempt, since the last one belongs to the end of the
                        // copy, when the window may be hidden already.
                        if (value != 0 && !page_->page->progressWindow()->isVisible())
                            windowVisibleDuringSweeps = false;
                        // 250 ends a sweep. The number of copies requested by then tells whether
                        // the file was copied before its sweep or after it.
                        if (value == 250)
                            copiesAtSweepEnd << int(files_->copies.size());
                    });
        };
        QAbstractButton& button = rightward ? page_->command16 : page_->command17;
        // The first Show of Form3 happens before any value changes: hook it there.
        struct Hook : QObject {
            std::function<void()> onShow;
            bool eventFilter(QObject* watched, QEvent* event) override {
                // Runs the hook before the window handles its Show event, early enough to catch
                // the first value of the bar.
                if (event->type() == QEvent::Show && watched->objectName() == "Form3")
                    onShow();
                return false;
            }
        } showHook;
        showHook.onShow = hook;
        // Qt asks the filter installed last first. This one returns false, so recorder_ still gets
        // the same events.
        qApp->installEventFilter(&showHook);
        QTest::mouseClick(&button, Qt::LeftButton);
        qApp->removeEventFilter(&showHook);

        QCOMPARE(files_->copies.size(), size_t(2));
        QCOMPARE(QString::fromStdString(files_->copies[0].first), from + "/b.txt");
        QCOMPARE(QString::fromStdString(files_->copies[0].second), to + "/b.txt");
        QCOMPARE(QString::fromStdString(files_->copies[1].first), from + "/d.txt");
        QCOMPARE(QString::fromStdString(files_->copies[1].second), to + "/d.txt");
        QCOMPARE(progress, expectedProgress(2));
        QVERIFY(windowVisibleDuringSweeps);
        QCOMPARE(copiesAtSweepEnd, QVector<int>({1, 2})); // each sweep follows its file
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));

        QCOMPARE(readFile(to + "/b.txt"), QByteArray("content of b.txt"));
        QCOMPARE(readFile(to + "/d.txt"), QByteArray("content of d.txt"));
        // a.txt and c.txt were not selected and must not turn up here.
        QCOMPARE(entries(to), QStringList({"b.txt", "d.txt"}));
        QCOMPARE(listed(destination), QStringList({"b.txt", "d.txt"}));
        QCOMPARE(listed(source), QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
        // The copy leaves the selection in the source as it was: indexes 1 and 3, nothing else.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(source.Selected(i), i == 1 || i == 3);
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].text, "Your file has transfered successfully");
        QVERIFY(page_->dialogs.inputs.isEmpty());
    }

    // The first click creates the window, and the second, in the other direction, must reuse it.
    // The rest pins down its look and its place among the windows.
    void progressWindowIsCreatedOnceAndOwnsNothing() {
        QVERIFY(!page_->page->progressWindow());
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        transfer::CopyProgressWindow* window = page_->page->progressWindow();
        QVERIFY(window);
        QTest::mouseClick(&page_->command17, Qt::LeftButton);
        QCOMPARE(page_->page->progressWindow(), window);
        QVERIFY(window->isWindow());
        QCOMPARE(window->parentWidget(), &page_->window); // owned by the copy buttons' window
        QVERIFY(!window->isVisible());
        // Without this attribute the window does not count when Qt decides whether the last window
        // has closed and the application should quit.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(window->windowTitle(), "Please wait file copy in progress!");
        QVERIFY(!window->windowIcon().availableSizes().isEmpty());
        QCOMPARE(window->size(), QSize(418, 24));
        // Equal minimum and maximum sizes mean that the user cannot resize it.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QProgressBar* bar = window->progressBar();
        QCOMPARE(bar->objectName(), "ProgressBar1");
        QCOMPARE(bar->geometry(), QRect(0, 0, 417, 25));
        QCOMPARE(bar->value(), 0);
    }

    // The root already ends in a separator, so the target must be "/a.txt" and not "//a.txt".
    void aRootFolderGetsASingleSeparator() {
        writeFile(left_ + "/a.txt", "a");
        page_->file1.Refresh();
        page_->file1.setSelected(0, true);
        page_->file2.setPath("/");
        files_->copyForReal = false; // nothing is written into the real root folder
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(files_->copies.size(), size_t(1));
        QCOMPARE(files_->copies[0].second, std::string("/a.txt"));
        QCOMPARE(files_->copies[0].first, (left_ + "/a.txt").toStdString());
    }

    void neverCopiesAFileOntoItself_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("both panes on the same folder") << false;
        QTest::newRow("the same folder through a link") << true;
    }
    // Opening the target for writing would empty the source when both are one file, so the content
    // is compared after the click. The two rows reach the same folder by the same path and by a
    // symbolic link.
    void neverCopiesAFileOntoItself() {
        QFETCH(bool, throughLink);
        const QByteArray bytes(200000, 'k');
        writeFile(left_ + "/keep.txt", bytes);
        QString other = left_;
        if (throughLink) {
            // The two paths now differ as text, so comparing strings would not reveal that they
            // lead to the same file.
            other = dir_->filePath("alias");
            QVERIFY(QFile::link(left_, other));
        }
        page_->dir1.Refresh();
        page_->file1.Refresh();
        page_->dir2.setPath(other);
        // The pane must keep the link's path; if it resolved it, this row would repeat the first
        // one.
        QCOMPARE(page_->file2.Path(), other);
        page_->file1.setSelected(0, true);
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(readFile(left_ + "/keep.txt"), bytes);
        // A temporary file left beside the original would show up here.
        QCOMPARE(entries(left_), QStringList{"keep.txt"});
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].title, "Copy Failed");
        QCOMPARE(page_->dialogs.messages[0].text,
                 "0 files were copied.\n\nThis file was not copied:\n\n"
                 "keep.txt: The file cannot be copied onto itself.");
    }

    // One failure must not cost the other files. The message counts the copied ones and names the
    // failed one with its reason.
    void copiesTheOthersWhenOneFails() {
        for (const char* name : {"a.txt", "gone.txt", "c.txt"})
            writeFile(left_ + "/" + name, name);
        page_->file1.Refresh();
        for (int i = 0; i < 3; ++i)
            page_->file1.setSelected(i, true);
        QVERIFY(QFile::remove(left_ + "/gone.txt")); // vanished after it was listed
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(entries(right_), QStringList({"a.txt", "c.txt"}));
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].title, "Copy Failed");
        QCOMPARE(page_->dialogs.messages[0].icon, platform::MessageIcon::Critical);
        QCOMPARE(page_->dialogs.messages[0].text,
                 "2 files were copied.\n\nThis file was not copied:\n\n"
                 "gone.txt: The file no longer exists.");
        // The bar returns to its start after a copy with failures too.
        QCOMPARE(page_->page->progressWindow()->progressBar()->value(), 0);
    }

    // A destination that stops answering ends the copy there: the rest is listed, not tried.
    void stopsWhenTheDestinationStopsAnswering() {
        // Of the five files, a is copied, b fails on its own, c loses the destination, and d and e
        // are given up: 1 copied and 4 not.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            writeFile(left_ + "/" + name, name);
        page_->file1.Refresh();
        for (int i = 0; i < 5; ++i)
            page_->file1.setSelected(i, true);
        // Returning nullopt leaves the copy to run as usual, which is how a.txt reaches the right
        // folder.
        files_->scriptedResult =
            [](const std::string& source) -> std::optional<platform::FileResult> {
            // The source is a full path, so its last five characters are compared. The size is
            // checked first because size() - 5 is unsigned and would wrap on a shorter string.
            if (source.size() >= 5 && source.compare(source.size() - 5, 5, "b.txt") == 0)
                return platform::FileResult::failure("The file is locked.");
            // failure() costs one file and the copy goes on to c.txt; lost() ends the run.
            if (source.size() >= 5 && source.compare(source.size() - 5, 5, "c.txt") == 0)
                return platform::FileResult::lost("The drive did not answer for 15 seconds.");
            return std::nullopt;
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(files_->copies.size(), size_t(3)); // a, b and c; d and e not tried
        QCOMPARE(entries(right_), QStringList{"a.txt"});
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].title, "Copy Failed");
        QCOMPARE(page_->dialogs.messages[0].text,
                 "1 file was copied.\n\nThese 4 files were not copied:\n\n"
                 "b.txt: The file is locked.\n"
                 "c.txt: The drive did not answer for 15 seconds.\n"
                 "d.txt: Not tried, as the destination stopped answering.\n"
                 "e.txt: Not tried, as the destination stopped answering.");
    }

#ifndef _WIN32 // only an access-control list refuses new files there, and Wine keeps none
    // Each file is reported on its own line, and the window is still hidden at the end. Where the
    // read-only mount cannot be made, the test is skipped rather than failed.
    void reportsAReadOnlyDestination() {
        writeFile(left_ + "/a.txt", "a");
        writeFile(left_ + "/b.txt", "b");
        ReadOnlyFolder readOnly(right_);
        if (!readOnly.error().isEmpty())
            QSKIP(qPrintable("cannot mount a read-only tmpfs: " + readOnly.error()));
        page_->file1.Refresh();
        page_->file1.setSelected(0, true);
        page_->file1.setSelected(1, true);
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(entries(right_), QStringList());
        QCOMPARE(recorder_.events, QStringList({"shown", "hidden"}));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        const QString text = page_->dialogs.messages[0].text;
        // Compares the fixed beginning and leaves open the reason after the colon.
        QVERIFY2(text.startsWith("0 files were copied.\n\nThese 2 files were not copied:\n\n"
                                 "a.txt: The destination folder cannot be written to: "),
                 qPrintable(text));
        QVERIFY2(text.contains("\nb.txt: "), qPrintable(text));
    }
#endif

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString left_;
    QString right_;
    std::unique_ptr<testsupport::FakeFiles> files_;
    // Declared after files_ and so destroyed before it, which keeps the fake alive for as long as
    // the page uses it.
    std::unique_ptr<Page> page_;
    ShowHideRecorder recorder_;
};

// Creates the QApplication that the widgets need and runs the tests. The moc output is included
// below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(CopyTest)
#include "tst_copy.moc"
