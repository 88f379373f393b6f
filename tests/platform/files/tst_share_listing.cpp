// Folders of a GVfs-mounted share listed by the Linux files service, against a real smbd on
// 127.0.0.1:445 and a private GVfs session: one GIO enumeration with the types, a big folder
// listed however long it takes while entries keep coming, a bound when the share stops
// answering, and the names a message gives such a folder's drive.

#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "support/samba_gvfs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PID of this session's own `program` (a GVfs daemon): its command line or its environment
// names the session's folder.
qint64 sessionProcess(const QString& program, const QString& sessionFolder) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray command = procFile(pid, "cmdline");
        // The program itself, not one whose name starts alike (gvfsd-smb-browse).
        if (command.left(command.indexOf('\0')) != program.toLocal8Bit())
            continue;
        const QByteArray marker = sessionFolder.toLocal8Bit();
        if (command.contains(marker) || procFile(pid, "environ").contains(marker))
            return pid;
    }
    return 0;
}

// Stops a process for as long as it lives (SIGSTOP), then lets it go on (SIGCONT).
class Paused {
public:
    explicit Paused(qint64 pid) : pid_(pid) { ::kill(pid_t(pid_), SIGSTOP); }
    ~Paused() { ::kill(pid_t(pid_), SIGCONT); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    qint64 pid_;
};

} // namespace

class ShareListingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsNamesAndTypesInOneEnumeration();
    void aBigFolderIsListedWhileEntriesKeepComing();
    void aListingThatStallsMidwayGivesUpAfterTheBound();
    void aShareThatStopsAnsweringIsBounded();
    void aShareFolderNamesItsDrive_data();
    void aShareFolderNamesItsDrive();

private:
    static constexpr int hugeCount = 50000;
    // Lists folder again and again until it is listed or waitMs has passed.
    platform::FolderListing listedAgain(const std::string& folder, int waitMs) {
        QElapsedTimer waited;
        waited.start();
        platform::FolderListing listing;
        do {
            QTest::qWait(100);
            listing = files_->listFolder(folder);
        } while (!listing.listed() && waited.elapsed() < waitMs);
        return listing;
    }
    qint64 smbDaemon() const {
        return sessionProcess(QStringLiteral("/usr/libexec/gvfsd-smb"),
                              shares_.session.runtimeDir());
    }

    testsupport::SambaGvfs shares_;
    std::unique_ptr<platform::NetworkClient> network_;
    std::unique_ptr<platform::Files> files_;
    std::string drive_; // the F: link
};

