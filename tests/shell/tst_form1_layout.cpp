// The main window's form as created, before the start-up changes anything.
#include "ui_form1.h"

#include "components/ani_icon_button.h"
#include "components/fonts.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Converts each value at 15 twips to the pixel, rounded to the nearest whole pixel: 375 gives (750
// + 15) / 30 = 25. Position and size are rounded separately, so the right edge is not rounded on
// its own.
QRect twips(int left, int top, int width, int height) {
    auto px = [](int t) { return (t * 2 + 15) / 30; };
    return {px(left), px(top), px(width), px(height)};
}
// Controls on a page are placed at the tab strip's coordinates less the 20-pixel tab row.
QRect onPage(int left, int top, int width, int height) {
    // A control 1320 twips down is at pixel 88 on the form and at 68 within its page.
    return twips(left, top, width, height).translated(0, -20);
}

} // namespace

// Builds the generated form anew for each test and compares it with the intended layout: places,
// texts, fonts, colours, pictures and tab order. The form is set up on a plain QWidget without the
// program's logic behind it, so what is seen here is the form's own content. Most tests never show
// the window; the three that send keys do, because focus and access keys need an active window.
class Form1LayoutTest : public QObject {
    Q_OBJECT

private:
    // Owns the widgets. The pointers in ui_ lead into this window, so they are valid from init()
    // until cleanup() and not between tests.
    std::unique_ptr<QWidget> window_;
    Ui::Form1 ui_;

    // Finds a control by its object name, which lets the tests build names such as Shape7 in a
    // loop. A missing control aborts the whole run, so callers use the result without testing it
    // for null.
    QWidget* control(const QString& name) {
        QWidget* widget = window_->findChild<QWidget*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }

private slots:
    // The resources and fonts have to be in place before init() builds the first form, as its
    // pictures and texts draw on them.
    void initTestCase() {
        Q_INIT_RESOURCE(varnel);
        registerClassicFonts();
    }
    // QTest calls this before each test and before each data row, so a page switched to or a focus
    // moved in one has no effect on the next.
    void init() {
        window_ = std::make_unique<QWidget>();
        ui_.setupUi(window_.get());
    }
    void cleanup() { window_.reset(); }

