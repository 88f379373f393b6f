// Copies into a share mounted through GVfs, as into a mapped drive: what a good copy keeps, and
// what a copy does while the network to its server fails (the link cut or every packet dropped
// in the middle of it). The server runs in a network namespace
// of its own behind a veth pair; this test process runs in a private network namespace, so
// nothing touches the machine's own network.

#include "support/fake_files.h"
#include "transfer_fixture.h"

#include "platform/linux/file_copy.h"
#include "platform/linux/gvfs_mount.h"
#include "support/gvfs_session.h"
#include "support/samba_server.h"
#include "support/smb_conf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

using namespace transfertest;

namespace {

// Succeeds only when the program starts, ends by itself within 10 seconds and returns 0. A crash,
// a timeout or a program that cannot start all count as failure, and the process's error output
// then goes into why. Several callers drop the result on purpose, as a failure there changes
// nothing.
bool run(const QString& program, const QStringList& arguments, QString* why = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (why)
            *why = program + " " + arguments.join(' ') + ": " +
                   QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// Repeats a short label and cuts it to the exact size, so the bytes tell both the file and its
// generation. For file 7, kind "big" and 9437189 bytes, the 6-byte label "big 7 " is repeated
// 1572865 times to 9437190 bytes, and truncate takes the last one off.
QByteArray contentOf(int file, const QByteArray& kind, int size) {
    QByteArray bytes = kind + " " + QByteArray::number(file) + " ";
    bytes = bytes.repeated(size / bytes.size() + 1);
    bytes.truncate(size);
    return bytes;
}

bool isolated = false; // this process has a network namespace of its own

} // namespace

// Copies go in through the GVfs path in mounted_, while the checks read the same files through
// share_, the server's own directory on the local disk, so no client cache can hide what really
// arrived. One server, one mount and one veth link serve all the tests: initTestCase builds them,
// cleanup mends the network after each test, and cleanupTestCase takes them down. Each test works
// in folders of its own below the share, apart from the small full one, which two tests use in
// turn.
class CopyShareTest : public QObject {
    Q_OBJECT
private slots:
    // Builds in order of need: link, shared directory, configuration, small file system, server,
    // session, mount. The fields are filled in along the way, so that cleanupTestCase can undo a
    // setup that stopped halfway.
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root for network namespaces and smbd");
        if (!isolated)
            QSKIP("cannot make a private network namespace");
        // The directories are given outright because the sbin ones are often absent from a user's
        // PATH.
        for (const char* tool : {"ip", "smbd", "nft", "tc"}) {
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        }
        QVERIFY(dir_.isValid());
        // QTemporaryDir makes its directory for the owner alone. This opens it to mode 0755, so
        // that other accounts can pass through it to the share.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        // Names of network namespaces are machine-wide, so the process id keeps two runs apart.
        // The names also stay below the 15 characters Linux allows for an interface: "vca" and a
        // 7-digit id make 10.
        const QString tag = QString::number(::getpid());
        ns_ = "vc" + tag;
        link_ = "vca" + tag;
        QString why;
        // A new network namespace starts with its loopback down; the server's namespace gets the
        // same step below.
        QVERIFY2(run("ip", {"link", "set", "lo", "up"}, &why), qPrintable(why));
        QVERIFY2(run("ip", {"netns", "add", ns_}, &why), qPrintable(why));
        // Set only once the namespace exists, so that cleanup never deletes one this run did not
        // make.
        nsAdded_ = true;
        // The peer end is created straight inside the server's namespace, so only link_ shows up
        // on this side. Both ends get addresses in one /24, which makes them reach each other
        // without any further route.
        QVERIFY2(
            run("ip",
                {"link", "add", link_, "type", "veth", "peer", "name", "vcb" + tag, "netns", ns_},
                &why),
            qPrintable(why));
        QVERIFY(run("ip", {"addr", "add", "10.79.0.1/24", "dev", link_}));
        QVERIFY(run("ip", {"link", "set", link_, "up"}));
        QVERIFY(run(
            "ip", {"netns", "exec", ns_, "ip", "addr", "add", "10.79.0.2/24", "dev", "vcb" + tag}));
        QVERIFY(run("ip", {"netns", "exec", ns_, "ip", "link", "set", "vcb" + tag, "up"}));
        QVERIFY(run("ip", {"netns", "exec", ns_, "ip", "link", "set", "lo", "up"}));

