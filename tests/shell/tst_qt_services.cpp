// The real settings store and the real message and input boxes.
#include "platform/qt/factories.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

#ifdef Q_OS_WIN
const char* const windowsStore = "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\MyApp";
#endif

// Runs answer on the modal box once it is on screen.
void whenModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

} // namespace

class QtServicesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir config_;

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Before the first QSettings, which fixes where the per-user store lives.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
#ifdef Q_OS_WIN
        QSettings(QString::fromLatin1(windowsStore), QSettings::NativeFormat).remove(QString());
#endif
    }

    void settingsRoundTrip() {
        auto settings = platform::makeSettings();
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape1", "False"),
                 QStringLiteral("False"));
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape6", "True"),
                 QStringLiteral("True"));
        QVERIFY(settings->saveSetting("MyApp", "Controls", "Shape1", "True"));
        QVERIFY(settings->saveSetting("MyApp", "Controls", "Shape6", "False"));
        QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape1", "False"),
                 QStringLiteral("True"));
        // A second store (the next start) finds the values in the per-user file.
        QCOMPARE(platform::makeSettings()->getSetting("MyApp", "Controls", "Shape6", "True"),
                 QStringLiteral("False"));
#ifdef Q_OS_WIN
        // Where the classic GetSetting and SaveSetting keep them.
        const QSettings registry(QString::fromLatin1(windowsStore), QSettings::NativeFormat);
        QCOMPARE(registry.value("Controls/Shape1").toString(), QStringLiteral("True"));
        QCOMPARE(registry.value("Controls/Shape6").toString(), QStringLiteral("False"));
#else
        QFile file(QDir(config_.path()).filePath("varnel/MyApp.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(content.contains("[Controls]") && content.contains("Shape1=True"),
                 content.constData());
#endif
    }

#ifndef _WIN32 // the registry has no file that a folder could stand in for
    void unwritableSettingsAreReported() {
        // A folder where the store's file should be: no user, root included, can write it.
        QVERIFY(QDir(config_.path()).mkpath("varnel/Other.conf"));
        QVERIFY(!platform::makeSettings()->saveSetting("Other", "Controls", "Shape1", "True"));
    }
#endif

    void messageBoxShowsTextTitleAndIconWithOkOnly_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << int(platform::MessageIcon::None) << int(QMessageBox::NoIcon);
        QTest::newRow("information")
            << int(platform::MessageIcon::Information) << int(QMessageBox::Information);
        QTest::newRow("exclamation")
            << int(platform::MessageIcon::Exclamation) << int(QMessageBox::Warning);
        QTest::newRow("critical") << int(platform::MessageIcon::Critical)
                                  << int(QMessageBox::Critical);
    }
    void messageBoxShowsTextTitleAndIconWithOkOnly() {
        QFETCH(int, icon);
        QFETCH(int, expected);
        auto dialogs = platform::makeDialogs();
        QString text, title;
        int shownIcon = -1;
        int buttons = 0;
        whenModal([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            shownIcon = int(box->icon());
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        dialogs->messageBox("Configuration Saved", "Success", platform::MessageIcon(icon));
        QCOMPARE(text, QStringLiteral("Configuration Saved"));
        QCOMPARE(title, QStringLiteral("Success"));
        QCOMPARE(shownIcon, expected);
        QCOMPARE(buttons, 1);
    }

    void inputBox_data() {
        QTest::addColumn<QString>("typed"); // empty: keep the default
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("answer");
        QTest::newRow("typed") << "WORKGROUP" << true << "WORKGROUP";
        QTest::newRow("default") << "" << true << "MSHOME";
        QTest::newRow("cancel") << "WORKGROUP" << false << "";
    }
    void inputBox() {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, answer);
        auto dialogs = platform::makeDialogs();
        QString prompt;
        whenModal([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            QVERIFY(dialog);
            prompt = dialog->labelText();
            if (!typed.isEmpty())
                dialog->setTextValue(typed);
            accept ? dialog->accept() : dialog->reject();
        });
        QCOMPARE(dialogs->inputBox("Enter the workgroup", "Varnel", "MSHOME"), answer);
        QCOMPARE(prompt, QStringLiteral("Enter the workgroup"));
    }
};

QTEST_MAIN(QtServicesTest)
#include "tst_qt_services.moc"
