#include "transfer_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace transfertest;
using transfer::Pane;

namespace {

int indexOfDrive(const DriveListBox& list, const QString& name) {
    for (int i = 0; i < list.count(); ++i) {
        if (list.itemText(i) == name || list.itemText(i).startsWith(name + " "))
            return i;
    }
    return -1;
}

bool listsFolder(const DirListBox& list, const QString& name) {
    for (int i = 0; i < list.count(); ++i) {
        const QString text = list.item(i)->text();
        if (text == name || text.endsWith('/' + name))
            return true;
    }
    return false;
}

} // namespace

class PanesTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        driveA_ = dir_->filePath("driveA");
        driveB_ = dir_->filePath("driveB");
        QVERIFY(QDir().mkpath(driveA_ + "/inner"));
        QVERIFY(QDir().mkpath(driveB_));
        writeFile(driveA_ + "/on-a.txt", "a");
        writeFile(driveB_ + "/on-b.txt", "b");
        files_ = std::make_unique<ScriptedFiles>();
        files_->drives = {{"A:", driveA_.toStdString(), ""},
                          {"B:", driveB_.toStdString(), "\\\\server\\share"},
                          {"Z:", dir_->filePath("gone").toStdString(), "\\\\server\\gone"}};
        page_ = std::make_unique<Page>(*files_);
        for (DriveListBox* drive : {&page_->drive1, &page_->drive2}) {
            const QSignalBlocker blocker(drive);
            drive->setCurrentIndex(indexOfDrive(*drive, "A:"));
        }
        page_->dir1.setPath(driveA_);
        page_->dir2.setPath(driveA_);
    }
    void cleanup() { page_.reset(); }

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
        QCOMPARE(page_->drive1.currentIndex(), indexOfDrive(page_->drive1, "A:"));
        QCOMPARE(page_->dir1.Path(), driveA_ + "/inner");
        QCOMPARE(page_->file1.Path(), driveA_ + "/inner");
        // Still usable afterwards.
        page_->drive1.setCurrentIndex(indexOfDrive(page_->drive1, "B:"));
        QCOMPARE(page_->file1.Path(), driveB_);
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
        QVERIFY(QDir(driveA_ + "/inner").removeRecursively());
        page_->dir1.Refresh();
        QCOMPARE(page_->dialogs.messages.size(), 1);
        QCOMPARE(page_->dir1.Path(), driveA_);
        QCOMPARE(page_->file1.Path(), driveA_);
        QCOMPARE(listed(page_->file1), QStringList{"on-a.txt"});
        QCOMPARE(page_->file2.Path(), driveA_);
    }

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
        const QStringList outside = entries(dir_->path());
        const QStringList filesListed = listed(*mine.file);
        page_->dialogs.answers = {name};
        QTest::mouseClick(left ? &page_->command20 : &page_->command21, Qt::LeftButton);

        QCOMPARE(page_->dialogs.inputs.size(), 1);
        QCOMPARE(page_->dialogs.inputs[0].prompt, "Please enter the new Folder name");
        QCOMPARE(page_->dialogs.inputs[0].title, "Create Folder");
        QCOMPARE(page_->dialogs.inputs[0].defaultAnswer, QString());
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
        QCOMPARE(entries(dir_->path()), outside);
        QCOMPARE(mine.dir->Path(), driveA_);
        QCOMPARE(mine.file->Path(), driveA_);
        QCOMPARE(listed(*mine.file), filesListed);
    }

    // The pane's folder on another file system than the working folder.
    void createsAFolderOnAnotherDrive() {
        QTemporaryDir shm(QStringLiteral("/dev/shm/varnel-transfer-XXXXXX"));
        if (!shm.isValid())
            QSKIP("/dev/shm is not available as a second file system");
        page_->dir2.setPath(shm.path());
        page_->dialogs.answers = {"Elsewhere"};
        QTest::mouseClick(&page_->command21, Qt::LeftButton);
        QVERIFY(page_->dialogs.messages.isEmpty());
        QVERIFY(QFileInfo(shm.path() + "/Elsewhere").isDir());
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/Elsewhere"));
        QVERIFY(listsFolder(page_->dir2, "Elsewhere"));
        QCOMPARE(page_->dir2.Path(), shm.path());
    }

    void reportsAFolderTheFileSystemRefuses() {
        const QString locked = dir_->filePath("locked");
        QVERIFY(QDir().mkpath(locked));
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

private:
    Pane leftPane() const { return {&page_->drive1, &page_->dir1, &page_->file1, nullptr}; }
    Pane rightPane() const { return {&page_->drive2, &page_->dir2, &page_->file2, nullptr}; }

    std::unique_ptr<QTemporaryDir> dir_;
    QString driveA_;
    QString driveB_;
    std::unique_ptr<ScriptedFiles> files_;
    std::unique_ptr<Page> page_;
};

QTEST_MAIN(PanesTest)
#include "tst_panes.moc"