        share_ = dir_.filePath("share");
        QVERIFY(QDir().mkpath(share_));
        // The value is hexadecimal: Qt keeps one hex digit each for owner, user, group and other.
        // 0x7777 therefore gives read, write and execute to everybody, which is mode 0777 on disk.
        QFile::setPermissions(share_, QFileDevice::Permissions(0x7777));
        conf_ = dir_.filePath("smb.conf");
        QVERIFY(testsupport::writeSmbConf(
            conf_,
            {dir_.path(),
             {"interfaces = 10.79.0.2/24", "bind interfaces only = yes", "smb ports = 445",
              "disable netbios = yes"},
             {{"share",
               {"path = " + share_, "guest ok = yes", "writable = yes", "force user = root"}}}}));
        // A small file system of its own, so that the share fills up; mounted before smbd starts,
        // which then sees it in its own mount namespace.
        full_ = share_ + "/full";
        QVERIFY(QDir().mkpath(full_));
        // A failed mount does not fail the setup. The flag stays false, and the tests that need a
        // full share skip that part.
        fullMounted_ = ::mount("tmpfs", full_.toLocal8Bit().constData(), "tmpfs", 0,
                               "size=256k,mode=0777") == 0;
        // In the foreground smbd stays the child that smbd_ holds. As a daemon it would detach,
        // and cleanupTestCase would have no process left to terminate.
        smbd_.start("ip", {"netns", "exec", ns_, "smbd", "--foreground", "-s", conf_});
        QVERIFY(smbd_.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Opening bash's /dev/tcp path makes a TCP connection, which works only once smbd listens.
        // After 10 seconds the loop gives up without a verdict, and the mount below then reports
        // the failure.
        while (!run("ip", {"netns", "exec", ns_, "bash", "-c", "exec 3<>/dev/tcp/10.79.0.2/445"}) &&
               waited.elapsed() < 10000)
            QTest::qWait(100);

        QVERIFY2(session_.start(&why), qPrintable(why));
        const auto mounted = platform::gvfs::mount("smb://10.79.0.2/share", {});
        QVERIFY2(mounted.code == 0, qPrintable(QString::number(mounted.code)));
        // This local path is the prefix for every copy into the share. A non-empty value also
        // tells cleanupTestCase that there is something to unmount.
        mounted_ = QString::fromStdString(mounted.localPath);
        QVERIFY(!mounted_.isEmpty());
    }

    // Goes backwards through the setup: the share is unmounted while its server can still answer,
    // then the session and the server stop, and the namespace and the tmpfs go last. Each step is
    // guarded, since the setup may have ended before reaching it.
    void cleanupTestCase() {
        if (!mounted_.isEmpty())
            platform::gvfs::unmount(mounted_.toStdString(), true, 3000);
        session_.stop();
        if (smbd_.state() != QProcess::NotRunning) {
            smbd_.terminate();
            smbd_.waitForFinished(3000);
        }
        // smbd serves connections in child processes, which may outlive the one terminated above.
        // The configuration path lies in this run's own temporary directory, so it singles out
        // this run's processes.
        if (!conf_.isEmpty())
            testsupport::stopProcessesMentioning(conf_);
        if (nsAdded_)
            run("ip", {"netns", "delete", ns_});
        // MNT_DETACH takes the mount out of the tree even while something still uses it, so that
        // the temporary directory can be removed afterwards.
        if (fullMounted_)
            ::umount2(full_.toLocal8Bit().constData(), MNT_DETACH);
    }

    // Qt Test calls this after each test and data row, also when a check returned early, so a cut
    // or slowed link does not reach the next one.
    void cleanup() { restoreNetwork(); }

