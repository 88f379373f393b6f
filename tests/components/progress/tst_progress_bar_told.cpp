// What a screen reader hears of the progress bar: its value changes at most once a frame, and the
// last value of a run always. Needs the assistive technology bus (screen_reader.sh starts it).

#include "components/progress_bar.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

constexpr int frame = 16;

struct ToldValue {
    int value;
    qint64 at;
};
std::vector<ToldValue> told;
QElapsedTimer sinceStart;

// Sees the value events on their way to the bus.
void record(QAccessibleEvent* event) {
    if (event->type() == QAccessible::ValueChanged)
        told.push_back({static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt(),
                        sinceStart.elapsed()});
}

} // namespace

class ProgressBarToldTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Before any bar exists, as the platform's bridge is.
        sinceStart.start();
        QAccessible::installUpdateHandler(record);
        bar_ = std::make_unique<ProgressBar>();
        bar_->setRange(0, 250);
        bar_->setTextVisible(false);
        bar_->resize(417, 25);
        bar_->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
        QTest::qWait(200); // the bridge reaches the bus
        if (!QAccessible::isActive())
            QSKIP("no assistive technology bus");
    }
    void cleanupTestCase() { bar_.reset(); }

    // Runs of values faster than frames: one run, and many short ones as after small files.
    void toldOnceAFrame_data() {
        QTest::addColumn<int>("runs");
        QTest::newRow("one run") << 1;
        QTest::newRow("200 runs, as after small files") << 200;
    }
    void toldOnceAFrame() {
        QFETCH(int, runs);
        bar_->setValue(0); // told, so that the runs' last value is news
        QTRY_VERIFY(!told.empty() && told.back().value == 0);
        QTest::qWait(frame + 4);
        told.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        for (int run = 0; run < runs; ++run) {
            bar_->hold();
            for (int position = 0; position <= 250; ++position)
                bar_->setValue(position);
            bar_->release();
            if (runs > 1)
                QThread::usleep(200);
        }
        QTRY_VERIFY(!told.empty() && told.back().value == 250);
        QVERIFY2(
            int(told.size()) <= int(elapsed.elapsed() / frame) + 2,
            qPrintable(
                QStringLiteral("%1 values told in %2 ms").arg(told.size()).arg(elapsed.elapsed())));
        for (size_t i = 1; i + 1 < told.size(); ++i)
            QVERIFY2(
                told[i].at - told[i - 1].at >= frame - 1,
                qPrintable(
                    QStringLiteral("told at %1 and %2 ms").arg(told[i - 1].at).arg(told[i].at)));
    }

    // A value set alone once its frame is free is told at once.
    void loneValueToldAtOnce() {
        // Until a whole frame has gone by without a drawing (one may still be pending).
        for (int drawn = -1; drawn != bar_->drawCount();) {
            drawn = bar_->drawCount();
            QTest::qWait(frame + 4);
        }
        told.clear();
        bar_->setValue(40);
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told[0].value, 40);
    }

private:
    std::unique_ptr<ProgressBar> bar_;
};

QTEST_MAIN(ProgressBarToldTest)
#include "tst_progress_bar_told.moc"
