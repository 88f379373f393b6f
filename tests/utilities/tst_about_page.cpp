/*
 * Checks that the buttons of the About page reach the shell with the right request, and that the
 * real shell turns a link into a run of xdg-open. The click tests build a Page, which joins real
 * buttons to the page under test through fake services and a given registry and shell. They then
 * click and compare what the shell, the dialogs or a script's log recorded. The registry file has
 * one path in a shared temporary folder, and init() deletes it so that no test sees a store left
 * by the one before.
 */
#include "platform/factories.h"
#include "platform/linux/reg_file_registry.h"
#include "platform/services.h"
#include "support/fake_services.h"
#include "utilities/about_page.h"
#include "utilities_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using utiltest::RecordingShell;

class TestAboutPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void supportLinksGoToTheShellOncePerClick_data();
    void supportLinksGoToTheShellOncePerClick();
    void linksAreFixedTexts();
    void sysInfoStartsTheToolOrSaysItIsUnavailable();
    void realShellHandsTheLinkToXdgOpen();

private:
    // Members are built in the order written here, and the order matters: services is built from
    // the fakes and from *files, and page takes the addresses of the three buttons, so page has to
    // stay last. Destruction runs backwards, so the page goes before what it uses.
    struct Page {
        Page(platform::Registry& registry, platform::Shell& shell, std::uintptr_t owner)
            : services{network, *files, registry, shell, settings, dialogs, session},
              page(
                  &sysInfo, &email, &website, [owner] { return owner; }, services) {
            network.answerNoNetwork();
        }
        testsupport::FakeNetwork network;
        testsupport::FakeSession session;
        testsupport::FakeSettings settings;
        testsupport::FakeDialogs dialogs;
        std::unique_ptr<platform::Files> files = platform::makeFiles();
        platform::Services services;
        QPushButton sysInfo{"&System Info..."};
        QPushButton email{"Support"};
        QPushButton website{"Home Page"};
        utilities::AboutPage page;
    };

    QTemporaryDir dir_;
    QString store_;
};

void TestAboutPage::initTestCase() {
    QVERIFY(dir_.isValid());
    store_ = dir_.filePath("registry.reg");
}

void TestAboutPage::init() {
    QFile::remove(store_);
}

void TestAboutPage::supportLinksGoToTheShellOncePerClick_data() {
    QTest::addColumn<bool>("emailButton");
    QTest::addColumn<QString>("link");
    QTest::newRow("cmdEmail") << true << "mailto:support@orlisk.example";
    QTest::newRow("cmdWebsite") << false << "http://www.orlisk.example/";
}

void TestAboutPage::supportLinksGoToTheShellOncePerClick() {
    QFETCH(bool, emailButton);
    QFETCH(QString, link);
    platform::RegFileRegistry registry(store_.toStdString());
    RecordingShell shell;
    // The owner value is arbitrary. It has to come back unchanged in the recorded link, which
    // shows that the page passed on what its owner function returned.
    Page page(registry, shell, 0x1234);
    QPushButton& button = emailButton ? page.email : page.website;

    button.click();
    QCOMPARE(shell.links.size(), 1);
    QCOMPARE(shell.links[0].owner, std::uintptr_t(0x1234));
    QCOMPARE(shell.links[0].target, link);
    QCOMPARE(shell.links[0].folder, QString("c:\\"));

    button.click(); // a second click opens a second message or page
    QCOMPARE(shell.links.size(), 2);
    QCOMPARE(shell.links[1].target, link);
    QVERIFY(shell.attempts.isEmpty());
    QVERIFY(page.dialogs.messages.isEmpty()); // the shell's answer is not looked at
}

void TestAboutPage::linksAreFixedTexts() {
    QCOMPARE(QString(utilities::SupportLink), QString("mailto:support@orlisk.example"));
    QVERIFY(QString(utilities::HomePageLink).startsWith("http://"));
}

void TestAboutPage::sysInfoStartsTheToolOrSaysItIsUnavailable() {
    const QString record = dir_.filePath("tool.log");
    const QString tool = dir_.filePath("tool");
    utiltest::writeTool(tool, record);
    auto realShell = platform::makeShell();
    platform::RegFileRegistry registry(store_.toStdString());
    // The recorder hands starts on to the real shell, so the script really runs and can write its
    // record.
    RecordingShell shell(realShell.get());
    Page page(registry, shell, 0);

    page.sysInfo.click();
    QCOMPARE(page.dialogs.messages.size(), 1);
    QCOMPARE(page.dialogs.messages[0].text,
             QString("System Information Is Unavailable At This Time"));

    // The store is read at every click: a tool recorded afterwards is found without a restart.
    utiltest::writeFile(store_,
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n"
                        "\"PATH\"=\"" +
                            tool.toUtf8() + "\"\r\n");
    page.sysInfo.click();
    // Still the one message from the first click, so the second click raised none.
    QCOMPARE(page.dialogs.messages.size(), 1);
    QCOMPARE(shell.started, QStringList{tool});
    QCOMPARE(utiltest::waitForRecord(record), tool.toUtf8() + "\nEND\n");
    QVERIFY(shell.links.isEmpty());
}

void TestAboutPage::realShellHandsTheLinkToXdgOpen() {
    const QString bin = dir_.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString log = dir_.filePath("xdg-open.log");
    utiltest::writeFile(bin + "/xdg-open",
                        "#!/bin/sh\n{ pwd; echo $#; printf '%s\\n' \"$1\"; echo END; } >> \"" +
                            log.toUtf8() + "\"\n",
                        true);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    // The program's own folder is not where links are opened from.
    const QString oldCwd = QDir::currentPath();
    // The test moves to a folder other than the root, so the "/" expected in the log cannot be an
    // inherited working folder.
    QDir::setCurrent(dir_.path());

    auto shell = platform::makeShell();
    platform::RegFileRegistry registry(store_.toStdString());
    Page page(registry, *shell, 0);
    page.email.click();
    // Waiting here keeps the two runs of the script from overlapping, so the order in the log is
    // the order of the clicks.
    const QByteArray first = utiltest::waitForRecord(log);
    page.website.click();
    QElapsedTimer timer;
    timer.start();
    QByteArray all;
    // The log already ends with END from the first click, so waitForRecord would return at once.
    // Counting the END lines tells when the second run is done.
    while (timer.elapsed() < 5000 && all.count("END\n") < 2) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            all = f.readAll();
        QTest::qSleep(10);
    }
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once.
    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);

    // The lines are the working folder, the number of arguments and the first argument, so the
    // link arrived whole as one argument.
    QCOMPARE(first, QByteArray("/\n1\nmailto:support@orlisk.example\nEND\n"));
    QCOMPARE(all, first + "/\n1\nhttp://www.orlisk.example/\nEND\n");
}

// QPushButton needs a QApplication, which this macro creates.
QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"
