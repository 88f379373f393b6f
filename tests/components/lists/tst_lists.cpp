// The drive, folder and file lists against real temporary folders.

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "components/folder_access.h"
#include "platform/exact_path.h"
#include "platform/factories.h"
#include "platform/files.h"
#include "support/fake_files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

using testsupport::FakeFiles;

// Reads what the user would see: the display text of column 0, taken through the model. It
// therefore works for the folder list and the file list alike, whatever widget sits on top.
QStringList texts(const QAbstractItemView& list) {
    QStringList result;
    const QAbstractItemModel& model = *list.model();
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data().toString();
    return result;
}

// Asks the list's own Selected() row by row, so the result is in ascending order and can be
// compared with a literal list whatever order the rows were selected in.
QList<int> selectedRows(const FileListBox& files) {
    QList<int> rows;
    for (int i = 0; i < files.ListCount(); ++i) {
        if (files.Selected(i))
            rows << i;
    }
    return rows;
}

QStringList comboTexts(const QComboBox& box) {
    QStringList result;
    for (int i = 0; i < box.count(); ++i)
        result << box.itemText(i);
    return result;
}

// Creates the file with one byte in it, or truncates one already there; the QFile destructor
// closes it. QVERIFY returns from this helper only: a failed open marks the test as failed, but
// the caller carries on with its next line.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once per row and fetches the columns by name, so the QFETCH names must
// match the addColumn names. The tests share no state but the temporary folder, which init()
// replaces.
class ListsTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void driveNameOf_data();
    void driveNameOf();
    void holds_data();
    void holds();

    void driveListShowsEveryDriveWithItsDescription();
    void driveListRaisesChangeOnlyForAnotherDrive();
    void driveListRefreshKeepsTheSelection();
    void driveListRefreshFallsBackWhenTheDriveVanished();
    void driveListWithoutFilesShowsTheRoot();

    void folderListShowsAncestorsThenSubfolders();
    void writingPathRaisesChange();
    void activatingAnEntryOpensIt();
    void driveEntryOpensTheDrivesCurrentFolder_data();
    void driveEntryOpensTheDrivesCurrentFolder();
    void unavailableDriveIsReported();
    void unreadableFolderIsNotOpened_data();
    void unreadableFolderIsNotOpened();
    void refreshListsNewSubfolders();
    void refreshClimbsOutOfAVanishedFolder();

    void fileListShowsOrdinaryFilesOnly();
    void fileListLeavesOutWhatTheFilesServiceRejects();
    void fileListPathOfARootEndsWithASeparator();
    void extendedSelection();
    void fileListRefreshKeepsSelectedNames();
    void fileListRefreshKeepsARunOfSelectedNamesAndTheCurrentOne();
    void namesSortWithoutRegardToCase_data();
    void namesSortWithoutRegardToCase();
    void fileListOnAnUnreadableFolderIsEmpty();

    void realFilesServiceDrivesAndRoot();

    void aFolderThatDoesNotAnswerIsLeftAlone();
    void namesKeepTheirBytes();
    void eachListReadsTheFolderOnce();
    void exactPathsGiveBackTheirBytes_data();
    void exactPathsGiveBackTheirBytes();

private:
    // Owns the folder on disk; destroying or replacing the object removes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> temp_;
    QString root_; // the temporary folder, cleaned
};

// Runs before every test function and again before each data row, so a test may delete, add or
// lock entries without affecting the next one. The tree holds three visible folders, three visible
// files and one hidden entry of each kind; many expected lists and row numbers below depend on
// exactly these names.
void ListsTest::init() {
    // The assignment destroys the previous QTemporaryDir, which is when the folder of the test
    // before goes away.
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // The temporary path may run through a symbolic link. Resolving it and passing it through the
    // lists' own cleaning gives the spelling that the path comparisons below expect.
    root_ = DirListBox::cleanFolder(QDir(temp_->path()).canonicalPath());
    QDir dir(root_);
    // mkpath also creates missing parents, so "alpha/inner" would work in any position. Mixed case
    // in the names lets the sorting checks tell a case-blind order from a byte order, which would
    // put "Beta" before "alpha".
    for (const char* folder : {"alpha", "Beta", "gamma", ".hidden", "alpha/inner"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    for (const char* file : {"b.txt", "A.txt", "c.dat", ".dotfile"})
        touch(dir.filePath(QString::fromLatin1(file)));
}

// An entry is a drive name, optionally followed by a space and a bracketed description. With the
// C++ escapes resolved, the first entry reads F: [\\host\share].
void ListsTest::driveNameOf_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("mapped") << "F: [\\\\host\\share]"
                            << "F:";
    QTest::newRow("lower-case letter") << "c:"
                                       << "C:";
    QTest::newRow("letter with label") << "d: [DATA]"
                                       << "D:";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("volume with label") << "/media/usb [USB STICK]"
                                       << "/media/usb";
    // A space alone does not end the name; it takes a space followed by an opening bracket.
    QTest::newRow("volume with a space") << "/media/my disk"
                                         << "/media/my disk";
    // The cut is at the first " [" and not the last: cutting at the last would leave "/mnt/a [b"
    // here.
    QTest::newRow("label with brackets") << "/mnt/a [b [c]]"
                                         << "/mnt/a";
}

void ListsTest::driveNameOf() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QCOMPARE(DriveListBox::driveNameOf(entry), name);
}

