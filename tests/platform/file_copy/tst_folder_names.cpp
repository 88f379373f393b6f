#include "platform/folder_names.h"

#include <QTest>

using platform::folderNameProblem;

class FolderNamesTest : public QObject {
    Q_OBJECT
private slots:
    void acceptsOrdinaryNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("Letters");
        QTest::newRow("spaces inside") << QByteArray("Tax 2026");
        QTest::newRow("leading dot") << QByteArray(".hidden");
        QTest::newRow("three dots") << QByteArray("...");
        QTest::newRow("non-ASCII") << QByteArray("R\xC3\xA9sum\xC3\xA9s");
        QTest::newRow("255 bytes") << QByteArray(255, 'x');
    }
    void acceptsOrdinaryNames() {
        QFETCH(QByteArray, name);
        QCOMPARE(folderNameProblem(name.toStdString()), std::string());
    }

    void refusesNamesThatLeaveTheFolder_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("dot") << QByteArray(".");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("slash") << QByteArray("a/b");
        QTest::newRow("leading slash") << QByteArray("/etc");
        QTest::newRow("parent by slash") << QByteArray("../outside");
        QTest::newRow("backslash") << QByteArray("a\\b");
        QTest::newRow("parent by backslash") << QByteArray("..\\outside");
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
        QTest::newRow("too long") << QByteArray(256, 'x');
    }
    void refusesNamesThatLeaveTheFolder() {
        QFETCH(QByteArray, name);
        const std::string why = folderNameProblem(name.toStdString());
        QVERIFY2(!why.empty(), name.constData());
    }
};

QTEST_GUILESS_MAIN(FolderNamesTest)
#include "tst_folder_names.moc"
