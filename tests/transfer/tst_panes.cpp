#include "transfer_fixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace transfertest;
using transfer::Pane;

namespace {

// A drive with a share is shown as "B: [\\server\share]", so the name must be the whole text or be
// followed by a space. Returns -1 when no row matches.
int indexOfDrive(const DriveListBox& list, const QString& name) {
    for (int i = 0; i < list.count(); ++i) {
        if (list.itemText(i) == name || list.itemText(i).startsWith(name + " "))
            return i;
    }
    return -1;
}

// A row may hold a bare name or a path that ends in it. The slash in the comparison keeps "inner"
// from matching a path that ends in "dinner".
bool listsFolder(const DirListBox& list, const QString& name) {
    for (int i = 0; i < list.count(); ++i) {
        const QString text = list.item(i)->text();
        if (text == name || text.endsWith('/' + name))
            return true;
    }
    return false;
}

// Writes a file under exactly these name bytes, whatever they are.
bool writeExact(const std::string& path, const std::string& bytes) {
    // The bytes go straight to the system call; a detour through QString would replace those that
    // are not UTF-8 and create another name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure too.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close() stands first so that the descriptor is closed even after a failed write.
    return ::close(fd) == 0 && written;
}

// Opens by raw bytes, as writeExact() does, and lets QFile close the descriptor. A failure gives a
// marker text, which then shows up in the failed comparison.
std::string readExact(const std::string& path) {
    QFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<unreadable>";
    return file.readAll().toStdString();
}

// Compares bytes, not the text shown, since different names that are not UTF-8 can look the same
// once replacement marks stand in for their bad bytes.
int rowOfBytes(const FileListBox& list, const std::string& name) {
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.nameBytes(i) == name)
            return i;
    }
    return -1;
}

// A FUSE mount whose daemon never answers: every call into it blocks until the mount is
// released, as a share does whose server or FUSE daemon has stopped. Needs root.
class HungMount {
public:
    // The folder must exist already. Failures do not throw: they leave a reason in error(), which
    // the tests use to skip.
    explicit HungMount(const QString& folder) : folder_(folder.toLocal8Bit()) {
        if (::geteuid() != 0) {
            error_ = "not root";
            return;
        }
        fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // The kernel sends its requests to the descriptor named here. Nobody reads them from fd_,
        // and that is what makes the calls hang. The rootmode is octal and says that the root of
        // the mount is a directory.
        const QByteArray options =
            "fd=" + QByteArray::number(fd_) + ",rootmode=40000,user_id=0,group_id=0";
        if (::mount("varnel-hung", folder_.constData(), "fuse", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            // The reason is taken before close(), which may overwrite errno.
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd_);
            // Tells the destructor that there is no mount to undo.
            fd_ = -1;
        }
    }
    // Closing the device ends every waiting call (they fail), then the mount goes.
    ~HungMount() {
        // True for each failure in the constructor. Otherwise the unmount is a detaching one,
        // which succeeds even if something still has the mount in use.
        if (fd_ < 0)
            return;
        ::close(fd_);
        ::umount2(folder_.constData(), MNT_DETACH);
    }
    // Empty when the mount is in place.
    QString error() const { return error_; }

private:
    QByteArray folder_;
    int fd_ = -1;
    QString error_;
};

} // namespace

