// Computers without NetBIOS, on a namespace LAN, connected by the name the user types: one
// announced by WS-Discovery only (wsdd), one whose name llmnrd answers (LLMNR, as Windows 10/11
// answer), a hardened one (encryption required, no guests) announced by wsdd, one with its own
// avahi-daemon (multicast DNS, "name.local"), and one that has only its
// IPv6 link-local address and answers LLMNR and multicast DNS over IPv6 alone. The network client
// runs in the client namespace with its own GVfs session and keyring (names_connector).
#include "support/lan_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using testsupport::LanFixture;

class TestNamesLan : public QObject {
    Q_OBJECT

    // name, NetBIOS, wsdd, hardened, IPv6 only, llmnrd, avahi-daemon
    LanFixture lan{QVector<LanFixture::Kind>{
        {QStringLiteral("VNWSD"), false, true},
        {QStringLiteral("VNHARD"), false, true, true},
        {QStringLiteral("VNLLM"), false, false, false, false, true},
        {QStringLiteral("VNMDN"), false, false, false, false, false, true},
        {QStringLiteral("VNSIX"), false, false, false, true, true, true}}};

    struct Run {
        int exitCode = -1;
        QStringList lines;
    };
    Run connector(const QStringList& arguments, const QStringList& environment = {}) {
        QByteArray output;
        Run run;
        run.exitCode = lan.runInClient(QStringLiteral(NAMES_CONNECTOR), arguments, &output, 60000,
                                       environment);
        run.lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        return run;
    }
    QString addressOf(const QString& name) const {
        for (const LanFixture::Server& server : lan.servers())
            if (server.name == name)
                return server.address;
        return {};
    }

private slots:
    void initTestCase() {
        QString why;
        if (!lan.start(&why, 30000)) {
            if (lan.unavailable())
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
        for (const LanFixture::Server& server : lan.servers()) {
            const QString folder = QFileInfo(server.config).path();
            QFile pub(folder + QStringLiteral("/pub/hello.txt"));
            QFile docs(folder + QStringLiteral("/docs/report.txt"));
            QVERIFY(pub.open(QIODevice::WriteOnly) && docs.open(QIODevice::WriteOnly));
        }
    }
    void cleanupTestCase() { lan.stop(); }

    // Each way of finding a name gives the address of the computer that answered.
    void locatesTheComputerThatAnswers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how"); // '|' between the ways that may answer first
        QTest::addColumn<QString>("computer");
        QTest::newRow("WS-Discovery") << "VNWSD"
                                      << "WS-Discovery"
                                      << "VNWSD";
        QTest::newRow("LLMNR") << "VNLLM"
                               << "LLMNR"
                               << "VNLLM";
        QTest::newRow("LLMNR, other case") << "vnllm"
                                           << "LLMNR"
                                           << "VNLLM";
        QTest::newRow("mDNS, bare name") << "VNMDN"
                                         << "mDNS"
                                         << "VNMDN";
        QTest::newRow("mDNS, .local") << "vnmdn.local"
                                      << "mDNS"
                                      << "VNMDN";
        // Scoped, in the form Windows and Samba read in a network path.
        QTest::newRow("IPv6 only") << "VNSIX"
                                   << "LLMNR|mDNS"
                                   << "";
        QTest::newRow("IPv6 only, .local") << "vnsix.local"
                                           << "mDNS"
                                           << "";
    }
    void locatesTheComputerThatAnswers() {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(QString, computer);
        const Run run = connector({QStringLiteral("locate"), name});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 1);
        const QStringList words = run.lines[0].split(u' ');
        QCOMPARE(words.size(), 4);
        QCOMPARE(words[0], QStringLiteral("LOCATED"));
        QVERIFY2(how.split(u'|').contains(words[1]), qPrintable(words[1]));
        if (computer.isEmpty())
            QVERIFY2(
                QRegularExpression(QStringLiteral("^fe80-[0-9a-f-]+s[0-9]+\\.ipv6-literal\\.net$"))
                    .match(words[2])
                    .hasMatch(),
                qPrintable(words[2]));
        else
            QCOMPARE(words[2], addressOf(computer));
        qInfo("%s found by %s in %s ms", qPrintable(name), qPrintable(words[1]),
              qPrintable(words[3]));
    }

    // A name the system's resolver knows is left to it, without waiting for the link.
    void aNameTheSystemKnowsIsLeftToIt() {
        QVERIFY(lan.setClientHosts(QStringLiteral("10.77.0.11 vnhosted")));
        const Run run = connector({QStringLiteral("locate"), QStringLiteral("VNHOSTED")});
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].startsWith(QLatin1String("NONE ")), qPrintable(run.lines[0]));
        // Well below the NetBIOS query that would otherwise be waited out.
        QVERIFY2(run.lines[0].mid(5).toInt() < 700, qPrintable(run.lines[0]));
    }

    void nobodyAnswersForAnUnknownName() {
        const Run run = connector({QStringLiteral("locate"), QStringLiteral("VNNOBODY")});
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].startsWith(QLatin1String("NONE ")), qPrintable(run.lines[0]));
        // Bounded: about two seconds, with room for a slow machine.
        QVERIFY2(run.lines[0].mid(5).toInt() < 4000, qPrintable(run.lines[0]));
    }

    // Mapped by the name as typed: the drive shows the share's files, its note keeps the
    // name, and Unmap finds the mount made by address.
    void connectsByTheNameTyped_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("file");
        QTest::newRow("WS-Discovery only") << "\\\\VNWSD\\pub_VNWSD"
                                           << "hello.txt";
        // The same share by its address, as before: no look-up is made for an address.
        QTest::newRow("by address") << "\\\\10.77.0.11\\pub_VNWSD"
                                    << "hello.txt";
        QTest::newRow("LLMNR") << "\\\\VNLLM\\pub_VNLLM"
                               << "hello.txt";
        QTest::newRow("mDNS") << "\\\\vnmdn.local\\docs_VNMDN"
                              << "report.txt";
        QTest::newRow("IPv6 link-local only") << "\\\\VNSIX\\pub_VNSIX"
                                              << "hello.txt";
    }
    void connectsByTheNameTyped() {
        QFETCH(QString, remote);
        QFETCH(QString, file);
        const Run run = connector({QStringLiteral("connect"), remote});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.value(0).startsWith(QLatin1String("CODE 0 ")),
                 qPrintable(run.lines.join(u'|')));
        QCOMPARE(run.lines.mid(1),
                 (QStringList{QStringLiteral("NOTE ") + remote, QStringLiteral("FILE ") + file,
                              QStringLiteral("UNMAP 0")}));
        qInfo("%s connected in %s ms", qPrintable(remote),
              qPrintable(run.lines[0].section(u' ', 2)));
    }

    // The password stored for the name is the one used, though the mount is made by address;
    // without it the hardened server refuses the guest.
    void usesThePasswordStoredForTheName() {
        const QString remote = QStringLiteral("\\\\VNHARD\\pub_VNHARD");
        const Run stored = connector(
            {QStringLiteral("connect"), remote},
            {QStringLiteral("NAMES_STORED_USER=") + QString::fromLatin1(LanFixture::hardenedUser()),
             QStringLiteral("NAMES_STORED_PASSWORD=") +
                 QString::fromLatin1(LanFixture::HardenedPassword)});
        QVERIFY2(stored.lines.value(0).startsWith(QLatin1String("CODE 0 ")),
                 qPrintable(stored.lines.join(u'|')));
        QCOMPARE(stored.lines.mid(1),
                 (QStringList{QStringLiteral("NOTE ") + remote, QStringLiteral("FILE hello.txt"),
                              QStringLiteral("UNMAP 0")}));
        const Run none = connector({QStringLiteral("connect"), remote});
        QVERIFY2(none.lines.value(0).startsWith(QLatin1String("CODE 1326 ")),
                 qPrintable(none.lines.join(u'|')));
    }

    void unknownNameIsNotFound() {
        const Run run = connector({QStringLiteral("connect"), QStringLiteral("\\\\VNNOBODY\\pub")});
        QVERIFY2(run.lines.value(0).startsWith(QLatin1String("CODE 53 ")),
                 qPrintable(run.lines.join(u'|')));
        qInfo("an unknown name fails after %s ms", qPrintable(run.lines[0].section(u' ', 2)));
    }
};

QTEST_GUILESS_MAIN(TestNamesLan)
#include "tst_names_lan.moc"