    // Through the share itself: the times are kept, an old file is replaced whole, a link on the
    // server is replaced as a name (its target untouched), and nothing temporary stays.
    void copiesKeepTimesAndReplaceByName() {
        const QString from = dir_.filePath("from-good");
        const QString onServer = share_ + "/good";
        QVERIFY(QDir().mkpath(from));
        QVERIFY(QDir().mkpath(onServer));
        QFile::setPermissions(onServer, QFileDevice::Permissions(0x7777));
        // The 5 extra bytes leave a short tail after any chunk of a round size, so a copy that
        // drops or pads its last piece shows up in the comparison.
        const QByteArray big = contentOf(7, "big", 9 * 1024 * 1024 + 5);
        writeFile(from + "/big.bin", big);
        writeFile(from + "/new.txt", "brand new");
        writeFile(from + "/old.txt", "replacement");
        writeFile(from + "/report.txt", "the report");
        writeFile(onServer + "/old.txt", QByteArray(100000, 'o'));
        writeFile(onServer + "/victim.txt", "the user's own file");
        // The link is relative, so it leads to victim.txt in the same folder. A copy that opened
        // report.txt for writing would follow it and overwrite victim.txt, which the checks below
        // would catch.
        QVERIFY(QFile::link("victim.txt", onServer + "/report.txt"));
        // The first entry is the access time, the second the modification time. Only the second is
        // compared after the copy, in whole seconds.
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
        for (const char* name : {"big.bin", "new.txt", "old.txt", "report.txt"})
            QCOMPARE(::utimensat(AT_FDCWD, (from + "/" + name).toLocal8Bit().constData(), times, 0),
                     0);

        testsupport::FakeFiles files;
        Page page(files);
        // Setting the path fills the list in file1, so the source files have to be written before
        // this.
        page.dir1.setPath(from);
        page.dir2.setPath(mounted_ + "/good");
        for (int i = 0; i < page.file1.ListCount(); ++i)
            page.file1.setSelected(i, true);
        // The click runs the whole copy before it returns, so the closing message can be checked
        // straight away.
        QTest::mouseClick(&page.command16, Qt::LeftButton);
        QCOMPARE(page.dialogs.messages.size(), 1);
        QCOMPARE(page.dialogs.messages[0].text, "Your file has transfered successfully");

        // The exact list matters: a temporary name left by the copy would show up here as an extra
        // entry.
        QCOMPARE(entries(onServer),
                 QStringList({"big.bin", "new.txt", "old.txt", "report.txt", "victim.txt"}));
        QCOMPARE(readFile(onServer + "/big.bin"), big);
        QCOMPARE(readFile(onServer + "/new.txt"), QByteArray("brand new"));
        QCOMPARE(readFile(onServer + "/old.txt"), QByteArray("replacement"));
        QCOMPARE(readFile(onServer + "/report.txt"), QByteArray("the report"));
        QVERIFY(!QFileInfo(onServer + "/report.txt").isSymLink());
        QCOMPARE(readFile(onServer + "/victim.txt"), QByteArray("the user's own file"));
        for (const char* name : {"big.bin", "new.txt", "old.txt", "report.txt"}) {
            struct stat info {};
            QCOMPARE(::stat((onServer + "/" + name).toLocal8Bit().constData(), &info), 0);
            QCOMPARE(qint64(info.st_mtim.tv_sec), qint64(1234567890));
        }
    }

