// The Linux files service against real files, folders and mounts.

#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/files_io.h"
#include "platform/linux/files_listing.h"
#include "platform/linux/files_mounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::DriveInfo;
using namespace platform::linux_fs;

namespace {

// The placeholder makes an unreadable file show up as a failed comparison with the expected text,
// rather than as an exception from an empty optional.
std::string slurp(const std::string& path) {
    return readFile(path).value_or("<unreadable>");
}

// Hidden and System bring in dot files, pipes and dangling links, so a temporary file left by a
// write would show up. QDir sorts by name by default, which lets callers compare with a fixed
// list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Follows links, so a link gives the mode of its target. The mask drops the file type bits and
// keeps the permissions with setuid, setgid and sticky; a failed stat gives 0 because the struct
// starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Null when the system has no such user. The result points to storage owned by the C library,
// which a later lookup may overwrite, so it is used at once and never freed.
const passwd* nobody() {
    return ::getpwnam("nobody");
}

// Hands `path` (and what is in it) to the unprivileged user the checks run as.
void giveToNobody(const QString& path) {
    const passwd* user = nobody();
    // Without root the files already belong to the user running the checks, so there is nothing to
    // hand over.
    if (::geteuid() != 0 || !user)
        return;
    // The result is kept only to quiet the unused-result warning; a failed chown is not reported
    // here and would surface in the checks that follow.
    [[maybe_unused]] const int changed =
        ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid);
    for (const QString& name : entriesOf(path)) {
        const QString child = path + "/" + name;
        if (QFileInfo(child).isDir()) {
            giveToNobody(child);
        } else {
            [[maybe_unused]] const int owned =
                ::chown(QFile::encodeName(child).constData(), user->pw_uid, user->pw_gid);
        }
    }
}

// Both options may be set together: inChild sets up the mounts first, while it still has the
// rights for that, and drops to the other user afterwards.
struct ChildOptions {
    bool unprivileged = false; // as root, become "nobody" first
    // Gives the child a mount table of its own, which takes root; tests that set this skip
    // themselves when they are not run as root.
    bool privateMounts = false;
};

// Runs `body` in a child process and returns what it reported: empty when every check held.
// Privileges and mounts changed there never reach this process.
QString inChild(const std::function<std::string()>& body, ChildOptions options) {
    int pipeEnds[2];
    // The pipe has to exist before the fork so both processes share it: the child writes its
    // report to end 1 and the parent reads it from end 0.
    if (::pipe(pipeEnds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result;
        // A new mount namespace may still share mount events with the old one. Marking the whole
        // tree private, recursively from "/", stops mounts made by the body from spreading back to
        // the system.
        if (options.privateMounts &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
            result = std::string("no mount table of its own: ") + std::strerror(errno);
        } else if (options.unprivileged && ::geteuid() == 0 &&
                   (!nobody() || ::setgroups(0, nullptr) != 0 || ::setgid(nobody()->pw_gid) != 0 ||
                    ::setuid(nobody()->pw_uid) != 0)) {
            // The groups are dropped before the user id, because after setuid the process no
            // longer has the right to change them.
            result = "cannot become nobody";
        } else {
            result = body();
        }
        // The report goes out raw, without a terminator, since the closing pipe marks its end. The
        // child then leaves through _exit, which skips the exit handlers and static destructors it
        // inherited from the test process.
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The loop ends when no write end is open any more, which is why the parent closed its own
    // copy first. Reading comes before waitpid because a child with a report larger than the
    // pipe's buffer would block in write and never exit.
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal may have written nothing, and an empty report means success, so
    // this case needs its own message.
    if (!WIFEXITED(status))
        return QStringLiteral("the check process died");
    return QString::fromStdString(report);
}

// Collects the first failed check of a child's body.
struct Checks {
    // Stays empty while every check holds, which is just what inChild takes as success when a body
    // returns it.
    std::string failure;
    // A failed check does not stop the body; later checks still run, but their messages are
    // dropped so the first cause is the one reported. The message argument is built even when the
    // check holds.
    void operator()(bool held, const std::string& what) {
        if (!held && failure.empty())
            failure = what;
    }
};

// Looks for one drive anywhere in the list, because a real machine may have other volumes mounted
// that the test cannot predict.
bool hasDrive(const std::vector<DriveInfo>& drives, const DriveInfo& wanted) {
    return std::any_of(drives.begin(), drives.end(), [&](const DriveInfo& drive) {
        return drive.name == wanted.name && drive.root == wanted.root &&
               drive.description == wanted.description;
    });
}

// Writes each drive as name|root|description followed by two spaces, in list order. It serves as
// failure text and also as an exact expected value, so a change of format breaks
// volumesCarryTheirLabels.
std::string names(const std::vector<DriveInfo>& drives) {
    std::string text;
    for (const DriveInfo& drive : drives)
        text += drive.name + "|" + drive.root + "|" + drive.description + "  ";
    return text;
}

} // namespace

// Each test function, and each row of a data-driven one, starts with a fresh temporary folder from
// init. Checks that need another user or their own mounts run through inChild and bring back a
// text; the rest run in this process and put back the working folder and environment variables
// they change, since these are shared by the tests that follow.
class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init();

    void readFile_data();
    void readFile();
    void writeCreatesAndReplaces();
    void writeKeepsPermissionsAndLinks();
    void writeFailureInAClosedFolderLeavesTheTarget();
    void writeFailureOnAFullDiskLeavesTheTarget();

    void configFolderIsTheProgramFolderWhenWritable();
    void configFolderIsSeededPerUserWhenTheProgramFolderIsReadOnly();
    void userConfigFolderFollowsTheEnvironment();

    void isNormalFile_data();
    void isNormalFile();
    void programAndWorkingFolder();

    void parseMountInfo();
    void isVolume_data();
    void isVolume();
    void volumesCarryTheirLabels();
    void listDrivesFindsAMountedVolume();
    void mappedDrivesAreListedWithTheirNetworkPath();

    void listFolderGivesEveryEntryWithItsType();
    void listFolderFailures_data();
    void listFolderFailures();
    void placeOfNeverEntersAMountThatMayHang();

private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> temp_;
    // The canonical path of temp_, with links resolved; base_ holds the same path as a std::string
    // for the service's calls.
    QString folder_;
    std::string base_;
};

