// The forms' text at the scale of the screen it runs on. CTest runs this at 96 dpi, at device
// pixel ratio 2 (QT_SCALE_FACTOR=2) and at 144 logical dpi (QT_FONT_DPI=144).
#include "components/fonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QtTest>

class FontsScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerClassicFonts(); }

    void bitmapFaceOnlyAtItsOwnScale() {
        const bool ownScale = qApp->devicePixelRatio() == 1.0 &&
                              qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) == 96;
        QWidget window;
        window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        auto* label = new QLabel(QStringLiteral("Map Drives"), &window);
        label->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        applyClassicFonts(&window);
        const QFontInfo used(label->font());
        qInfo("ratio %.1f, %.0f dpi: \"%s\"", qApp->devicePixelRatio(),
              QGuiApplication::primaryScreen()->logicalDotsPerInch(), qPrintable(used.family()));
        if (!ownScale) {
            QVERIFY(!classicFontInUse());
            QVERIFY2(used.family() != QStringLiteral("MS Sans Serif"), qPrintable(used.family()));
            QVERIFY(QFontDatabase::isSmoothlyScalable(used.family(), used.styleName()));
        } else if (QFile::exists(QString::fromLocal8Bit(classicFontFile))) {
            QVERIFY(classicFontInUse());
            QCOMPARE(used.family(), QStringLiteral("MS Sans Serif"));
        }
    }

    // Drawn text fills the width the metrics promise: a bitmap face drawn at another scale
    // shows small glyphs far apart, so its ink covers much less than its advance.
    void textIsDrawnAtFullSize() {
        QWidget holder;
        auto* label = new QLabel(QStringLiteral("MMMMMMMMMM"), &holder);
        label->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        applyClassicFonts(&holder);
        label->adjustSize();
        const qreal ratio = qApp->devicePixelRatio();
        const QImage image = label->grab().toImage();
        QCOMPARE(image.devicePixelRatio(), ratio);
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        const int ground = qGray(image.pixel(0, 0));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(qGray(image.pixel(x, y)) - ground) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(right >= left, "no text drawn");
        const qreal ink = (right - left + 1) / ratio;
        const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
        const qreal inkHeight = (bottom - top + 1) / ratio;
        const qreal capHeight = QFontMetricsF(label->font()).capHeight();
        qInfo("ink %.1f of %.1f logical pixels wide, %.1f of %.1f high", ink, advance, inkHeight,
              capHeight);
        QVERIFY2(inkHeight >= 0.85 * capHeight,
                 qPrintable(QStringLiteral("%1 of %2").arg(inkHeight).arg(capHeight)));
        QVERIFY2(ink >= 0.85 * advance,
                 qPrintable(QStringLiteral("%1 of %2").arg(ink).arg(advance)));
    }
};

QTEST_MAIN(FontsScaleTest)
#include "tst_fonts_scale.moc"
