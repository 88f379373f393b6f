/*
 * Checks the share listing from end to end by starting the lister program in the client namespace
 * and comparing the lines it prints. Some tests go through the window and get its runs, others go
 * through a single enumeration and get its CODE and REC lines, and the first test uses the second
 * way to learn the order expected of the first. All of them share one running LAN, so the test
 * that switches a computer off has to come after those that need it.
 */
#include "lan_runs.h"
#include "support/lan_fixture.h"

#include <QElapsedTimer>
#include <QTest>

using testsupport::LanFixture;
using namespace lanruns;

// Lists the shares of a workgroup of real Samba servers on a LAN of network namespaces: two
// NetBIOS servers (SMB1, nmbd), of which VNBALPHA also announces itself by WS-Discovery, and a
// modern one that only wsdd announces. The LAN is started once: electing its master browser
// takes about half a minute.
class TestLanListing : public QObject {
    Q_OBJECT

    LanFixture lan{QVector<LanFixture::Kind>{{QStringLiteral("VNBALPHA"), true, true},
                                             {QStringLiteral("VNBBETA"), true, false},
                                             {QStringLiteral("VWSGAMMA"), false, true}}};
    // Filled by the fixture's start and shown as the reason when the tests are skipped or fail.
    QString skipReason;

    WindowResult window(const QString& name, int refreshes = 0) {
        return runWindow(lan, name, refreshes);
    }
    QStringList enumerate(const QString& type, const QString& name, QString* done = nullptr) {
        return runEnumeration(lan, type, name, done);
    }

    // The two disk shares expected of a computer: VNBALPHA gives \\VNBALPHA\pub_VNBALPHA and
    // \\VNBALPHA\docs_VNBALPHA. It is a set, so comparisons with it ignore the order of the two.
    QSet<QString> sharesOf(const QString& computer) {
        return {QStringLiteral("\\\\%1\\pub_%1").arg(computer),
                QStringLiteral("\\\\%1\\docs_%1").arg(computer)};
    }

private slots:
    void initTestCase() {
        if (lan.start(&skipReason))
            return;
        // A machine that cannot provide the LAN skips the tests; a LAN that could be provided but
        // did not come up is a failure.
        if (lan.unavailable())
            QSKIP(qPrintable(skipReason));
        QFAIL(qPrintable(skipReason));
    }
    void cleanupTestCase() { lan.stop(); }