// The rule is containment by whole path components: the folder equals the root or continues it
// after a separator.
void ListsTest::holds_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("held");
    QTest::newRow("root holds all") << "/"
                                    << "/home/user" << true;
    QTest::newRow("root itself") << "/"
                                 << "/" << true;
    QTest::newRow("volume itself") << "/media/usb"
                                   << "/media/usb" << true;
    QTest::newRow("inside volume") << "/media/usb"
                                   << "/media/usb/photos" << true;
    // A plain prefix test would accept this, since "/media/usb2" begins with "/media/usb"; the
    // next character is "2" and not a separator.
    QTest::newRow("name prefix only") << "/media/usb"
                                      << "/media/usb2" << false;
    // Case is ignored for a drive letter, while the last row shows that an ordinary path must
    // match exactly.
    QTest::newRow("letter, any case") << "C:/"
                                      << "c:/Windows" << true;
    QTest::newRow("other letter") << "C:/"
                                  << "D:/data" << false;
    // The colon comes at the end of a longer path here, so this root is compared as a path and not
    // as a drive letter.
    QTest::newRow("mapped link") << "/x/drives/F:"
                                 << "/x/drives/F:/sub" << true;
    QTest::newRow("paths are case-sensitive") << "/media/USB"
                                              << "/media/usb/a" << false;
}

void ListsTest::holds() {
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QFETCH(bool, held);
    QCOMPARE(DriveListBox::holds(root, folder), held);
}

// Each fake drive is given as name, root folder and description. The entry text is the name, plus
// the description in brackets when there is one, so "/" appears bare.
void ListsTest::driveListShowsEveryDriveWithItsDescription() {
    // setFiles() takes a plain pointer, so the service is declared ahead of the list and is
    // destroyed after it. The other tests that use a service keep the same order.
    FakeFiles files;
    files.drives = {{"/", "/", ""},
                    {root_.toStdString(), root_.toStdString(), "SCRATCH"},
                    {"F:", "/nowhere/F:", "\\\\host\\share"}};
    DriveListBox drives;
    drives.setFiles(&files);
    QCOMPARE(comboTexts(drives), QStringList({"/", root_ + " [SCRATCH]", "F: [\\\\host\\share]"}));
    // The process's current folder is the build folder, which lies on "/".
    QCOMPARE(drives.Drive(), QStringLiteral("/"));
    // driveName() is the entry without its description; for "/" both forms are equal because its
    // description is empty.
    QCOMPARE(drives.driveName(), QStringLiteral("/"));
}

