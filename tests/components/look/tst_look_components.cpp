/*
 * Exercises the look components as real widgets, reading results either from their state or from
 * pixels of a grabbed image. initTestCase runs before the other slots and registers the resources
 * and fonts they use. Animation, lamp, banner and clock run on timers, so the tests let the event
 * loop turn with the QTRY macros and then check that playing stops when focus, pointer or
 * visibility goes away. The status bar tests change the default QLocale, which the whole process
 * shares, and set it back to the system locale at the end.
 */
#include "components/ani_icon_button.h"
#include "components/cached_icon_style.h"
#include "components/flasher.h"
#include "components/fonts.h"
#include "components/sc_marquee.h"
#include "components/status_bar.h"
#include "support/animation_table.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResources() {
    // Registers resources that may be linked in from a static library, where nothing else would
    // pull them in. The ":/varnel/..." paths used below depend on it.
    Q_INIT_RESOURCE(varnel);
}

namespace {

// Pixels of the button that are neither the face colour nor the caption's black: the icon.
int iconPixels(AniIconButton& button) {
    // grab() renders the widget even if it was never shown, so callers need no window.
    const QImage image = button.grab().toImage();
    int count = 0;
    // The icon is looked for in the left half, in a centred band 32 pixels high. For a 113x41
    // button that is x from 0 and y from 4; the loops then cover x 2 to 54 and y 6 to 32, as the
    // 2-pixel margin keeps the bevel's white and dark grey out of the count.
    const QRect iconArea(0, (image.height() - 32) / 2, image.width() / 2, 32);
    for (int y = iconArea.top() + 2; y < iconArea.bottom() - 2; ++y)
        for (int x = 2; x < iconArea.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != QColor(192, 192, 192) && c != QColor(0, 0, 0))
                ++count;
        }
    return count;
}

} // namespace

class LookComponentsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        initResources();
        // Has to come before any test builds a widget that asks for the classic family.
        registerClassicFonts();
    }

    // The forms' family must show regular and bold text on a window, keep the classic line
    // height, and use the classic bitmap font for regular text when it is installed, or bold
    // captions look regular and 17-pixel labels clip.
    void classicFamilyHasBoldAndFits() {
        QWidget window;
        auto* regularLabel = new QLabel(&window);
        auto* boldLabel = new QLabel(&window);
        auto* largeLabel = new QLabel(&window);
        QFont regular(QStringLiteral("MS Sans Serif"), 8);
        QFont bold(regular);
        bold.setBold(true);
        QFont large(bold);
        large.setPointSize(10);
        regularLabel->setFont(regular);
        boldLabel->setFont(bold);
        largeLabel->setFont(large);
        // The fonts are set on the child labels before this call, and the metrics below are read
        // back from the labels rather than from the local QFont objects, so whatever the call
        // changes is what gets measured.
        applyClassicFonts(&window);

        const QFontMetrics regularMetrics(regularLabel->font());
        const QFontMetrics boldMetrics(boldLabel->font());
        const QFontMetrics largeMetrics(largeLabel->font());
        const QString sample = QStringLiteral("Map Drives");
        // If the family had no real bold face, bold text could come out as wide as regular text.
        // The second check does the same for the step from 8 to 10 points.
        QVERIFY(boldMetrics.horizontalAdvance(sample) > regularMetrics.horizontalAdvance(sample));
        QVERIFY(largeMetrics.horizontalAdvance(sample) > boldMetrics.horizontalAdvance(sample));
        QVERIFY2(regularMetrics.height() <= 15,
                 qPrintable(QFontInfo(regularLabel->font()).family()));
        QVERIFY(largeMetrics.height() <= 17);
        // The bitmap font is optional on a machine. Without its file only the metric limits apply.
        if (QFile::exists(QString::fromLatin1(classicFontFile)))
            QCOMPARE(QFontInfo(regularLabel->font()).family(), QStringLiteral("MS Sans Serif"));
        // The longest bold caption of the Configure page fits its 329-pixel label.
        QVERIFY(boldMetrics.horizontalAdvance(QStringLiteral(
                    "Enter the Network information then click the save button!")) <= 329);
    }

    // Title bars and the notification area pick the entry of their own size from the icon.
    // The style the program installs gives each standard icon once, and draws it as the style
    // it wraps does.
    void cachedStyleDrawsTheBaseStylesIcons() {
        CachedIconStyle cached(QStyleFactory::create(QStringLiteral("Fusion")));
        // A second, unwrapped instance of the same style serves as the reference for the drawing.
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon, QStyle::SP_DriveHDIcon}) {
            const QIcon icon = cached.standardIcon(which);
            // Icons built separately get different cache keys, so equal keys show that the second
            // request returned the stored icon.
            QCOMPARE(cached.standardIcon(which).cacheKey(), icon.cacheKey());
            const QImage drawn = icon.pixmap(16, 16).toImage();
            QVERIFY(!drawn.isNull());
            // Both images are brought to one format first, because a difference in pixel format
            // alone could make equal drawings compare unequal.
            QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32),
                     plain->standardIcon(which).pixmap(16, 16).toImage().convertToFormat(
                         QImage::Format_ARGB32));
        }
    }

    void windowIconsOfferEverySize() {
        const QIcon program(QStringLiteral(":/varnel/icons/varnel.ico"));
        // The list comparison is exact and ordered: a missing, extra or reordered size fails.
        QCOMPARE(program.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
        QCOMPARE(program.pixmap(16, 16).size(), QSize(16, 16));
        const QIcon copying(QStringLiteral(":/varnel/icons/form3.ico"));
        QCOMPARE(copying.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    }

    // The shared table supplies the file, frames and steps columns that the test fetches.
    void buttonLoadsEachAnimation_data() { testsupport::addAnimationRows("file"); }
    void buttonLoadsEachAnimation() {
        QFETCH(QString, file);
        QFETCH(int, frames);
        QFETCH(int, steps);
        AniIconButton button;
        button.setText(QStringLiteral("Save"));
        button.resize(113, 41);
        // The column holds the bare name, so "eye" becomes ":/varnel/animations/eye.ani".
        button.setAnimation(QStringLiteral(":/varnel/animations/%1.ani").arg(file));
        QVERIFY(button.hasIcon());
        QCOMPARE(button.frameCount(), frames);
        QCOMPARE(button.stepCount(), steps);
        QCOMPARE(button.currentFrame().size(), QSize(32, 32));
        // At this button size iconPixels looks at 53 by 27 = 1431 pixels, so more than 50 calls
        // for a visible drawing but allows icons that are mostly transparent.
        QVERIFY(iconPixels(button) > 50);
    }

    void brokenFileShowsCaptionOnly_data() {
        QTest::addColumn<QByteArray>("content");
        // A null array, as opposed to an empty one, tells the test not to create the file at all.
        QTest::newRow("missing") << QByteArray();
        // The explicit length of 20 is needed because the text holds zero bytes; without it the
        // array would end after the fifth byte.
        QTest::newRow("garbage") << QByteArray("RIFF\x10\0\0\0ACONanih\xff\xff\xff\xff", 20);
        QFile eye(QStringLiteral(":/varnel/animations/eye.ani"));
        QVERIFY(eye.open(QIODevice::ReadOnly));
        const QByteArray good = eye.readAll();
        QTest::newRow("truncated") << good.left(good.size() / 2);
        // Valid container, but the icon bytes inside are not an icon.
        QByteArray spoiled = good;
        // Skipping 8 bytes passes the chunk's id and size, which stay valid. The 32 overwritten
        // bytes cover the icon's 6-byte header and its first 16-byte directory entry.
        const qsizetype icon = spoiled.indexOf("icon");
        for (qsizetype i = icon + 8; i < icon + 40; ++i)
            spoiled[i] = 'x';
        QTest::newRow("frame not an icon") << spoiled;
    }
    void brokenFileShowsCaptionOnly() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.ani"));
        if (!content.isNull()) {
            // The file object closes at the end of this block, which flushes the bytes to disk
            // before setAnimation opens the path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        AniIconButton button;
        button.setText(QStringLiteral("Exit"));
        button.resize(89, 33);
        button.setAnimation(path);
        QVERIFY(!button.hasIcon());
        QVERIFY(button.currentFrame().isNull());
        AniIconButton plain; // the caption alone, as drawn without any animation
        plain.setText(QStringLiteral("Exit"));
        plain.resize(89, 33);
        // Comparing whole images shows that a failed load leaves no trace, such as a caption still
        // shifted to make room for an icon.
        QCOMPARE(button.grab().toImage(), plain.grab().toImage());
        button.show();
        QTest::mouseMove(&button); // would start playing; must not crash with no frames
        button.setFocus();
        QVERIFY(!button.isPlaying());
        // A button without an animation must still work as a button, giving one Click for one
        // mouse click.
        QSignalSpy clicks(&button, &AniIconButton::Click);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    void buttonPlaysWithFocusAndStopsOnFirstStep() {
        QWidget window;
        auto* button = new AniIconButton(&window);
        auto* other = new AniIconButton(&window);
        other->move(0, 50);
        button->setText(QStringLiteral("Home Page"));
        button->resize(129, 41);
        button->setAnimation(QStringLiteral(":/varnel/animations/hurricane.ani"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Pointer events as the window system sends them.
        QEvent leave(QEvent::Leave);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sets a known start. The real pointer may happen to lie over the new window, and showing
        // it may have given this button the focus; either would already make it play.
        QApplication::sendEvent(button, &leave);
        other->setFocus();
        QVERIFY(!button->isPlaying());
        QCOMPARE(button->currentStep(), 0);
        QApplication::sendEvent(button, &enter); // the pointer over it plays it
        QVERIFY(button->isPlaying());
        // The other button holds the focus, so once the pointer leaves there is no reason left to
        // play.
        QApplication::sendEvent(button, &leave);
        QVERIFY(!button->isPlaying());
        button->setFocus();
        QVERIFY(button->isPlaying());
        // A jiffy is a sixtieth of a second, so step 2 is due after about 8/60 s, or 133 ms, well
        // inside the macro's default wait.
        QTRY_VERIFY(button->currentStep() >= 2); // 19 steps of 4 jiffies
        other->setFocus();
        QVERIFY(!button->isPlaying());
        // Stopping also rewinds, so an idle button shows its first step and not the one it was
        // stopped on.
        QCOMPARE(button->currentStep(), 0);
        // Focus is given back first so that there is a playing animation for disabling to stop.
        button->setFocus();
        button->setEnabled(false);
        QVERIFY(!button->isPlaying());
    }

    void buttonKeyboardAndAccessibility() {
        QWidget window;
        auto* button = new AniIconButton(&window);
        button->setText(QStringLiteral("Support"));
        button->resize(129, 41);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        QSignalSpy clicks(button, &AniIconButton::Click);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 1);
        // Press and release are sent apart to look at the button in between. The click counts on
        // release, taking the total from 1 to 2.
        QTest::keyPress(button, Qt::Key_Space);
        QVERIFY(button->isDown()); // pressed look while the key is held
        QTest::keyRelease(button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 2);
        QTest::keyClick(button, Qt::Key_Return);
        // Return and Enter are waited for, since their click may arrive after the key event has
        // been handled; Space is checked at once.
        QTRY_COMPARE(clicks.count(), 3);
        QTest::keyClick(button, Qt::Key_Enter);
        QTRY_COMPARE(clicks.count(), 4);
        // The interface belongs to Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Support"));
        QCOMPARE(a->role(), QAccessible::Button);
    }

    void buttonFaceAndBevel() {
        AniIconButton button;
        button.setText(QStringLiteral("Hide"));
        button.resize(89, 33);
        QImage up = button.grab().toImage();
        QCOMPARE(up.size(), QSize(89, 33));
        // The raised look has a white top left corner and a dark grey bottom right one; in the
        // 89x33 image those are (0, 0) and (88, 32). Pressing swaps the two colours. The point (5,
        // 16) lies inside the bevel and left of the centred caption, so it shows the plain face.
        QCOMPARE(up.pixelColor(0, 0), QColor(255, 255, 255));
        QCOMPARE(up.pixelColor(88, 32), QColor(128, 128, 128));
        QCOMPARE(up.pixelColor(5, 16), QColor(192, 192, 192));
        button.setDown(true);
        QImage down = button.grab().toImage();
        QCOMPARE(down.pixelColor(0, 0), QColor(128, 128, 128));
        QCOMPARE(down.pixelColor(88, 32), QColor(255, 255, 255));
    }

    void lampFlashesWhileShownOnly() {
        QWidget page;
        auto* lamp = new Flasher(&page);
        // A short interval lets the waits below see several changes quickly.
        lamp->setInterval(20);
        lamp->setColor(QColor(0, 255, 0));
        lamp->resize(17, 17);
        QVERIFY(!lamp->isFlashing());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(lamp->isFlashing());
        const QColor litCentre = lamp->grab().toImage().pixelColor(8, 10);
        // The state is noted rather than assumed, and the two waits then ask for a change and a
        // change back, so a lamp that switches only once fails.
        const bool first = lamp->isLit();
        QTRY_VERIFY(lamp->isLit() != first);
        QTRY_VERIFY(lamp->isLit() == first);
        // The dark pixel may only be compared once the lamp is known to be unlit.
        QTRY_VERIFY(!lamp->isLit());
        QVERIFY(lamp->grab().toImage().pixelColor(8, 10).green() < litCentre.green());
        page.hide(); // like its tab page going out of view
        QVERIFY(!lamp->isFlashing());
        // Visible() reports the lamp's own setting, not whether it can be seen now. Hiding the
        // page stops the flashing but leaves the setting on, which is why showing the page starts
        // it again; hiding the lamp itself clears it.
        QVERIFY(lamp->Visible());
        page.show();
        QVERIFY(lamp->isFlashing());
        lamp->hide();
        QVERIFY(!lamp->isFlashing());
        QVERIFY(!lamp->Visible());
    }

    void bannerScrollsWhileShown() {
        QWidget panel;
        auto* banner = new ScMarquee(&panel);
        QCOMPARE(banner->interval(), 33); // about 30 pixels a second
        // Shortens the test: at one pixel per tick, 180 pixels take about 0.9 s instead of 6 s.
        banner->setInterval(5);
        banner->setCaption(QStringLiteral("Varnel created by Orlisk Computers"));
        banner->resize(201, 25);
        QFont bold(QStringLiteral("MS Sans Serif"), 10);
        bold.setBold(true);
        banner->setFont(bold);
        QPalette yellow = banner->palette(); // as the form sets it
        yellow.setColor(QPalette::WindowText, QColor(255, 255, 0));
        banner->setPalette(yellow);
        QVERIFY(!banner->isScrolling());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(banner->isScrolling());
        const int start = banner->offset();
        // The offset falls as the text moves left.
        QTRY_VERIFY(banner->offset() < start - 2);
        // Waits until the text starts near the left edge, so that plenty of it lies within the
        // 201-pixel width when the image is taken.
        QTRY_VERIFY(banner->offset() < 20);
        const QImage shown = banner->grab().toImage();
        bool yellowText = false;
        for (int x = 0; x < shown.width() && !yellowText; ++x)
            for (int y = 0; y < shown.height() && !yellowText; ++y)
                yellowText = shown.pixelColor(x, y) == QColor(255, 255, 0);
        QVERIFY(yellowText);
        panel.hide();
        QVERIFY(!banner->isScrolling());
        const int stopped = banner->offset();
        // At 5 ms a tick, 80 ms would be about 16 steps if the timer were still running.
        QTest::qWait(80);
        QCOMPARE(banner->offset(), stopped);
    }

    void bannerComesBackAfterLeaving() {
        ScMarquee banner;
        banner.setInterval(5);
        banner.resize(60, 20);
        banner.setCaption(QStringLiteral("Hi"));
        // Measured with the banner's own font, so the limits below hold whichever font is
        // installed.
        const int width = banner.fontMetrics().horizontalAdvance(QStringLiteral("Hi"));
        banner.show();
        // At an offset of -width the text has just left on the left side. If "Hi" were 12 pixels
        // wide, this would wait for less than -9, almost gone; the next wait needs more than 50 in
        // a 60-pixel banner, so the text has come in again from the right.
        QTRY_VERIFY_WITH_TIMEOUT(banner.offset() < -width + 3, 5000);
        QTRY_VERIFY(banner.offset() > 50);
    }

    void statusBarPanels() {
        // The panels format with the default locale, so it is fixed before the bar is built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StatusBar bar;
        QDateTime fake(QDate(2026, 3, 9), QTime(14, 5, 30));
        // The lambda holds fake by reference, so assigning to fake later moves the bar's clock.
        // The checks that follow call no refresh(), so setting the clock must bring the panels up
        // to date by itself.
        bar.setClock([&] { return fake; });
        QCOMPARE(bar.panelText(1), QStringLiteral("Orlisk Computers"));
        QCOMPARE(bar.panelText(2), QStringLiteral("3/9/26"));
        // Only the start and end are checked, because the space before PM may be an ordinary or a
        // narrow no-break one, depending on the locale data.
        QVERIFY2(bar.panelText(3).startsWith(QStringLiteral("2:05")) &&
                     bar.panelText(3).endsWith(QStringLiteral("PM")),
                 qPrintable(bar.panelText(3)));
        QCOMPARE(bar.panel(1)->width(), 200);
        QCOMPARE(bar.panel(2)->width(), 133);
        QCOMPARE(bar.panel(3)->width(), 133);
        QVERIFY(!bar.isSizeGripEnabled());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Changing the default locale does not redraw the panels; they take up the new formats
        // when refreshed.
        bar.refresh();
        QCOMPARE(bar.panelText(2), QStringLiteral("09.03.26"));
        QCOMPARE(bar.panelText(3), QStringLiteral("14:05"));
        QLocale::setDefault(QLocale::c()); // its short format has seconds; the panel has not
        bar.refresh();
        QCOMPARE(bar.panelText(3), QStringLiteral("14:05"));
        QLocale::setDefault(QLocale::system());
    }

    void statusBarKeepsItselfCurrent() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        StatusBar bar;
        QDateTime fake(QDate(2026, 12, 31), QTime(23, 59, 59, 900));
        bar.setClock([&] { return fake; });
        QCOMPARE(bar.panelText(3), QStringLiteral("23:59"));
        // The timer is set for just after the minute turns, not a fixed period.
        QVERIFY(bar.msecsToNextRefresh() > 50 && bar.msecsToNextRefresh() <= 130);
        // Only the clock's answer changes here. The new texts can appear only if the bar's own
        // timer fires, as the test never calls refresh().
        fake = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 30));
        QTRY_COMPARE_WITH_TIMEOUT(bar.panelText(3), QStringLiteral("00:00"), 1000);
        QCOMPARE(bar.panelText(2), QStringLiteral("01.01.27"));
        // At 30 ms past midnight 59970 ms are left, so this shows that the timer was set anew for
        // the next minute.
        QVERIFY(bar.msecsToNextRefresh() > 59000);
        QLocale::setDefault(QLocale::system());
    }

    void statusBarFollowsTheRealClock() {
        StatusBar bar;
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(bar.panelText(2), QLocale().toString(now.date(), QLocale::ShortFormat));
        const int left = bar.msecsToNextRefresh();
        // Time left in the current minute: at 20.5 seconds past it is 60000 - 20500 = 39500. The
        // 200 ms tolerance covers the margin after the turn and the time between the two clock
        // readings.
        const int expected = 60000 - (now.time().second() * 1000 + now.time().msec());
        QVERIFY2(std::abs(left - expected) < 200, qPrintable(QString::number(left)));
    }
};

// Widgets need a QApplication, which this main creates before it runs the slots.
QTEST_MAIN(LookComponentsTest)
#include "tst_look_components.moc"
