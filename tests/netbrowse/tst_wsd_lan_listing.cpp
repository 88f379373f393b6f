#include "lan_runs.h"
#include "support/gvfs_session.h"
#include "support/keyring_daemon.h"
#include "support/lan_fixture.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using testsupport::LanFixture;
using namespace lanruns;

// A workgroup of modern servers: SMB2 and later only, no NetBIOS, each announced by wsdd. The
// Path Information window finds them by WS-Discovery alone. VWSHARD refuses guests (SMB3.1.1,
// encryption and signing required): it is listed only for a user who stored its password.
// VWSGAMMA6 has only its IPv6 link-local address and answers only on ff02::c.
class TestWsdLanListing : public QObject {
    Q_OBJECT

    LanFixture lan{
        QVector<LanFixture::Kind>{{QStringLiteral("VWSALPHA"), false, true},
                                  {QStringLiteral("VWSBETA"), false, true},
                                  {QStringLiteral("VWSGAMMA6"), false, true, false, true},
                                  {QStringLiteral("VWSHARD"), false, true, true}}};

    static QSet<QString> sharesOf(const QString& computer) {
        return {QStringLiteral("\\\\%1\\pub_%1").arg(computer),
                QStringLiteral("\\\\%1\\docs_%1").arg(computer)};
    }

private slots:
    void initTestCase() {
        QString why;
        if (lan.start(&why, 30000))
            return;
        if (lan.unavailable())
            QSKIP(qPrintable(why));
        QFAIL(qPrintable(why));
    }
    void cleanupTestCase() { lan.stop(); }

    // Exactly the disk shares: no printer, no "$" share; the computers in name order, each
    // computer's shares together, the IPv6-only one among them. The workgroup is matched
    // ignoring case.
    void listsExactlyTheDiskShares_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("as announced") << QString::fromLatin1(LanFixture::Workgroup);
        QTest::newRow("lower case") << QString::fromLatin1(LanFixture::Workgroup).toLower();
    }
    void listsExactlyTheDiskShares() {
        QFETCH(QString, name);
        const WindowResult result = runWindow(lan, name, 1);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 2);
        const QStringList& lines = result.runs[0].lines;
        QCOMPARE(lines.size(), 6);
        QCOMPARE(QSet<QString>(lines.begin(), lines.begin() + 2),
                 sharesOf(QStringLiteral("VWSALPHA")));
        QCOMPARE(QSet<QString>(lines.begin() + 2, lines.begin() + 4),
                 sharesOf(QStringLiteral("VWSBETA")));
        QCOMPARE(QSet<QString>(lines.begin() + 4, lines.end()),
                 sharesOf(QStringLiteral("VWSGAMMA6")));
        QCOMPARE(result.runs[1].lines, lines);
        QVERIFY(result.messages.isEmpty());
    }

    void workgroupLevelHoldsTheComputers() {
        QCOMPARE(
            runEnumeration(lan, QStringLiteral("disk"), QString::fromLatin1(LanFixture::Workgroup)),
            (QStringList{QStringLiteral("CODE 0"), QStringLiteral("REC 0 2 2 \\\\VWSALPHA"),
                         QStringLiteral("REC 0 2 2 \\\\VWSBETA"),
                         QStringLiteral("REC 0 2 2 \\\\VWSGAMMA6"),
                         QStringLiteral("REC 0 2 2 \\\\VWSHARD")}));
    }

    void otherWorkgroupListsNothing() {
        QElapsedTimer timer;
        timer.start();
        const WindowResult result = runWindow(lan, QStringLiteral("OTHERGROUP"));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        QCOMPARE(result.runs[0].lines, QStringList());
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    }

    // The hardened computer is left out while no password is stored for it, and listed with the
    // password stored in the desktop keyring, as connect would use it.
    void hardenedComputerNeedsItsStoredPassword() {
        testsupport::GvfsSession session;
        testsupport::KeyringDaemon keyring;
        QString why;
        if (!session.start(&why) || !keyring.start(&why))
            QSKIP(qPrintable(why));
        const QString workgroup = QString::fromLatin1(LanFixture::Workgroup);
        const QSet<QString> others = sharesOf(QStringLiteral("VWSALPHA")) +
                                     sharesOf(QStringLiteral("VWSBETA")) +
                                     sharesOf(QStringLiteral("VWSGAMMA6"));

        WindowResult result = runWindow(lan, workgroup);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        QCOMPARE(QSet<QString>(result.runs[0].lines.begin(), result.runs[0].lines.end()), others);

        QVERIFY(keyring.storeNetworkPassword(QString::fromLatin1(LanFixture::hardenedUser()),
                                             QStringLiteral("vwshard"),
                                             LanFixture::HardenedPassword));
        result = runWindow(lan, workgroup);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        const QStringList& lines = result.runs[0].lines;
        QCOMPARE(lines.size(), 8);
        QCOMPARE(QSet<QString>(lines.begin(), lines.begin() + 6), others);
        QCOMPARE(QSet<QString>(lines.begin() + 6, lines.end()),
                 sharesOf(QStringLiteral("VWSHARD")));
        keyring.stop();
        session.stop();
    }

    // Runs last. One computer still announces itself but no longer answers SMB, the other is
    // gone altogether: the remaining one is listed, without waiting long for the others.
    void silentComputersAreSkipped() {
        lan.switchOff(QStringLiteral("VWSBETA"));
        QElapsedTimer timer;
        timer.start();
        const WindowResult result = runWindow(lan, QString::fromLatin1(LanFixture::Workgroup));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        QCOMPARE(QSet<QString>(result.runs[0].lines.begin(), result.runs[0].lines.end()),
                 sharesOf(QStringLiteral("VWSALPHA")) + sharesOf(QStringLiteral("VWSGAMMA6")));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestWsdLanListing)
#include "tst_wsd_lan_listing.moc"
