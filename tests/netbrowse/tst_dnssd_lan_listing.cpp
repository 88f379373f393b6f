// Computers that announce their SMB service by DNS-SD only (their own avahi-daemon), listed
// beside a WS-Discovery one by the Path Information window of a client that runs the desktop's
// avahi-daemon, and connected by the name shown.
#include "lan_runs.h"
#include "support/lan_fixture.h"

#include <QSet>
#include <QTest>

using testsupport::LanFixture;
using namespace lanruns;

class TestDnssdLanListing : public QObject {
    Q_OBJECT

    // name, NetBIOS, wsdd, hardened, IPv6 only, llmnrd, avahi-daemon, workgroup
    LanFixture lan{QVector<LanFixture::Kind>{
        {QStringLiteral("VNDSD"), false, false, false, false, false, true},
        // Announced by DNS-SD too, but in another workgroup: its own SMB answer says so.
        {QStringLiteral("VNDSX"), false, false, false, false, false, true,
         QStringLiteral("OTHERGRP")},
        // Found by both WS-Discovery and DNS-SD: listed once.
        {QStringLiteral("VNBOTH"), false, true, false, false, false, true}}};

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

    void listsEachComputerOfTheGroupOnce() {
        lan.setClientAvahi(true);
        const WindowResult result = runWindow(lan, QString::fromLatin1(LanFixture::Workgroup));
        lan.setClientAvahi(false);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        const QStringList& lines = result.runs[0].lines;
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()),
                 sharesOf(QStringLiteral("VNBOTH")) + sharesOf(QStringLiteral("VNDSD")));
        QCOMPARE(lines.size(), 4);
        QVERIFY(result.messages.isEmpty());
    }

    // Each computer announced by DNS-SD is asked for its group: the one of another workgroup
    // is left out, and the ones found are given with the address that answered.
    void dnssdComputersOfTheGroupOnly() {
        lan.setClientAvahi(true);
        QByteArray output;
        lan.runInClient(QStringLiteral(LAN_LISTER),
                        {QStringLiteral("sources"), QString::fromLatin1(LanFixture::Workgroup)},
                        &output, 30000, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        lan.setClientAvahi(false);
        const QString text = QString::fromUtf8(output);
        QVERIFY2(text.contains(QStringLiteral(" VNDSD 10.77.0.11\n")), output.constData());
        QVERIFY2(text.contains(QStringLiteral(" VNBOTH 10.77.0.13\n")), output.constData());
        QVERIFY2(!text.contains(QStringLiteral("VNDSX")), output.constData());
    }

    // The desktop without avahi-daemon: the listing works as before, without DNS-SD.
    void withoutAvahiTheOtherSourcesStillList() {
        const WindowResult result = runWindow(lan, QString::fromLatin1(LanFixture::Workgroup));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.runs.size(), 1);
        const QStringList& lines = result.runs[0].lines;
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), sharesOf(QStringLiteral("VNBOTH")));
    }

    void connectsByTheNameShown() {
        QByteArray output;
        lan.runInClient(QStringLiteral(NAMES_CONNECTOR),
                        {QStringLiteral("connect"), QStringLiteral("\\\\VNDSD\\pub_VNDSD")},
                        &output, 60000);
        const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).startsWith(QLatin1String("CODE 0 ")), output.constData());
        QCOMPARE(lines.value(1), QStringLiteral("NOTE \\\\VNDSD\\pub_VNDSD"));
    }
};

QTEST_GUILESS_MAIN(TestDnssdLanListing)
#include "tst_dnssd_lan_listing.moc"