void ListsTest::driveListRaisesChangeOnlyForAnotherDrive() {
    FakeFiles files;
    files.drives = {{"/", "/", ""}, {"F:", "/nowhere/F:", "\\\\host\\share"}};
    DriveListBox drives;
    drives.setFiles(&files);
    // The spy is attached after setFiles(), so whatever filling the list emits is not counted.
    QSignalSpy changes(&drives, &DriveListBox::Change);

    // A lower-case letter finds the entry, and Drive() then answers with the full text of that
    // entry and not with what was written.
    drives.setDrive(QStringLiteral("f:"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(drives.Drive(), QStringLiteral("F: [\\\\host\\share]"));
    // The full text names the drive that is already selected, so the count stays at 1.
    drives.setDrive(QStringLiteral("F: [\\\\host\\share]"));
    QCOMPARE(changes.count(), 1);
    drives.setDrive(QStringLiteral("Q:")); // not there: nothing happens
    QCOMPARE(changes.count(), 1);
    QCOMPARE(drives.driveName(), QStringLiteral("F:"));

    // The user picks another drive with the keyboard.
    drives.setFocus();
    // Up moves from row 1 (F:) to row 0 (/) without opening the popup. A choice by the user has to
    // raise Change just as setDrive() does.
    QTest::keyClick(&drives, Qt::Key_Up);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(drives.Drive(), QStringLiteral("/"));

    // Following a folder never raises Change.
    QVERIFY(drives.showDriveOf(QStringLiteral("/nowhere/F:/sub")));
    // showDriveOf() did move the selection from "/" to F:, yet the count is still 2. Code that
    // follows a folder can thus update the drive list without setting off its Change handler.
    QCOMPARE(drives.driveName(), QStringLiteral("F:"));
    QCOMPARE(changes.count(), 2);
}

// The selection is carried over by drive name. Neither the row nor the text would do: F: moves
// from row 1 to row 2, and its description changes as well.
void ListsTest::driveListRefreshKeepsTheSelection() {
    FakeFiles files;
    files.drives = {{"/", "/", ""}, {"F:", "/nowhere/F:", "\\\\host\\share"}};
    DriveListBox drives;
    drives.setFiles(&files);
    // Selected before the spy exists, so the one Change this raises does not disturb the count of
    // 0 below.
    drives.setDrive(QStringLiteral("F:"));
    QSignalSpy changes(&drives, &DriveListBox::Change);

    // A drive attached meanwhile shows up; the selected one stays even with a new description.
    files.drives = {{"/", "/", ""},
                    {"E:", "/nowhere/E:", "\\\\other\\docs"},
                    {"F:", "/nowhere/F:", "\\\\host\\renamed"}};
    drives.Refresh();
    QCOMPARE(comboTexts(drives),
             QStringList({"/", "E: [\\\\other\\docs]", "F: [\\\\host\\renamed]"}));
    QCOMPARE(drives.Drive(), QStringLiteral("F: [\\\\host\\renamed]"));
    QCOMPARE(changes.count(), 0);
}

void ListsTest::driveListRefreshFallsBackWhenTheDriveVanished() {
    FakeFiles files;
    files.drives = {{"/", "/", ""},
                    {root_.toStdString(), root_.toStdString(), ""},
                    {"F:", "/nowhere/F:", "\\\\host\\share"}};
    // Both "/" and the temporary folder hold this working folder, which makes the fallback a real
    // choice between two candidates.
    files.working = (root_ + "/alpha").toStdString();
    DriveListBox drives;
    drives.setFiles(&files);
    drives.setDrive(QStringLiteral("F:"));
    QSignalSpy changes(&drives, &DriveListBox::Change);

    files.drives.pop_back(); // the share was detached
    drives.Refresh();
    QCOMPARE(drives.Drive(), root_); // the deepest drive that holds the working folder
    // Unlike a refresh that keeps its drive, this one ends on a different drive, and listeners
    // must hear of it once.
    QCOMPARE(changes.count(), 1);
}

// With no service given, the list still offers one entry, and Refresh() must neither empty it nor
// report a change.
void ListsTest::driveListWithoutFilesShowsTheRoot() {
    DriveListBox drives;
    QCOMPARE(comboTexts(drives), QStringList({"/"}));
    QCOMPARE(drives.Drive(), QStringLiteral("/"));
    QSignalSpy changes(&drives, &DriveListBox::Change);
    drives.Refresh();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(drives.Drive(), QStringLiteral("/"));
}

void ListsTest::folderListShowsAncestorsThenSubfolders() {
    DirListBox dirs;
    QVERIFY(dirs.setPath(root_ + "/alpha"));
    QCOMPARE(dirs.Path(), root_ + "/alpha");

    // "/", each folder down to the open one, then its subfolders.
    QStringList expected{"/"};
    // The ancestors are shown by their last component only. For /tmp/x/alpha the rows are "/",
    // "tmp", "x", "alpha", "inner".
    expected << (root_ + "/alpha").split(u'/', Qt::SkipEmptyParts);
    expected << "inner";
    QCOMPARE(texts(dirs), expected);
    // One subfolder follows the open folder, so its row is the last but one: with the five rows of
    // /tmp/x/alpha that is 5 - 2 = 3.
    QCOMPARE(dirs.openRow(), expected.size() - 2);
    QCOMPARE(dirs.currentRow(), dirs.openRow());
    // folderAt() turns a row back into a full path, which the short row texts cannot give by
    // themselves.
    QCOMPARE(dirs.folderAt(0), QStringLiteral("/"));
    QCOMPARE(dirs.folderAt(dirs.openRow()), root_ + "/alpha");
    QCOMPARE(dirs.folderAt(dirs.openRow() + 1), root_ + "/alpha/inner");

    // Subfolders sorted without regard to case, hidden ones and files left out.
    QVERIFY(dirs.setPath(root_));
    const QStringList all = texts(dirs);
    // ".hidden" and the three files are in this folder too, so their absence shows the filter at
    // work.
    QCOMPARE(all.mid(dirs.openRow() + 1), QStringList({"alpha", "Beta", "gamma"}));
}

// Change compares the cleaned paths, not the strings written: a trailing separator or a detour
// through ".." leads to the same folder and stays silent.
void ListsTest::writingPathRaisesChange() {
    DirListBox dirs;
    QSignalSpy changes(&dirs, &DirListBox::Change);
    QVERIFY(dirs.setPath(root_));
    QCOMPARE(changes.count(), 1);
    QVERIFY(dirs.setPath(root_ + "/")); // the same folder, written differently
    QVERIFY(dirs.setPath(root_ + "/alpha/.."));
    QCOMPARE(changes.count(), 1);
    // The name is relative. Resolved against the process's current folder it would not lead to
    // root_/gamma.
    QVERIFY(dirs.setPath(QStringLiteral("gamma"))); // taken from the open folder
    QCOMPARE(dirs.Path(), root_ + "/gamma");
    QCOMPARE(changes.count(), 2);
}

void ListsTest::activatingAnEntryOpensIt() {
    DirListBox dirs;
    QVERIFY(dirs.setPath(root_));
    QSignalSpy changes(&dirs, &DirListBox::Change);

    dirs.setFocus();
    // Subfolders start one row below the open folder, so +1 is "alpha" and +2 is "Beta". Moving
    // the current row does not open anything: the spy counts a single Change after the key press.
    dirs.setCurrentRow(dirs.openRow() + 2); // "Beta"
    QTest::keyClick(&dirs, Qt::Key_Return);
    QCOMPARE(dirs.Path(), root_ + "/Beta");
    QCOMPARE(changes.count(), 1);

    // An ancestor opens that ancestor; the root ends with its separator.
    dirs.setCurrentRow(0);
    // Key_Enter is the keypad key and Key_Return the main one; both have to open the current
    // entry.
    QTest::keyClick(&dirs, Qt::Key_Enter);
    QCOMPARE(dirs.Path(), QStringLiteral("/"));
    // The root has no ancestors above it, so the open folder is now the first row.
    QCOMPARE(dirs.openRow(), 0);
    QCOMPARE(changes.count(), 2);
}

// The rows are built before init() makes the folder they run in, so they cannot contain its path.
// "@" holds its place in the entry, and the expected paths are given relative to it.
void ListsTest::driveEntryOpensTheDrivesCurrentFolder_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opened");
    QTest::newRow("mapped drive entry") << "F: [\\\\host\\share]"
                                        << "/alpha";
    QTest::newRow("letter alone") << "f:"
                                  << "/alpha";
    // The root drive is treated like the others: writing "/" leads to the folder current on that
    // drive, here gamma, and not to "/" itself.
    QTest::newRow("root drive") << "/"
                                << "/gamma";
    QTest::newRow("volume with label") << "@ [SCRATCH]"
                                       << "/Beta";
    // This path lies on a known drive but is not the name of one, so no current folder is looked
    // up and it opens as written.
    QTest::newRow("a folder is a folder") << "@/alpha/inner"
                                          << "/alpha/inner";
}

void ListsTest::driveEntryOpensTheDrivesCurrentFolder() {
    QFETCH(QString, entry);
    QFETCH(QString, opened);
    // Puts in the real folder; entries without "@" pass through unchanged.
    entry.replace(u'@', root_);
    FakeFiles files;
    const std::string root = root_.toStdString();
    files.drives = {{"/", "/", ""}, {root, root, "SCRATCH"}, {"F:", root, "\\\\host\\share"}};
    // Keyed by drive name. The three drives get different folders, so a lookup under the wrong
    // name shows up as a wrong path.
    files.currentFolders = {
        {"F:", root + "/alpha"}, {"/", root + "/gamma"}, {root, root + "/Beta"}};
    DirListBox dirs;
    dirs.setFiles(&files);
    QSignalSpy changes(&dirs, &DirListBox::Change);
    // VERIFY2 adds the list's own error text to the failure message, which tells why an entry did
    // not open.
    QVERIFY2(dirs.setPath(entry), qPrintable(dirs.lastError()));
    QCOMPARE(dirs.Path(), root_ + opened);
    // One Change for the whole move: the drive's root must not be opened, and reported, as a step
    // in between.
    QCOMPARE(changes.count(), 1);
}

void ListsTest::unavailableDriveIsReported() {
    FakeFiles files;
    files.drives = {{"/", "/", ""}};
    DirListBox dirs;
    dirs.setFiles(&files);
    // Opens a known folder first, so that the failed attempt below has a position and a listing to
    // preserve.
    QVERIFY(dirs.setPath(root_));
    QSignalSpy changes(&dirs, &DirListBox::Change);
    QSignalSpy failures(&dirs, &DirListBox::openFailed);

    // The failure is told in three ways at once: the return value, lastError() and one openFailed
    // signal. The open folder does not move, hence no Change.
    QVERIFY(!dirs.setPath(QStringLiteral("G:")));
    QCOMPARE(dirs.lastError(), QStringLiteral("The drive G: is not available."));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(dirs.Path(), root_);

    // Without a files service the root drive opens the process's current folder; the root
    // folder itself is opened as a folder.
    DirListBox plain;
    // Moves to the temporary folder first, so that the next step has to travel to the current
    // folder to pass.
    QVERIFY(plain.setPath(root_));
    QVERIFY(plain.setPath(QStringLiteral("/")));
    QCOMPARE(plain.Path(), DirListBox::cleanFolder(QDir::currentPath()));
    // openFolder() does not interpret its argument as a drive, so this is the way to reach the
    // root folder itself when setPath("/") leads elsewhere.
    QVERIFY(plain.openFolder(QStringLiteral("/")));
    QCOMPARE(plain.Path(), QStringLiteral("/"));
    // An empty path is refused and not taken as the root or the current folder.
    QVERIFY(!plain.openFolder(QString()));
}

// The reasons are the system's English error texts, so the three rows tell apart a missing entry,
// an entry of the wrong kind and one without access.
void ListsTest::unreadableFolderIsNotOpened_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("a file") << "b.txt"
                            << "Not a directory";
    QTest::newRow("closed") << "closed"
                            << "Permission denied";
}