    // Each way into the share on its own, through the copy engine: the connection of its own,
    // and GIO (the way a file goes when that connection is refused). The times are kept, an old
    // file is replaced whole, a link on the server is replaced as a name, a full share is told
    // apart and keeps no part of the file.
    void eachRouteKeepsItsPromises_data() {
        QTest::addColumn<int>("route");
        QTest::newRow("own connection") << int(platform::linux_files::ShareRoute::Fastest);
        QTest::newRow("GIO") << int(platform::linux_files::ShareRoute::Gio);
    }
    // Goes round the page and calls the copy engine directly, as the page offers no way to choose
    // the route.
    void eachRouteKeepsItsPromises() {
        QFETCH(int, route);
        // The route number is part of the folder names, so the second row does not find files from
        // the first.
        const QString folder = "route" + QString::number(route);
        const QString from = dir_.filePath("from-" + folder);
        const QString onServer = share_ + "/" + folder;
        QVERIFY(QDir().mkpath(from));
        QVERIFY(QDir().mkpath(onServer));
        QFile::setPermissions(onServer, QFileDevice::Permissions(0x7777));
        writeFile(from + "/new.txt", "brand new");
        writeFile(from + "/old.txt", "replacement");
        writeFile(from + "/report.txt", "the report");
        writeFile(from + "/big.bin", contentOf(5, "big", 200 * 1024));
        writeFile(onServer + "/old.txt", QByteArray(100000, 'o'));
        writeFile(onServer + "/victim.txt", "the user's own file");
        QVERIFY(QFile::link("victim.txt", onServer + "/report.txt"));
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
        // big.bin is left out here, as it serves only the full-share part below.
        const QStringList names = {"new.txt", "old.txt", "report.txt"};
        for (const QString& name : names)
            QCOMPARE(::utimensat(AT_FDCWD, (from + "/" + name).toLocal8Bit().constData(), times, 0),
                     0);

        const std::string source = from.toStdString() + "/";
        {
            // The inner block ends the session before the folder is listed, so whatever it still
            // had to finish or remove is done by then.
            const auto session = platform::linux_files::beginCopy(
                from.toStdString(), (mounted_ + "/" + folder).toStdString(), {},
                platform::linux_files::ShareRoute(route));
            for (const QString& name : names) {
                const platform::FileResult result =
                    session->copyFile(source + name.toStdString(),
                                      (mounted_ + "/" + folder + "/" + name).toStdString());
                QVERIFY2(result.ok, result.message.c_str());
            }
        }
        QCOMPARE(entries(onServer),
                 QStringList({"new.txt", "old.txt", "report.txt", "victim.txt"}));
        QCOMPARE(readFile(onServer + "/old.txt"), QByteArray("replacement"));
        QCOMPARE(readFile(onServer + "/report.txt"), QByteArray("the report"));
        QVERIFY(!QFileInfo(onServer + "/report.txt").isSymLink());
        QCOMPARE(readFile(onServer + "/victim.txt"), QByteArray("the user's own file"));
        for (const QString& name : names) {
            struct stat info {};
            QCOMPARE(::stat((onServer + "/" + name).toLocal8Bit().constData(), &info), 0);
            QCOMPARE(qint64(info.st_mtim.tv_sec), qint64(1234567890));
        }

        // A failed check above has already ended the row, so skipping here gives up only the
        // full-share half.
        if (!fullMounted_)
            QSKIP("cannot mount a tmpfs for the share");
        // The small share is used by more than one test, so the result is compared with what was
        // there before and not with a fixed list.
        const QStringList before = entries(full_);
        // Of 256 KiB the filler takes 240, which leaves at most 16 KiB for a file of 200 KiB.
        writeFile(full_ + "/filler-" + folder, QByteArray(240 * 1024, 'f'));
        {
            const auto session = platform::linux_files::beginCopy(
                from.toStdString(), (mounted_ + "/full").toStdString(), {},
                platform::linux_files::ShareRoute(route));
            const platform::FileResult result =
                session->copyFile(source + "big.bin", (mounted_ + "/full/big.bin").toStdString());
            QVERIFY(!result.ok);
            QCOMPARE(QString::fromStdString(result.message),
                     "There is not enough space on the destination drive.");
        }
        // Gives the room back for the next row, whose own 240 KiB filler would not fit beside this
        // one.
        QVERIFY(QFile::remove(full_ + "/filler-" + folder));
        QCOMPARE(entries(full_), before);
    }

    // A share that fills up: each file is told apart, a replaced file keeps its old content, and
    // no part of a copy stays, whether it was written in place (a small new file), under a
    // temporary name (a large one) or over an old file.
    void fullShareKeepsOldFilesAndLeavesNoPart() {
        if (!fullMounted_)
            QSKIP("cannot mount a tmpfs for the share");
        const QString from = dir_.filePath("from-full");
        QVERIFY(QDir().mkpath(from));
        const QByteArray old = contentOf(1, "old", 1000);
        writeFile(full_ + "/old.txt", old);
        // Written after old.txt, which needs its place first. Together they leave at most 12 KiB
        // in 4 KiB pages, and 16 KiB even if old.txt were dropped, so none of the three new files
        // fits.
        writeFile(full_ + "/filler", QByteArray(240 * 1024, 'f'));
        writeFile(from + "/big.bin", contentOf(2, "big", 200 * 1024));
        writeFile(from + "/old.txt", contentOf(3, "new", 40 * 1024));
        writeFile(from + "/small.txt", contentOf(4, "new", 40 * 1024));

        testsupport::FakeFiles files;
        Page page(files);
        page.dir1.setPath(from);
        page.dir2.setPath(mounted_ + "/full");
        for (int i = 0; i < page.file1.ListCount(); ++i)
            page.file1.setSelected(i, true);
        QTest::mouseClick(&page.command16, Qt::LeftButton);
        QCOMPARE(page.dialogs.messages.size(), 1);
        // All three files carry the space error: a full share does not end the run early, unlike a
        // server that stops answering.
        QCOMPARE(page.dialogs.messages[0].text,
                 "0 files were copied.\n\nThese 3 files were not copied:\n\n"
                 "big.bin: There is not enough space on the destination drive.\n"
                 "old.txt: There is not enough space on the destination drive.\n"
                 "small.txt: There is not enough space on the destination drive.");
        QCOMPARE(entries(full_), QStringList({"filler", "old.txt"}));
        QCOMPARE(readFile(full_ + "/old.txt"), old);
    }

