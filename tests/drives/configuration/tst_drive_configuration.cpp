// The five drive-button files against real files in a temporary program folder.
#include "drives/drive_configuration.h"

#include "components/flasher.h"
#include "support/fake_dialogs.h"
#include "support/fake_files.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using drives::ConfigLines;
using drives::DriveConfiguration;
using testsupport::FakeDialogs;
using testsupport::FolderFiles;

namespace {

// The controls of the five drive buttons, as the configuration page holds them.
struct Page {
    // Parent of the widgets made below, so it deletes them when the Page goes. It stands before
    // table because the constructor hands it to each new control. Code that works on the table
    // must therefore end before its Page does.
    QWidget window;
    drives::DriveButtonTable table;

    // The loop fills rows that are there already and adds none. The window is never shown; the
    // tests set and read the controls directly.
    Page() {
        for (auto& row : table) {
            row.name = new QLineEdit(&window);
            row.path = new QLineEdit(&window);
            row.drive = new QLineEdit(&window);
            // No test expects this text, so a caption check passes only after Load or Save has
            // really put a name on the button.
            row.connect = new QPushButton(QStringLiteral("caption at creation"), &window);
            row.disconnect = new QPushButton(QStringLiteral("Unmap"), &window);
            row.connected = new Flasher(&window);
            row.notConnected = new Flasher(&window);
        }
    }
    // Buttons count from 1, as in the file names, while the table counts from 0: button 2 is
    // table[1]. Passing 0 would turn into a huge index.
    void set(int button, const QString& name, const QString& path, const QString& drive) {
        auto& row = table[size_t(button - 1)];
        row.name->setText(name);
        row.path->setText(path);
        row.drive->setText(drive);
    }
    // The order name, path, drive is also the order of the lines in the file. storedFileKinds
    // relies on that when it joins these texts into the bytes it expects.
    QStringList texts(int button) const {
        const auto& row = table[size_t(button - 1)];
        return {row.name->text(), row.path->text(), row.drive->text()};
    }
    QString caption(int button) const { return table[size_t(button - 1)].connect->text(); }
};

// A file that can't be opened gives a marker instead of an empty array, so it can't pass for an
// empty file and shows up readably in a failed comparison.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// A failed check leaves only this helper: the test is marked as failed, but its body runs on. The
// file is closed when the QFile goes out of scope, so the bytes are in place for whoever reads
// them next.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What a name in the folder is now, so a test sees that a refused file was left alone.
QString kindOf(const QString& path) {
    struct stat info {};
    // lstat describes the name itself and does not follow a link, so a link replaced by a plain
    // file is noticed. Nothing is opened either, which matters for a FIFO, where an open for
    // reading would wait for a writer.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // The target is part of the answer, so a link that was pointed elsewhere also differs from the
    // state before.
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("character device");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
}

} // namespace