void FilesTest::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // The system reports the working folder with links resolved, so comparisons with base_ would
    // fail if the temporary folder were reached through a link.
    folder_ = QDir(temp_->path()).canonicalPath();
    base_ = folder_.toStdString();
}

void FilesTest::readFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    // An empty reason marks a row that must succeed; otherwise it is the exact error text
    // expected.
    QTest::addColumn<QString>("reason");
    // The length 16 counts the NUL and what follows it: 5 bytes for "one\r\n", 3 for "two", 1 for
    // the NUL and 7 for "three\r\n". The row shows that line ends are not converted and that a NUL
    // does not end the contents.
    QTest::newRow("bytes as they are") << "a.ini" << QByteArray("one\r\ntwo\0three\r\n", 16) << "";
    QTest::newRow("empty") << "empty.ini" << QByteArray() << "";
    QTest::newRow("missing") << "" << QByteArray() << "No such file or directory";
    // Joined to base_ this becomes the temporary folder itself, which can be opened for reading
    // but not read as a file.
    QTest::newRow("a folder") << "." << QByteArray() << "Is a directory";
}

void FilesTest::readFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    std::string path = base_ + "/" + (name.isEmpty() ? "missing" : name.toStdString());
    if (reason.isEmpty()) {
        // Written with QFile rather than the service's own writer, so a fault there cannot hide
        // one in reading. The file is flushed and closed at the end of this block, before it is
        // read back.
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Starts with a text that matches no expected reason, so a failing row passes only if readFile
    // really replaced it.
    std::string why = "untouched";
    const auto bytes = platform::makeFiles()->readFile(path, &why);
    if (reason.isEmpty()) {
        QVERIFY(bytes);
        QCOMPARE(QByteArray::fromStdString(*bytes), contents);
    } else {
        QVERIFY(!bytes);
        QCOMPARE(QString::fromStdString(why), reason);
    }
}

void FilesTest::writeCreatesAndReplaces() {
    const auto files = platform::makeFiles();
    const std::string target = base_ + "/config1.ini";
    QVERIFY(files->writeFileAtomically(target, "first\r\n").ok);
    QCOMPARE(slurp(target), std::string("first\r\n"));
    // The mask can only be read by setting it, hence the second call that puts it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file must get the mode an ordinary create would give: with a mask of 022 that is 0666
    // & ~022 = 0644.
    QCOMPARE(modeOf(target), mode_t(0666 & ~mask));

    QVERIFY(files->writeFileAtomically(target, "second, longer\r\n").ok);
    QCOMPARE(slurp(target), std::string("second, longer\r\n"));
    QVERIFY(files->writeFileAtomically(target, "").ok);
    QCOMPARE(slurp(target), std::string());
    // Also proves that three writes left no temporary file beside the target.
    QCOMPARE(entriesOf(folder_), QStringList({"config1.ini"}));

    // A folder as target must be refused with a reason.
    const auto refused = files->writeFileAtomically(base_, "x");
    QVERIFY(!refused.ok);
    QVERIFY(!refused.message.empty());

    // A bare name is a file of the working folder.
    const std::string before = files->workingFolder();
    // The working folder belongs to the whole process, so it is put back right after the write,
    // before the results are compared.
    QVERIFY(files->setWorkingFolder(base_).ok);
    QVERIFY(files->writeFileAtomically("config2.ini", "bare").ok);
    QVERIFY(files->setWorkingFolder(before).ok);
    QCOMPARE(slurp(base_ + "/config2.ini"), std::string("bare"));
    QCOMPARE(entriesOf(folder_), QStringList({"config1.ini", "config2.ini"}));
}

