#include "platform/factories.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeExecutable(const QString& path, const QByteArray& script) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closed before anyone runs it, because Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup);
}

// Polls until the text ends with the END line that the scripts write last, so a half-written file
// is never returned. Gives an empty array when the time runs out.
QByteArray waitForFile(const QString& path, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QFile f(path);
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            QByteArray data = f.readAll();
            if (data.endsWith("END\n"))
                return data;
        }
        QTest::qSleep(10);
    }
    return {};
}

// Zombie children of this process, read from /proc.
int zombieChildren() {
    int zombies = 0;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program name stands in parentheses and may itself hold spaces or parentheses, so
        // splitting starts after the last one. From "812 (my tool) Z 640 ..." this leaves "Z 640
        // ...", with the state first and the parent's id second. A process that vanished before
        // the read leaves too few fields and is passed over.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1() && fields[0] == "Z")
            ++zombies;
    }
    return zombies;
}

bool noZombiesWithin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (zombieChildren() == 0)
            return true;
        QTest::qSleep(20);
    }
    // One last look, since a child may have been reaped during the final sleep.
    return zombieChildren() == 0;
}

} // namespace

class TestShellLinux : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void openLinkPassesTheLinkAsOneArgument_data();
    void openLinkPassesTheLinkAsOneArgument();
    void driveRootMeansTheFileSystemRoot_data();
    void driveRootMeansTheFileSystemRoot();
    void openLinkDoesNotWait();
    void eachCallStartsOneOpener();
    void withoutXdgOpenNothingRuns();
    void refusesTargetsThatAreNotLinks_data();
    void refusesTargetsThatAreNotLinks();
    void startProgramRunsThePathWithNoArguments();
    void startProgramFailsForWhatCannotRun_data();
    void startProgramFailsForWhatCannotRun();

private:
    QTemporaryDir dir_;
    QString bin_;
    QString log_;
    QByteArray oldPath_;
    // Created before initTestCase() changes PATH, so the tests depend on xdg-open being looked up
    // at each call.
    std::unique_ptr<platform::Shell> shell_ = platform::makeShell();
};

void TestShellLinux::initTestCase() {
    QVERIFY(dir_.isValid());
    bin_ = dir_.filePath("bin");
    QVERIFY(QDir().mkpath(bin_));
    log_ = dir_.filePath("xdg-open.log");
    // Records each call: its folder, argument count and arguments, one per line.
    writeExecutable(bin_ + "/xdg-open", "#!/bin/sh\n"
                                        "{ printf 'cwd=%s\\n' \"$(pwd)\"; printf 'argc=%s\\n' $#;\n"
                                        "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done;\n"
                                        "  printf 'END\\n'; } >> \"" +
                                            log_.toUtf8() + "\"\n");
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", bin_.toUtf8() + ":" + oldPath_);
}

// The script appends, so records of an earlier test would otherwise be counted again.
void TestShellLinux::init() {
    QFile::remove(log_);
}

void TestShellLinux::cleanupTestCase() {
    qputenv("PATH", oldPath_);
    QVERIFY(noZombiesWithin(3000));
}

void TestShellLinux::openLinkPassesTheLinkAsOneArgument_data() {
    QTest::addColumn<QString>("link");
    QTest::newRow("mailto") << "mailto:support@orlisk.example";
    QTest::newRow("http") << "http://www.orlisk.example/";
    // If a shell saw this link, the space, semicolon, quotes, $() and backticks would split it or
    // run commands.
    QTest::newRow("shell characters stay text") << "http://x.example/a b;$(touch pwned)`id`&c=\"'|";
}

void TestShellLinux::openLinkPassesTheLinkAsOneArgument() {
    QFETCH(QString, link);
    std::intptr_t rc = shell_->openLink(0, link.toStdString(), "c:\\");
    QVERIFY2(rc > 32, QByteArray::number(static_cast<qlonglong>(rc)));
    const QByteArray log = waitForFile(log_);
    QCOMPARE(log, "cwd=/\nargc=1\narg=" + link.toUtf8() + "\nEND\n");
    // A touch that did run would leave its file in the opener's folder, which is / here, or in the
    // test's own.
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    QVERIFY(!QFile::exists("/pwned"));
}

void TestShellLinux::driveRootMeansTheFileSystemRoot_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("c:\\") << "c:\\"
                          << "/";
    QTest::newRow("C:") << "C:"
                        << "/";
    QTest::newRow("empty") << ""
                           << "/";
    // Only drive roots and an empty folder turn into /; a real path is used as it is.
    QTest::newRow("a real folder") << dir_.path() << dir_.path();
}

void TestShellLinux::driveRootMeansTheFileSystemRoot() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QVERIFY(shell_->openLink(0, "http://www.orlisk.example/", folder.toStdString()) > 32);
    QCOMPARE(waitForFile(log_).split('\n').first(), "cwd=" + expected.toUtf8());
}