    void listsEveryComputersDiskShares() {
        const WindowResult result = window(QString::fromLatin1(LanFixture::Workgroup));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.asked, 1);
        QCOMPARE(result.runs.size(), 1);
        const QStringList& lines = result.runs[0].lines;
        // The computers in the order of the workgroup's enumeration, each once with its shares
        // together: the browse list's first, then the one found only by WS-Discovery.
        const QStringList computers =
            enumerate(QStringLiteral("any"), QString::fromLatin1(LanFixture::Workgroup));
        // The CODE line and one REC line for each of the three computers. The indexes below rely
        // on this check.
        QCOMPARE(computers.size(), 4);
        QVERIFY(computers[0] == QLatin1String("CODE 0"));
        // Split at the backslashes, "REC 0 2 2 \\VNBALPHA" has the fields "REC 0 2 2 ", "" and
        // "VNBALPHA", so field 2 is the bare name.
        const QString first = computers[1].section(u'\\', 2);
        const QString second = computers[2].section(u'\\', 2);
        // Either NetBIOS server may come first. The window's lines are then checked against the
        // order found here.
        QCOMPARE(QSet<QString>({first, second}),
                 QSet<QString>({QStringLiteral("VNBALPHA"), QStringLiteral("VNBBETA")}));
        QCOMPARE(computers[3], QStringLiteral("REC 0 2 2 \\\\VWSGAMMA"));
        // Three computers with two disk shares each. The sets below would hide a repeated line,
        // and their iterators need all six lines to exist.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(QSet<QString>(lines.begin(), lines.begin() + 2), sharesOf(first));
        QCOMPARE(QSet<QString>(lines.begin() + 2, lines.begin() + 4), sharesOf(second));
        QCOMPARE(QSet<QString>(lines.begin() + 4, lines.end()),
                 sharesOf(QStringLiteral("VWSGAMMA")));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("laser")), qPrintable(line));
        QVERIFY(result.messages.isEmpty());
    }

    void refreshGivesTheSameList() {
        const WindowResult result = window(QString::fromLatin1(LanFixture::Workgroup), 2);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 3);
        QCOMPARE(result.runs[0].lines.size(), 6);
        // Compared as lists, so a refresh must keep the order as well as the content.
        QCOMPARE(result.runs[1].lines, result.runs[0].lines);
        QCOMPARE(result.runs[2].lines, result.runs[0].lines);
        QCOMPARE(result.asked, 1);
    }

    void namesThatListNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("wrong workgroup") << QStringLiteral("NOSUCHGROUP");
        QTest::newRow("cancel") << QStringLiteral("--cancel");
        QTest::newRow("default Here") << QStringLiteral("Here");
        QTest::newRow("one computer") << QStringLiteral("VNBALPHA");
        QTest::newRow("one computer as a path") << QStringLiteral("\\\\VNBALPHA");
        QTest::newRow("unsafe name") << QStringLiteral("VARNELLAN/../x");
    }
    void namesThatListNothing() {
        QFETCH(QString, name);
        QElapsedTimer timer;
        timer.start();
        const WindowResult result = window(name);
        QCOMPARE(result.exitCode, 0);
        // One run without lines means that the window opened and finished its listing with an
        // empty result, unlike a lister that printed no RUN at all.
        QCOMPARE(result.runs.size(), 1);
        QCOMPARE(result.runs[0].lines, QStringList());
        QVERIFY(result.messages.isEmpty());
        // The time includes starting the lister in the client namespace, so the bound is on the
        // whole run.
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    }

    void enumerationTypes() {
        const QStringList any = enumerate(QStringLiteral("any"), QStringLiteral("\\\\VNBALPHA"));
        QCOMPARE(any, (QStringList{QStringLiteral("CODE 0"),
                                   QStringLiteral("REC 1 3 1 \\\\VNBALPHA\\pub_VNBALPHA"),
                                   QStringLiteral("REC 1 3 1 \\\\VNBALPHA\\docs_VNBALPHA"),
                                   QStringLiteral("REC 2 3 1 \\\\VNBALPHA\\laser")}));
        const QStringList disk = enumerate(QStringLiteral("disk"), QStringLiteral("\\\\VNBALPHA"));
        // The first three lines are CODE and the two shares of type 1; the printer share, of type
        // 2, is what the disk request leaves out.
        QCOMPARE(disk, any.mid(0, 3));
        const QStringList group =
            enumerate(QStringLiteral("disk"), QString::fromLatin1(LanFixture::Workgroup));
        // Computers have type 0, yet a disk request on the workgroup still returns all three.
        // Otherwise the window could not go on from them to their shares.
        QCOMPARE(group.size(), 4);
        QVERIFY(group.contains(QStringLiteral("REC 0 2 2 \\\\VNBALPHA")));
        QVERIFY(group.contains(QStringLiteral("REC 0 2 2 \\\\VNBBETA")));
        QVERIFY(group.contains(QStringLiteral("REC 0 2 2 \\\\VWSGAMMA")));
        // Without a request record the enumeration starts at the top and gives the workgroup
        // itself, with display type 1 where computers have 2 and shares 3.
        QCOMPARE(enumerate(QStringLiteral("any"), QStringLiteral("--network")),
                 (QStringList{QStringLiteral("CODE 0"),
                              QStringLiteral("REC 0 1 2 ") + LanFixture::Workgroup}));
        // A computer that does not answer: the open tells it when it knows at once, otherwise
        // the first batch request does.
        QString done;
        const QStringList nobody =
            enumerate(QStringLiteral("disk"), QStringLiteral("\\\\VNBNOBODY"), &done);
        // In "DONE 53 120" field 1 is the last code and field 2 the milliseconds. Both ways of
        // failing are accepted, but each must report 53 and stay below 5 seconds.
        QVERIFY2(nobody == QStringList{QStringLiteral("CODE 53")} ||
                     (nobody == QStringList{QStringLiteral("CODE 0")} &&
                      done.section(u' ', 1, 1) == QLatin1String("53")),
                 qPrintable(nobody.join(u',') + u' ' + done));
        QVERIFY2(done.section(u' ', 2).toInt() < 5000, qPrintable(done));
    }

    // Runs last: the computer stays off.
    void computerSwitchedOff() {
        // Qt Test runs the slots in the order they are declared, so a test added below this one
        // would find VNBBETA missing.
        lan.switchOff(QStringLiteral("VNBBETA"));
        QElapsedTimer timer;
        timer.start();
        const WindowResult result = window(QString::fromLatin1(LanFixture::Workgroup));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        const QStringList& lines = result.runs[0].lines;
        // Two computers remain with two shares each, and the one that is off must neither add
        // lines nor keep the others from being listed.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()),
                 sharesOf(QStringLiteral("VNBALPHA")) + sharesOf(QStringLiteral("VWSGAMMA")));
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    }
};

// The window lives in the lister's process, so this one needs no GUI application.
QTEST_GUILESS_MAIN(TestLanListing)
#include "tst_lan_listing.moc"