    // Source and destination are the same mounted folder. Opening the destination for writing
    // could empty the source before it is read, so the bytes are compared as well as the message.
    void neverCopiesAFileOntoItselfOnTheShare() {
        const QString onServer = share_ + "/same";
        QVERIFY(QDir().mkpath(onServer));
        const QByteArray bytes = contentOf(3, "keep", 300000);
        writeFile(onServer + "/keep.bin", bytes);
        testsupport::FakeFiles files;
        Page page(files);
        page.dir1.setPath(mounted_ + "/same");
        page.dir2.setPath(mounted_ + "/same");
        page.file1.setSelected(0, true);
        QTest::mouseClick(&page.command16, Qt::LeftButton);
        QCOMPARE(page.dialogs.messages.size(), 1);
        QVERIFY2(page.dialogs.messages[0].text.endsWith(
                     "keep.bin: The file cannot be copied onto itself."),
                 qPrintable(page.dialogs.messages[0].text));
        QCOMPARE(entries(onServer), QStringList{"keep.bin"});
        QCOMPARE(readFile(onServer + "/keep.bin"), bytes);
    }

    // A link far slower than the stall limit takes for one large write (48 KB/s: 1 MiB is about
    // 22 s) is still a working link: the copy goes on as long as bytes move, and finishes.
    void slowLinkStillCopies() {
        const QString from = dir_.filePath("from-slow");
        const QString onServer = share_ + "/slow";
        QVERIFY(QDir().mkpath(from));
        QVERIFY(QDir().mkpath(onServer));
        QFile::setPermissions(onServer, QFileDevice::Permissions(0x7777));
        const QByteArray bytes = contentOf(5, "slow", 1024 * 1024);
        writeFile(from + "/slow.bin", bytes);
        // An older file at the name makes this a replacement, so the slow link is tried on that
        // path.
        writeFile(onServer + "/slow.bin", "the old one");

        testsupport::FakeFiles files;
        Page page(files);
        page.dir1.setPath(from);
        page.dir2.setPath(mounted_ + "/slow");
        page.file1.setSelected(0, true);
        QString why;
        // 384 kbit/s is 48000 bytes a second, so 1048576 bytes take about 22 seconds. The queue
        // sits on this end and slows only what is sent, not the server's replies. It is added
        // after the paths are set, so the folders are still listed at full speed.
        QVERIFY2(run("tc",
                     {"qdisc", "add", "dev", link_, "root", "tbf", "rate", "384kbit", "burst",
                      "4kb", "latency", "300ms"},
                     &why),
                 qPrintable(why));
        // Tells restoreNetwork that there is a queue to remove.
        slowed_ = true;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(&page.command16, Qt::LeftButton);
        qInfo("1 MiB over 48 KB/s: %lld ms", clock.elapsed());
        QCOMPARE(page.dialogs.messages.size(), 1);
        QCOMPARE(page.dialogs.messages[0].text, "Your file has transfered successfully");
        QCOMPARE(readFile(onServer + "/slow.bin"), bytes);
        QCOMPARE(entries(onServer), QStringList{"slow.bin"});
    }