class PanesTest : public QObject {
    Q_OBJECT
private slots:
    // Both panes start on driveA, which holds the folder inner and on-a.txt; driveB holds only
    // on-b.txt. The folder of Z: is never created, so that drive is listed but cannot be read.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        driveA_ = dir_->filePath("driveA");
        driveB_ = dir_->filePath("driveB");
        QVERIFY(QDir().mkpath(driveA_ + "/inner"));
        QVERIFY(QDir().mkpath(driveB_));
        writeFile(driveA_ + "/on-a.txt", "a");
        writeFile(driveB_ + "/on-b.txt", "b");
        files_ = std::make_unique<testsupport::FakeFiles>();
        files_->drives = {{"A:", driveA_.toStdString(), ""},
                          {"B:", driveB_.toStdString(), "\\\\server\\share"},
                          {"Z:", dir_->filePath("gone").toStdString(), "\\\\server\\gone"}};
        page_ = std::make_unique<Page>(*files_);
        // With the signals blocked, choosing A: does not start a drive change of its own; the
        // folder lists are set explicitly below.
        for (DriveListBox* drive : {&page_->drive1, &page_->drive2}) {
            const QSignalBlocker blocker(drive);
            drive->setCurrentIndex(indexOfDrive(*drive, "A:"));
        }
        page_->dir1.setPath(driveA_);
        page_->dir2.setPath(driveA_);
    }
    void cleanup() {
        // The page goes first, so that it does not watch its folders disappear.
        page_.reset();
        // QDir cannot remove names that are not UTF-8.
        std::error_code ignored;
        // This overload reports errors through the argument and does not throw, so a failed
        // removal cannot end the test run.
        std::filesystem::remove_all(dir_->path().toStdString(), ignored);
    }

    void aDriveChangeMovesOnlyItsPane_data() {
        QTest::addColumn<bool>("left");
        QTest::newRow("Drive1") << true;
        QTest::newRow("Drive2") << false;
    }
    void aDriveChangeMovesOnlyItsPane() {
        QFETCH(bool, left);
        DriveListBox& drive = left ? page_->drive1 : page_->drive2;
        Pane mine = left ? leftPane() : rightPane();
        Pane other = left ? rightPane() : leftPane();
        // Unlike in init(), the signal is not blocked here, so the page reacts as it does to a
        // user's choice.
        drive.setCurrentIndex(indexOfDrive(drive, "B:"));
        QCOMPARE(mine.dir->Path(), driveB_);
        QCOMPARE(mine.file->Path(), driveB_);
        QCOMPARE(listed(*mine.file), QStringList{"on-b.txt"});
        QCOMPARE(other.dir->Path(), driveA_);
        QCOMPARE(other.file->Path(), driveA_);
        QCOMPARE(listed(*other.file), QStringList{"on-a.txt"});
        QVERIFY(page_->dialogs.messages.isEmpty());
    }

    void aFolderChangeMovesOnlyItsFileList_data() {
        QTest::addColumn<bool>("left");
        QTest::newRow("Dir1") << true;
        QTest::newRow("Dir2") << false;
    }
    void aFolderChangeMovesOnlyItsFileList() {
        QFETCH(bool, left);
        Pane mine = left ? leftPane() : rightPane();
        Pane other = left ? rightPane() : leftPane();
        // Written before the folder is opened, because the list shows what was there when it was
        // read.
        writeFile(driveA_ + "/inner/deep.txt", "d");
        mine.dir->setPath(driveA_ + "/inner");
        QCOMPARE(mine.file->Path(), driveA_ + "/inner");
        QCOMPARE(listed(*mine.file), QStringList{"deep.txt"});
        QCOMPARE(other.dir->Path(), driveA_);
        QCOMPARE(other.file->Path(), driveA_);
        QCOMPARE(mine.drive->currentIndex(), indexOfDrive(*mine.drive, "A:"));
    }

    // A mapped drive whose share has gone: a message, and the pane stays where it was.
    void anUnreadableDriveLeavesThePaneWhereItWas() {
        page_->dir1.setPath(driveA_ + "/inner");
        page_->drive1.setCurrentIndex(indexOfDrive(page_->drive1, "Z:"));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QVERIFY2(page_->dialogs.messages[0].text.startsWith("The drive Z:"),
                 qPrintable(page_->dialogs.messages[0].text));
        // The choice goes back to A: as well, and the pane keeps the subfolder it had open instead
        // of falling back to the root of the drive.
        QCOMPARE(page_->drive1.currentIndex(), indexOfDrive(page_->drive1, "A:"));
        QCOMPARE(page_->dir1.Path(), driveA_ + "/inner");
        QCOMPARE(page_->file1.Path(), driveA_ + "/inner");
        // Still usable afterwards.
        page_->drive1.setCurrentIndex(indexOfDrive(page_->drive1, "B:"));
        QCOMPARE(page_->file1.Path(), driveB_);
        // Still the one message from Z:, so the move to B: went without any.
        QCOMPARE(page_->dialogs.messages.size(), 1);
    }

    void aFolderThatCannotBeOpenedIsLeft() {
        page_->dir1.setPath(dir_->filePath("no-such-folder"));
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QVERIFY2(page_->dialogs.messages[0].text.contains(dir_->filePath("no-such-folder")),
                 qPrintable(page_->dialogs.messages[0].text));
        QCOMPARE(page_->dir1.Path(), driveA_);
        QCOMPARE(page_->file1.Path(), driveA_);
    }

    // The open folder vanishes (a share gone) before the next refresh of the lists.
    void aVanishedFolderMovesThePaneToOneThatIsThere() {
        page_->dir1.setPath(driveA_ + "/inner");
        QCOMPARE(page_->file1.Path(), driveA_ + "/inner");
        // Removing the folder on disk does not move the pane by itself; the Refresh() below finds
        // it gone, and the pane goes up to driveA, the nearest folder left.
        QVERIFY(QDir(driveA_ + "/inner").removeRecursively());
        page_->dir1.Refresh();
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dir1.Path(), driveA_);
        QCOMPARE(page_->file1.Path(), driveA_);
        QCOMPARE(listed(page_->file1), QStringList{"on-a.txt"});
        QCOMPARE(page_->file2.Path(), driveA_);
    }

    // In the message column "separator" and "reserved" are keywords for which the test looks for a
    // part of the text; other texts must match in full. Cancel is an empty name with an empty
    // message: nothing is created and nothing is said.
    void createsAFolder_data() {
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: created, no message
        QTest::newRow("left, new") << true << "New Folder"
                                   << "";
        QTest::newRow("right, new") << false << "Reports"
                                    << "";
        QTest::newRow("Cancel") << true << ""
                                << "";
        QTest::newRow("exists") << true << "inner"
                                << "A folder or file named \"inner\" already exists.";
        QTest::newRow("a file of that name") << false << "on-a.txt"
                                             << "A folder or file named \"on-a.txt\" already "
                                                "exists.";
        QTest::newRow("separator") << true << "x/y"
                                   << "separator";
        QTest::newRow("escapes the folder") << false << "../escaped"
                                            << "separator";
        QTest::newRow("backslash") << true << "..\\escaped"
                                   << "separator";
        QTest::newRow("dot dot") << true << ".."
                                 << "reserved";
        QTest::newRow("dot") << false << "."
                             << "reserved";
    }
    void createsAFolder() {
        QFETCH(bool, left);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Pane mine = left ? leftPane() : rightPane();
        Pane other = left ? rightPane() : leftPane();
        const QStringList before = entries(driveA_);
        // The parent of driveA is recorded too, because "../escaped" would create its folder
        // there, where a look at driveA alone would miss it.
        const QStringList outside = entries(dir_->path());
        const QStringList filesListed = listed(*mine.file);
        // The answer must be queued before the click, as the prompt is asked and answered within
        // it.
        page_->dialogs.answers = {name};
        QTest::mouseClick(left ? &page_->command20 : &page_->command21, Qt::LeftButton);

        QCOMPARE(page_->dialogs.inputs.size(), 1);
        QCOMPARE(page_->dialogs.inputs[0].prompt, "Please enter the new Folder name");
        QCOMPARE(page_->dialogs.inputs[0].title, "Create Folder");
        QCOMPARE(page_->dialogs.inputs[0].defaultAnswer, QString());
        // An empty message alone does not mean success: Cancel has one too, and only its empty
        // name tells it apart.
        const bool created = message.isEmpty() && !name.isEmpty();
        if (message.isEmpty()) {
            QVERIFY(page_->dialogs.messages.isEmpty());
        } else {
            QCOMPARE(page_->dialogs.messages.size(), 1);
            QCOMPARE(page_->dialogs.messages[0].title, "Create Folder");
            if (message == "separator")
                QVERIFY(page_->dialogs.messages[0].text.contains("cannot contain"));
            else if (message == "reserved")
                QVERIFY(page_->dialogs.messages[0].text.contains("cannot be used"));
            else
                QCOMPARE(page_->dialogs.messages[0].text, message);
        }
        if (created) {
            QVERIFY(QFileInfo(driveA_ + "/" + name).isDir());
            QVERIFY(listsFolder(*mine.dir, name));
            QVERIFY(!listsFolder(*other.dir, name)); // until its next Refresh
            other.dir->Refresh();
            QVERIFY(listsFolder(*other.dir, name));
        } else {
            QCOMPARE(entries(driveA_), before);
        }
        // Holds for created folders as well: the new one lies inside driveA, so the level above is
        // unchanged.
        QCOMPARE(entries(dir_->path()), outside);
        QCOMPARE(mine.dir->Path(), driveA_);
        QCOMPARE(mine.file->Path(), driveA_);
        QCOMPARE(listed(*mine.file), filesListed);
    }

    // The pane's folder on another file system than the working folder.
    void createsAFolderOnAnotherDrive() {
        // Usually a tmpfs, so a folder made here cannot be confused with one made under the
        // temporary directory.
        QTemporaryDir shm(QStringLiteral("/dev/shm/varnel-transfer-XXXXXX"));
        if (!shm.isValid())
            QSKIP("/dev/shm is not available as a second file system");
        page_->dir2.setPath(shm.path());
        page_->dialogs.answers = {"Elsewhere"};
        QTest::mouseClick(&page_->command21, Qt::LeftButton);
        QVERIFY(page_->dialogs.messages.isEmpty());
        QVERIFY(QFileInfo(shm.path() + "/Elsewhere").isDir());
        // A folder created by its bare name, relative to the working folder, would turn up here.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/Elsewhere"));
        QVERIFY(listsFolder(page_->dir2, "Elsewhere"));
        QCOMPARE(page_->dir2.Path(), shm.path());
    }

    void reportsAFolderTheFileSystemRefuses() {
        const QString locked = dir_->filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        // A read-only mount is used because permission bits do not stop root. It must be in place
        // before the pane opens the folder, and it lasts until the end of the test.
        ReadOnlyFolder readOnly(locked);
        if (!readOnly.error().isEmpty())
            QSKIP(qPrintable("cannot mount a read-only tmpfs: " + readOnly.error()));
        page_->dir1.setPath(locked);
        page_->dialogs.answers = {"New"};
        QTest::mouseClick(&page_->command20, Qt::LeftButton);
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QVERIFY2(page_->dialogs.messages[0].text.startsWith("The folder could not be created: "),
                 qPrintable(page_->dialogs.messages[0].text));
        QCOMPARE(page_->dir1.Path(), locked);
        QCOMPARE(entries(locked), QStringList());
    }

    // Names as a file system may hold them: each is listed (shown with replacement marks where
    // it is not UTF-8) and copied under its own bytes.
    void oddNamesAreListedAndCopied_data() {
        QTest::addColumn<QByteArray>("name");
        // In UTF-8 the byte e9 opens a sequence of three bytes, which the dot after it breaks off.
        QTest::newRow("not UTF-8 (Windows-1252)") << QByteArray("Caf\xe9.txt");
        // c3 needs a continuation byte, which "(" is not, and ff never occurs in UTF-8.
        QTest::newRow("broken sequence") << QByteArray("a\xc3(\xff.dat");
        QTest::newRow("newline") << QByteArray("two\nlines.txt");
        // 251 + 4 = 255 bytes, the longest name that common Linux file systems accept.
        QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".txt";
        // Again 250 + 5 = 255 bytes. If each bad byte became a replacement mark of three bytes,
        // the name would grow to 755 and could not be created, so a copy that went by the shown
        // text would fail.
        QTest::newRow("255 bytes, not UTF-8") << QByteArray(250, '\xe9') + ".text";
    }
    void oddNamesAreListedAndCopied() {
        QFETCH(QByteArray, name);
        const std::string bytes = name.toStdString();
        const std::string a = driveA_.toStdString();
        const std::string b = driveB_.toStdString();
        QVERIFY(writeExact(a + "/" + bytes, "odd content"));
        page_->dir2.setPath(driveB_);
        page_->file1.Refresh();

        const int row = rowOfBytes(page_->file1, bytes);
        QVERIFY2(row >= 0, "the name is not listed under its bytes");
        QCOMPARE(page_->file1.List(row), QString::fromUtf8(name));
        // A second row for the same file, or a name split at its newline, would raise this count.
        QCOMPARE(page_->file1.ListCount(), 2); // with on-a.txt
        page_->file1.setSelected(row, true);
        QTest::mouseClick(&page_->command16, Qt::LeftButton);

        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dialogs.messages[0].text, "Your file has transfered successfully");
        QCOMPARE(readExact(b + "/" + bytes), std::string("odd content"));
        QVERIFY(rowOfBytes(page_->file2, bytes) >= 0);
        QCOMPARE(files_->copies.size(), size_t(1));
        // The source path handed to the copy still has the original bytes.
        QCOMPARE(files_->copies[0].first, a + "/" + bytes);
    }

    // A folder whose name is not UTF-8 opens, lists its files and takes a new folder and a copy.
    void aFolderNotInUtf8IsOpenedAndCreatedIn() {
        // The literal is split because a, d and e are hexadecimal digits: written in one piece,
        // the escape would swallow "ade".
        const std::string folder = driveA_.toStdString() + "/Fa\xe7"
                                                           "ade";
        QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
        QVERIFY(writeExact(folder + "/in\xe9.txt", "inside"));
        page_->dir1.Refresh();
        int row = -1;
        for (int i = 0; i < page_->dir1.count(); ++i) {
            if (page_->dir1.item(i)->text() == QString::fromUtf8("Fa\xe7"
                                                                 "ade"))
                row = i;
        }
        // Also fails when the folder was not found, as row is then still -1. A subfolder is listed
        // below the row of the open folder.
        QVERIFY(row > page_->dir1.openRow());
        page_->dir1.setFocus();
        page_->dir1.setCurrentRow(row);
        // Opened with the Return key on its row, because a QString path could not carry the byte
        // e7 to the file system.
        QTest::keyClick(&page_->dir1, Qt::Key_Return);
        QCOMPARE(page_->dir1.pathBytes(), folder);
        QCOMPARE(page_->file1.pathBytes(), folder);
        QCOMPARE(listed(page_->file1), QStringList{QString::fromUtf8("in\xe9.txt")});

        page_->dialogs.answers = {"made here"};
        QTest::mouseClick(&page_->command20, Qt::LeftButton);
        QVERIFY(page_->dialogs.messages.isEmpty());
        struct stat info {};
        // stat() takes the raw path; QFileInfo would need it as a QString.
        QVERIFY(::stat((folder + "/made here").c_str(), &info) == 0 && S_ISDIR(info.st_mode));

        // Copied into it from the other pane.
        page_->dir2.setPath(driveB_);
        page_->file2.setSelected(0, true); // on-b.txt
        // command17 copies from the right pane to the left, the opposite way to command16.
        QTest::mouseClick(&page_->command17, Qt::LeftButton);
        QCOMPARE(readExact(folder + "/on-b.txt"), std::string("b"));
    }

    // Both panes show a folder of a mount that stops answering: one tab refresh says so once,
    // within about the bound, and both panes go back to folders that answer.
    void aHungMountIsToldOnceWithinTheBound() {
        const QString share = driveA_ + "/share";
        QVERIFY(QDir().mkpath(share));
        page_->dir1.setPath(share);
        page_->dir2.setPath(share);
        QCOMPARE(page_->file2.Path(), share);
        // Mounted only after both panes have opened the folder, since opening it later would
        // already hang. As a local object it is released before cleanup() walks the tree to remove
        // it.
        HungMount hung(share);
        if (!hung.error().isEmpty())
            QSKIP(qPrintable("cannot mount a FUSE file system: " + hung.error()));

        QElapsedTimer timer;
        timer.start();
        page_->page->Refresh();
        // Stored because the timer is restarted further down. The lower limit of 1500 ms in the
        // check below proves that the refresh really ran into the hung mount.
        const qint64 first = timer.elapsed();
        qInfo("a tab refresh with both panes on a hung mount took %lld ms", first);
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QVERIFY2(page_->dialogs.messages[0].text.contains("does not answer"),
                 qPrintable(page_->dialogs.messages[0].text));
        for (const Pane& pane : {leftPane(), rightPane()}) {
            QVERIFY(pane.dir->Path() != share);
            // The file list must follow its folder list to the new folder, not stay behind on the
            // share.
            QCOMPARE(pane.file->Path(), pane.dir->Path());
        }
        // One bound for the whole refresh, not one per list (that would be 8 s here).
        QVERIFY2(first >= 1500 && first < 3500, qPrintable(QString::number(first)));

        // A drive on the hung mount answers at once while the first call is still stuck.
        files_->drives.push_back({"H:", share.toStdString(), "\\\\server\\hung"});
        // The drive list has to read the changed table first, or indexOfDrive() would not find H:
        // and would return -1.
        page_->drive2.Refresh();
        timer.restart();
        page_->drive2.setCurrentIndex(indexOfDrive(page_->drive2, "H:"));
        // Less than the 1500 ms that a first wait takes at least, so this answer cannot come from
        // waiting again.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(page_->dialogs.messages.size(), 2);
        QVERIFY(page_->dialogs.messages[1].text.startsWith(
            "The drive H: [\\\\server\\hung] does not answer"));
        QVERIFY(page_->drive2.Drive() != "H: [\\\\server\\hung]");
    }

    // A tab click reads each pane's folder once, Dir2's then Dir1's, and each file list shows
    // its files from that fresh listing; a pane whose drive has gone is moved and read once, not
    // again, and a folder both panes show is read once.
    void aRefreshReadsEachListOnce() {
        const std::string a = driveA_.toStdString();
        const std::string b = driveB_.toStdString();
        writeFile(driveA_ + "/both.txt", "n");
        files_->listed.clear();
        page_->page->Refresh(); // both panes on A:
        QCOMPARE(files_->listed, (std::vector<std::string>{a}));
        QCOMPARE(listed(page_->file1), (QStringList{"both.txt", "on-a.txt"}));
        QCOMPARE(listed(page_->file2), (QStringList{"both.txt", "on-a.txt"}));
        QVERIFY(listsFolder(page_->dir1, "inner") && listsFolder(page_->dir2, "inner"));
        QVERIFY(QFile::remove(driveA_ + "/both.txt"));

        page_->drive2.setCurrentIndex(indexOfDrive(page_->drive2, "B:"));
        QCOMPARE(page_->file2.Path(), driveB_);
        writeFile(driveA_ + "/new-a.txt", "n");
        writeFile(driveB_ + "/new-b.txt", "n");
        files_->listed.clear();
        page_->page->Refresh();
        QCOMPARE(files_->listed, (std::vector<std::string>{b, a}));
        QVERIFY(page_->dialogs.messages.isEmpty());
        QCOMPARE(listed(page_->file1), (QStringList{"new-a.txt", "on-a.txt"}));
        QCOMPARE(listed(page_->file2), (QStringList{"new-b.txt", "on-b.txt"}));

        files_->drives.erase(files_->drives.begin() + 1); // B: detached
        files_->listed.clear();
        page_->page->Refresh();
        QCOMPARE(page_->drive2.driveName(), QStringLiteral("A:"));
        QCOMPARE(page_->file2.Path(), driveA_);
        // Dir2 of the new drive, and File2 and both left lists from that listing.
        QCOMPARE(files_->listed, (std::vector<std::string>{a}));
    }

    // Opening a folder reads it once: the file list shows what the folder list has just read.
    void anOpenedFolderIsReadOnce() {
        const std::string inner = driveA_.toStdString() + "/inner";
        writeFile(driveA_ + "/inner/in.txt", "i");
        files_->listed.clear();
        QVERIFY(page_->dir1.setPath(driveA_ + "/inner"));
        // A single entry, although both the folder list and the file list now show this folder.
        QCOMPARE(files_->listed, std::vector<std::string>{inner});
        QCOMPARE(listed(page_->file1), QStringList{"in.txt"});
    }

    // A folder of one drive opened while the drive list shows another (reached through the
    // folder list) stops answering: the message names the folder's drive.
    void aHungFolderNamesItsOwnDrive() {
        const QString share = driveB_ + "/deep";
        QVERIFY(QDir().mkpath(share));
        QCOMPARE(page_->drive1.driveName(), QStringLiteral("A:"));
        // openFolder() changes the folder but leaves the drive list alone, as the next check
        // confirms, so the two now disagree.
        QVERIFY(page_->dir1.openFolder(share));
        QCOMPARE(page_->drive1.driveName(), QStringLiteral("A:"));
        HungMount hung(share);
        if (!hung.error().isEmpty())
            QSKIP(qPrintable("cannot mount a FUSE file system: " + hung.error()));
        page_->page->Refresh();
        QCOMPARE(page_->dialogs.messages.size(), 1);
        // The share lies under driveB, so B: is right; a message built from the drive list would
        // have said A:.
        QVERIFY2(page_->dialogs.messages[0].text.startsWith(
                     "The drive B: [\\\\server\\share] does not answer"),
                 qPrintable(page_->dialogs.messages[0].text));
    }

    // A folder both panes showed is deleted: the next tab refresh tells it once.
    void aDeletedFolderIsToldOnce() {
        page_->dir1.setPath(driveA_ + "/inner");
        page_->dir2.setPath(driveA_ + "/inner");
        QVERIFY(QDir(driveA_ + "/inner").removeRecursively());
        page_->page->Refresh();
        // Both panes met the same missing folder, yet one refresh gives one message.
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QVERIFY(page_->dialogs.messages[0].text.contains("No such file or directory"));
        QCOMPARE(page_->dir1.Path(), driveA_);
        QCOMPARE(page_->dir2.Path(), driveA_);
        QCOMPARE(page_->file1.Path(), driveA_);
        QCOMPARE(page_->file2.Path(), driveA_);
    }

private:
    // The pointers lead into page_, so a Pane must not be kept beyond cleanup(). The last member
    // is null because these tests do not use it.
    Pane leftPane() const { return {&page_->drive1, &page_->dir1, &page_->file1, nullptr}; }
    Pane rightPane() const { return {&page_->drive2, &page_->dir2, &page_->file2, nullptr}; }

    // page_ comes last so that it is destroyed first, before the files_ it refers to.
    std::unique_ptr<QTemporaryDir> dir_;
    QString driveA_;
    QString driveB_;
    std::unique_ptr<testsupport::FakeFiles> files_;
    std::unique_ptr<Page> page_;
};

QTEST_MAIN(PanesTest)
#include "tst_panes.moc"
