// The forms' text at the scale of the screen it runs on. CTest runs this at 96 dpi, at device
// pixel ratios 1.25, 1.5 and 2 (QT_SCALE_FACTOR), at 144 logical dpi (QT_FONT_DPI=144), and at
// 96 dpi without the classic face (VARNEL_TEST_NO_CLASSIC_FACE=1).
#include "components/fonts.h"
#include "shell/form1.h"
#include "support/fake_services.h"

#include "ui_form2.h"
#include "ui_form3.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// Where a control's text is drawn, in the coordinates of `area`, and what is wrong with it.
struct DrawnText {
    // The object name; textFaults also uses it to order pairs of texts, so that a clash is
    // reported once.
    QString name;
    QRect text;
    // One message per failed check; empty when the text fits its own box. Clashes with other
    // controls are found later, in textFaults.
    QStringList faults;
};

// Only the corner is mapped and the size is kept. mapTo needs `area` to be an ancestor of
// `widget`, which holds for widgets found with findChildren.
QRect inArea(const QWidget* widget, const QRect& rect, const QWidget* area) {
    return QRect(widget->mapTo(area, rect.topLeft()), rect.size());
}

// A label's text on one line where its alignment puts it: it must fit the label's box.
DrawnText labelText(const QLabel* label, const QWidget* area) {
    DrawnText drawn{label->objectName(), {}, {}};
    const QFontMetrics metrics(label->font());
    const QRect box = label->contentsRect();
    const QSize size(metrics.horizontalAdvance(label->text()),
                     metrics.ascent() + metrics.descent());
    // The rectangle keeps the text's full size even when the box is smaller. Left-aligned text 120
    // px wide in a box of 100 sticks out 20 px to the right, so the neighbour check in textFaults
    // sees the overflow too.
    drawn.text = inArea(
        label, QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, box), area);
    if (size.width() > box.width())
        drawn.faults
            << QStringLiteral("%1 px of text in a box of %2").arg(size.width()).arg(box.width());
    // Two pixels of slack for the height, none for the width: in a box 13 px high, text of 15 px
    // passes and text of 16 px is a fault.
    if (size.height() > box.height() + 2)
        drawn.faults << QStringLiteral("text %1 px high in a box of %2")
                            .arg(size.height())
                            .arg(box.height());
    return drawn;
}

// The About text: each of its lines on one line of the box, all of them inside it.
DrawnText editText(const QPlainTextEdit* edit, const QWidget* area) {
    DrawnText drawn{edit->objectName(), {}, {}};
    const QRect viewport = edit->viewport()->geometry();
    QRect lines;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        // A text that ends with a line end has one more, empty block after it. Only that last one
        // is skipped; an empty line in the middle is still checked.
        if (block.text().isEmpty() && !block.next().isValid())
            break; // after the last line end
        // The document wraps long lines, so a count of 2 means that the font is too wide for the
        // box.
        if (block.layout()->lineCount() != 1)
            drawn.faults << QStringLiteral("\"%1\" takes %2 lines")
                                .arg(block.text())
                                .arg(block.layout()->lineCount());
        // Not scrolled: the box shows the document from its top.
        lines |= edit->document()->documentLayout()->blockBoundingRect(block).toAlignedRect();
    }
    lines.translate(viewport.topLeft());
    if (!viewport.contains(lines))
        drawn.faults << QStringLiteral("text %1 high below %2, box %3 high")
                            .arg(lines.height())
                            .arg(lines.top())
                            .arg(viewport.height());
    // What lies outside the viewport is clipped and not drawn, so it must not count as running
    // into a neighbour.
    drawn.text = inArea(edit, lines & viewport, area);
    return drawn;
}

