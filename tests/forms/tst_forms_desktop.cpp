// The three windows as a desktop sees them: under a dark theme, through assistive technology,
// in the Tab order and at their places on the tab strip.
#include "components/flasher.h"
#include "components/fonts.h"
#include "shell/form1.h"
#include "support/fake_services.h"

#include "ui_form2.h"
#include "ui_form3.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A theme that is dark in all three colour groups. Disabled gets the same colours as Active, with
// no dimming.
QPalette darkPalette() {
    QPalette dark;
    const QColor window(40, 40, 40), text(235, 235, 235), base(25, 25, 25);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return dark;
}

// The background and text roles a widget paints with.
std::pair<QPalette::ColorRole, QPalette::ColorRole> rolesOf(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return {QPalette::Base, QPalette::Text};
    if (qobject_cast<const QAbstractButton*>(widget))
        return {QPalette::Button, QPalette::ButtonText};
    return {QPalette::Window, QPalette::WindowText};
}

// Every widget below `window` whose text or background is not the theme's: "name: why".
QStringList mixedColours(QWidget* window, const QPalette& theme) {
    QStringList mixed;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren returns descendants only, so the window itself has to be added.
    widgets.prepend(window);
    for (const QWidget* widget : widgets) {
        // Widgets without an object name are skipped, as a message could not name them, and so are
        // Qt's inner parts.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Only the pair this kind of widget paints with is compared; a fixed colour in another
        // role is no finding.
        const auto [background, text] = rolesOf(widget);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const bool fixedBackground =
                widget->palette().color(group, background) != theme.color(group, background);
            const bool fixedText = widget->palette().color(group, text) != theme.color(group, text);
            // Fixing both colours is fine and so is fixing neither. Fixing one is the fault: a
            // light box that keeps the dark theme's near-white text can't be read.
            if (fixedBackground != fixedText) {
                mixed << QStringLiteral("%1: %2 fixed, %3 the theme's")
                             .arg(widget->objectName(),
                                  fixedBackground ? QStringLiteral("background")
                                                  : QStringLiteral("text"),
                                  fixedBackground ? QStringLiteral("text")
                                                  : QStringLiteral("background"));
                // One message per widget is enough, even if both groups are mixed.
                break;
            }
        }
    }
    return mixed;
}

// Walks the accessibility tree below `root`: every focusable, visible object that has no name.
void unnamed(QAccessibleInterface* node, QStringList& missing, int& named, int depth = 0) {
    // A child may come back null, and the depth limit ends the walk should the tree ever loop.
    if (!node || depth > 30)
        return;
    const QAccessible::State state = node->state();
    // Objects on a page that is not current are invisible and pass unchecked, so the caller has to
    // turn the pages.
    if (state.focusable && !state.invisible) {
        QObject* object = node->object();
        const QString what = object ? object->objectName() : QStringLiteral("(no object)");
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            missing << what + QStringLiteral(" (role %1)").arg(int(node->role()));
        else
            ++named;
    }
    // The walk goes on below nodes that were not checked themselves, since a container that takes
    // no focus may hold controls that do.
    for (int i = 0; i < node->childCount(); ++i)
        unnamed(node->child(i), missing, named, depth + 1);
}

// Walks the accessibility tree below `node`: every control that gives a screen reader nothing
// to say (no name, no value, no children), as "objectName (role)".
void silent(QAccessibleInterface* node, QStringList& found, int depth = 0) {
    if (!node || depth > 30)
        return;
    // Items of lists and Qt's own parts of a control are the control's business.
    QObject* object = node->object();
    // Only leaves are judged, as a container can speak through its children. Text of blanks counts
    // as nothing to say.
    if (object && !object->objectName().startsWith(QLatin1String("qt_")) &&
        node->childCount() == 0 && node->text(QAccessible::Name).trimmed().isEmpty() &&
        node->text(QAccessible::Value).trimmed().isEmpty())
        found << object->objectName() + QStringLiteral(" (role %1)").arg(int(node->role()));
    // Nodes without an object, or with a "qt_" name, are not reported, but their children are
    // still visited.
    for (int i = 0; i < node->childCount(); ++i)
        silent(node->child(i), found, depth + 1);
}

