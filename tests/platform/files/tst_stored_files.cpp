// Every file the program keeps (settings, remembered connections, the registry store) goes
// through the one stored-file reader and writer: odd things in their place are left alone.
#include "platform/linux/files_io.h"
#include "platform/linux/reg_file_registry.h"
#include "platform/linux/remembered_connections.h"
#include "platform/linux/user_folders.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace linux_fs = platform::linux_fs;
namespace user_folders = platform::user_folders;

namespace {

// Holds one key with one value, which the registry rows look up as SOFTWARE\Test and PATH.
const QByteArray Store = "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n"
                         "\"PATH\"=\"/usr/bin/true\"\r\n";

// The marker keeps a file that can't be opened apart from an empty one. Don't call this on a fifo
// or an endless device: the read might not return.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Truncates first, so the file holds exactly these bytes afterwards.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Tells what stands at the path itself: lstat does not follow a link, so a link that was replaced
// by a regular file shows up as a change from "link" to "file".
QString kindOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("device");
    // Whatever is none of the kinds above ends here, a directory included.
    return QStringLiteral("file");
}

// The id of a process that has ended.
pid_t endedProcess() {
    // The child leaves through _exit, so it runs none of the exit handlers it inherited from the
    // test. The wait then reaps it; as a zombie it would still hold its process id and could pass
    // for a living process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Sets or (for a null value) unsets a variable for the life of the object.
class Environment {
public:
    // Null and empty differ here: QByteArray() unsets the variable, QByteArray("") sets it to
    // nothing. The name is kept as a pointer, so it must outlive the object, as a literal does.
    void set(const char* name, const QByteArray& value) {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Goes backwards so that a variable set twice gets its first value back: with "a" at the
    // start, then set to "b" and "c", the saved values are "a" and "b", and "a" is restored last.
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    // wasSet keeps a variable that was unset apart from one that was set to an empty value.
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

} // namespace

// Each test row works in a temporary folder of its own, and the rows that depend on variables
// point them there through an Environment, which puts the old values back when the row ends.
class StoredFilesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> temp_;
    QString folder_;

private slots:
    // Qt Test runs this before every test function and every data row. Assigning the new folder
    // destroys the previous one together with its files.
    void init() {
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
        // Links in the temporary path are resolved, so folder_ is the real location.
        folder_ = QDir(temp_->path()).canonicalPath();
    }

    // The three stores besides the drive-button files (which have a table of their own), each
    // with an odd thing in its file's place. read: what the store found; saved: whether its
    // write was done; after the write the thing there is still what it was, unless written.
    void storesLeaveOddFilesAlone_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("saved");
        for (const char* store : {"settings", "remembered", "registry"}) {
            // The registry rows only read, so their saved column is false throughout: the file
            // must come out byte for byte as it went in.
            const bool registry = QByteArray(store) == "registry";
            const QString found = registry ? "/usr/bin/true" : "stored";
            QTest::addRow("%s: regular", store) << store << "regular" << found << !registry;
            QTest::addRow("%s: fifo", store) << store << "fifo"
                                             << "nothing" << false;
            QTest::addRow("%s: link to a device", store) << store << "link to device"
                                                         << "nothing" << false;
            // The store reads through the link and writes through it as well: the new contents are
            // seen at the path, which must still be a link.
            QTest::addRow("%s: link to a regular file", store)
                << store << "link" << found << !registry;
            // A file without write permission is still read, but saving has to be refused, for
            // root too, although root could write it.
            QTest::addRow("%s: read-only 0444", store) << store << "0444" << found << false;
            QTest::addRow("%s: oversized", store) << store << "oversized"
                                                  << "nothing" << false;
        }
        // Garbage in the settings file is kept, and the ten states are stored all the same.
        QTest::addRow("settings: garbage") << "settings"
                                           << "garbage"
                                           << "nothing" << true;
    }
    void storesLeaveOddFilesAlone() {
        QFETCH(QString, store);
        QFETCH(QString, kind);
        QFETCH(QString, read);
        QFETCH(bool, saved);
        Environment environment;
        // Must come before any store is used, since the settings and the remembered connections
        // find their files through this variable. The registry store is given its path directly.
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(folder_));
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("varnel")));
        const QString path = store == "settings"     ? folder_ + "/varnel/MyApp.conf"
                             : store == "remembered" ? folder_ + "/varnel/remembered-connections"
                                                     : folder_ + "/registry.reg";
        const QByteArray contents = store == "settings" ? QByteArray("[Controls]\nShape1=stored\n")
                                    : store == "remembered" ? QByteArray("F:\t\\\\h\\stored\n")
                                                            : Store;
        const QByteArray name = QFile::encodeName(path);
        const bool root = ::geteuid() == 0;
        const QString node = folder_ + "/node";
        if (kind == "regular" || kind == "0444" || kind == "oversized") {
            // The valid entry stands in front of 17 MiB of filler. A reader that took only the
            // first part of the file would find it, but the row expects nothing.
            writeBytes(path, kind == "oversized" ? contents + QByteArray(17 << 20, '#') : contents);
            if (kind == "0444")
                QCOMPARE(::chmod(name.constData(), 0444), 0);
        } else if (kind == "fifo") {
            // A plain open for reading would wait here until a writer came, so a store that tried
            // it would hang.
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == "link to device") {
            // As root a node of the test's own, so nothing can happen to /dev/zero.
            if (root)
                QCOMPARE(
                    ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
            // Reading such a device never reaches an end, so a store must notice what the link
            // leads to before it reads.
            QVERIFY(QFile::link(root ? node : QStringLiteral("/dev/zero"), path));
        } else if (kind == "link") {
            writeBytes(folder_ + "/dotfile", contents);
            QVERIFY(QFile::link(folder_ + "/dotfile", path));
        } else if (kind == "garbage") {
            // The length is passed because the bytes contain zeros, at which the constructor would
            // stop without it.
            writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\xff\xfe[[", 22));
        }
        const QString before = kindOf(path);
        // A fifo would block this read and the device would never end it, so for those the bytes
        // stay empty and only the kind is compared later.
        const QByteArray bytesBefore =
            kind.contains("device") || kind == "fifo" ? QByteArray() : readBytes(path);

        QString found;
        bool written = false;
        if (store == "settings") {
            const auto settings = platform::makeSettings();
            // The value is read before the saves below, which overwrite Shape1.
            found = settings->getSetting("MyApp", "Controls", "Shape1", "nothing");
            written = true;
            // The &= does not short-circuit: all ten saves are tried even after one fails, and
            // written stays true only if every one was done.
            for (int number = 1; number <= 10; ++number)
                written &= settings->saveSetting("MyApp", "Controls",
                                                 QStringLiteral("Shape%1").arg(number), "True");
            if (written)
                QCOMPARE(settings->getSetting("MyApp", "Controls", "Shape10", "none"), "True");
        } else if (store == "remembered") {
            const auto connections = platform::remembered::load();
            // The first four characters are the two backslashes, the "h" and the next backslash,
            // so "\\h\stored" leaves "stored".
            found = connections.empty() ? "nothing"
                                        : QString::fromStdString(connections[0].remoteName).mid(4);
            written = platform::remembered::remember({"G:", "\\\\h\\new"});
        } else {
            platform::RegFileRegistry registry(name.toStdString());
            platform::Registry::Key key = 0;
            // Stays so if the key can't be opened or the value can't be read; both calls return 0
            // for success.
            found = "nothing";
            if (registry.openKey(platform::reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0x20019,
                                 key) == 0) {
                std::uint32_t type = 0;
                std::uint32_t size = 0;
                // The buffer starts as 64 zeros and the 13 characters of the path fill only its
                // beginning, so the conversion below finds an end whether or not the store writes
                // one.
                std::vector<std::uint8_t> buffer(64);
                if (registry.queryValue(key, "PATH", type, buffer, size) == 0)
                    found = QString::fromUtf8(reinterpret_cast<const char*>(buffer.data()));
                registry.closeKey(key);
            }
        }
        QCOMPARE(found, read);
        QCOMPARE(written, saved);
        // Catches a write that put a regular file where the link, fifo or device was.
        QCOMPARE(kindOf(path), before);
        if (written) {
            // For a link this reads the file it leads to, so the new entry must have arrived
            // there.
            const QByteArray now = readBytes(path);
            QVERIFY2(now.contains(store == "settings" ? "Shape10=True" : "\\\\h\\new"),
                     now.constData());
            if (kind == "garbage")
                QVERIFY(now.startsWith(bytesBefore)); // kept as it was, the states after it
        } else if (!bytesBefore.isEmpty()) {
            // Applies to refused writes and to the registry rows, which never write. Fifo and
            // device rows have no bytes to compare.
            QCOMPARE(readBytes(path), bytesBefore);
        }
        // The link can be intact while the node behind it was replaced, so the node is looked at
        // separately.
        if (kind == "link to device" && root)
            QCOMPARE(kindOf(node), QStringLiteral("device"));
        // Whether the write was done or refused, it must leave no temporary file behind. Their
        // names start with a dot, so without the Hidden flag they would not be listed.
        QCOMPARE(QDir(folder_ + "/varnel").entryList(QDir::Hidden | QDir::Files).filter(".tmp"),
                 QStringList());
    }

    // The cap counts the bytes read, whatever size the file claims.
    void sizeCapCountsTheBytesRead_data() {
        // An empty name asks for a file of the given size in the test folder; otherwise the named
        // file is read and the size is not used.
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size"); // written as a sparse file of this size
        QTest::addColumn<bool>("read");
        // The cap itself is still allowed; the first refused size is one byte more.
        QTest::newRow("exactly the cap") << "" << qint64(linux_fs::StoredFileLimit) << true;
        QTest::newRow("one byte past the cap")
            << "" << qint64(linux_fs::StoredFileLimit + 1) << false;
        // The cast comes before the shift because 2 << 30 is 2,147,483,648, one more than a 32-bit
        // int can hold.
        QTest::newRow("2 GiB with no data") << "" << (qint64(2) << 30) << false;
        // Files in /proc report a size of 0 yet deliver text, so a reader that trusted the size
        // would return nothing.
        QTest::newRow("claims 0 bytes, holds more") << "/proc/self/status" << qint64(0) << true;
    }
    void sizeCapCountsTheBytesRead() {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(bool, read);
        std::string path = file.toStdString();
        if (path.empty()) {
            path = (folder_ + "/sparse").toStdString();
            QFile sparse(QString::fromStdString(path));
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            // Extends the file without writing data, so even the 2 GiB row takes next to no disk
            // space.
            QVERIFY(sparse.resize(size));
        }
        std::string why;
        const auto bytes = linux_fs::readFile(path, &why);
        QCOMPARE(bool(bytes), read);
        // A refusal must also name the cap as its reason, so that a failure to open the file can't
        // pass for it.
        if (read)
            QVERIFY(!bytes->empty());
        else
            QVERIFY2(why.find("larger than 1024 KiB") != std::string::npos, why.c_str());
    }

    // Leftovers of our own pattern, from a process that has ended, go at the next write of
    // the same file; nothing else is touched.
    void leftoverTemporaryFilesAreRemoved() {
        const QString ended = QString::number(endedProcess());
        // The parent of this test is a process that is running and is not the writer itself.
        const QString living = QString::number(::getppid());
        // The pattern is a dot, the file's name, ".tmp-", the writer's process id and two more
        // numbers of any length.
        const QStringList removed = {".config1.ini.tmp-" + ended + "-1-123456",
                                     ".config1.ini.tmp-" + ended + "-12-7"};
        // The last four names each break the pattern in one way: a letter after the last number,
        // no numbers at all, no leading dot, and one number too many.
        const QStringList kept = {
            ".config1.ini.tmp-" + living + "-1-1", // its writer may still be at work
            ".config2.ini.tmp-" + ended + "-1-1",  // another file's
            ".config1.ini.tmp-" + ended + "-1",    // not our pattern
            ".config1.ini.tmp-" + ended + "-1-1x", ".config1.ini.tmp-old",
            "config1.ini.tmp-" + ended + "-1-1",   ".config1.ini.tmp-" + ended + "-1-1-1"};
        for (const QString& name : removed + kept)
            writeBytes(folder_ + "/" + name, "left over");
        // The name fits the pattern and the process has ended, but a directory must stay.
        QVERIFY(QDir(folder_).mkdir(".config1.ini.tmp-" + ended + "-2-2")); // not a file
        // This one write does the clearing: no separate call is made for it.
        QVERIFY(linux_fs::writeFileAtomically((folder_ + "/config1.ini").toStdString(), "x").ok);

        QStringList expected = kept;
        expected << "config1.ini"
                 << ".config1.ini.tmp-" + ended + "-2-2";
        // Both lists are sorted by the same rule, since the order in which QDir returns names need
        // not match it.
        expected.sort();
        QStringList left =
            QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, expected);
    }

    // Base-directory rules: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME ("-" unsets) -> the folders;
    // "<passwd>" stands for this user's home in the password database.
    void userFolders_data() {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("dataHome");
        QTest::newRow("from HOME")
            << QByteArray("/home/u") << QByteArray("-") << QByteArray("-") << "/home/u/.config"
            << "/home/u/.local/share";
        // The slash at the end of "/c/" is dropped, so that joining a name to the folder gives no
        // double slash.
        QTest::newRow("absolute XDG values")
            << QByteArray("/home/u") << QByteArray("/c/") << QByteArray("/d") << "/c"
            << "/d";
        // An empty value counts as unset, just like a relative one, and both fall back to HOME.
        QTest::newRow("relative XDG values are ignored")
            << QByteArray("/home/u") << QByteArray("rel/c") << QByteArray("") << "/home/u/.config"
            << "/home/u/.local/share";
        QTest::newRow("HOME unset: the password database")
            << QByteArray("-") << QByteArray("-") << QByteArray("-") << "<passwd>/.config"
            << "<passwd>/.local/share";
        // A bad HOME does not affect an absolute XDG_DATA_HOME, which is still used.
        QTest::newRow("HOME relative: the password database")
            << QByteArray("somewhere") << QByteArray("-") << QByteArray("/d") << "<passwd>/.config"
            << "/d";
    }
    void userFolders() {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, data);
        QFETCH(QString, configHome);
        QFETCH(QString, dataHome);
        // getpwuid returns storage that a later call may overwrite, so the home folder is copied
        // before the functions under test run.
        const passwd* user = ::getpwuid(::getuid());
        QVERIFY(user && user->pw_dir);
        QString passwdHome = QString::fromLocal8Bit(user->pw_dir);
        // With "/" as home, "<passwd>/.config" would turn into "//.config"; an empty string gives
        // "/.config".
        if (passwdHome == "/")
            passwdHome.clear();
        Environment environment;
        // "-" becomes a null value, which unsets the variable, while the empty value in the table
        // stays non-null and sets it to nothing. All three are set in each row, so the user's own
        // environment can't change the result.
        environment.set("HOME", home == "-" ? QByteArray() : home);
        environment.set("XDG_CONFIG_HOME", config == "-" ? QByteArray() : config);
        environment.set("XDG_DATA_HOME", data == "-" ? QByteArray() : data);
        configHome.replace("<passwd>", passwdHome);
        dataHome.replace("<passwd>", passwdHome);
        QCOMPARE(QString::fromStdString(user_folders::configHome()), configHome);
        QCOMPARE(QString::fromStdString(user_folders::dataHome()), dataHome);
        // Every per-user file is found through them.
        QCOMPARE(QString::fromStdString(linux_fs::userConfigFolder()), configHome + "/varnel");
        // Only paths are computed and compared in this test, so folders such as /home/u need not
        // exist.
        QCOMPARE(QString::fromStdString(platform::remembered::filePath()),
                 configHome + "/varnel/remembered-connections");
    }
};

// Creates a core application without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(StoredFilesTest)
#include "tst_stored_files.moc"