void ListsTest::unreadableFolderIsNotOpened() {
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    // init() does not create this folder. It is made for each row and before the list opens, so it
    // belongs to the texts saved in "before".
    QDir(root_).mkdir(QStringLiteral("closed"));
    QFile::setPermissions(root_ + "/closed", QFileDevice::Permissions());
    // Some users can read a folder with no permission bits set, and then there is no failure to
    // observe. The other two rows do not depend on permissions and still run.
    if (QDir(root_ + "/closed").isReadable() && folder == QLatin1String("closed"))
        QSKIP("this user reads every folder");

    DirListBox dirs;
    QVERIFY(dirs.setPath(root_));
    const QStringList before = texts(dirs);
    QSignalSpy changes(&dirs, &DirListBox::Change);
    QSignalSpy failures(&dirs, &DirListBox::openFailed);

    QVERIFY(!dirs.setPath(root_ + "/" + folder));
    QCOMPARE(dirs.Path(), root_);
    // The old entries must survive as well as the old path: the new folder has to be read
    // successfully before the list gives up what it shows.
    QCOMPARE(texts(dirs), before);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(failures.count(), 1);
    QVERIFY2(dirs.lastError().contains(reason), qPrintable(dirs.lastError()));
    QVERIFY(dirs.lastError().contains(folder));

    // The next good folder opens and clears the error.
    QVERIFY(dirs.setPath(root_ + "/alpha"));
    // lastError() describes the latest attempt, so a success must clear it or callers would report
    // a stale failure.
    QVERIFY(dirs.lastError().isEmpty());
    // Gives the owner access again before the temporary folder is cleaned up.
    QFile::setPermissions(root_ + "/closed",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void ListsTest::refreshListsNewSubfolders() {
    DirListBox dirs;
    QVERIFY(dirs.setPath(root_));
    // The rows below the open folder are alpha (+1), Beta (+2) and gamma (+3).
    dirs.setCurrentRow(dirs.openRow() + 3); // "gamma"
    QSignalSpy changes(&dirs, &DirListBox::Change);

    QVERIFY(QDir(root_).mkdir(QStringLiteral("delta")));
    QVERIFY(dirs.Refresh());
    QCOMPARE(texts(dirs).mid(dirs.openRow() + 1), QStringList({"alpha", "Beta", "delta", "gamma"}));
    // "delta" sorts in ahead of "gamma" and pushes it from +3 to +4. The current entry follows its
    // name; keeping the row number would leave "delta" current.
    QCOMPARE(dirs.currentItem()->text(), QStringLiteral("gamma"));
    QCOMPARE(dirs.Path(), root_);
    QCOMPARE(changes.count(), 0);
}

void ListsTest::refreshClimbsOutOfAVanishedFolder() {
    QVERIFY(QDir(root_).mkpath(QStringLiteral("gone/deeper")));
    DirListBox dirs;
    QVERIFY(dirs.setPath(root_ + "/gone/deeper"));
    QSignalSpy changes(&dirs, &DirListBox::Change);
    QSignalSpy failures(&dirs, &DirListBox::openFailed);

    // Removes two levels at once, so the parent of the open folder is gone too and the search has
    // to go on up to the next one that exists.
    QVERIFY(QDir(root_ + "/gone").removeRecursively());
    // False although the list ends up on a readable folder: the result tells whether the folder
    // that was open could be read again.
    QVERIFY(!dirs.Refresh());
    QCOMPARE(dirs.Path(), root_);
    QVERIFY(texts(dirs).contains(QStringLiteral("alpha")));
    // Two levels were climbed, yet there is one Change and one openFailed, and the error about the
    // lost folder remains even though its ancestor opened.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(failures.count(), 1);
    QVERIFY(dirs.lastError().contains(QStringLiteral("No such file or directory")));
}

void ListsTest::fileListShowsOrdinaryFilesOnly() {
    FileListBox files;
    QVERIFY(files.setPath(root_));
    QCOMPARE(files.Path(), root_);
    QCOMPARE(files.ListCount(), 3);
    QCOMPARE(texts(files), QStringList({"A.txt", "b.txt", "c.dat"}));
    QCOMPARE(files.List(1), QStringLiteral("b.txt"));
    // The valid rows are 0 to 2. A row past the end gives an empty string, and Selected() answers
    // false, so callers need no range check for these reads.
    QCOMPARE(files.List(3), QString());
    QVERIFY(!files.Selected(0));
    QVERIFY(!files.Selected(7));
}

void ListsTest::fileListLeavesOutWhatTheFilesServiceRejects() {
    FakeFiles service;
    // The service is asked by full path, not by bare name. b.txt exists and is an ordinary file on
    // disk, so its absence is the service's doing.
    service.abnormal = {(root_ + "/b.txt").toStdString()};
    FileListBox files;
    files.setFiles(&service);
    QVERIFY(files.setPath(root_));
    QCOMPARE(texts(files), QStringList({"A.txt", "c.dat"}));
}

void ListsTest::fileListPathOfARootEndsWithASeparator() {
    FileListBox files;
    // Here "/" is the root folder itself; a folder list would take the same text as the root
    // drive.
    QVERIFY(files.setPath(QStringLiteral("/")));
    QCOMPARE(files.Path(), QStringLiteral("/"));
    QVERIFY(files.setPath(root_ + "/alpha/"));
    QCOMPARE(files.Path(), root_ + "/alpha");
    // Resolved from the folder this list shows, root_/alpha, and so leads to root_.
    QVERIFY(files.setPath(QStringLiteral("..")));
    QCOMPARE(files.Path(), root_);
}

void ListsTest::extendedSelection() {
    // Two more files make five rows: A.txt, b.txt, c.dat, d.txt and e.txt are rows 0 to 4.
    for (const char* name : {"d.txt", "e.txt"})
        touch(root_ + "/" + QString::fromLatin1(name));
    FileListBox files;
    QVERIFY(files.setPath(root_));
    files.resize(200, 300);
    files.show();
    // Row positions on screen come from the layout, so the window has to be up before visualRect()
    // is used to aim the clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    // Clicks go to the viewport because visualRect() is in viewport coordinates and that is the
    // widget which receives a view's mouse events.
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(files.viewport(), Qt::LeftButton, modifiers,
                          files.visualRect(files.model()->index(row, 0)).center());
    };

    click(0, Qt::NoModifier);
    // Shift extends from the row clicked before, 0, to row 2.
    click(2, Qt::ShiftModifier);
    QCOMPARE(selectedRows(files), QList<int>({0, 1, 2}));
    click(4, Qt::ControlModifier);
    QCOMPARE(selectedRows(files), QList<int>({0, 1, 2, 4}));
    // Ctrl toggles a single row: it added row 4 just before, and it takes row 1 out of the middle
    // of the range here.
    click(1, Qt::ControlModifier);
    QCOMPARE(selectedRows(files), QList<int>({0, 2, 4}));
    click(3, Qt::NoModifier);
    QCOMPARE(selectedRows(files), QList<int>({3}));

    // Selecting from code adds to what is selected, where a plain click would replace it: row 3
    // stays.
    files.setSelected(0, true);
    QCOMPARE(selectedRows(files), QList<int>({0, 3}));
}

void ListsTest::fileListRefreshKeepsSelectedNames() {
    FileListBox files;
    QVERIFY(files.setPath(root_));
    files.setSelected(0, true); // A.txt
    files.setSelected(2, true); // c.dat

    QVERIFY(QFile::remove(root_ + "/c.dat"));
    touch(root_ + "/B0.txt");
    QVERIFY(files.Refresh());
    // "." (0x2E) sorts before "0" (0x30), so b.txt stays ahead of B0.txt and the new file lands in
    // row 2, where the removed c.dat was.
    QCOMPARE(texts(files), QStringList({"A.txt", "b.txt", "B0.txt"}));
    QVERIFY(files.Selected(0));
    QVERIFY(!files.Selected(1));
    // Row 2 was selected before the refresh. It must not be now, because the selection belonged to
    // the name c.dat and not to the row.
    QVERIFY(!files.Selected(2));

    // Another folder starts without a selection.
    QVERIFY(files.setPath(root_ + "/alpha"));
    // Has the same name as the file selected in the folder before. If old names were remembered
    // across setPath(), this one would come up selected.
    touch(root_ + "/alpha/A.txt");
    QVERIFY(files.Refresh());
    QCOMPARE(files.ListCount(), 1);
    QVERIFY(!files.Selected(0));
}

void ListsTest::fileListRefreshKeepsARunOfSelectedNamesAndTheCurrentOne() {
    for (const char* name : {"d.txt", "e.txt", "f.txt"})
        touch(root_ + "/" + QString::fromLatin1(name));
    FileListBox files;
    QVERIFY(files.setPath(root_));
    QCOMPARE(texts(files), QStringList({"A.txt", "b.txt", "c.dat", "d.txt", "e.txt", "f.txt"}));
    // Selects b.txt, c.dat, d.txt and f.txt: a run of three and one on its own, with e.txt left
    // out between them.
    for (int row : {1, 2, 3, 5})
        files.setSelected(row, true);
    // NoUpdate makes e.txt current without selecting it, so the refresh has to restore the current
    // row and the selection separately.
    files.selectionModel()->setCurrentIndex(files.model()->index(4, 0),
                                            QItemSelectionModel::NoUpdate);

    QVERIFY(QFile::remove(root_ + "/A.txt"));
    touch(root_ + "/c0.txt"); // in the middle of the run
    QVERIFY(files.Refresh());
    QCOMPARE(texts(files), QStringList({"b.txt", "c.dat", "c0.txt", "d.txt", "e.txt", "f.txt"}));
    // Without A.txt the names move up one row, and c0.txt takes row 2. The run b.txt, c.dat, d.txt
    // is now 0, 1 and 3; restoring it as one range 0 to 3 would wrongly include the new file.
    QCOMPARE(selectedRows(files), QList<int>({0, 1, 3, 5}));
    QCOMPARE(files.currentIndex().row(), 4); // e.txt, still not selected
}

void ListsTest::namesSortWithoutRegardToCase_data() {
    QTest::addColumn<QStringList>("names"); // as the folder gives them
    QTest::addColumn<QStringList>("sorted");
    // "a" and "A" are equal without case, so the bytes decide: 0x41 before 0x61. "Aa" and "ab"
    // already differ without case, and there the capital has no say.
    QTest::newRow("case, then the exact bytes") << QStringList{"b", "a", "B", "A", "ab", "Aa"}
                                                << QStringList{"A", "a", "Aa", "ab", "B", "b"};
    // Digits are compared one character at a time, not as numbers: "file-100.txt" comes before
    // "file-9.txt" because "1" is less than "9".
    QTest::newRow("numbered after a shared prefix")
        << QStringList{"file-10.txt", "file-9.txt", "File-1.txt", "file-1", "file-100.txt"}
        << QStringList{"file-1", "File-1.txt", "file-10.txt", "file-100.txt", "file-9.txt"};
    QTest::newRow("differing far past the shared prefix")
        << QStringList{"x-0123456789-b", "x-0123456789-A", "x-0123456789", "x-0123456789-a"}
        << QStringList{"x-0123456789", "x-0123456789-A", "x-0123456789-a", "x-0123456789-b"};
    // A name that ends where the others go on comes first.
    QTest::newRow("one name is the shared prefix") << QStringList{"report", "report-2", "Report-1"}
                                                   << QStringList{"report", "Report-1", "report-2"};
    // The common start is "012345". The next digit puts both "0123456" names before "0123457a",
    // and of those two the ASCII "z" comes before the accented letter.
    QTest::newRow("outside ASCII just after the shared prefix")
        << QStringList{"0123457a", QString::fromUtf8("0123456\xc3\xa9"), "0123456z"}
        << QStringList{"0123456z", QString::fromUtf8("0123456\xc3\xa9"), "0123457a"};
    // Ü comes before é by its bytes, after it case-folded; É and é fold alike and keep their
    // bytes' order.
    QTest::newRow("outside ASCII by the case-folded text")
        << QStringList{QStringLiteral("\u00DCber"), QStringLiteral("\u00E9t\u00E9"),
                       QStringLiteral("\u00C9t\u00E9"), "zeta", "Eta"}
        << QStringList{"Eta", "zeta", QStringLiteral("\u00C9t\u00E9"),
                       QStringLiteral("\u00E9t\u00E9"), QStringLiteral("\u00DCber")};
}

// The order the file and folder lists show; other kinds, hidden and system entries left out.
void ListsTest::namesSortWithoutRegardToCase() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // The listing is built in memory, so the order of the entries and their flags are under the
    // test's control and not left to a file system.
    platform::FolderListing listing;
    for (const QString& name : names) {
        listing.entries.push_back({name.toStdString(), platform::EntryType::File, false, false});
        // A folder entry follows each file, so the files sit at indices 0, 2, 4 and so on.
        // Mistaking a position among the files for an index into entries would give wrong names.
        listing.entries.push_back(
            {(name + "-folder").toStdString(), platform::EntryType::Folder, false, false});
    }
    // The two flags of an entry are hidden, then system. These three entries would sort near the
    // front if they got through.
    listing.entries.push_back({".a", platform::EntryType::File, true, false});
    listing.entries.push_back({"a-system", platform::EntryType::File, false, true});
    listing.entries.push_back({"a-other", platform::EntryType::Other, false, false});
    QStringList shown;
    // sortedEntries() returns indices into listing.entries, leaving the listing itself untouched,
    // so the names are looked up here.
    for (const std::uint32_t index : sortedEntries(listing, platform::EntryType::File))
        shown << QString::fromStdString(listing.entries[index].name);
    QCOMPARE(shown, sorted);
}