    // The closing message comes within a bound after the fault, whatever is left to copy; the
    // files on the server hold either their old content or the whole new one; and no temporary
    // file stays once the share answers again and the next copy into the folder has run.
    void stopsAndLeavesNothingBehind_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("replacing"); // older copies are at the names
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("faultAtFile");  // the copy that the fault comes before
        QTest::addColumn<int>("faultAfterMs"); // and how long into it
        // faultAtFile counts from 0, so 20 means the 21st copy. With a delay of 0 the network is
        // down before that copy starts; the third row breaks it 30 ms into the copy instead.
        QTest::newRow("link cut, many small files")
            << "cut" << true << "cut" << 400 << 64 * 1024 << 20 << 0;
        QTest::newRow("link cut, many small new files")
            << "cut" << false << "cut-new" << 400 << 64 * 1024 << 20 << 0;
        QTest::newRow("link cut, in small new files")
            << "cut" << false << "cut-in" << 400 << 64 * 1024 << 20 << 30;
        // Only the first file has the large size, and the fault comes 200 ms into it. Dropped
        // packets leave the link up and silent, so nothing but the missing replies tells of the
        // fault.
        QTest::newRow("packets dropped, in a large file")
            << "drop" << true << "drop" << 30 << 256 * 1024 * 1024 << 0 << 200;
    }
    void stopsAndLeavesNothingBehind() {
        QFETCH(QString, fault);
        QFETCH(bool, replacing);
        QFETCH(QString, folder);
        QFETCH(int, files);
        QFETCH(int, size);
        QFETCH(int, faultAtFile);
        QFETCH(int, faultAfterMs);
        const QString from = dir_.filePath("from-" + folder);
        const QString to = mounted_ + "/" + folder;
        const QString onServer = share_ + "/" + folder;
        QVERIFY(QDir().mkpath(from));
        QVERIFY(QDir().mkpath(onServer));
        QFile::setPermissions(onServer, QFileDevice::Permissions(0x7777));
        for (int i = 0; i < files; ++i) {
            // The size column applies to file 0 alone; the others are 64 KiB in all rows.
            const int bytes = i == 0 ? size : 64 * 1024;
            // The number is padded to four digits, as in f0007.bin, so that the order by name is
            // also the order by number.
            writeFile(from + QString("/f%1.bin").arg(i, 4, 10, QChar('0')),
                      contentOf(i, "new", bytes));
            if (replacing)
                writeFile(onServer + QString("/f%1.bin").arg(i, 4, 10, QChar('0')),
                          contentOf(i, "old", 1000));
        }

        testsupport::FakeFiles files_;
        Page page(files_);
        page.dir1.setPath(from);
        page.dir2.setPath(to);
        QCOMPARE(page.file1.ListCount(), files);
        for (int i = 0; i < files; ++i)
            page.file1.setSelected(i, true);

        QElapsedTimer clock;
        clock.start();
        // Written by the fault thread and read when the closing message appears, hence atomic. -1
        // means that the fault has not happened yet.
        std::atomic<qint64> faultAt{-1};
        std::thread faultThread;
        files_.onCopy = [&] {
            // The list already holds the copy about to start, so index 20 is reached when its size
            // is 21.
            if (int(files_.copies.size()) != faultAtFile + 1)
                return;
            faultThread = std::thread([&, faultAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(faultAfterMs));
                breakNetwork(fault);
                faultAt = clock.elapsed();
            });
            // Waiting here holds the copy back until the network is broken. With a delay the
            // thread runs on beside the copy.
            if (faultAfterMs == 0)
                faultThread.join();
        };
        qint64 messageAfter = -1;
        // Measures from the moment the break was complete. A message that comes before the fault
        // gives -1, which the range check below rejects.
        page.dialogs.onMessage = [&](const testsupport::FakeDialogs::Message&) {
            messageAfter = faultAt >= 0 ? clock.elapsed() - faultAt : -1;
        };
        QTest::mouseClick(&page.command16, Qt::LeftButton);
        // Joined before the first check that could return: the thread uses locals of this function
        // by reference, and destroying a std::thread that is still joinable ends the program.
        if (faultThread.joinable())
            faultThread.join();

        QCOMPARE(page.dialogs.messages.size(), 1);
        const QString text = page.dialogs.messages[0].text;
        qInfo("%s: closing message %lld ms after the fault, %d of %d copies tried",
              qPrintable(fault), messageAfter, int(files_.copies.size()), files);
        QCOMPARE(page.dialogs.messages[0].title, "Copy Failed");
        QVERIFY2(messageAfter >= 0 && messageAfter < 20000,
                 qPrintable(QString("closing message %1 ms after the fault").arg(messageAfter)));
        QVERIFY2(text.contains(": Not tried, as the destination stopped answering."),
                 qPrintable(text));
        QVERIFY2(int(files_.copies.size()) < files, qPrintable(text)); // the rest was not tried