void FilesTest::writeKeepsPermissionsAndLinks() {
    const auto files = platform::makeFiles();
    const std::string target = base_ + "/private.ini";
    QVERIFY(files->writeFileAtomically(target, "old").ok);
    // 0640 differs from the 0644 a new file gets under the usual mask 022, so a replacement that
    // lost the old mode would be noticed.
    QCOMPARE(::chmod(target.c_str(), 0640), 0);
    QVERIFY(files->writeFileAtomically(target, "new").ok);
    QCOMPARE(modeOf(target), mode_t(0640));
    QCOMPARE(slurp(target), std::string("new"));

    // Written through a link: the link stays and the file it names changes.
    const std::string link = base_ + "/link.ini";
    // The link text is relative, so it has to be resolved from the folder that holds the link, not
    // from the working folder.
    QCOMPARE(::symlink("private.ini", link.c_str()), 0);
    QVERIFY(files->writeFileAtomically(link, "through the link").ok);
    // Renaming a new file over the link path would turn the link into an ordinary file and leave
    // private.ini with its old contents.
    QVERIFY(QFileInfo(QString::fromStdString(link)).isSymLink());
    QCOMPARE(slurp(target), std::string("through the link"));
    QCOMPARE(modeOf(target), mode_t(0640));
    QCOMPARE(entriesOf(folder_), QStringList({"link.ini", "private.ini"}));
}

void FilesTest::writeFailureInAClosedFolderLeavesTheTarget() {
    const std::string closed = base_ + "/closed";
    QCOMPARE(::mkdir(closed.c_str(), 0755), 0);
    const std::string target = closed + "/config1.ini";
    // The old contents must be in place before the folder is closed for writing.
    QVERIFY(writeFileAtomically(target, "old").ok);
    giveToNobody(folder_);
    // Without write permission on the folder, even its owner can neither create a file in it nor
    // rename one over the target. Root passes such checks, which is why the body runs
    // unprivileged.
    QCOMPARE(::chmod(closed.c_str(), 0555), 0);

    const QString failure = inChild(
        [&] {
            Checks check;
            const auto result = platform::makeFiles()->writeFileAtomically(target, "new");
            check(!result.ok, "the write was reported as done");
            check(result.message.find("Permission denied") != std::string::npos,
                  "no reason given: " + result.message);
            check(result.message.find(target) != std::string::npos,
                  "the file is not named: " + result.message);
            check(slurp(target) == "old", "the old file was changed");
            return check.failure;
        },
        {.unprivileged = true});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Looked at from the parent, to show that the failed write left nothing beside the target.
    QCOMPARE(entriesOf(QString::fromStdString(closed)), QStringList({"config1.ini"}));
    // Opened again so that the temporary folder can be deleted with its contents.
    QCOMPARE(::chmod(closed.c_str(), 0755), 0);
}