void ShareListingTest::initTestCase() {
    QString why;
    if (!shares_.start(&why))
        QSKIP(qPrintable(why));
    const QString share = shares_.samba.shareFolder(QStringLiteral("public"));
    QVERIFY(QDir(share).mkpath(QStringLiteral("big/sub")));
    for (int i = 0; i < 300; ++i) {
        QFile file(share + QStringLiteral("/big/file%1.txt").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir(share).mkpath(QStringLiteral("big/.hidden"));
    // More entries than the share's daemon sends within the bound (about 47 us each).
    QVERIFY(QDir(share).mkpath(QStringLiteral("huge")));
    const QByteArray huge = QFile::encodeName(share) + "/huge/entry-";
    for (int i = 0; i < hugeCount; ++i) {
        const int fd = ::open((huge + QByteArray::number(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    network_ = platform::makeNetworkClient();
    QCOMPARE(network_->addConnection(platform::diskShare("F:", "\\\\127.0.0.1\\public"),
                                     std::string(), std::nullopt, 0),
             0u);
    drive_ = platform::linux_drives::drivesFolder() + "/F:";
    files_ = platform::makeFiles();
}

void ShareListingTest::cleanupTestCase() {
    if (network_)
        network_->cancelConnection("F:", 0, true);
    shares_.stop();
}

// Through the FUSE path, readdir gives no types (each file would be looked up over the network
// on its own). The listing goes to the share itself: it answers even while the FUSE daemon is
// stopped, which a readdir or a lookup per file through the FUSE path could not.
void ShareListingTest::listsNamesAndTypesInOneEnumeration() {
    const qint64 fuse =
        sessionProcess(QStringLiteral("/usr/libexec/gvfsd-fuse"), shares_.session.runtimeDir());
    QVERIFY2(fuse > 0, "no gvfsd-fuse of this session");
    platform::FolderListing listing;
    QElapsedTimer timer;
    {
        const Paused paused(fuse);
        timer.start();
        listing = files_->listFolder(drive_ + "/big");
    }
    QVERIFY2(listing.listed(), listing.message.c_str());
    qInfo("listed %zu entries of the share in %lld ms", listing.entries.size(), timer.elapsed());
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    std::map<std::string, platform::FolderEntry> byName;
    for (const auto& entry : listing.entries)
        byName[entry.name] = entry;
    QCOMPARE(byName.size(), size_t(302));
    QCOMPARE(int(byName["sub"].type), int(platform::EntryType::Folder));
    QCOMPARE(int(byName["file7.txt"].type), int(platform::EntryType::File));
    QVERIFY(byName[".hidden"].hidden);

    const platform::FolderListing missing = files_->listFolder(drive_ + "/no-such-folder");
    QCOMPARE(int(missing.status), int(platform::ListingStatus::Failed));
    QCOMPARE(missing.error, ENOENT);
}

// 50,000 entries take the share longer than the bound to send, and they keep coming: the folder
// is listed whole.
void ShareListingTest::aBigFolderIsListedWhileEntriesKeepComing() {
    QElapsedTimer timer;
    timer.start();
    const platform::FolderListing listing = files_->listFolder(drive_ + "/huge");
    qInfo("listed %zu entries of the share in %lld ms", listing.entries.size(), timer.elapsed());
    QVERIFY2(listing.listed(), listing.message.c_str());
    QCOMPARE(listing.entries.size(), size_t(hugeCount));
    for (const auto& entry : listing.entries)
        QCOMPARE(int(entry.type), int(platform::EntryType::File));
}

// The share's daemon stops in the middle of a big listing, while entries are coming (the server
// sends the whole folder before the first one): the listing gives up about a bound after the
// last entry came, not at the end of a fixed total time.
void ShareListingTest::aListingThatStallsMidwayGivesUpAfterTheBound() {
    const qint64 smb = smbDaemon();
    QVERIFY2(smb > 0, "no gvfsd-smb of this session");
    // The first entries come after a little more than half the listing's time.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(files_->listFolder(drive_ + "/huge").listed());
    const qint64 whole = timer.elapsed();
    const qint64 stopAfterMs = whole * 4 / 5;
    qInfo("listed in %lld ms: stopping the daemon after %lld ms", whole, stopAfterMs);
    std::thread stopper([smb, stopAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        ::kill(pid_t(smb), SIGSTOP);
    });
    timer.restart();
    const platform::FolderListing stalled = files_->listFolder(drive_ + "/huge");
    const qint64 took = timer.elapsed();
    stopper.join();
    timer.restart();
    const platform::FolderListing again = files_->probeFolder(drive_);
    const qint64 againTook = timer.elapsed();
    ::kill(pid_t(smb), SIGCONT);
    qInfo("the stalled listing gave up after %lld ms", took);
    QCOMPARE(int(stalled.status), int(platform::ListingStatus::NotAnswering));
    const qint64 bound = platform::folderAnswerBound.count();
    QVERIFY2(took >= stopAfterMs + bound - 300 && took < stopAfterMs + bound + 1500,
             qPrintable(QString::number(took)));
    // While the abandoned call is stuck, the share answers so at once.
    QCOMPARE(int(again.status), int(platform::ListingStatus::NotAnswering));
    QVERIFY2(againTook < 500, qPrintable(QString::number(againTook)));

    // Once the abandoned call has returned, the folder is listed again.
    const platform::FolderListing later = listedAgain(drive_ + "/huge", 20000);
    QVERIFY2(later.listed(), later.message.c_str());
    QCOMPARE(later.entries.size(), size_t(hugeCount));
}

// The share's daemon stops answering: the listing gives up after the bound, and while that call
// is still stuck the next ones on the same mount answer at once.
void ShareListingTest::aShareThatStopsAnsweringIsBounded() {
    const qint64 smb = smbDaemon();
    QVERIFY2(smb > 0, "no gvfsd-smb of this session");
    {
        const Paused paused(smb);
        QElapsedTimer timer;
        timer.start();
        const platform::FolderListing first = files_->listFolder(drive_ + "/big");
        const qint64 firstTime = timer.elapsed();
        qInfo("a listing on the stopped share gave up after %lld ms", firstTime);
        QCOMPARE(int(first.status), int(platform::ListingStatus::NotAnswering));
        QVERIFY2(firstTime >= 1500 && firstTime < 3500, qPrintable(QString::number(firstTime)));
        timer.restart();
        const platform::FolderListing again = files_->probeFolder(drive_);
        QCOMPARE(int(again.status), int(platform::ListingStatus::NotAnswering));
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        // The drive list never enters the share.
        timer.restart();
        files_->listDrives();
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }
    // Once the stuck call has returned, the share is listed again.
    const platform::FolderListing later = listedAgain(drive_ + "/big", 10000);
    QVERIFY2(later.listed(), later.message.c_str());
    QCOMPARE(later.entries.size(), size_t(302));
}

// A message about a share's folder names its drive, whether the folder is reached through the
// drive's link or by the share's own path (where the link points); a share folder that no drive
// maps is named by its network path.
void ShareListingTest::aShareFolderNamesItsDrive_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    const auto mapped = platform::linux_drives::findDrive("F:", false);
    QVERIFY(mapped);
    const QString drive = QStringLiteral("F: [\\\\127.0.0.1\\public]");
    QTest::newRow("through the link") << QString::fromStdString(drive_ + "/big") << drive;
    QTest::newRow("the share's own path")
        << QString::fromStdString(mapped->target + "/big/sub") << drive;
    QTest::newRow("a share no drive maps")
        << shares_.session.fuseFolder() +
               QStringLiteral("/smb-share:server=127.0.0.1,share=docs/inner")
        << QStringLiteral("\\\\127.0.0.1\\docs");
}

void ShareListingTest::aShareFolderNamesItsDrive() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(files_->driveOf(folder.toStdString())), name);
}

QTEST_GUILESS_MAIN(ShareListingTest)
#include "tst_share_listing.moc"