// The file list differs from the folder list in this: it takes on the path it could not read and
// becomes empty, where the folder list stays on its old folder.
void ListsTest::fileListOnAnUnreadableFolderIsEmpty() {
    FileListBox files;
    QVERIFY(files.setPath(root_));
    QVERIFY(!files.setPath(root_ + "/missing"));
    QCOMPARE(files.Path(), root_ + "/missing");
    QCOMPARE(files.ListCount(), 0);
    QVERIFY(files.lastError().contains(QStringLiteral("No such file or directory")));
    QVERIFY(files.setPath(root_));
    QVERIFY(files.lastError().isEmpty());
    QCOMPARE(files.ListCount(), 3);
}

void ListsTest::realFilesServiceDrivesAndRoot() {
    // Declared before the lists, which get its bare pointer, so the unique_ptr releases the
    // service after they are gone.
    const auto service = platform::makeFiles();
    DriveListBox drives;
    drives.setFiles(service.get());
    QVERIFY(drives.count() >= 1);
    // Which drives exist depends on the machine. The test relies on there being at least one and
    // on the first entry starting with "/"; a description may follow it.
    QCOMPARE(drives.itemText(0).left(1), QStringLiteral("/"));

    // The root drive opens the working folder, which lies on it.
    const std::string before = service->workingFolder();
    QVERIFY(service->setWorkingFolder((root_ + "/alpha").toStdString()).ok);
    DirListBox dirs;
    dirs.setFiles(service.get());
    // Passes the whole entry text, including any description, as a program joining the two lists
    // would.
    QVERIFY2(dirs.setPath(drives.itemText(0)), qPrintable(dirs.lastError()));
    QCOMPARE(dirs.Path(), root_ + "/alpha");
    // Puts the earlier working folder back, since the one set above is about to be deleted with
    // the temporary folder.
    QVERIFY(service->setWorkingFolder(before).ok);
}