void TestShellLinux::openLinkDoesNotWait() {
    const QString slowBin = dir_.filePath("slow");
    QVERIFY(QDir().mkpath(slowBin));
    const QString marker = dir_.filePath("slow.done");
    // Sleeps for two seconds, so a call that waited could not return within the one second allowed
    // below.
    writeExecutable(slowBin + "/xdg-open",
                    "#!/bin/sh\nsleep 2\necho END > \"" + marker.toUtf8() + "\"\n");
    qputenv("PATH", slowBin.toUtf8() + ":" + oldPath_);
    QElapsedTimer timer;
    timer.start();
    const std::intptr_t rc = shell_->openLink(0, "http://www.orlisk.example/", "c:\\");
    const qint64 took = timer.elapsed();
    // Restored before the checks, because a failing QVERIFY leaves the function at once and later
    // tests would get the slow script.
    qputenv("PATH", bin_.toUtf8() + ":" + oldPath_);
    QVERIFY(rc > 32);
    QVERIFY2(took < 1000, QByteArray::number(took));
    QVERIFY(!QFile::exists(marker));
    QVERIFY(!waitForFile(marker, 6000).isEmpty());
    QVERIFY(noZombiesWithin(3000));
}

void TestShellLinux::eachCallStartsOneOpener() {
    for (int i = 0; i < 2; ++i)
        QVERIFY(shell_->openLink(0, "mailto:support@orlisk.example", "c:\\") > 32);
    QElapsedTimer timer;
    timer.start();
    QByteArray log;
    // waitForFile() would stop at the first END, so this loop counts until both records are there.
    while (timer.elapsed() < 5000 && log.count("END\n") < 2) {
        QFile f(log_);
        if (f.open(QIODevice::ReadOnly))
            log = f.readAll();
        QTest::qSleep(10);
    }
    // Leaves time for an unwanted third opener to show up before the final count.
    QTest::qSleep(200);
    QFile f(log_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count("END\n"), 2);
}

void TestShellLinux::withoutXdgOpenNothingRuns() {
    // The old PATH is left out so that an installed xdg-open cannot be found. The empty entries
    // made by the two colons stand for the current folder.
    const QString empty = dir_.filePath("empty");
    QVERIFY(QDir().mkpath(empty));
    // A non-executable xdg-open in the working folder must not be picked up either.
    qputenv("PATH", empty.toUtf8() + "::");
    const std::intptr_t rc = shell_->openLink(0, "http://www.orlisk.example/", "c:\\");
    qputenv("PATH", bin_.toUtf8() + ":" + oldPath_);
    QVERIFY(rc <= 32);
    QTest::qSleep(200);
    QVERIFY(!QFile::exists(log_));
}

void TestShellLinux::refusesTargetsThatAreNotLinks_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("empty") << QByteArray();
    // With a leading dash, xdg-open would take the text as an option and not as a link.
    QTest::newRow("option") << QByteArray("--help");
    // The length of 19 keeps the zero and the x after it. Passed on as a C string, the link would
    // be cut to its first 17 characters.
    QTest::newRow("zero byte") << QByteArray("http://a.example/\0x", 19);
}

void TestShellLinux::refusesTargetsThatAreNotLinks() {
    QFETCH(QByteArray, target);
    QVERIFY(shell_->openLink(0, target.toStdString(), "c:\\") <= 32);
    QTest::qSleep(100);
    QVERIFY(!QFile::exists(log_));
}

void TestShellLinux::startProgramRunsThePathWithNoArguments() {
    const QString marker = dir_.filePath("tool.log");
    // The space shows that the path is taken whole and not split into a program and an argument.
    const QString tool = dir_.filePath("my tool");
    writeExecutable(tool, "#!/bin/sh\nprintf '%s\\n%s\\nEND\\n' \"$0\" $# > \"" + marker.toUtf8() +
                              "\"\n");
    QVERIFY(shell_->startProgram(tool.toStdString()));
    QCOMPARE(waitForFile(marker), tool.toUtf8() + "\n0\nEND\n");
    QVERIFY(noZombiesWithin(3000));
}

void TestShellLinux::startProgramFailsForWhatCannotRun_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not executable") << "plain";
    QTest::newRow("folder") << "folder";
    QTest::newRow("empty path") << "";
    // The file is executable, but the kernel cannot run it without a #! line. Some launchers then
    // fall back to /bin/sh, which would create the file "ran"; here the start must fail.
    QTest::newRow("no interpreter line") << "noshebang";
}

void TestShellLinux::startProgramFailsForWhatCannotRun() {
    QFETCH(QString, what);
    QString path;
    // An empty name must stay an empty path, as filePath() would turn it into the temporary
    // folder.
    if (!what.isEmpty())
        path = dir_.filePath(what);
    if (what == "plain") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch x\n");
    } else if (what == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (what == "noshebang") {
        writeExecutable(path, "touch " + dir_.filePath("ran").toUtf8() + "\n");
    }
    QVERIFY(!shell_->startProgram(path.toStdString()));
    QTest::qSleep(100);
    QVERIFY(!QFile::exists(dir_.filePath("ran")));
}

QTEST_APPLESS_MAIN(TestShellLinux)
#include "tst_shell_linux.moc"