    void window() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("Varnel Drives"));
        QCOMPARE(window_->size(), QSize(469, 371)); // 7035 x 5565 twips
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        QVERIFY(!window_->windowIcon().isNull());
        QCOMPARE(ui_.SSTab1->count(), 4);
        const QStringList titles = {"Map Control", "Transfer", "Configure", "About"};
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(ui_.SSTab1->tabText(tab), titles[tab]);
        QCOMPARE(ui_.SSTab1->currentIndex(), 0);
        // In pixels this is 8, 8, 451 x 337.
        QCOMPARE(ui_.SSTab1->geometry(), twips(120, 120, 6765, 5055));
        // The bar starts at pixel 346 and is 25 high, so it ends at 371, the bottom edge of the
        // window.
        QCOMPARE(ui_.StatusBar1->geometry(), twips(0, 5190, 7035, 375));
    }

    void everyControlOnItsPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("controls");
        // The loops add ten command and shape pairs and eighteen lines to the six names given
        // here, 44 controls in all.
        QStringList map = {"Image2", "Image3", "Label1", "Label2", "Command12", "Command13"};
        for (int n = 1; n <= 10; ++n)
            map << QStringLiteral("Command%1").arg(n) << QStringLiteral("Shape%1").arg(n);
        for (int n = 1; n <= 18; ++n)
            map << QStringLiteral("Line%1").arg(n);
        QTest::newRow("Map Control") << "MapControlPage" << map;
        QTest::newRow("Transfer") << "TransferPage"
                                  << QStringList{"Drive1",    "Drive2",    "Dir1",
                                                 "Dir2",      "File1",     "File2",
                                                 "Command15", "Command16", "Command17",
                                                 "Command18", "Command20", "Command21"};
        QStringList configure = {"Label11", "Command19", "Label7",    "Label13", "Label12",
                                 "Label9",  "Label14",   "Label8",    "Label15", "Image1",
                                 "Label16", "Command14", "Command11", "Label10", "Label3",
                                 "Label4",  "Label5",    "Label6"};
        // The fifteen text boxes are five rows of three: button name, path and drive letter.
        for (int n = 1; n <= 15; ++n)
            configure << QStringLiteral("Text%1").arg(n);
        QTest::newRow("Configure") << "ConfigurePage" << configure;
        QTest::newRow("About") << "AboutPage"
                               << QStringList{"picIcon",    "Shape11",       "Label17",
                                              "ScMarquee1", "Text16",        "cmdEmail",
                                              "cmdWebsite", "lblDisclaimer", "Label20",
                                              "Label19",    "Label18",       "Label21",
                                              "cmdSysInfo"};
    }
    void everyControlOnItsPage() {
        QFETCH(QString, page);
        QFETCH(QStringList, controls);
        for (const QString& name : controls)
            QCOMPARE(control(name)->parentWidget()->objectName(), page);
    }

    void textsAtCreation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // The object name serves as the row's tag as well, so each name may appear just once.
        // Command16 and Command17 have no text, and the ampersand in the text of cmdSysInfo is
        // what gives it Alt+S. The text boxes still show their own names because nothing has
        // filled them yet.
        const char* rows[][2] = {
            {"Command1", "Peralin C Drive"},
            {"Command3", "Peralin D Drive"},
            {"Command5", "Orlisk C Drive"},
            {"Command7", "Orlisk D Drive"},
            {"Command9", "Misc Drive"},
            {"Command2", "Unmap"},
            {"Command10", "Unmap"},
            {"Command13", "Hide"},
            {"Command12", "Exit"},
            {"Command14", "Save"},
            {"Command11", "Reset"},
            {"cmdEmail", "Support"},
            {"cmdWebsite", "Home Page"},
            {"Command15", "Max"},
            {"Command18", "Min"},
            {"Command16", ""},
            {"Command17", ""},
            {"Command20", "Create New Directory"},
            {"Command21", "Create New Directory"},
            {"Command19", "Click here to gather path information"},
            {"cmdSysInfo", "&System Info..."},
            {"Label1", "Map Drives"},
            {"Label2", "Unmap Drives"},
            {"Label11", "Enter the Network information then click the save button!"},
            {"Label7", "Button Name"},
            {"Label13", "Path:"},
            {"Label12", "Local Drive"},
            {"Label9", "Letter"},
            {"Label14", "Anything"},
            {"Label15", "eg. F:"},
            {"Label10", "1."},
            {"Label3", "2."},
            {"Label6", "5."},
            {"Label16", "Do not forget to add the colon after the drive letter!"},
            {"Label17", "Version 3.0.0"},
            {"lblDisclaimer", "Orlisk Computers"},
            {"Label21", "For New Computers, Parts, Upgrades and Repairs."},
            {"Text1", "Text1"},
            {"Text8", "Text8"},
            {"Text15", "Text15"}};
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }
    void textsAtCreation() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QWidget* widget = control(name);
        // Buttons and labels are recognised first and whatever remains is taken for a line edit. A
        // new row must therefore name a control of one of these three kinds.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QLineEdit*>(widget)->text(), text);
    }

    void samplePathAndMakerDetails() {
        // After both levels of escaping the pattern accepts text such as "eg. \\HOST1\c": two
        // backslashes, a host in capitals or digits, one backslash and a final c. The host name
        // itself is left open, as are the details in the labels below, which are tested for their
        // form or for not being empty.
        QVERIFY(QRegularExpression(QStringLiteral("^eg\\. \\\\\\\\[A-Z0-9]+\\\\c$"))
                    .match(ui_.Label8->text())
                    .hasMatch());
        QVERIFY(ui_.Label18->text().startsWith(QStringLiteral("Ph: ")));
        QVERIFY(!ui_.Label19->text().isEmpty());
        QVERIFY(!ui_.Label20->text().isEmpty());
        QCOMPARE(ui_.ScMarquee1->caption(), QStringLiteral("Varnel created by Orlisk Computers"));
    }

    void lampsAtCreation() {
        for (int n = 1; n <= 10; ++n) {
            QWidget* lamp = control(QStringLiteral("Shape%1").arg(n));
            // isHidden() reports whether the lamp itself was hidden. isVisible() would be false
            // for all ten here, as the window is not shown. Shape1 to Shape5 start hidden, Shape6
            // to Shape10 do not.
            QCOMPARE(lamp->isHidden(), n <= 5);
            QCOMPARE(lamp->size(), QSize(17, 17));
        }
    }

    void placesOfDriveRows() {
        const int tops[] = {1320, 1920, 2520, 3120, 3720};
        // Row n holds Shape n, the map button Command 2n - 1, the unmap button Command 2n and
        // Shape n + 5. For n = 3 these are Shape3, Command5, Command6 and Shape8, at 2520 twips or
        // pixel 148 of the page. The rows lie 40 pixels apart.
        for (int n = 1; n <= 5; ++n) {
            const int top = tops[n - 1];
            QCOMPARE(control(QStringLiteral("Shape%1").arg(n))->geometry(),
                     onPage(600, top, 255, 255));
            QCOMPARE(control(QStringLiteral("Command%1").arg(2 * n - 1))->geometry(),
                     onPage(1560, top, 1575, 375));
            QCOMPARE(control(QStringLiteral("Command%1").arg(2 * n))->geometry(),
                     onPage(3600, top, 1575, 375));
            QCOMPARE(control(QStringLiteral("Shape%1").arg(n + 5))->geometry(),
                     onPage(5880, top, 255, 255));
        }
        // Given directly in pixels of the page, without the conversion from twips.
        QCOMPARE(ui_.Line1->geometry(), QRect(224, 28, 2, 240));
        QCOMPARE(ui_.Text14->geometry(), onPage(2400, 3480, 2535, 285));
        QCOMPARE(ui_.cmdSysInfo->geometry(), onPage(5040, 4560, 1245, 345));
    }

    void tooltipsOnlyWhereGiven() {
        QCOMPARE(ui_.Text1->toolTip(), QStringLiteral("Enter a name for the button"));
        QCOMPARE(ui_.Text2->toolTip(),
                 QStringLiteral("Enter the path of the network drive you wish to map"));
        QCOMPARE(ui_.Text3->toolTip(),
                 QStringLiteral("Enter a free local drive letter followed by a colon"));
        // Just the first row of text boxes explains itself; the other four rows carry no tip.
        for (int n = 4; n <= 15; ++n)
            QVERIFY(control(QStringLiteral("Text%1").arg(n))->toolTip().isEmpty());
        QCOMPARE(ui_.Drive1->toolTip(), QStringLiteral("Select Drive 1"));
        QCOMPARE(ui_.Drive2->toolTip(), QStringLiteral("Select Drive 2"));
        QCOMPARE(ui_.Dir2->toolTip(), QStringLiteral("Select Folder"));
        QCOMPARE(ui_.File2->toolTip(), QStringLiteral("Select File or Files"));
        QCOMPARE(ui_.Command15->toolTip(), QStringLiteral("Expand Window"));
        QCOMPARE(ui_.Command16->toolTip(), QStringLiteral("Copy Files Right"));
        QCOMPARE(ui_.Command17->toolTip(), QStringLiteral("Copy Files Left"));
        QCOMPARE(ui_.Command18->toolTip(), QStringLiteral("Restore Window"));
        for (const char* name : {"Command1", "Command2", "Command19", "cmdSysInfo", "Command13"})
            QVERIFY(control(QLatin1String(name))->toolTip().isEmpty());
    }

    // Samples controls of different kinds instead of checking all of them. The family is read from
    // the window, the sizes and weights from the controls that deviate from each other.
    void fontsAndColours() {
        QCOMPARE(window_->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(ui_.Text1->font().pointSize(), 8);
        QVERIFY(!ui_.Text1->font().bold());
        QVERIFY(ui_.Label1->font().bold());
        QCOMPARE(ui_.Label1->font().pointSize(), 10);
        QVERIFY(ui_.Command15->font().bold());
        QCOMPARE(ui_.Command15->font().pointSize(), 8);
        QCOMPARE(ui_.Command13->font().pointSize(), 8);
        QCOMPARE(ui_.Command14->font().pointSize(), 10);
        QCOMPARE(ui_.Label1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        QCOMPARE(ui_.Label2->palette().color(QPalette::WindowText), QColor(128, 0, 128));
        QCOMPARE(ui_.Label7->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QCOMPARE(ui_.Label17->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(ui_.Label17->palette().color(QPalette::Window), QColor(255, 0, 0));
        // A label paints its background colour only when this is on; without it the red in the
        // palette would not be seen.
        QVERIFY(ui_.Label17->autoFillBackground());
        QCOMPARE(ui_.Shape11->palette().color(QPalette::Window), QColor(0, 0, 255));
        QCOMPARE(ui_.ScMarquee1->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QVERIFY(ui_.ScMarquee1->font().bold());
        // The banner and the version lie on the blue panel.
        const QWidgetList stack = ui_.AboutPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(stack.indexOf(ui_.Shape11) < stack.indexOf(ui_.Label17));
        QVERIFY(stack.indexOf(ui_.Shape11) < stack.indexOf(ui_.ScMarquee1));
    }

    void picturesAndAnimations() {
        const char* files[] = {":/varnel/icons/varnel.ico",
                               ":/varnel/pictures/warning.png",
                               ":/varnel/pictures/socket_plugged.png",
                               ":/varnel/pictures/socket_unplugged.png",
                               ":/varnel/pictures/arrow_right.png",
                               ":/varnel/pictures/arrow_left.png",
                               ":/varnel/pictures/logo.png"};
        for (const char* file : files)
            QVERIFY2(QFile::exists(QLatin1String(file)), file);
        // A label whose picture path no longer resolves would have a null pixmap, and the object
        // name in the message tells which one it is.
        for (QLabel* image : {ui_.Image1, ui_.Image2, ui_.Image3, ui_.picIcon})
            QVERIFY2(!image->pixmap().isNull(), qPrintable(image->objectName()));
        QCOMPARE(ui_.Command16->iconSize(), QSize(32, 32));
        QVERIFY(!ui_.Command16->icon().isNull());
        const std::pair<AniIconButton*, const char*> animations[] = {
            {ui_.Command13, "eye.ani"},      {ui_.Command12, "switch.ani"},
            {ui_.Command14, "harddisk.ani"}, {ui_.Command11, "trashcan.ani"},
            {ui_.cmdEmail, "mailbox.ani"},   {ui_.cmdWebsite, "hurricane.ani"}};
        for (const auto& [button, file] : animations) {
            const QString path = QStringLiteral(":/varnel/animations/") + QLatin1String(file);
            // The button's stored path and the file's existence are tested separately, since a
            // path can be set correctly while its file is absent from the resources.
            QCOMPARE(button->animation(), path);
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
    }

    void configureTabOrder() {
        window_->show();
        window_->activateWindow();
        // Without an active window QApplication::focusWidget() may be null, and the key presses
        // below would have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The page has to be in front before Text1 can take the focus.
        ui_.SSTab1->setCurrentIndex(2);
        ui_.Text1->setFocus();
        QStringList visited = {QApplication::focusWidget()->objectName()};
        // Seventeen steps from Text1 visit eighteen controls: the fifteen boxes, then Save, Reset
        // and the button that gathers path information. Each key goes to whichever control has the
        // focus at that moment.
        for (int step = 0; step < 17; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QStringList expected;
        for (int n = 1; n <= 15; ++n)
            expected << QStringLiteral("Text%1").arg(n);
        expected << "Command14"
                 << "Command11"
                 << "Command19";
        QCOMPARE(visited, expected);
    }

    void mapControlTabOrder() {
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The first page is already in front, so no switch is needed. The order here runs
        // backwards from Command10 to Command1 and then goes on to Exit and Hide.
        ui_.Command10->setFocus();
        QStringList visited = {QApplication::focusWidget()->objectName()};
        for (int step = 0; step < 11; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"Command10", "Command9", "Command8", "Command7", "Command6",
                                       "Command5", "Command4", "Command3", "Command2", "Command1",
                                       "Command12", "Command13"}));
    }

    void altSPressesSystemInfoOnTheAboutPage() {
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QSignalSpy clicked(ui_.cmdSysInfo, &QAbstractButton::clicked);
        // Sent to the window and not to the button, since an access key must work wherever the
        // focus is. The first press is made while the button's page is hidden and must do nothing.
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::AltModifier);
        QTest::qWait(200);           // an access key presses the button with a short animation
        QCOMPARE(clicked.size(), 0); // not while another page is shown
        ui_.SSTab1->setCurrentIndex(3);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::AltModifier);
        // Waits for the signal, because the click comes at the end of the button's animation and
        // not within keyClick().
        QTRY_COMPARE(clicked.size(), 1);
    }
};

QTEST_MAIN(Form1LayoutTest)
#include "tst_form1_layout.moc"
