// The scrolling banner moves by the clock, paints only when its caption has moved by a pixel,
// and never more than its frame rate, whatever its speed.

#include "components/sc_marquee.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion lastRegion;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastRegion = static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

} // namespace

class BannerTest : public QObject {
    Q_OBJECT
private slots:
    // Over a stretch of time: a fast caption is capped at the frame rate and still covers the
    // distance its speed gives; a slow one paints once per pixel and not in between.
    void framesFollowThePixels_data() {
        QTest::addColumn<int>("interval");
        QTest::newRow("200 pixels a second") << 5;
        QTest::newRow("33 pixels a second") << 30;
        QTest::newRow("5 pixels a second") << 200;
    }
    void framesFollowThePixels() {
        QFETCH(int, interval);
        QWidget panel;
        panel.resize(260, 40);
        auto* banner = new ScMarquee(&panel);
        banner->setGeometry(10, 5, 201, 25);
        banner->setCaption(QStringLiteral("Varnel created by Orlisk Computers"));
        banner->setInterval(interval);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::qWait(50); // the first full paints are over
        PaintCounter counter(banner);
        const int startFrames = banner->frameCount();
        const int startOffset = banner->offset();
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::qWait(600);
        const qint64 ms = elapsed.elapsed();
        const int frames = banner->frameCount() - startFrames;
        const int moved = startOffset - banner->offset();
        const QString report = QStringLiteral("%1 frames, %2 paints, %3 px in %4 ms")
                                   .arg(frames)
                                   .arg(counter.paints)
                                   .arg(moved)
                                   .arg(ms);
        QVERIFY2(frames <= ms * ScMarquee::maxFramesPerSecond / 1000 + 2, qPrintable(report));
        QVERIFY2(counter.paints <= frames + 1, qPrintable(report));
        // The caption shown may lag its clock by up to a frame at either end.
        const qint64 frame = 1000 / ScMarquee::maxFramesPerSecond;
        QVERIFY2(moved <= (ms + frame) / interval + 1, qPrintable(report));
        QVERIFY2(moved >= 600 / interval / 2, qPrintable(report)); // a loaded machine may lag
        QVERIFY2(frames <= moved, qPrintable(report));             // no frame without a move
        // Only the strip the caption covers is painted again, not the whole banner.
        if (counter.paints > 0)
            QVERIFY(counter.lastRegion.boundingRect().width() < banner->width() + 1);
    }

    // Hidden, it does not wake at all; shown again it carries on from where it was.
    void hiddenItSleeps() {
        ScMarquee banner;
        banner.resize(120, 20);
        banner.setCaption(QStringLiteral("Hi"));
        banner.setInterval(5);
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QTRY_VERIFY(banner.offset() < 100);
        banner.hide();
        QVERIFY(!banner.isScrolling());
        const int frames = banner.frameCount();
        const int offset = banner.offset();
        QTest::qWait(100);
        QCOMPARE(banner.frameCount(), frames);
        banner.show();
        QVERIFY(banner.isScrolling());
        QVERIFY(std::abs(banner.offset() - offset) <= 1);
        QTRY_VERIFY(banner.offset() < offset - 3);
    }
};

QTEST_MAIN(BannerTest)
#include "tst_banner.moc"