// The objects below `node` by object name.
void objectNames(QAccessibleInterface* node, QStringList& names, int depth = 0) {
    if (!node || depth > 30)
        return;
    // Repeated and empty names are kept; the caller only asks whether a name is contained.
    if (node->object())
        names << node->object()->objectName();
    for (int i = 0; i < node->childCount(); ++i)
        objectNames(node->child(i), names, depth + 1);
}

} // namespace

// Each test function, and each row of a data-driven one, gets a fresh form over fresh fakes from
// init(), so lamps and settings changed by one test don't reach the next.
class FormsDesktopTest : public QObject {
    Q_OBJECT

private:
    // Each of these four is built from the one before it, so they are created in this order and
    // released in reverse. Tests that replace the form keep the other three.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<testsupport::FakeServices> fakes_;
    std::unique_ptr<platform::Services> services_;
    std::unique_ptr<shell::Form1> form_;

    // Never returns null, so callers use the result unchecked. A missing control, or one of
    // another type than T, ends the whole test program through qFatal.
    template <typename T = QWidget> T* control(const QString& name) {
        T* widget = form_->findChild<T*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    void setPage(int index) {
        control<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(index);
    }

private slots:
    void initTestCase() {
        // The icons and other resources must be registered before the first form is built; fonts
        // likewise.
        Q_INIT_RESOURCE(varnel);
        registerClassicFonts();
    }
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        // The first-install drive buttons, so the connect buttons have their captions.
        const QString defaults = qEnvironmentVariable("VARNEL_SOURCE_DIR") +
                                 QStringLiteral("/src/drives/default-config/");
        for (int n = 1; n <= 5; ++n) {
            const QString name = QStringLiteral("config%1.ini").arg(n);
            QVERIFY(QFile::copy(defaults + name, folder_->filePath(name)));
        }
        // The fakes need the filled folder and the services come from the fakes, so the
        // configuration files have to be copied before this.
        fakes_ = std::make_unique<testsupport::FakeServices>(folder_->path());
        services_ = std::make_unique<platform::Services>(fakes_->services());
        form_ = std::make_unique<shell::Form1>(*services_);
        form_->show();
        // Visibility and accessibility states are meaningful only once the window is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        // The form goes first because it was built on the services, which in turn came from the
        // fakes.
        form_.reset();
        services_.reset();
        fakes_.reset();
        folder_.reset();
        // Runs even after a failed check has left a test early, so a dark theme can't leak into
        // the next test. An empty palette gives back the system's own.
        QApplication::setPalette(QPalette());
    }

