// The progress bar draws at most once a frame while its value follows every assignment, and the
// last value of a run is drawn.

#include "components/progress_bar.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace {

constexpr int frame = 16;

// Most drawings that `elapsed` milliseconds allow, counting one at each end.
int drawingsAllowed(qint64 elapsed) {
    return int(elapsed / frame) + 2;
}

} // namespace

class ProgressBarTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bar_ = std::make_unique<ProgressBar>();
        bar_->setRange(0, 250);
        bar_->setTextVisible(false);
        bar_->resize(417, 25);
        bar_->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
        QTRY_VERIFY(bar_->drawCount() > 0);
        QTest::qWait(frame + 10); // the first frame is over
    }
    void cleanup() { bar_.reset(); }

    // A run of positions set faster than frames, or slower (pausing without the event loop after
    // every `pauseEvery` positions): each assignment is the value at once, the drawings stay
    // within one a frame, a slow run is drawn while it goes, and the last position is drawn.
    void runOfPositions_data() {
        QTest::addColumn<int>("pauseEvery");
        QTest::addColumn<int>("leastDrawings");
        QTest::newRow("251 positions at once") << 0 << 1;
        QTest::newRow("paused every 50 positions") << 50 << 5;
    }
    void runOfPositions() {
        QFETCH(int, pauseEvery);
        QFETCH(int, leastDrawings);
        const int before = bar_->drawCount();
        QElapsedTimer elapsed;
        elapsed.start();
        bar_->hold();
        for (int position = 0; position <= 250; ++position) {
            bar_->setValue(position);
            QCOMPARE(bar_->value(), position);
            if (pauseEvery && position % pauseEvery == pauseEvery - 1)
                QThread::msleep(frame + 4);
        }
        bar_->release();
        const int drawings = bar_->drawCount() - before;
        QCOMPARE(bar_->drawnValue(), 250);
        QVERIFY2(drawings >= leastDrawings, qPrintable(QString::number(drawings)));
        QVERIFY2(drawings <= drawingsAllowed(elapsed.elapsed()),
                 qPrintable(
                     QStringLiteral("%1 drawings in %2 ms").arg(drawings).arg(elapsed.elapsed())));
    }

    // Many short runs, as after many small files: far fewer drawings than runs.
    void manyRunsDrawOnceAFrame() {
        const int before = bar_->drawCount();
        QElapsedTimer elapsed;
        elapsed.start();
        for (int run = 0; run < 200; ++run) {
            bar_->hold();
            for (int position = 0; position <= 250; ++position)
                bar_->setValue(position);
            bar_->release();
            QThread::usleep(200);
        }
        const int drawings = bar_->drawCount() - before;
        QVERIFY2(drawings <= drawingsAllowed(elapsed.elapsed()),
                 qPrintable(
                     QStringLiteral("%1 drawings in %2 ms").arg(drawings).arg(elapsed.elapsed())));
        QVERIFY(drawings < 200);
        // Whatever was held back is drawn once the event loop runs, and drawing is on again.
        QTRY_COMPARE(bar_->drawnValue(), 250);
        QVERIFY(bar_->updatesEnabled());
    }

    // A value set within the frame of a drawing waits for the frame's end, outside a run too.
    void valueSoonAfterADrawingWaitsForTheFrame() {
        bar_->setValue(100);
        QCOMPARE(bar_->drawnValue(), 100); // the frame was over: drawn at once
        QElapsedTimer sinceDrawn;
        sinceDrawn.start();
        bar_->setValue(200);
        QCOMPARE(bar_->value(), 200);
        if (sinceDrawn.elapsed() < frame)
            QCOMPARE(bar_->drawnValue(), 100);
        QTRY_COMPARE(bar_->drawnValue(), 200);
        QVERIFY(bar_->updatesEnabled());
    }

    // QProgressBar itself (whose value assistive technology reads) holds a run's last value once
    // the run ends; a value it is given directly during a run is not undone by the run's earlier
    // positions; a value out of range is ignored, as QProgressBar ignores it.
    void theRunsLastValueReachesQProgressBar() {
        QProgressBar* base = bar_.get();
        bar_->hold();
        for (int position = 0; position <= 120; ++position)
            bar_->setValue(position);
        bar_->setValue(400);
        QCOMPARE(bar_->value(), 120);
        bar_->release();
        QCOMPARE(base->value(), 120);

        bar_->hold();
        bar_->setValue(30);
        base->setValue(40);
        QCOMPARE(bar_->value(), 40);
        bar_->release();
        QCOMPARE(base->value(), 40);
        QTRY_COMPARE(bar_->drawnValue(), 40);
        QVERIFY(bar_->updatesEnabled());
    }

    // A bar covered and shown again while drawing was held back paints itself whole.
    void exposedAgainAfterAHeldBackValue() {
        bar_->setValue(50);
        bar_->setValue(60); // held back
        bar_->hide();
        bar_->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
        QTRY_COMPARE(bar_->drawnValue(), 60);
        QVERIFY(bar_->updatesEnabled());
    }

private:
    std::unique_ptr<ProgressBar> bar_;
};

QTEST_MAIN(ProgressBarTest)
#include "tst_progress_bar.moc"