// A hung mount: the folder list stays where it is (climbing would wait on the mount again) and
// says so; the file list lists nothing and says so.
void ListsTest::aFolderThatDoesNotAnswerIsLeftAlone() {
    FakeFiles service;
    DirListBox dirs;
    dirs.setFiles(&service);
    QVERIFY(dirs.setPath(root_ + "/alpha"));
    QSignalSpy changes(&dirs, &DirListBox::Change);
    QSignalSpy failures(&dirs, &DirListBox::openFailed);
    // Silenced after alpha was opened, so the list has something to keep. The parent is silent as
    // well: a climb out of alpha would run into it next.
    service.silent = {(root_ + "/alpha").toStdString(), root_.toStdString()};

    QVERIFY(!dirs.Refresh());
    QCOMPARE(dirs.Path(), root_ + "/alpha");
    QCOMPARE(int(dirs.lastStatus()), int(platform::ListingStatus::NotAnswering));
    QCOMPARE(dirs.lastError(), "The folder " + root_ + "/alpha does not answer.");
    QCOMPARE(failures.count(), 1);
    QCOMPARE(changes.count(), 0);
    // Moving by hand to a silent folder is refused in the same way, and the open folder stays.
    QVERIFY(!dirs.setPath(root_));
    QCOMPARE(dirs.Path(), root_ + "/alpha");

    FileListBox files;
    files.setFiles(&service);
    // The file list was never on another folder here, so this covers a first open that gets no
    // answer.
    QVERIFY(!files.setPath(root_));
    QCOMPARE(files.ListCount(), 0);
    QCOMPARE(int(files.lastStatus()), int(platform::ListingStatus::NotAnswering));
    QCOMPARE(files.lastError(), "The folder " + root_ + " does not answer.");
}