    void everyColourPairIsWholeUnderADarkTheme() {
        // The form from init() was built under the normal palette. It is rebuilt after the dark
        // one is set, so that colours chosen during construction are covered too.
        form_.reset();
        const QPalette dark = darkPalette();
        QApplication::setPalette(dark);
        form_ = std::make_unique<shell::Form1>(*services_);
        const QStringList mixed = mixedColours(form_.get(), QApplication::palette());
        QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QLatin1Char('\n'))));

        // The About text is dark on its light box, not the theme's white.
        auto* about = control<QPlainTextEdit>(QStringLiteral("Text16"));
        // Both colours of the pair are fixed, which is why mixedColours accepts this box under any
        // theme.
        QCOMPARE(about->palette().color(QPalette::Base), QColor(212, 208, 200));
        QCOMPARE(about->palette().color(QPalette::Text), QColor(0, 0, 0));
        // And it is drawn so: the darkest pixel of the box is dark.
        setPage(3);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QImage shot = about->grab().toImage();
        int darkest = 255;
        // The outer two pixels are left out, so that a dark frame line can't pass for text.
        for (int y = 2; y < shot.height() - 2; ++y)
            for (int x = 2; x < shot.width() - 2; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        // Dark text on the box of about grey 208 must reach below 80. The theme's text, grey 235,
        // would leave the darkest pixel near the box colour.
        QVERIFY2(darkest < 80, qPrintable(QStringLiteral("darkest grey %1").arg(darkest)));

        QWidget form2;
        Ui::Form2 ui2;
        ui2.setupUi(&form2);
        QWidget form3;
        Ui::Form3 ui3;
        ui3.setupUi(&form3);
        // These two are never shown: the palettes compared are already in place after setupUi.
        QVERIFY(mixedColours(&form2, dark).isEmpty());
        QVERIFY(mixedColours(&form3, dark).isEmpty());
    }

    void everyFocusableControlHasAnAccessibleName() {
        int named = 0;
        QStringList missing;
        // unnamed() skips what is hidden, so each page is made current before the walk. The count
        // adds up, and a control that shows on several pages is counted each time.
        for (int page = 0; page < 4; ++page) {
            setPage(page);
            QApplication::processEvents();
            unnamed(QAccessible::queryAccessibleInterface(form_.get()), missing, named);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        qInfo("%d focusable controls named over the four pages", named);
        // Without a floor, a walk that reached no controls would find nothing missing and pass.
        QVERIFY(named >= 50);

        QWidget form2;
        Ui::Form2 ui2;
        ui2.setupUi(&form2);
        form2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form2));
        named = 0;
        unnamed(QAccessible::queryAccessibleInterface(&form2), missing, named);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    void namesTellRowColumnPaneAndKind_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        // Object name and the name a screen reader should speak. The rows sample each kind of
        // control, including left and right pairs that would sound alike if the name left out the
        // side.
        const char* rows[][2] = {{"Text1", "Button Name 1"},
                                 {"Text2", "Path 1"},
                                 {"Text3", "Local Drive Letter 1"},
                                 {"Text14", "Path 5"},
                                 {"Text15", "Local Drive Letter 5"},
                                 {"Drive1", "Left drive"},
                                 {"Dir2", "Right folders"},
                                 {"File1", "Left files"},
                                 {"File2", "Right files"},
                                 {"Command16", "Copy Files Right"},
                                 {"Command17", "Copy Files Left"},
                                 {"Command2", "Unmap drive 1"},
                                 {"Command10", "Unmap drive 5"},
                                 {"Command1", "Peralin C Drive"},
                                 {"Drive2", "Right drive"},
                                 {"Command20", "Create folder, left pane"},
                                 {"Command21", "Create folder, right pane"}};
        // The control's name doubles as the row's tag, so a failure tells which control it was.
        // QTest stores the C strings as QString, matching the column types.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }
    void namesTellRowColumnPaneAndKind() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        // The fetched variable hides the member function of the same name, hence this->.
        QWidget* widget = this->control(control);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(node);
        QCOMPARE(node->text(QAccessible::Name), name);
        // A drive list still tells its drive, and opens from assistive technology.
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            QCOMPARE(node->role(), QAccessible::ComboBox);
            QCOMPARE(node->text(QAccessible::Value), list->currentText());
            // Without this, an empty value equal to an empty current text would pass the
            // comparison above.
            QVERIFY(!list->currentText().isEmpty());
            // A null action interface has to be caught here, before the next check calls through
            // it.
            QVERIFY(node->actionInterface());
            QVERIFY(node->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::showMenuAction()));
        }
    }

    // Set from the stored lamp states at start, then following every switch of the lamps.
    void connectButtonsTellTheirDrivesState() {
        // The lamp states are read while the form is built, so the old one is dropped, the
        // settings are changed and a new one is made.
        form_.reset();
        // Lamps n and n + 5 belong to the same drive: Shape2 is drive 2 connected and Shape7 drive
        // 2 not connected, so the stored pair says that drive 2 is mapped.
        fakes_->settings.values[QStringLiteral("MyApp/Controls/Shape2")] = QStringLiteral("True");
        fakes_->settings.values[QStringLiteral("MyApp/Controls/Shape7")] = QStringLiteral("False");
        form_ = std::make_unique<shell::Form1>(*services_);
        auto description = [this](int button) {
            // Connect buttons have the odd numbers: button 1 is Command1, button 2 is Command3 and
            // button 5 is Command9. The even ones in between are the unmap buttons.
            return QAccessible::queryAccessibleInterface(
                       control(QStringLiteral("Command%1").arg(2 * button - 1)))
                ->text(QAccessible::Description);
        };
        for (int button = 1; button <= 5; ++button)
            QCOMPARE(description(button),
                     button == 2 ? QStringLiteral("connected") : QStringLiteral("not connected"));
        // One lamp switched, and what the connect button of that drive must say right after it.
        struct Switch {
            int lamp;
            bool on;
            int button;
            const char* description;
        };
        // The steps build on each other. Switching lamps 6, 7 and 10 leaves the description as it
        // was, while lamps 1, 2 and 5 change it, so in each pair the "connected" lamp decides.
        const Switch switches[] = {
            {1, true, 1, "connected"},       {6, false, 1, "connected"},
            {2, false, 2, "not connected"},  {7, true, 2, "not connected"},
            {10, false, 5, "not connected"}, {5, true, 5, "connected"},
        };
        for (const Switch& step : switches) {
            // The lamp's visibility is its state, so showing or hiding it is the switch.
            control(QStringLiteral("Shape%1").arg(step.lamp))->setVisible(step.on);
            QCOMPARE(description(step.button), QString::fromLatin1(step.description));
        }
        // Leaving the page hides the lamps with it; that is no switch.
        setPage(1);
        QCOMPARE(description(1), QStringLiteral("connected"));
    }

    void decorationIsHiddenFromAssistiveTechnology() {
        QStringList found;
        QStringList names;
        for (int page = 0; page < 4; ++page) {
            setPage(page);
            QApplication::processEvents();
            silent(QAccessible::queryAccessibleInterface(form_.get()), found);
            objectNames(QAccessible::queryAccessibleInterface(form_.get()), names);
        }
        // Controls outside the pages are met on every round, so the same finding may turn up four
        // times.
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String(", "))));
        // Guards the other direction: hiding too much would also leave the tree without silent
        // nodes, so these controls must stay in it.
        for (const char* kept :
             {"picIcon", "ScMarquee1", "Label17", "Shape1", "Shape10", "Text16", "StatusBar1"})
            QVERIFY2(names.contains(QLatin1String(kept)), kept);
        for (const char* hidden : {"Line1", "Line18", "Image1", "Image2", "Image3", "Shape11"})
            QVERIFY2(!names.contains(QLatin1String(hidden)), hidden);
    }

    void unmapButtonsAreTellApart() {
        // Equal names collapse in a set, so five entries for the five buttons Command2 to
        // Command10 prove that the names differ.
        QSet<QString> names;
        for (int n = 2; n <= 10; n += 2)
            names << QAccessible::queryAccessibleInterface(
                         control(QStringLiteral("Command%1").arg(n)))
                         ->text(QAccessible::Name);
        QCOMPARE(names.size(), 5);
    }

    void lampsTellTheirMeaningAndState() {
        for (int n = 1; n <= 10; ++n) {
            auto* lamp = control<Flasher>(QStringLiteral("Shape%1").arg(n));
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(lamp);
            QVERIFY(node);
            // Lamps 1 to 5 mean connected and 6 to 10 not connected, for drives 1 to 5 in both
            // runs: lamp 7 is 7 - 5, "Drive 2 not connected".
            const int drive = n <= 5 ? n : n - 5;
            QCOMPARE(node->text(QAccessible::Name),
                     QStringLiteral("Drive %1 %2")
                         .arg(drive)
                         .arg(n <= 5 ? "connected" : "not connected"));
            QCOMPARE(node->role(), QAccessible::Indicator);
            // First start: not connected lamps lit, connected lamps off and not presented.
            QCOMPARE(node->state().invisible, n <= 5);
            QCOMPARE(node->text(QAccessible::Description),
                     n <= 5 ? QStringLiteral("off") : QStringLiteral("lit"));
        }
        auto* lamp = control<Flasher>(QStringLiteral("Shape1"));
        // Lighting the lamp must change both the invisible flag and the description; the interface
        // is asked anew for each.
        lamp->setVisible(true);
        QVERIFY(!QAccessible::queryAccessibleInterface(lamp)->state().invisible);
        QCOMPARE(QAccessible::queryAccessibleInterface(lamp)->text(QAccessible::Description),
                 QStringLiteral("lit"));
    }

    void aboutPageTabOrderHasTheBanner() {
        // Keyboard focus is only given out in an active window, so the test waits for activation
        // before it moves the focus.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        setPage(3);
        control(QStringLiteral("cmdSysInfo"))->setFocus();
        // The starting control is recorded too, so five Tab presses give six names.
        QStringList visited = {QApplication::focusWidget()->objectName()};
        for (int step = 0; step < 5; ++step) {
            // The key goes to whichever control has the focus at that moment, so a control that
            // keeps Tab for itself would show up twice in the list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // 14, 15, 59, 61, 63, 64
        QCOMPARE(visited, (QStringList{"cmdSysInfo", "picIcon", "ScMarquee1", "Text16", "cmdEmail",
                                       "cmdWebsite"}));
    }

    // Left and top count from the strip's outer corner, its row of tabs included.
    void pageControlsStandAtTheirTablePlace_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        // Left, top, width and height in twips, one or two controls for each page. The page index
        // comes first because the control is measured with its page in front.
        QTest::newRow("Command1") << 0 << "Command1" << QRect(1560, 1320, 1575, 375);
        QTest::newRow("Shape10") << 0 << "Shape10" << QRect(5880, 3720, 255, 255);
        QTest::newRow("Drive1") << 1 << "Drive1" << QRect(120, 360, 2895, 315);
        QTest::newRow("Command16") << 1 << "Command16" << QRect(3120, 2520, 495, 495);
        QTest::newRow("Text1") << 2 << "Text1" << QRect(960, 1560, 1215, 285);
        QTest::newRow("cmdSysInfo") << 3 << "cmdSysInfo" << QRect(5040, 4560, 1245, 345);
    }
    void pageControlsStandAtTheirTablePlace() {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        // Rounds to the nearest pixel at 15 twips each, in whole numbers: 22 gives 59 / 30 = 1 and
        // 23 gives 61 / 30 = 2. Command1 at 1560, 1320 with 1575 by 375 becomes 104, 88 with 105
        // by 25.
        auto px = [](int t) { return (t * 2 + 15) / 30; };
        setPage(page);
        QApplication::processEvents();
        QWidget* widget = this->control(control);
        QWidget* strip = this->control(QStringLiteral("SSTab1"));
        const QRect expected(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height()));
        // Mapped to the strip rather than to the page, because a position inside the page would
        // leave out the row of tabs.
        QCOMPARE(QRect(widget->mapTo(strip, QPoint(0, 0)), widget->size()), expected);
    }

    void progressBarHasTheCopyRangeFromTheStart() {
        // Only setupUi has run, so the range and value must come from the form's own definition
        // and not from a copy in progress.
        QWidget form3;
        Ui::Form3 ui3;
        ui3.setupUi(&form3);
        QCOMPARE(ui3.ProgressBar1->minimum(), 0);
        QCOMPARE(ui3.ProgressBar1->maximum(), 250);
        QCOMPARE(ui3.ProgressBar1->value(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file after it is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FormsDesktopTest)
#include "tst_forms_desktop.moc"
