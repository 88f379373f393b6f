/*
 * Checks folderNameProblem with two tables of byte strings: names it must accept, where the answer
 * is an empty string, and names it must refuse, where the answer is a non-empty reason. Qt Test
 * runs the slot ending in _data first and then calls its partner once per row. A few rows depend
 * on the platform, so "..." is accepted elsewhere but refused on Windows.
 */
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
#ifndef Q_OS_WIN
        QTest::newRow("three dots") << QByteArray("...");
#endif
        QTest::newRow("non-ASCII") << QByteArray("R\xC3\xA9sum\xC3\xA9s");
        // The longest accepted length; the "too long" row is one byte more, 256.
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
        // The explicit length 3 keeps the bytes from the NUL on; built from the literal alone, the
        // array would stop at "a" and test an ordinary name.
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
#ifdef Q_OS_WIN
        // Names that Windows would change or read as a device.
        QTest::newRow("three dots") << QByteArray("...");
        QTest::newRow("trailing dot") << QByteArray("Letters.");
        QTest::newRow("trailing space") << QByteArray("Letters ");
        QTest::newRow("device") << QByteArray("con");
        QTest::newRow("device with extension") << QByteArray("LPT1.txt");
        QTest::newRow("colon") << QByteArray("a:b");
        QTest::newRow("wildcard") << QByteArray("a*");
        QTest::newRow("control character") << QByteArray("a	b");
#else
        QTest::newRow("too long") << QByteArray(256, 'x');
#endif
    }
    void refusesNamesThatLeaveTheFolder() {
        QFETCH(QByteArray, name);
        const std::string why = folderNameProblem(name.toStdString());
        // Only the presence of a reason is checked, so its wording may change freely.
        QVERIFY2(!why.empty(), name.constData());
    }
};

QTEST_GUILESS_MAIN(FolderNamesTest)
#include "tst_folder_names.moc"