// Shown with replacement marks, kept and handed out under the exact bytes; sorted among the
// others by their shown names.
void ListsTest::namesKeepTheirBytes() {
    const std::string root = root_.toStdString();
    // The byte 0xE9 with nothing after it is not valid UTF-8, so no QString converts to this name
    // as UTF-8. That is why the folder and the file in it are made with mkdir() and open() and not
    // through Qt.
    const std::string folder = root + "/Caf\xe9";
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
    touch(QString::fromStdString(root) + "/ok.txt");
    {
        // The literal is split because a hex escape takes in all the hex digits that follow:
        // "\xe9e" would be read as one oversized character. The same split is needed wherever an
        // "e" or a "b" comes after an escape below.
        const int fd = ::open((folder + "/n\xe9"
                                        "e.txt")
                                  .c_str(),
                              O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    FakeFiles service;
    DirListBox dirs;
    dirs.setFiles(&service);
    QVERIFY(dirs.setPath(root_));
    const QStringList subfolders = texts(dirs).mid(dirs.openRow() + 1);
    // "Caf" plus the replacement mark sorts between "Beta" and "gamma", as the letters before the
    // mark decide.
    QCOMPARE(subfolders, QStringList({"alpha", "Beta", QString::fromUtf8("Caf\xe9"), "gamma"}));
    QVERIFY(subfolders[2].contains(QChar::ReplacementCharacter));
    // Opening needs the bytes. The shown text has lost them to the replacement mark, and turning
    // it back would name a folder that does not exist.
    QVERIFY(dirs.openFolderBytes(folder));
    QCOMPARE(dirs.pathBytes(), folder);
    // Path() is for display and carries the mark, while pathBytes() is what can be handed to the
    // system.
    QCOMPARE(dirs.Path(), QString::fromUtf8(folder.c_str()));

    FileListBox files;
    files.setFiles(&service);
    QVERIFY(files.setPathBytes(folder));
    QCOMPARE(files.ListCount(), 1);
    QCOMPARE(files.List(0), QString::fromUtf8("n\xe9"
                                              "e.txt"));
    QCOMPARE(files.nameBytes(0), std::string("n\xe9"
                                             "e.txt"));
    // pathOf() joins the folder's bytes and the name's bytes, so a file can be reached even when
    // both parts are invalid UTF-8.
    QCOMPARE(files.pathOf(files.nameBytes(0)), folder + "/n\xe9"
                                                        "e.txt");
    QVERIFY(files.setPath(root_));
    // The visible files are A.txt, b.txt, c.dat and ok.txt, so row 3 is the file added above.
    QCOMPARE(files.nameBytes(3), std::string("ok.txt"));
    QCOMPARE(files.pathOf("ok.txt"), root + "/ok.txt");
    std::filesystem::remove_all(folder); // QDir cannot remove it
}

// Given its service, a list reads its folder once, and a refresh reads it once more.
void ListsTest::eachListReadsTheFolderOnce() {
    FakeFiles service;
    // Set before the lists get the service, because they open its working folder as soon as
    // setFiles() is called.
    service.working = root_.toStdString();
    DirListBox dirs;
    FileListBox files;
    QCOMPARE(service.listings, 0); // nothing is read before the service is given
    dirs.setFiles(&service);
    QCOMPARE(service.listings, 1);
    files.setFiles(&service);
    QCOMPARE(service.listings, 2);
    QCOMPARE(files.Path(), root_);
    QCOMPARE(files.ListCount(), 3);
    dirs.Refresh();
    files.Refresh();
    // Two reads from setFiles() and two from the refreshes make 4. Path() and ListCount() were
    // called in between and answered without another read.
    QCOMPARE(service.listings, 4);
}

// The second column tells whether the bytes are valid UTF-8. The invalid rows cover the different
// ways of being so, since a decoder may catch one and miss another.
void ListsTest::exactPathsGiveBackTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("/home/a b.txt") << true;
    QTest::newRow("two, three and four bytes")
        << QByteArray("/\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << true;
    QTest::newRow("Windows-1252") << QByteArray("/Caf\xe9") << false;
    QTest::newRow("lone continuation") << QByteArray("/a\x80"
                                                     "b")
                                       << false;
    // 0xC0 0xAF is "/" stretched to two bytes, which UTF-8 forbids. Decoding it as a separator
    // would change the path.
    QTest::newRow("overlong slash") << QByteArray("/\xc0\xaf") << false;
    // These bytes would decode to U+D800, half of a UTF-16 pair, which is not a character on its
    // own.
    QTest::newRow("encoded surrogate") << QByteArray("/\xed\xa0\x80") << false;
    QTest::newRow("cut short") << QByteArray("/\xe2\x82") << false;
    // Decodes to 0x110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("/\xf4\x90\x80\x80") << false;
}

// The text form keeps every byte, so a path read from the system goes back to it unchanged; a
// UTF-8 path is the same text as Qt makes of it.
void ListsTest::exactPathsGiveBackTheirBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString text = platform::exactPathText(bytes.toStdString());
    QCOMPARE(QByteArray::fromStdString(platform::exactPathBytes(text)), bytes);
    // Tests both directions: valid UTF-8 must give the same text as Qt, and invalid bytes must
    // give a different one, because Qt's replacement marks could not be turned back.
    QCOMPARE(text == QString::fromUtf8(bytes), utf8);
    // Path arithmetic leaves the escaped bytes alone.
    QCOMPARE(QByteArray::fromStdString(
                 platform::exactPathBytes(DirListBox::cleanFolder(text + "/sub/..", QString()))),
             bytes);
}

// As root every folder is readable; the lists are checked as an ordinary user instead, so that
// a folder closed to the user behaves as it does for one.
int main(int argc, char** argv) {
#ifdef Q_OS_LINUX
    // This comes before QApplication and the first init(), so the temporary folders are created
    // by, and belong to, the ordinary user.
    if (::geteuid() == 0) {
        // On a system without this user the tests run as root, and the row with the closed folder
        // skips itself.
        if (const passwd* nobody = ::getpwnam("nobody")) {
            // The order matters: the groups go first and the user last, because after setuid() the
            // process no longer has the right to change its groups. If a step fails the program
            // ends with 1 instead of testing with half-changed rights.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                return 1;
            // HOME still names root's folder, which the new user may not be able to enter, so it
            // is pointed at the temporary folder.
            qputenv("HOME", QDir::tempPath().toLocal8Bit());
            // The build folder may be closed to that user (a clone under /root).
            if (::chdir(QDir::tempPath().toLocal8Bit().constData()) != 0)
                return 1;
        }
    }
#endif
    // The lists are widgets and need the application object, so it is created before the test
    // object and outlives it.
    QApplication app(argc, argv);
    ListsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lists.moc"
