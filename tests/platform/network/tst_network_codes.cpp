// The network client's whole table of codes against a real smbd and GVfs session. CTest runs it
// in a German and in a C session: the codes must not depend on the language of GIO's messages.
#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "support/samba_gvfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <glib.h>

#include <cerrno>
#include <clocale>
#include <cstring>

class NetworkCodesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void codeTable_data();
    void codeTable();

private:
    std::uint32_t connect(const QString& local, const QString& remote) {
        return network_->addConnection(
            platform::diskShare(local.toStdString(), remote.toStdString()), std::string(),
            std::nullopt, 1);
    }
    std::uint32_t disconnect(const QString& local) {
        return network_->cancelConnection(local.toStdString(), 1, false);
    }

    testsupport::SambaGvfs shares_;
    std::unique_ptr<platform::NetworkClient> network_;
};

void NetworkCodesTest::initTestCase() {
    // LANGUAGE=de from CTest: the session must really speak German, or this proves nothing.
    if (qgetenv("LANGUAGE").startsWith("de")) {
        if (!std::setlocale(LC_ALL, ""))
            QSKIP("the de_DE.UTF-8 locale is not generated (scripts/install-packages.sh does it)");
        QVERIFY2(std::strcmp(g_strerror(ENOENT), "No such file or directory") != 0,
                 "system messages are not translated (package libc-l10n)");
    }
    QString why;
    // gvfsd and its SMB backend inherit this process's language.
    if (!shares_.start(&why))
        QSKIP(qPrintable(why));
    network_ = platform::makeNetworkClient();
}

void NetworkCodesTest::cleanup() {
    testsupport::SambaGvfs::disconnectAll(*network_);
}

void NetworkCodesTest::cleanupTestCase() {
    if (network_)
        cleanup();
    shares_.stop();
}

void NetworkCodesTest::codeTable_data() {
    // before: "" or a share that drive F: is connected to first; action: connect (local,
    // remote), disconnect (local), or disconnect while a file on F: is open.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<uint>("code");
    auto row = [](const char* name, const char* before, const char* action, const char* local,
                  const char* remote, uint code) {
        QTest::newRow(name) << before << action << local << remote << code;
    };
    const char* docs = "\\\\127.0.0.1\\docs";
    row("connected", "", "connect", "F:", docs, 0);
    row("disconnected", docs, "disconnect", "F:", "", 0);
    row("missing share", "", "connect", "F:", "\\\\127.0.0.1\\nosuchshare", 67);
    row("missing folder in the share", "", "connect", "F:", "\\\\127.0.0.1\\docs\\nofolder", 67);
    row("refused host", "", "connect", "F:", "\\\\127.0.0.2\\docs", 53);
    row("unknown host name", "", "connect", "F:", "\\\\no-such-host.invalid\\docs", 53);
    row("password share", "", "connect", "F:", "\\\\127.0.0.1\\secret", 1326);
    row("drive already assigned", docs, "connect", "F:", "\\\\127.0.0.1\\public", 85);
    row("not a drive name", "", "connect", "FF", docs, 1200);
    row("drive not connected", "", "disconnect", "G:", "", 2250);
    row("files open on the drive", docs, "disconnect open", "F:", "", 2404);
}

void NetworkCodesTest::codeTable() {
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(uint, code);
    if (!before.isEmpty())
        QCOMPARE(connect(QStringLiteral("F:"), before), 0u);
    QFile open;
    if (action == QLatin1String("disconnect open")) {
        const auto mapped = platform::linux_drives::findDrive("F:");
        QVERIFY(mapped);
        open.setFileName(QString::fromStdString(mapped->linkPath) + QStringLiteral("/readme.txt"));
        QVERIFY(open.open(QIODevice::ReadOnly));
    }
    QElapsedTimer timer;
    timer.start();
    const std::uint32_t result =
        action == QLatin1String("connect") ? connect(local, remote) : disconnect(local);
    QCOMPARE(result, std::uint32_t(code));
    QVERIFY2(timer.elapsed() < 8000, "an answer must come in seconds");
}

QTEST_GUILESS_MAIN(NetworkCodesTest)
#include "tst_network_codes.moc"
