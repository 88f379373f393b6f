// The copy-progress bar of the real transfer page during a copy of many files: every sweep sets
// all 251 positions, yet the bar is drawn at most once a frame, and a copy that takes longer than
// a frame per file is drawn for each file, at the end of its sweep.

#include "transfer_fixture.h"

#include "components/progress_bar.h"
#include "transfer/copy_progress_window.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace transfertest;

class SweepTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkdir("left"));
        QVERIFY(QDir(dir_->path()).mkdir("right"));
        files_ = std::make_unique<testsupport::FakeFiles>();
        files_->copyForReal = false; // the sweep is what is measured here, not the copy
        page_ = std::make_unique<Page>(*files_);
        page_->dir1.setPath(dir_->filePath("left"));
        page_->dir2.setPath(dir_->filePath("right"));
    }
    void cleanup() { page_.reset(); }

    // Fast files share frames; files slower than a frame are each drawn at their last position.
    void drawnOnceAFrame_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("msecsPerFile");
        QTest::newRow("300 fast files") << 300 << 0;
        QTest::newRow("6 files of 25 ms") << 6 << 25;
    }
    void drawnOnceAFrame() {
        QFETCH(int, files);
        QFETCH(int, msecsPerFile);
        for (int i = 0; i < files; ++i)
            writeFile(dir_->filePath(QStringLiteral("left/f%1").arg(i, 4, 10, QLatin1Char('0'))),
                      "x");
        page_->file1.Refresh();
        page_->file1.selectAll();

        ProgressBar* bar = nullptr;
        int drawsAtStart = 0;
        int values = 0;
        QList<int> drawnAfterEachFile;
        QElapsedTimer elapsed;
        files_->onCopy = [&] {
            if (!bar) {
                bar = qobject_cast<ProgressBar*>(page_->page->progressWindow()->progressBar());
                QVERIFY(bar);
                drawsAtStart = bar->drawCount();
                connect(bar, &ProgressBar::valueAssigned, this, [&] { ++values; });
                elapsed.start();
            } else {
                drawnAfterEachFile << bar->drawnValue(); // the last sweep, as this file starts
            }
            if (msecsPerFile)
                QThread::msleep(ulong(msecsPerFile));
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QVERIFY(bar);
        const qint64 ms = elapsed.elapsed();
        const int draws = bar->drawCount() - drawsAtStart;
        // Each sweep goes 0, 1, ..., 250, and the bar is set back to 0 at the end.
        QCOMPARE(values, files * 251);
        QVERIFY2(draws <= ms / bar->frameInterval() + 2,
                 qPrintable(QStringLiteral("%1 drawings in %2 ms").arg(draws).arg(ms)));
        if (msecsPerFile > bar->frameInterval()) {
            QCOMPARE(drawnAfterEachFile, QList<int>(files - 1, 250));
        } else {
            QVERIFY2(draws < files / 4,
                     qPrintable(QStringLiteral("%1 drawings for %2 files").arg(draws).arg(files)));
        }
        QCOMPARE(page_->dialogs.messages.size(), size_t(1));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testsupport::FakeFiles> files_;
    std::unique_ptr<Page> page_;
};

QTEST_MAIN(SweepTest)
#include "tst_sweep.moc"