// Runs the buttons' Load, Reset and Save on real files and compares the boxes, the captions, the
// bytes on disk and the messages. A second Page with its own DriveConfiguration on the same folder
// plays the part of a restarted program.
class DriveConfigurationTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can replace it. Dropping the old object deletes the old folder
    // with what is in it.
    std::unique_ptr<QTemporaryDir> folder_;
    // Built on the path of folder_, so it has to be renewed whenever folder_ is.
    std::unique_ptr<FolderFiles> files_;
    FakeDialogs dialogs_;

    // Takes the name from the code under test but always the folder from folder_, even when
    // setConfigFolder has sent the files elsewhere.
    QString file(int button) const { return folder_->filePath(drives::configFileName(button)); }
    void writeAll(const QByteArray& bytes) {
        for (int button = 1; button <= 5; ++button)
            writeBytes(file(button), bytes);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row finds
    // files or messages of the one before. The folder must come first, since files_ is given its
    // path.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        files_ = std::make_unique<FolderFiles>(folder_->path().toStdString());
        dialogs_ = FakeDialogs();
    }

    // The expected list always has three entries. Lines that are absent come out as empty texts:
    // "only\r\n" gives "only", "" and "".
    void parseTakesTheFirstThreeLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three lines") << QByteArray("a\r\nb\r\nc\r\n") << QStringList{"a", "b", "c"};
        QTest::newRow("more than three")
            << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\n") << QStringList{"a", "b", "c"};
        QTest::newRow("last without line end")
            << QByteArray("a\r\nb\r\nc") << QStringList{"a", "b", "c"};
        QTest::newRow("empty fields") << QByteArray("\r\n\r\n\r\n") << QStringList{"", "", ""};
        QTest::newRow("short") << QByteArray("only\r\n") << QStringList{"only", "", ""};
        QTest::newRow("empty file") << QByteArray() << QStringList{"", "", ""};
        // Nothing but the line end is taken off. Blanks at both ends, commas and quotes belong to
        // the value, so the parser must neither trim nor treat the line as separated fields.
        QTest::newRow("commas quotes blanks")
            << QByteArray("  a, \"b\" \r\n\\\\HOST\\share, x\r\n F: \r\n")
            << QStringList{"  a, \"b\" ", "\\\\HOST\\share, x", " F: "};
        QTest::newRow("line feeds only") << QByteArray("a\nb\nc\n") << QStringList{"a", "b", "c"};
        QTest::newRow("empty middle line")
            << QByteArray("a\r\n\r\nc\r\n") << QStringList{"a", "", "c"};
    }
    void parseTakesTheFirstThreeLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        // Calls the parser directly, without a page or the files service, so a failure here points
        // at the splitting into lines alone.
        const ConfigLines parsed = drives::parseConfigFile(bytes.toStdString());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QString::fromStdString(parsed[size_t(i)]), lines[i]);
    }

    // The count in the name is three times "blank" with its line end: 5 letters and 2 bytes for CR
    // LF make 7, and 3 times 7 is 21.
    void resetThenSaveWritesTwentyOneBytes() {
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Reset();
        // Reset by itself is silent; the one message counted further down comes from Save.
        QVERIFY(dialogs_.messages.isEmpty());
        configuration.Save();
        for (int button = 1; button <= 5; ++button) {
            QCOMPARE(readBytes(file(button)), QByteArray("blank\r\nblank\r\nblank\r\n"));
            QCOMPARE(page.caption(button), QStringLiteral("blank"));
        }
        // One message answers for all five files, not one for each.
        QCOMPARE(dialogs_.messages.size(), 1);
        QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Configuration Saved"));
        QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Success"));
        QCOMPARE(dialogs_.messages[0].icon, platform::MessageIcon::None);
        // Written beside the program, whatever the working folder had become.
        QCOMPARE(QString::fromStdString(files_->workingFolders.back()), folder_->path());
        // Hidden entries are counted too, so a temporary file left under a dotted name would make
        // this more than five.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }

    // After Load and Reset the boxes say "blank" while the captions and the files still hold the
    // loaded values. The captions follow at the next Save, as the test before this one shows.
    void resetTouchesOnlyTheBoxes() {
        writeAll("Name\r\n\\\\HOST\\c\r\nF:\r\n");
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Load();
        configuration.Reset();
        for (int button = 1; button <= 5; ++button) {
            QCOMPARE(page.texts(button), (QStringList{"blank", "blank", "blank"}));
            QCOMPARE(page.caption(button), QStringLiteral("Name"));
            QCOMPARE(readBytes(file(button)), QByteArray("Name\r\n\\\\HOST\\c\r\nF:\r\n"));
        }
        QVERIFY(dialogs_.messages.isEmpty());
        // A restart finds the saved values again.
        Page restarted;
        // The DriveConfiguration is gone at the end of this statement, but the loaded texts stay,
        // because they live in the widgets of the Page.
        DriveConfiguration(restarted.table, *files_, dialogs_).Load();
        QCOMPARE(restarted.texts(3), (QStringList{"Name", "\\\\HOST\\c", "F:"}));
    }

    // The bytes column pins down the file itself. A round trip alone would also pass if Save and
    // Load were wrong in the same way, for example if both swapped two lines.
    void savedValuesComeBackExactly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "Orlisk C Drive"
                               << "\\\\ORLISK1\\c"
                               << "F:" << QByteArray("Orlisk C Drive\r\n\\\\ORLISK1\\c\r\nF:\r\n");
        QTest::newRow("empty fields") << ""
                                      << ""
                                      << "" << QByteArray("\r\n\r\n\r\n");
        // A comma is written as it is, without quotes around the value, and the quotes of the next
        // row are not doubled. A line is the value and nothing more.
        QTest::newRow("comma") << "Accounts, 2nd floor"
                               << "\\\\A,B\\c"
                               << "G:" << QByteArray("Accounts, 2nd floor\r\n\\\\A,B\\c\r\nG:\r\n");
        QTest::newRow("quotes") << "\"Big\" disk"
                                << "\\\\HOST\\\"s\""
                                << "\"H:\""
                                << QByteArray("\"Big\" disk\r\n\\\\HOST\\\"s\"\r\n\"H:\"\r\n");
        QTest::newRow("blanks") << "  spaced  "
                                << " \\\\HOST\\c "
                                << " F: " << QByteArray("  spaced  \r\n \\\\HOST\\c \r\n F: \r\n");
        // The file is expected in UTF-8. The byte literals are split before "e" and "es" because a
        // hex escape takes in every hex digit that follows: "\x9f" and "e" in one literal would be
        // read as a single, too large number.
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("Bürö Straße") << QString::fromUtf8("\\\\CAFÉ\\données") << "Ä:"
            << QByteArray("B\xc3\xbcr\xc3\xb6 Stra\xc3\x9f"
                          "e\r\n\\\\CAF\xc3\x89\\donn\xc3\xa9"
                          "es\r\n\xc3\x84:\r\n");
    }
    void savedValuesComeBackExactly() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QFETCH(QByteArray, bytes);
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        // Gives the other four rows a known text, so the check of button 1 at the end shows that
        // the values of button 2 went to no other file.
        configuration.Reset();
        page.set(2, name, path, drive);
        configuration.Save();
        QCOMPARE(readBytes(file(2)), bytes);
        // Save also puts the name box on the connect button, so the caption changes without a
        // restart.
        QCOMPARE(page.caption(2), name);

        Page restarted;
        DriveConfiguration(restarted.table, *files_, dialogs_).Load();
        QCOMPARE(restarted.texts(2), (QStringList{name, path, drive}));
        QCOMPARE(restarted.caption(2), name);
        QCOMPARE(restarted.texts(1), (QStringList{"blank", "blank", "blank"}));
    }

    void loadFillsTheBoxesThenTheCaptions() {
        // Each file gets its own number, so a row filled from the wrong file is noticed. The third
        // line has no line end here, which Load has to accept.
        for (int button = 1; button <= 5; ++button)
            writeBytes(file(button),
                       QStringLiteral("Name %1\r\nPath %1\r\nDrive %1").arg(button).toUtf8());
        // Five lines instead of three: the last two are not shown, and the Save further down drops
        // them from the file.
        writeBytes(file(4), "Four\r\nP4\r\nD4\r\nextra line\r\nand more\r\n");
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Load();
        QVERIFY(dialogs_.messages.isEmpty());
        QCOMPARE(page.texts(1), (QStringList{"Name 1", "Path 1", "Drive 1"}));
        QCOMPARE(page.texts(4), (QStringList{"Four", "P4", "D4"}));
        QCOMPARE(page.caption(5), QStringLiteral("Name 5"));
        QCOMPARE(page.table[0].disconnect->text(), QStringLiteral("Unmap"));

        // The next Save writes exactly three lines back.
        configuration.Save();
        QCOMPARE(readBytes(file(4)), QByteArray("Four\r\nP4\r\nD4\r\n"));
        // The file was written without a final line end; Save adds it, so "Drive 5" comes back as
        // "Drive 5\r\n".
        QCOMPARE(readBytes(file(5)), QByteArray("Name 5\r\nPath 5\r\nDrive 5\r\n"));
    }

    // Two values of bytes are instructions rather than content: an empty array means that the file
    // is removed, "<folder>" that a folder takes its place. The column reported tells whether Load
    // must show a message.
    void badFilesAtStartUpAreNamedAndKept_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("missing") << QByteArray() << true << QStringList{"", "", ""};
        QTest::newRow("unreadable: a folder")
            << QByteArray("<folder>") << true << QStringList{"", "", ""};
        // The length is given because the data holds zero bytes. Without it the array would end
        // before the first of them, after 3 bytes instead of 10.
        QTest::newRow("binary") << QByteArray("MZ\x90\0\3\0\0\0\r\n", 10) << true
                                << QStringList{"", "", ""};
        // Bytes that are not valid UTF-8 are read as Windows-1252 and not reported: \xe9 becomes é
        // and \x80 becomes €.
        QTest::newRow("not UTF-8: Windows-1252")
            << QByteArray("Caf\xe9 \x80\r\nx\r\ny\r\n") << false
            << QStringList{QString::fromUtf8("Café €"), "x", "y"};
        QTest::newRow("short") << QByteArray("Only a name\r\n") << false
                               << QStringList{"Only a name", "", ""};
    }
    void badFilesAtStartUpAreNamedAndKept() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reported);
        QFETCH(QStringList, texts);
        writeAll("Good\r\n\\\\HOST\\c\r\nF:\r\n");
        // Only button 3 is spoilt. Its neighbours 2 and 4 keep good files, and the checks on them
        // show that a bad file stops neither the rows before it nor those after it.
        QFile::remove(file(3));
        const bool folder = bytes == "<folder>";
        if (folder)
            QVERIFY(QDir(folder_->path()).mkdir(drives::configFileName(3)));
        else if (!bytes.isEmpty())
            writeBytes(file(3), bytes);

        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Load();
        QCOMPARE(page.texts(3), texts);
        // The caption follows the name box even when that is empty, so a failed load leaves a
        // button without text and not with the one from its creation.
        QCOMPARE(page.caption(3), texts[0]);
        QCOMPARE(page.texts(2), (QStringList{"Good", "\\\\HOST\\c", "F:"}));
        QCOMPARE(page.texts(4), (QStringList{"Good", "\\\\HOST\\c", "F:"}));
        if (reported) {
            QCOMPARE(dialogs_.messages.size(), 1);
            QVERIFY2(dialogs_.messages[0].text.contains(QDir::toNativeSeparators(file(3))),
                     qPrintable(dialogs_.messages[0].text));
            // The message must name the bad file alone, so that the user isn't sent to one that
            // loaded well.
            QVERIFY(!dialogs_.messages[0].text.contains(file(2)));
        } else {
            QVERIFY(dialogs_.messages.isEmpty());
        }
        // Nothing at start-up touches the file.
        if (folder)
            QVERIFY(QFileInfo(file(3)).isDir());
        else if (bytes.isEmpty())
            QVERIFY(!QFile::exists(file(3)));
        else
            QCOMPARE(readBytes(file(3)), bytes);
    }

    // A folder where config3.ini should be: its write fails even for root.
    void saveFailingHalfWayLosesNothing() {
        writeAll("Old\r\nold\r\nO:\r\n");
        QFile::remove(file(3));
        QVERIFY(QDir(folder_->path()).mkdir(drives::configFileName(3)));

        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        for (int button = 1; button <= 5; ++button)
            page.set(button, QStringLiteral("New %1").arg(button), "new", "N:");
        configuration.Save();

        // Buttons 4 and 5 come after the one that fails. Their new bytes prove that Save goes on
        // past a failure instead of stopping at the first.
        for (int button : {1, 2, 4, 5})
            QCOMPARE(readBytes(file(button)),
                     QStringLiteral("New %1\r\nnew\r\nN:\r\n").arg(button).toUtf8());
        QVERIFY(QFileInfo(file(3)).isDir());
        QCOMPARE(dialogs_.messages.size(), 1);
        const auto& message = dialogs_.messages[0];
        QVERIFY(message.text != QStringLiteral("Configuration Saved"));
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(file(3))),
                 qPrintable(message.text));
        QVERIFY(!message.text.contains(QDir::toNativeSeparators(file(2))));
        // A Save with any failure carries the warning icon, whereas full success has none.
        QCOMPARE(message.icon, platform::MessageIcon::Exclamation);
        // The page keeps what was typed.
        QCOMPARE(page.texts(3), (QStringList{"New 3", "new", "N:"}));
        // No temporary file is left behind.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    // A folder that this user may not write into. Root ignores permissions: then the Save runs
    // as nobody in a child process.
    void saveIntoReadOnlyFolderSaysWhy() {
        // Has to happen before the permissions are taken away, since these files could not be
        // created afterwards.
        writeAll("Old\r\nold\r\nO:\r\n");
        // Reading and entering stay allowed for everyone because the child process runs as another
        // user, and a temporary folder is normally open to its owner only.
        QVERIFY(QFile::setPermissions(folder_->path(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
        // Tries a real write instead of asking for the user id, so a process that gets past
        // permissions for another reason also takes the child's way.
        QFile probe(folder_->filePath("probe"));
        const bool privileged = probe.open(QIODevice::WriteOnly);
        if (privileged) {
            // The probe would otherwise be a sixth entry in the count at the end. For an ordinary
            // user it was never created.
            probe.remove();
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("privileged, and setpriv is missing to run the Save as an ordinary user");
            QProcess child;
            // Starts this same program again as an unprivileged user; main sees exactly three
            // arguments and saves instead of testing. The supplementary groups are cleared so that
            // no right of the parent's groups is carried over.
            child.start(setpriv,
                        {"--reuid=65534", "--regid=65534", "--clear-groups",
                         QCoreApplication::applicationFilePath(), "--save-in", folder_->path()});
            QVERIFY(child.waitForFinished(30000));
            const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
            // Zero tells only that the child ran to its end, since main returns it whatever Save
            // reported. The outcome is read from the printed message.
            QCOMPARE(child.exitCode(), 0);
            // The first and the last file must both be named, so Save tried all the way through
            // and gathered the failures in one message.
            QVERIFY2(output.contains(QDir::toNativeSeparators(file(1)).toUtf8()) &&
                         output.contains(QDir::toNativeSeparators(file(5)).toUtf8()),
                     output.constData());
            QVERIFY(!output.contains("Configuration Saved"));
        } else {
            Page page;
            DriveConfiguration configuration(page.table, *files_, dialogs_);
            configuration.Reset();
            configuration.Save();
            QCOMPARE(dialogs_.messages.size(), 1);
            QVERIFY(dialogs_.messages[0].text.contains(QDir::toNativeSeparators(file(1))));
            QVERIFY(dialogs_.messages[0].text.contains(QDir::toNativeSeparators(file(5))));
        }
        // Gives the owner the right to write again, without which an ordinary user could not
        // delete the temporary folder's contents.
        QFile::setPermissions(folder_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        for (int button = 1; button <= 5; ++button)
            QCOMPARE(readBytes(file(button)), QByteArray("Old\r\nold\r\nO:\r\n"));
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }

    // Texts that a three-line file in the platform encoding cannot hold are refused, not mangled.
    void unstorableTextIsRefused_data() {
        QTest::addColumn<QString>("name");
        // A piece of the message that Save must show, so the test asks for the right reason and
        // not just for a failure.
        QTest::addColumn<QString>("reason");
        // Written out, this name would push the other values down: the lines would be "two",
        // "lines", "path" and "D:", and the next Load would take "lines" for the path and "path"
        // for the drive.
        QTest::newRow("line break") << QStringLiteral("two\nlines") << QStringLiteral("line break");
        // 0xD800 is half of a surrogate pair. On its own it is no character and has no valid UTF-8
        // form.
        QTest::newRow("broken character")
            << (QStringLiteral("bad ") + QChar(0xD800)) << QStringLiteral("code page");
    }
    void unstorableTextIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        writeAll("Old\r\nold\r\nO:\r\n");
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Reset();
        page.set(4, name, "path", "D:");
        configuration.Save();
        QCOMPARE(readBytes(file(4)), QByteArray("Old\r\nold\r\nO:\r\n"));
        // File 5 comes after the refused one and is still written, so a refusal concerns its own
        // button only.
        QCOMPARE(readBytes(file(5)), QByteArray("blank\r\nblank\r\nblank\r\n"));
        QCOMPARE(dialogs_.messages.size(), 1);
        QVERIFY(dialogs_.messages[0].text.contains(QDir::toNativeSeparators(file(4))));
        QVERIFY2(dialogs_.messages[0].text.contains(reason), qPrintable(dialogs_.messages[0].text));
    }

    // Every kind of thing that can stand where config3.ini belongs, loaded at start-up and then
    // saved twice: first untouched, then after typing into the button's name box.
    // untouched and typed: "written", "kept" (left as it was, named in the Save message) or
    // "refused:<reason>" (a write that the files service refused, named with its reason).
    void storedFileKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loaded"); // the name box after the start-up
        // A piece of the message expected from Load; empty means that Load must stay silent.
        QTest::addColumn<QString>("loadMessage");
        QTest::addColumn<QString>("untouched");
        QTest::addColumn<QString>("typed");
        const QString good = QStringLiteral("Good");
        QTest::newRow("regular") << "regular" << good << ""
                                 << "written"
                                 << "written";
        // Unlike the other failed loads, an untouched Save writes here: there is nothing to lose,
        // and the file becomes three empty lines.
        QTest::newRow("missing") << "missing"
                                 << ""
                                 << "No such file"
                                 << "written"
                                 << "written";
        // Load has to recognise the pipe without waiting on it, as nobody writes to its other end.
        QTest::newRow("fifo") << "fifo"
                              << ""
                              << "named pipe (FIFO)"
                              << "kept"
                              << "refused:named pipe (FIFO)";
        QTest::newRow("character device") << "device"
                                          << ""
                                          << "character device"
                                          << "kept"
                                          << "refused:character device";
        QTest::newRow("link to a regular file") << "link" << good << ""
                                                << "written"
                                                << "written";
        QTest::newRow("link to a device") << "link to device"
                                          << ""
                                          << "Is a link to"
                                          << "kept"
                                          << "refused:which is a character device";
        QTest::newRow("folder") << "folder"
                                << ""
                                << "Is a directory"
                                << "kept"
                                << "refused:Is a directory";
        // Loads well, so even the untouched Save tries to write and is refused. The row isn't
        // skipped for root, whom the kernel would let write, so the refusal has to rest on the
        // file's mode.
        QTest::newRow("read-only 0444") << "0444" << good << ""
                                        << "refused:Is read-only"
                                        << "refused:Is read-only";
        // An untouched Save must not replace content that was never shown with empty boxes. Once
        // something is typed the user has given new content, and the file is replaced by it.
        QTest::newRow("oversized") << "oversized"
                                   << ""
                                   << "larger than 1024 KiB"
                                   << "kept"
                                   << "written";
        QTest::newRow("line over the limit") << "long line"
                                             << ""
                                             << "longer than the 32767"
                                             << "kept"
                                             << "written";
        // The name is shown properly, and the Save then changes the encoding: the single byte \xe9
        // is expected back as the two UTF-8 bytes of é.
        QTest::newRow("Windows-1252") << "cp1252" << QString::fromUtf8("Café") << ""
                                      << "written"
                                      << "written";
    }
    void storedFileKinds() {
        QFETCH(QString, kind);
        QFETCH(QString, loaded);
        QFETCH(QString, loadMessage);
        QFETCH(QString, untouched);
        QFETCH(QString, typed);
        const bool root = ::geteuid() == 0;
        if (kind == "device" && !root)
            QSKIP("making a device node needs root");
        writeAll("Good\r\n\\\\HOST\\c\r\nF:\r\n");
        const QString path = file(3);
        const QByteArray name = QFile::encodeName(path);
        const QString node = folder_->filePath(QStringLiteral("node"));
        // The name must be free, because mkfifo, mknod, mkdir and the making of a link all fail on
        // one that exists.
        QFile::remove(path);
        // As root the link points at a device node of the test's own, never at /dev/zero.
        const auto makeDevice = [](const QString& at) {
            return ::mknod(QFile::encodeName(at).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        };
        if (kind == "regular" || kind == "0444") {
            writeBytes(path, "Good\r\nP\r\nG:\r\n");
            if (kind == "0444")
                QCOMPARE(::chmod(name.constData(), 0444), 0);
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == "device") {
            QVERIFY(makeDevice(path));
        } else if (kind == "link") {
            // The link holds only the bare name, which is resolved from the link's own folder, so
            // it reaches this file wherever the temporary folder lies.
            writeBytes(folder_->filePath("dotfiles.ini"), "Good\r\nP\r\nG:\r\n");
            QVERIFY(QFile::link(QStringLiteral("dotfiles.ini"), path));
        } else if (kind == "link to device") {
            if (root)
                QVERIFY(makeDevice(node));
            // An ordinary user can't make a device node and has to point at the system's own,
            // which such a user can't replace either.
            QVERIFY(QFile::link(root ? node : QStringLiteral("/dev/zero"), path));
        } else if (kind == "folder") {
            QVERIFY(QDir(folder_->path()).mkdir(drives::configFileName(3)));
        } else if (kind == "oversized") {
            writeBytes(path, "Good\r\nP\r\nG:\r\n" + QByteArray(2 << 20, 'x'));
        } else if (kind == "long line") {
            // 40000 characters are over the limit for a line, while the whole file stays far below
            // 1024 KiB, so only the line limit can be the reason.
            writeBytes(path, "Good\r\n" + QByteArray(40000, 'p') + "\r\nG:\r\n");
        } else if (kind == "cp1252") {
            writeBytes(path, "Caf\xe9\r\nP\r\nG:\r\n");
        }
        const QString kindBefore = kindOf(path);
        // Pipes and devices are not read: the pipe would block and /dev/zero has no end. A folder
        // gives the marker of readBytes, which must then be the same after the Save.
        const QByteArray bytesBefore =
            kind == "fifo" || kind.contains("device") ? QByteArray() : readBytes(path);

        Page page;
        // The same object serves the Load and both Saves. The outcome "kept" depends on what
        // happened at the Load and on the boxes not having changed since.
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Load();
        QCOMPARE(page.texts(3)[0], loaded);
        QCOMPARE(page.texts(2)[0], QStringLiteral("Good")); // the others load as ever
        if (loadMessage.isEmpty()) {
            // value(0) gives an empty message when the list is empty, where an index would be out
            // of range.
            QVERIFY2(dialogs_.messages.isEmpty(), qPrintable(dialogs_.messages.value(0).text));
        } else {
            QCOMPARE(dialogs_.messages.size(), 1);
            const QString text = dialogs_.messages[0].text;
            QVERIFY2(text.contains(QDir::toNativeSeparators(path)) && text.contains(loadMessage),
                     qPrintable(text));
        }

        // Checks one Save. The argument written counts only for the outcome "written". A failed
        // check leaves the lambda but not the test around it.
        const auto saveAndCheck = [&](const QString& outcome, const QByteArray& written) {
            // Starts from an empty list, so the message counted next belongs to this Save and not
            // to the Load or the Save before.
            dialogs_ = FakeDialogs();
            configuration.Save();
            QCOMPARE(dialogs_.messages.size(), 1);
            const QString text = dialogs_.messages[0].text;
            // The other four are written whatever happens to this one.
            QCOMPARE(readBytes(file(4)), QByteArray("Good\r\n\\\\HOST\\c\r\nF:\r\n"));
            if (outcome == "written") {
                QCOMPARE(text, QStringLiteral("Configuration Saved"));
                QCOMPARE(readBytes(path), written);
                if (kind == "link") {
                    QCOMPARE(kindOf(path), kindBefore); // the link stays, its file changed
                    QCOMPARE(readBytes(folder_->filePath("dotfiles.ini")), written);
                } else {
                    // Also holds for the missing file, which the Save has just created as a plain
                    // one.
                    QCOMPARE(kindOf(path), QStringLiteral("file"));
                }
                return;
            }
            QVERIFY2(text != QStringLiteral("Configuration Saved") &&
                         text.contains(QDir::toNativeSeparators(path)),
                     qPrintable(text));
            // "kept" and a refusal have different wording. For a refusal mid(8) cuts off
            // "refused:", which is 8 characters long, and leaves the reason: "refused:Is
            // read-only" gives "Is read-only".
            if (outcome == "kept")
                QVERIFY2(text.contains(QStringLiteral("left as it was")), qPrintable(text));
            else
                QVERIFY2(text.contains(outcome.mid(8)), qPrintable(text));
            QCOMPARE(kindOf(path), kindBefore);
            // Empty for pipes and devices, whose content was not read; for them the kind has to
            // do.
            if (!bytesBefore.isEmpty())
                QCOMPARE(readBytes(path), bytesBefore);
            // The check of path sees only the link. This one sees that the node behind it was not
            // replaced by a file.
            if (kind == "link to device" && root)
                QCOMPARE(kindOf(node), QStringLiteral("character device"));
        };
        // Built from the page, not from the old file, because Save writes what the boxes show.
        // After a failed load that is three bare line ends.
        const QByteArray loadedBytes = page.texts(3).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        saveAndCheck(untouched, loadedBytes);

        // Sends key events as a user's typing would. The cursor stands at the end of the loaded
        // text, so "Good" becomes "GoodX" and an empty box "X".
        QTest::keyClicks(page.table[2].name, QStringLiteral("X"));
        // Must be taken after the typing; loadedBytes still has the name without the X.
        const QByteArray typedBytes = page.texts(3).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        saveAndCheck(typed, typedBytes);
        QVERIFY(page.texts(3)[0].endsWith('X')); // what was typed stays on the page
        if (kind == "0444")
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // With a configuration folder set, the files go there and nothing is written beside the
    // program. file(5) still means the program folder.
    void filesLiveInTheConfigurationFolder() {
        QTemporaryDir userFolder;
        files_->setConfigFolder(userFolder.path().toStdString());
        Page page;
        DriveConfiguration configuration(page.table, *files_, dialogs_);
        configuration.Reset();
        configuration.Save();
        QVERIFY(QFile::exists(userFolder.filePath("config5.ini")));
        QVERIFY(!QFile::exists(file(5)));
    }
};

// Child mode for the read-only folder case: Reset and Save in the given folder, print the box.
int main(int argc, char* argv[]) {
    // Has to come before qExec, which would take --save-in for an option of its own and reject it.
    if (argc == 3 && qstrcmp(argv[1], "--save-in") == 0) {
        QApplication application(argc, argv);
        // Works in the folder the parent prepared and makes none of its own, so the parent can
        // check the files afterwards.
        FolderFiles files(argv[2]);
        FakeDialogs dialogs;
        Page page;
        DriveConfiguration configuration(page.table, files, dialogs);
        configuration.Reset();
        configuration.Save();
        for (const auto& message : dialogs.messages)
            printf("%s\n", qPrintable(message.text));
        return 0;
    }
    // The tests create widgets, and Qt needs a QApplication to exist before the first of them.
    QApplication application(argc, argv);
    DriveConfigurationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drive_configuration.moc"