void FilesTest::writeFailureOnAFullDiskLeavesTheTarget() {
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    // Only the mount point is made here. The tmpfs is mounted inside the child's own mount table
    // and goes away with it, so this process goes on seeing an empty folder.
    const std::string small = base_ + "/small";
    QCOMPARE(::mkdir(small.c_str(), 0755), 0);
    const std::string target = small + "/config1.ini";

    const QString failure = inChild(
        [&] {
            Checks check;
            if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
                return std::string("no tmpfs: ") + std::strerror(errno);
            const auto files = platform::makeFiles();
            check(files->writeFileAtomically(target, "old").ok, "the first write failed");
            // 1 << 20 is 1,048,576 bytes, 16 times the 65,536 the file system holds, so the write
            // has to run out of space part way.
            const auto result = files->writeFileAtomically(target, std::string(1 << 20, 'x'));
            check(!result.ok, "a write larger than the disk was reported as done");
            check(result.message.find("No space left on device") != std::string::npos,
                  "no reason given: " + result.message);
            // Holds only if the new contents went somewhere else first; truncating the target in
            // place would already have lost "old".
            check(slurp(target) == "old", "the old file was changed");
            // The part that did fit must be removed again, or a full disk would stay full.
            const QStringList left = entriesOf(QString::fromStdString(small));
            check(left == QStringList({"config1.ini"}),
                  "left behind: " + left.join(u' ').toStdString());
            return check.failure;
        },
        {.privateMounts = true});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void FilesTest::configFolderIsTheProgramFolderWhenWritable() {
    const std::string program = base_ + "/program";
    const std::string user = base_ + "/user/varnel";
    QCOMPARE(::mkdir(program.c_str(), 0755), 0);
    QCOMPARE(configFolderFor(program, user), program);
    // With a writable program folder the per-user folder must not even be created, nor its parent.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(base_ + "/user")));

    // The real service's program folder is this test's build folder; a user who may not write
    // there gets a folder of this test's own.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_ + "/config"));
    const auto files = platform::makeFiles();
    // The outcome depends on who runs the test and where it was built, so both are accepted, each
    // with its own expected folder.
    if (canWriteIn(files->programFolder()))
        QCOMPARE(files->configFolder(), files->programFolder());
    else
        QCOMPARE(files->configFolder(), base_ + "/config/varnel");
    // A null value means the variable was unset, which is different from set but empty, so it is
    // removed rather than set to nothing.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

void FilesTest::configFolderIsSeededPerUserWhenTheProgramFolderIsReadOnly() {
    const std::string program = base_ + "/program";
    // Neither this folder nor its parent .config exists yet, so choosing it has to create both.
    const std::string user = base_ + "/home/.config/varnel";
    QCOMPARE(::mkdir(program.c_str(), 0755), 0);
    QCOMPARE(::mkdir((base_ + "/home").c_str(), 0755), 0);
    for (int n : {1, 2, 3})
        QVERIFY(writeFileAtomically(program + "/config" + std::to_string(n) + ".ini",
                                    "button " + std::to_string(n) + "\r\n\\\\h\\s\r\nF:\r\n")
                    .ok);
    // Also gives "home" to the unprivileged user, who could not create .config in it otherwise.
    giveToNobody(folder_);
    QCOMPARE(::chmod(program.c_str(), 0555), 0);

    const QString failure = inChild(
        [&] {
            Checks check;
            // The rest would prove nothing if this user could write there after all, so the check
            // stops with a clear reason.
            if (::access(program.c_str(), W_OK) == 0)
                return std::string("the program folder is writable for this user");
            // The call does more than choose: it also creates the user folder and copies the
            // config files into it, which the loop below checks.
            check(configFolderFor(program, user) == user, "the user folder was not chosen");
            for (int n : {1, 2, 3}) {
                const std::string name = "/config" + std::to_string(n) + ".ini";
                check(slurp(user + name) == slurp(program + name), name + " was not copied");
            }
            // Only config1 to config3 exist in the program folder, so no fourth file may be made
            // up for the user.
            check(::access((user + "/config4.ini").c_str(), F_OK) != 0,
                  "a file the program folder lacks appeared");

            // The user's own files are never replaced; a missing one is copied again.
            writeFileAtomically(user + "/config1.ini", "mine\r\n\r\n\r\n");
            ::unlink((user + "/config2.ini").c_str());
            // The second call finds a folder that is partly filled: config1.ini changed by the
            // user, config2.ini deleted. It must decide file by file, leaving the first and
            // copying the second.
            check(configFolderFor(program, user) == user, "the user folder was not kept");
            check(slurp(user + "/config1.ini") == "mine\r\n\r\n\r\n", "config1.ini replaced");
            check(slurp(user + "/config2.ini") == slurp(program + "/config2.ini"),
                  "config2.ini was not copied again");

            // The real service finds the same folder through the environment.
            ::setenv("XDG_CONFIG_HOME", (base_ + "/home/.config").c_str(), 1);
            // The value set is the parent folder, and "/varnel" is added to it, which gives the
            // same path as user. The variable is set in the child only, so nothing has to be
            // restored.
            check(userConfigFolder() == user, "XDG_CONFIG_HOME was not followed");
            return check.failure;
        },
        {.unprivileged = true});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(::chmod(program.c_str(), 0755), 0);
}

void FilesTest::userConfigFolderFollowsTheEnvironment() {
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    QCOMPARE(userConfigFolder(), std::string("/somewhere/config/varnel"));
    // A relative value counts as unset, so the answer falls back to .config under HOME.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    qputenv("HOME", "/home/someone");
    QCOMPARE(userConfigFolder(), std::string("/home/someone/.config/varnel"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(userConfigFolder(), std::string("/home/someone/.config/varnel"));
    if (!oldConfig.isNull())
        qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("HOME", oldHome);
}

void FilesTest::isNormalFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("normal");
    QTest::newRow("ordinary") << "MSINFO32.EXE" << true;
    // Names are matched with their case, as the file system does.
    QTest::newRow("other case") << "msinfo32.exe" << false;
    QTest::newRow("hidden") << ".hidden" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("missing") << "missing" << false;
    // The file MSINFO32.EXE would match this pattern, so a true result would mean the name had
    // been expanded instead of taken literally.
    QTest::newRow("pattern") << "MSINFO*" << false;
    QTest::newRow("link to a file") << "link" << true;
    // Links are followed, so one that points at nothing counts as missing.
    QTest::newRow("dangling link") << "dangling" << false;
}

void FilesTest::isNormalFile() {
    QFETCH(QString, name);
    QFETCH(bool, normal);
    // The full set of entries is built again for each row, because init gives each row an empty
    // folder.
    QVERIFY(writeFileAtomically(base_ + "/MSINFO32.EXE", "x").ok);
    QVERIFY(writeFileAtomically(base_ + "/.hidden", "x").ok);
    QCOMPARE(::mkdir((base_ + "/folder").c_str(), 0755), 0);
    QCOMPARE(::symlink("MSINFO32.EXE", (base_ + "/link").c_str()), 0);
    QCOMPARE(::symlink("nothing", (base_ + "/dangling").c_str()), 0);
    QCOMPARE(platform::makeFiles()->isNormalFile(base_ + "/" + name.toStdString()), normal);
}

void FilesTest::programAndWorkingFolder() {
    const auto files = platform::makeFiles();
    // The service is expected to report the program folder with links resolved, so Qt's path is
    // made canonical before the comparison.
    QCOMPARE(QString::fromStdString(files->programFolder()),
             QDir(QCoreApplication::applicationDirPath()).canonicalPath());

    const std::string before = files->workingFolder();
    QVERIFY(files->setWorkingFolder(base_).ok);
    QCOMPARE(files->workingFolder(), base_);
    const auto refused = files->setWorkingFolder(base_ + "/missing");
    QVERIFY(!refused.ok);
    QVERIFY(refused.message.find("No such file or directory") != std::string::npos);
    // A refused change must leave the process where it was.
    QCOMPARE(files->workingFolder(), base_);
    QVERIFY(files->setWorkingFolder(before).ok);
}

void FilesTest::parseMountInfo() {
    // Lines in the form of Linux's mountinfo: the fourth field is the root within the file system,
    // the fifth the mount point, and type and source follow the lone dash. The second line has an
    // optional field, shared:1, before the dash, so the fields after it cannot be found by
    // counting from the start.
    const std::string table =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "45 28 8:17 / /media/user/My\\040Disk rw,nosuid shared:1 - vfat /dev/sdb1 rw\n"
        "46 28 8:3 /containers/x/hosts /etc/hosts rw - ext4 /dev/sda3 rw\n"
        "broken line\n";
    const auto mounts = platform::linux_fs::parseMountInfo(table);
    // Four lines give three entries: the malformed one is dropped without spoiling the others.
    QCOMPARE(mounts.size(), size_t(3));
    // Spaces are written as the octal escape \040 in the table, 32 in decimal, and must be
    // decoded.
    QCOMPARE(mounts[1].mountPoint, std::string("/media/user/My Disk"));
    QCOMPARE(mounts[1].fsType, std::string("vfat"));
    QCOMPARE(mounts[1].source, std::string("/dev/sdb1"));
    QCOMPARE(mounts[1].root, std::string("/"));
    // A root other than "/" means that only part of a file system is mounted there, which isVolume
    // uses to leave out bound files.
    QCOMPARE(mounts[2].root, std::string("/containers/x/hosts"));
}

void FilesTest::isVolume_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("volume");
    QTest::newRow("usb stick") << "/"
                               << "/media/user/USB"
                               << "vfat"
                               << "/dev/sdb1" << true;
    QTest::newRow("udisks") << "/"
                            << "/run/media/user/DATA"
                            << "ext4"
                            << "/dev/sdc1" << true;
    // A tmpfs counts here but not under /sys, /dev, /run/user or /tmp further down, so the type
    // alone cannot decide; the mount point matters too.
    QTest::newRow("ram disk in /mnt") << "/"
                                      << "/mnt/ram"
                                      << "tmpfs"
                                      << "tmpfs" << true;
    QTest::newRow("network mount in /mnt") << "/"
                                           << "/mnt/nas"
                                           << "nfs4"
                                           << "nas:/x" << true;
    QTest::newRow("home partition") << "/"
                                    << "/home"
                                    << "ext4"
                                    << "/dev/sda3" << true;
    // False only because volumeDrives puts the root in the list itself; it must not appear twice.
    QTest::newRow("root itself") << "/"
                                 << "/"
                                 << "ext4"
                                 << "/dev/sda1" << false;
    QTest::newRow("bound file") << "/c/hosts"
                                << "/etc/hosts"
                                << "ext4"
                                << "/dev/sda3" << false;
    QTest::newRow("proc") << "/"
                          << "/proc"
                          << "proc"
                          << "proc" << false;
    QTest::newRow("cgroup") << "/"
                            << "/sys/fs/cgroup"
                            << "tmpfs"
                            << "tmpfs" << false;
    QTest::newRow("shared memory") << "/"
                                   << "/dev/shm"
                                   << "tmpfs"
                                   << "tmpfs" << false;
    QTest::newRow("runtime folder") << "/"
                                    << "/run/user/1000"
                                    << "tmpfs"
                                    << "tmpfs" << false;
    QTest::newRow("gvfs") << "/"
                          << "/run/user/1000/gvfs"
                          << "fuse.gvfsd-fuse"
                          << "gvfsd-fuse" << false;
    // Has a block device as source like the real disks above, yet is left out.
    QTest::newRow("snap") << "/"
                          << "/snap/core/1"
                          << "squashfs"
                          << "/dev/loop3" << false;
    QTest::newRow("docker layer") << "/"
                                  << "/var/lib/docker/overlay2/x/merged"
                                  << "overlay"
                                  << "overlay" << false;
    QTest::newRow("tmp in memory") << "/"
                                   << "/tmp"
                                   << "tmpfs"
                                   << "tmpfs" << false;
}

void FilesTest::isVolume() {
    QFETCH(QString, root);
    QFETCH(QString, mountPoint);
    QFETCH(QString, type);
    QFETCH(QString, source);
    QFETCH(bool, volume);
    // The entry is filled by position, so the order root, mount point, type, source must match the
    // fields of MountEntry.
    QCOMPARE(platform::linux_fs::isVolume({root.toStdString(), mountPoint.toStdString(),
                                           type.toStdString(), source.toStdString()}),
             volume);
}

void FilesTest::volumesCarryTheirLabels() {
    // A folder of links named after labels, as udev keeps them, pointing at device nodes.
    const std::string labels = base_ + "/by-label";
    QCOMPARE(::mkdir(labels.c_str(), 0755), 0);
    // Plain files stand in for device nodes, which only root could create; resolving the links
    // works the same way.
    QVERIFY(writeFileAtomically(base_ + "/sdb1", "").ok);
    QVERIFY(writeFileAtomically(base_ + "/vda", "").ok);
    // The link name contains the four characters \x20, which must be decoded to a space. Its
    // target is relative to by-label, so "../sdb1" is the file sdb1 in the temporary folder.
    QCOMPARE(::symlink("../sdb1", (labels + "/MY\\x20STICK").c_str()), 0);
    QCOMPARE(::symlink("../vda", (labels + "/system").c_str()), 0);
    const auto byDevice = labelsByDevice(labels);
    QCOMPARE(byDevice.at(base_ + "/sdb1"), std::string("MY STICK"));

    // /media/z comes before /media/a to show that the result is sorted, and /dev/sdc1 has no
    // label, so its description must be empty.
    const std::vector<MountEntry> mounts = {
        {"/", "/", "ext4", base_ + "/vda"},
        {"/", "/proc", "proc", "proc"},
        {"/", "/media/z", "vfat", base_ + "/sdb1"},
        {"/", "/media/a", "ext4", "/dev/sdc1"},
    };
    const auto drives = volumeDrives(mounts, byDevice);
    // The root comes first with its label, and /proc is gone.
    QCOMPARE(names(drives),
             std::string("/|/|system  /media/a|/media/a|  /media/z|/media/z|MY STICK  "));
}

void FilesTest::listDrivesFindsAMountedVolume() {
    if (::geteuid() != 0)
        QSKIP("mounting a volume needs root");
    // Mounted in a mount table of the check's own, over an empty tmpfs on the media folder, so
    // nobody else sees them and nothing is left behind.
    const std::string media = QFileInfo::exists(QStringLiteral("/media")) ? "/media" : "/mnt";
    const std::string volume = media + "/varnel-volume";
    const std::string elsewhere = base_;

    const QString failure = inChild(
        [&] {
            Checks check;
            // The first tmpfs covers the real media folder, so the folder made next lands in
            // memory and not on the machine's disk. The second makes that folder a mount of its
            // own, which is what listDrives looks for.
            if (::mount("tmpfs", media.c_str(), "tmpfs", 0, "size=64k") != 0 ||
                ::mkdir(volume.c_str(), 0755) != 0 ||
                ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=64k") != 0 ||
                ::mkdir((volume + "/sub").c_str(), 0755) != 0)
                return std::string("cannot mount: ") + std::strerror(errno);
            const auto files = platform::makeFiles();
            const auto drives = files->listDrives();
            check(!drives.empty() && drives[0].name == "/", "the root is not first");
            // The description is empty because a tmpfs has no device that could carry a label.
            check(hasDrive(drives, {volume, volume, ""}), "volume not listed: " + names(drives));

            check(files->setWorkingFolder(elsewhere).ok, "cannot change folder");
            // When the working folder lies on another drive, the answer is the drive's own root;
            // when it lies on the drive asked for, the answer is the working folder. The lines
            // below check both cases in both directions.
            check(files->currentFolderOfDrive(volume) == volume, "not the volume's root");
            check(files->currentFolderOfDrive("/") == elsewhere, "not the working folder");
            check(files->setWorkingFolder(volume + "/sub").ok, "cannot change folder");
            check(files->currentFolderOfDrive(volume) == volume + "/sub",
                  "not the working folder on the volume");
            check(files->currentFolderOfDrive("/") == "/", "not the root");
            return check.failure;
        },
        {.privateMounts = true});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void FilesTest::mappedDrivesAreListedWithTheirNetworkPath() {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Moves the folder of drive links into the temporary folder, so it must be set before
    // createLink and drivesFolder are called, or the user's own mapped drives would be touched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_ + "/data"));
    const std::string share = base_ + "/share";
    QCOMPARE(::mkdir(share.c_str(), 0755), 0);
    QCOMPARE(::mkdir((share + "/sub").c_str(), 0755), 0);
    QVERIFY(platform::linux_drives::createLink("F:", share, "\\\\host\\share"));
    const std::string link = platform::linux_drives::drivesFolder() + "/F:";

    const auto files = platform::makeFiles();
    const std::string before = files->workingFolder();
    const auto drives = files->listDrives();
    QVERIFY2(hasDrive(drives, {"F:", link, "\\\\host\\share"}), names(drives).c_str());

    // The drive may be given as its letter followed by the network path in brackets, as well as by
    // the bare letter.
    QCOMPARE(files->currentFolderOfDrive("F: [\\\\host\\share]"), link);
    QVERIFY(files->setWorkingFolder(share + "/sub").ok);
    // The working folder was set by its real path, share/sub, yet the answer is expressed through
    // the link, F:/sub. The lower-case letter must find the drive too.
    QCOMPARE(files->currentFolderOfDrive("f:"), link + "/sub");
    QCOMPARE(files->currentFolderOfDrive("/"), std::string("/"));
    // An unknown drive gives an empty string, not a fallback to the root.
    QCOMPARE(files->currentFolderOfDrive("G:"), std::string());
    QVERIFY(files->setWorkingFolder(before).ok);

    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// Types come from the listing itself; a link counts as what it points at.
void FilesTest::listFolderGivesEveryEntryWithItsType() {
    const std::string folder = base_ + "/kinds";
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
    QCOMPARE(::mkdir((folder + "/sub").c_str(), 0755), 0);
    // The byte e9 alone is not valid UTF-8. The name must come through unchanged, which it would
    // not after a round trip through QString.
    for (const char* name : {"plain.txt", ".hidden", "Caf\xe9.txt"})
        QVERIFY(writeFileAtomically(folder + "/" + name, "x").ok);
    QCOMPARE(::symlink("plain.txt", (folder + "/to-file").c_str()), 0);
    QCOMPARE(::symlink("sub", (folder + "/to-folder").c_str()), 0);
    QCOMPARE(::symlink("nowhere", (folder + "/dangling").c_str()), 0);
    // Opening a pipe for reading can block until a writer appears, so its type has to be found
    // without opening it.
    QCOMPARE(::mkfifo((folder + "/pipe").c_str(), 0644), 0);

    using platform::EntryType;
    // Each value is the type and whether the entry is hidden. The two links to real targets take
    // the target's type, while the dangling one becomes Other rather than being left out.
    const std::map<std::string, std::pair<EntryType, bool>> expected = {
        {"sub", {EntryType::Folder, false}},     {"plain.txt", {EntryType::File, false}},
        {".hidden", {EntryType::File, true}},    {"Caf\xe9.txt", {EntryType::File, false}},
        {"to-file", {EntryType::File, false}},   {"to-folder", {EntryType::Folder, false}},
        {"dangling", {EntryType::Other, false}}, {"pipe", {EntryType::Other, false}},
    };
    const auto files = platform::makeFiles();
    const platform::FolderListing listing = files->listFolder(folder);
    QVERIFY2(listing.listed(), listing.message.c_str());
    // Collected in a map because a folder gives its entries in no fixed order.
    std::map<std::string, std::pair<EntryType, bool>> seen;
    for (const auto& entry : listing.entries)
        seen[entry.name] = {entry.type, entry.hidden};
    QVERIFY(seen == expected);

    // A probe only answers whether the folder can be listed, so it succeeds with no entries
    // although the folder has eight.
    const platform::FolderListing probe = files->probeFolder(folder);
    QVERIFY(probe.listed());
    QVERIFY(probe.entries.empty());
    // An empty folder is a success with no entries, so callers must ask listed() and not judge by
    // the entries.
    QVERIFY(files->listFolder(folder + "/sub").listed());
    QVERIFY(files->listFolder(folder + "/sub").entries.empty());
    std::filesystem::remove_all(folder); // QDir cannot remove a name that is not UTF-8
}

void FilesTest::listFolderFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("a file") << "file" << ENOTDIR;
    // Root reads every folder; the row would only be skipped.
    if (::geteuid() != 0)
        QTest::newRow("closed") << "closed" << EACCES;
}

void FilesTest::listFolderFailures() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QVERIFY(writeFileAtomically(base_ + "/file", "x").ok);
    // With mode 0 nobody but root can list the folder.
    QCOMPARE(::mkdir((base_ + "/closed").c_str(), 0), 0);
    const auto files = platform::makeFiles();
    // Runs even when a failed comparison returns early, so the folder is open again before init or
    // the end of the run deletes it.
    const auto reopen = qScopeGuard([&] { ::chmod((base_ + "/closed").c_str(), 0755); });
    // Listing and probing must fail alike, with the same status, error number and text.
    for (const auto& listing : {files->listFolder(base_ + "/" + name.toStdString()),
                                files->probeFolder(base_ + "/" + name.toStdString())}) {
        QCOMPARE(int(listing.status), int(platform::ListingStatus::Failed));
        QCOMPARE(listing.error, error);
        QCOMPARE(listing.message, std::string(std::strerror(error)));
        QVERIFY(listing.entries.empty());
    }
}

// A link into a FUSE mount is followed by reading the link alone; the mount is never asked.
void FilesTest::placeOfNeverEntersAMountThatMayHang() {
    // A made-up table handed to placeOf in place of the system's own, so no FUSE mount is needed.
    const std::vector<MountEntry> mounts = {
        {"/", "/", "ext4", "/dev/sda1"},
        {"/", base_ + "/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"},
    };
    // The mount point does not even exist here: any lstat inside it would fail, not hang, but
    // the place must still come out as written.
    QCOMPARE(
        ::symlink((base_ + "/gvfs/smb-share:server=h,share=s").c_str(), (base_ + "/F:").c_str()),
        0);
    // F: is replaced by its target inside the mount; then "a/.." cancels out and "." is dropped,
    // leaving b/c below the share.
    const Place place = placeOf(base_ + "/F:/a/../b/./c", mounts);
    QCOMPARE(place.path, base_ + "/gvfs/smb-share:server=h,share=s/b/c");
    QVERIFY(place.mount);
    QCOMPARE(place.mount->fsType, std::string("fuse.gvfsd-fuse"));
    QVERIFY(mayHang(*place.mount));
    QVERIFY(!mayHang(mounts[0]));

    // ".." after a link leads to the parent of what it points at, as the system resolves it.
    const Place up = placeOf(base_ + "/./F:/../x", mounts);
    // F: becomes gvfs/smb-share:server=h,share=s first, ".." then goes up to gvfs, and x is added.
    // Cancelling "F:/.." as text would wrongly give x in the temporary folder.
    QCOMPARE(up.path, base_ + "/gvfs/x");
    // "gvfsx" begins with the mount point's text but is a different name, so the mount must be
    // matched by whole path components. The path therefore belongs to "/".
    const Place local = placeOf(base_ + "/./gvfsx/../y", mounts);
    QCOMPARE(local.path, base_ + "/y");
    QCOMPARE(local.mount->mountPoint, std::string("/"));
}

// Creates a QCoreApplication without a display, which applicationDirPath in
// programAndWorkingFolder relies on.
QTEST_GUILESS_MAIN(FilesTest)
#include "files_test.moc"