        // cleanup would do this too, but the recovery copy below already needs the share.
        restoreNetwork();
        // Whatever the network left in flight: the old file or the whole new one, never a part.
        // A new name may also be missing, or empty where the one write of a small file never
        // arrived.
        auto checkServer = [&](bool leftoversAllowed) {
            QStringList names = entries(onServer);
            for (int i = 0; i < files; ++i) {
                const QString name = QString("f%1.bin").arg(i, 4, 10, QChar('0'));
                // Expected names are struck from the list one by one, so what remains after the
                // loop belongs to no source file.
                const bool there = names.removeOne(name);
                QVERIFY2(there || !replacing, qPrintable(name + " is missing"));
                if (!there)
                    continue;
                const QByteArray now = readFile(onServer + "/" + name);
                // With replacing, a file must be the 1000 old bytes or the complete new content.
                // Without it, the empty array stands for a name that was created but never filled.
                QVERIFY2(now == (replacing ? contentOf(i, "old", 1000) : QByteArray()) ||
                             now == contentOf(i, "new", i == 0 ? size : 64 * 1024),
                         qPrintable(name + " holds part of a copy"));
            }
            if (!leftoversAllowed)
                QCOMPARE(names, QStringList());
        };
        // Leftovers are still allowed at this point, since a copy cut off from the server could
        // not delete its temporary file there.
        checkServer(true);

        // The next copy into the folder, once the share answers, removes any leftover.
        const QString one = dir_.filePath("one-" + folder);
        // A source folder with a single file keeps this copy short. The destination stays the
        // folder that may hold leftovers.
        QVERIFY(QDir().mkpath(one));
        writeFile(one + "/late.txt", "late");
        page.dir1.setPath(one);
        page.file1.setSelected(0, true);
        QElapsedTimer recovery;
        recovery.start();
        // The share may need time to answer again, so the copy is repeated until it succeeds or 40
        // seconds have passed. Clearing the messages makes entry 0 belong to the latest try, and
        // value(0) yields an empty message if there was none.
        do {
            page.dialogs.messages.clear();
            QTest::mouseClick(&page.command16, Qt::LeftButton);
        } while (page.dialogs.messages.value(0).title != "Complete" && recovery.elapsed() < 40000);
        QVERIFY2(page.dialogs.messages.value(0).title == "Complete",
                 qPrintable(page.dialogs.messages.value(0).text));
        QCOMPARE(readFile(onServer + "/late.txt"), QByteArray("late"));
        // Removed first, because checkServer would count it as a leftover.
        QVERIFY(QFile::remove(onServer + "/late.txt"));
        checkServer(false);
    }

private:
    // Runs on the fault thread, which works because run keeps its QProcess local and waits for it
    // without an event loop.
    void breakNetwork(const QString& fault) {
        if (fault == "cut") {
            run("ip", {"link", "set", link_, "down"});
        } else {
            // The table, the chain and the rule build on each other, so the order counts. The rule
            // drops what arrives on link_, so requests still leave but no reply gets in, and
            // loopback traffic is not touched. Naming the table after ns_ lets restoreNetwork
            // delete it in one go.
            run("nft", {"add", "table", "inet", ns_});
            run("nft", {"add chain inet " + ns_ + " in { type filter hook input priority 0; }"});
            run("nft", {"add rule inet " + ns_ + " in iifname " + link_ + " drop"});
        }
    }
    // Undoes either fault without knowing which one happened: raising a link that is up changes
    // nothing, and deleting a table that does not exist merely fails, which is ignored. The IPv4
    // address stays on a downed link, so it need not be set again.
    void restoreNetwork() {
        if (ns_.isEmpty())
            return;
        run("ip", {"link", "set", link_, "up"});
        run("nft", {"delete", "table", "inet", ns_});
        // The flag is cleared as it is read, so a second call does not try to delete the queue
        // again.
        if (std::exchange(slowed_, false))
            run("tc", {"qdisc", "del", "dev", link_, "root"});
    }

    // Declared first and therefore destroyed last, after the server process and the session that
    // use files in it.
    QTemporaryDir dir_{QDir::tempPath() + "/varnel-copy-faults-XXXXXX"};
    QString ns_;
    QString link_;
    bool nsAdded_ = false;
    bool slowed_ = false;
    QString share_;
    QString full_;
    bool fullMounted_ = false;
    QString conf_;
    QProcess smbd_;
    testsupport::GvfsSession session_;
    QString mounted_;
};

// Without root, or if unshare fails, isolated stays false and the tests are skipped rather than
// failed.
int main(int argc, char** argv) {
    // Before any thread exists, so that everything this test starts shares the private network.
    isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0;
    QApplication app(argc, argv);
    CopyShareTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_copy_share.moc"
