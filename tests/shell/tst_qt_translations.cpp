// A German desktop session (CTest sets LANG=de_DE.UTF-8): Qt's own texts are German, the
// program's own texts stay as the program gives them.
#include "platform/qt/factories.h"
#include "platform/qt/translations.h"
#include "shell/form1.h"
#include "support/fake_services.h"
#include "support/when_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

using testsupport::whenModal;

// The box must hold a QDialogButtonBox, as findChild's result is used without a check. Mnemonic
// ampersands are dropped and the texts sorted, since Qt orders the buttons by desktop style and
// the caller compares against a fixed list.
QStringList buttonTexts(QWidget* box) {
    QStringList texts;
    for (QAbstractButton* button : box->findChild<QDialogButtonBox*>()->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase() skips every test function of the class, so no German text is
        // expected in another session.
        if (QLocale::system().language() != QLocale::German)
            QSKIP("the session is not German: LANG=de_DE.UTF-8 is not in effect");
        platform::loadQtTranslations();
    }

    void inputBoxButtonsAreQtsGermanTheTextsTheProgramsOwn() {
        auto dialogs = platform::makeDialogs();
        QStringList buttons;
        QString prompt, title;
        // The callback is set before inputBox(), which returns only once the box is closed. It
        // runs during that call and copies the texts into the locals, as the widgets can't be
        // asked afterwards.
        whenModal([&](QWidget* box) {
            buttons = buttonTexts(box);
            prompt = box->findChild<QLabel*>()->text();
            title = box->windowTitle();
            static_cast<QDialog*>(box)->reject();
        });
        // The box was rejected, and a cancelled input box is expected to give an empty string.
        QCOMPARE(dialogs->inputBox("Please enter the new Folder name", "Create Folder", ""),
                 QString());
        // Sorted order, so Abbrechen comes before OK wherever the style puts them.
        QCOMPARE(buttons, (QStringList{"Abbrechen", "OK"}));
        QCOMPARE(prompt, QStringLiteral("Please enter the new Folder name"));
        QCOMPARE(title, QStringLiteral("Create Folder"));
    }

    void messageBoxKeepsTheProgramsText() {
        auto dialogs = platform::makeDialogs();
        QString text, title;
        whenModal([&](QWidget* box) {
            text = static_cast<QMessageBox*>(box)->text();
            title = box->windowTitle();
            static_cast<QMessageBox*>(box)->accept();
        });
        dialogs->messageBox("Your file has transfered successfully", "Complete",
                            platform::MessageIcon::Exclamation);
        // Compared letter by letter with what was passed in, spelling included.
        QCOMPARE(text, QStringLiteral("Your file has transfered successfully"));
        QCOMPARE(title, QStringLiteral("Complete"));
    }

    void mainWindowKeepsItsTexts() {
        QTemporaryDir folder;
        testsupport::FakeServices fakes(folder.path());
        platform::Services services = fakes.services();
        // Built last and so destroyed first, while the fakes and the temporary folder still exist.
        shell::Form1 form(services);
        QCOMPARE(form.windowTitle(), QStringLiteral("Varnel Drives"));
        auto* strip = form.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        QStringList tabs;
        for (int i = 0; i < strip->count(); ++i)
            tabs << strip->tabText(i);
        QCOMPARE(tabs, (QStringList{"Map Control", "Transfer", "Configure", "About"}));
        QCOMPARE(form.findChild<QAbstractButton*>(QStringLiteral("Command20"))->text(),
                 QStringLiteral("Create New Directory"));
        // Here the ampersand stays, as text() is read directly and not through buttonTexts().
        QCOMPARE(form.findChild<QAbstractButton*>(QStringLiteral("cmdSysInfo"))->text(),
                 QStringLiteral("&System Info..."));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "tst_qt_translations.moc"