// Every text of `area`'s visible controls drawn in full, and none under another control.
QStringList textFaults(QWidget* area) {
    // The texts and covers of the whole area are gathered first, because the comparisons below
    // need complete lists.
    QList<DrawnText> texts;
    QList<QPair<QString, QRect>> covers; // controls that paint their whole box
    for (QWidget* widget : area->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if `area` did, so controls hidden on
        // purpose are left out. Names that start with "qt_" belong to the inner parts of Qt's own
        // widgets.
        if (!widget->isVisibleTo(area) || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (const auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts << labelText(label, area);
        else if (const auto* edit = qobject_cast<QPlainTextEdit*>(widget);
                 edit && !edit->document()->isEmpty())
            texts << editText(edit, area);
        // Buttons take part only as covers; their own captions are not measured here.
        if (qobject_cast<QAbstractButton*>(widget))
            covers << qMakePair(widget->objectName(), inArea(widget, widget->rect(), area));
    }
    QStringList faults;
    for (const DrawnText& drawn : texts) {
        for (const QString& fault : drawn.faults)
            faults << drawn.name + QStringLiteral(": ") + fault;
        // The strict name order reports a pair once and keeps a text from being compared with
        // itself. Both rectangles grow by 1 px on the left and right, so two empty columns must
        // lie between them: if one text ends at pixel 50, the next may start at 53, but not at 52.
        for (const DrawnText& other : texts) {
            // Two texts on one line need a gap to be read as two.
            if (&other != &drawn && other.name < drawn.name &&
                drawn.text.adjusted(-1, 0, 1, 0).intersects(other.text.adjusted(-1, 0, 1, 0)))
                faults << drawn.name + QStringLiteral(" runs into ") + other.name;
        }
        // Overlap alone counts as covered; the stacking order of the two widgets is not consulted.
        for (const auto& [name, rect] : covers) {
            if (drawn.text.intersects(rect))
                faults << drawn.name + QStringLiteral(" is under ") + name;
        }
    }
    return faults;
}

// An unset or non-numeric variable reads as 0, so only the value 1 switches the face off.
bool withoutClassicFace() {
    return qEnvironmentVariableIntValue("VARNEL_TEST_NO_CLASSIC_FACE") == 1;
}

} // namespace

class FontsScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Resources that come from a static library have to be initialised explicitly. The macro
        // declares a function at its place of use, so it must not be called from inside a
        // namespace.
        Q_INIT_RESOURCE(varnel);
        if (withoutClassicFace())
            registerClassicFonts("/nonexistent/ms_sans_serif.ttf");
        else
            registerClassicFonts();
        // Tells the runs apart in the log, since the same binary is started at several scales.
        qInfo("ratio %.2f, %.0f dpi, classic face %s", qApp->devicePixelRatio(),
              QGuiApplication::primaryScreen()->logicalDotsPerInch(),
              classicFontInUse() ? "in use" : "not used");
    }

    void everyTextFitsItsBoxAndMeetsNoOther() {
        // Locals are destroyed in reverse order: the form goes first, then the services, the fakes
        // and last the folder whose path they were given.
        QTemporaryDir folder;
        const QString defaults = qEnvironmentVariable("VARNEL_SOURCE_DIR") +
                                 QStringLiteral("/src/drives/default-config/");
        for (int n = 1; n <= 5; ++n) {
            const QString name = QStringLiteral("config%1.ini").arg(n);
            // A wrong or unset VARNEL_SOURCE_DIR makes the copy fail, and QVERIFY then leaves the
            // test at once.
            QVERIFY(QFile::copy(defaults + name, folder.filePath(name)));
        }
        testsupport::FakeServices fakes(folder.path());
        platform::Services services = fakes.services();
        shell::Form1 form(services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* strip = form.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        QStringList faults;
        for (int page = 0; page < strip->count(); ++page) {
            strip->setCurrentIndex(page);
            // Lets pending layout and resize events run, so that the page is measured in its final
            // geometry.
            QApplication::processEvents();
            for (const QString& fault : textFaults(strip->widget(page)))
                faults << strip->tabText(page) + QStringLiteral(": ") + fault;
        }
        QWidget form2;
        Ui::Form2 ui2;
        ui2.setupUi(&form2);
        // A bare widget filled by setupUi has no form class behind it, so the test applies the
        // fonts itself, before showing and measuring.
        applyClassicFonts(&form2);
        form2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form2));
        for (const QString& fault : textFaults(&form2))
            faults << QStringLiteral("Form2: ") + fault;
        // Faults are collected over all pages and Form2 and joined here, so one failing run lists
        // them together.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void bitmapFaceOnlyAtItsOwnScale() {
        // Logical dpi may be fractional, so it is rounded: 96.3 still counts as 96. A ratio of
        // 1.25, or 144 dpi at ratio 1, does not count as own scale.
        const bool ownScale = qApp->devicePixelRatio() == 1.0 &&
                              qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) == 96;
        QWidget window;
        window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        auto* label = new QLabel(QStringLiteral("Map Drives"), &window);
        label->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        applyClassicFonts(&window);
        // QFontInfo describes the font that was really matched, while label->font() only repeats
        // what was asked for.
        const QFontInfo used(label->font());
        qInfo("ratio %.1f, %.0f dpi: \"%s\"", qApp->devicePixelRatio(),
              QGuiApplication::primaryScreen()->logicalDotsPerInch(), qPrintable(used.family()));
        if (!ownScale) {
            QVERIFY(!classicFontInUse());
            QVERIFY2(used.family() != QStringLiteral("MS Sans Serif"), qPrintable(used.family()));
            QVERIFY(QFontDatabase::isSmoothlyScalable(used.family(), used.styleName()));
        } else if (QFile::exists(QString::fromLocal8Bit(classicFontFile)) &&
                   !withoutClassicFace()) {
            // Checked only where the face file exists and the run does not go without it; on other
            // machines at this scale the test just logs the family.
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
        // No layout sizes the label, and grab() renders the widget at its current size without
        // showing it.
        label->adjustSize();
        const qreal ratio = qApp->devicePixelRatio();
        const QImage image = label->grab().toImage();
        QCOMPARE(image.devicePixelRatio(), ratio);
        // Starts as an inverted box that the first ink pixel replaces. If none is found, right
        // stays -1, below left, and the check after the loop fails.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        // The corner pixel stands for the background. A pixel counts as ink when its grey differs
        // by more than 60: on a ground of 240, grey 170 counts and grey 200, a faint smoothed
        // edge, does not.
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
        // Both ends are included, hence the 1, and device pixels become logical ones: at ratio 2,
        // ink from 4 to 163 is 160 device pixels or 80 logical.
        const qreal ink = (right - left + 1) / ratio;
        const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
        const qreal inkHeight = (bottom - top + 1) / ratio;
        // The label holds only capitals, so its ink should be about as high as the cap height.
        const qreal capHeight = QFontMetricsF(label->font()).capHeight();
        qInfo("ink %.1f of %.1f logical pixels wide, %.1f of %.1f high", ink, advance, inkHeight,
              capHeight);
        QVERIFY2(inkHeight >= 0.85 * capHeight,
                 qPrintable(QStringLiteral("%1 of %2").arg(inkHeight).arg(capHeight)));
        // The slack leaves room for the side bearings, which belong to the advance but carry no
        // ink: an advance of 90 needs at least 76.5 of ink.
        QVERIFY2(ink >= 0.85 * advance,
                 qPrintable(QStringLiteral("%1 of %2").arg(ink).arg(advance)));
    }
};

QTEST_MAIN(FontsScaleTest)
#include "tst_fonts_scale.moc"
