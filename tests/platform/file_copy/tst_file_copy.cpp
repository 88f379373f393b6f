/*
 * Exercises the Linux file copy, folder creation, file identity check and leftover cleanup on real
 * files in a temporary directory. A typical test prepares a source and a destination, makes one
 * call, then compares the exact message, the bytes and the listing of the destination folder, so a
 * stray temporary file or a damaged original shows up as a failure. The source and destination
 * folders are rebuilt before each data row, so rows do not depend on one another. Results that
 * depend on privileges are handled in two ways: the permission test gives up root in a child
 * process, and the full disk test is skipped without root.
 */
#include "platform/linux/file_copy.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf = platform::linux_files;

namespace {

std::string str(const QString& path) {
    return path.toStdString();
}

// The array starts uninitialised and is filled byte by byte with values 0 to 255, as bounded
// excludes its limit. Size 0 gives an empty array. With random content, a block that is lost,
// repeated or misplaced shows up when the files are compared.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The QFile closes on return, so the bytes have reached the file before a caller changes its mode
// or times.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text keeps a missing or unreadable file distinct from an empty one, which gives an
// empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Everything in a folder, hidden entries included: a copy must leave no temporary file behind.
QStringList entries(const QString& folder) {
    // Hidden brings in names that start with a dot, and System brings in dangling links and FIFOs.
    // Sorting by name lets callers compare against a fixed list.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Uses lstat, so a link is described as itself and not as its target. That is what lets a test
// tell a regular file from a link left in its place.
struct stat statOf(const QString& path) {
    // Zeroed first, so a failed lstat yields mode 0, which is no regular file.
    struct stat st {};
    ::lstat(path.toLocal8Bit().constData(), &st);
    return st;
}

// A tmpfs of its own under `folder`; unmounted when the object goes.
class SmallTmpfs {
public:
    // The folder must already exist. A failed mount does not throw: the reason is taken from errno
    // at once and kept as text, and the caller must ask mounted() before relying on the size
    // limit.
    SmallTmpfs(const QString& folder, const char* options) : folder_(folder) {
        if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Only a mount that succeeded is undone. MNT_DETACH takes it out of the tree even while
    // something in it is still open, so the folder beneath can be removed with the temporary
    // directory later.
    ~SmallTmpfs() {
        if (mounted_)
            ::umount2(folder_.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString error() const { return error_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init runs again before each row.
class FileCopyTest : public QObject {
    Q_OBJECT
private slots:
    // Replacing dir_ deletes the previous directory with its contents. Both folders sit side by
    // side directly under it, which the relative link targets such as "../important" rely on.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkdir("from"));
        QVERIFY(QDir(dir_->path()).mkdir("to"));
        from_ = dir_->filePath("from");
        to_ = dir_->filePath("to");
    }

    void copiesContentTimeAndMode_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("empty") << 0 << 0644 << false;
        QTest::newRow("one byte, private") << 1 << 0600 << false;
        // Addition binds tighter than the streaming operator, so the size is 1048576 + 7 = 1048583
        // bytes. The odd 7 bytes force a short last piece after the full ones.
        QTest::newRow("past one buffer, executable") << (1 << 20) + 7 << 0755 << false;
        QTest::newRow("read-only source") << 70000 << 0444 << false;
        QTest::newRow("from another file system") << 3 * (1 << 20) + 1 << 0640 << true;
    }
    void copiesContentTimeAndMode() {
        QFETCH(int, size);
        QFETCH(int, mode);
        QFETCH(bool, otherFileSystem);
        // Created for each row but used only by the one that needs a second file system. There the
        // source lies in shared memory while the destination stays in the ordinary temporary
        // directory.
        QTemporaryDir shm(QStringLiteral("/dev/shm/varnel-copy-XXXXXX"));
        if (otherFileSystem && !shm.isValid())
            QSKIP("/dev/shm is not available for a second file system");
        const QString source = (otherFileSystem ? shm.path() : from_) + "/data.bin";
        const QByteArray bytes = randomBytes(size);
        writeFile(source, bytes);
        // The order matters: the mode is set after writing, because 0444 would stop an ordinary
        // user from opening the file for writing, and the times come last, because writing would
        // move the modification time.
        QCOMPARE(::chmod(source.toLocal8Bit().constData(), mode_t(mode)), 0);
        // The first entry is the access time and the second the modification time. The nanoseconds
        // reveal a loss of precision: a copy that kept only microseconds would give 123456000
        // instead of 123456789.
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, source.toLocal8Bit().constData(), times, 0), 0);

        const auto result = lf::copyFile(str(source), str(to_ + "/data.bin"));
        QVERIFY2(result.ok, result.message.c_str());
        QVERIFY(result.message.empty());
        QCOMPARE(readFile(to_ + "/data.bin"), bytes);
        const struct stat copied = statOf(to_ + "/data.bin");
        // The mask drops the file type bits: a regular file with st_mode 0100644 gives 0644.
        QCOMPARE(int(copied.st_mode & 07777), mode);
        QCOMPARE(copied.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(copied.st_mtim.tv_nsec, times[1].tv_nsec);
        QCOMPARE(entries(to_), QStringList{"data.bin"});
        QCOMPARE(readFile(source), bytes);
    }

    void replacesAnExistingFile() {
        writeFile(from_ + "/a.txt", "new");
        // The old file is far longer than the three new bytes, so overwriting it in place without
        // truncating would leave a tail of "o" behind.
        writeFile(to_ + "/a.txt", QByteArray(100000, 'o'));
        QCOMPARE(::chmod((to_ + "/a.txt").toLocal8Bit().constData(), 0600), 0);
        const auto result = lf::copyFile(str(from_ + "/a.txt"), str(to_ + "/a.txt"));
        QVERIFY2(result.ok, result.message.c_str());
        QCOMPARE(readFile(to_ + "/a.txt"), QByteArray("new"));
        QCOMPARE(entries(to_), QStringList{"a.txt"});
    }

    void refusesToCopyAFileOntoItself_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("same path") << "same";
        QTest::newRow("destination is a link to the source") << "symlink";
        QTest::newRow("destination is a hard link") << "hardlink";
        QTest::newRow("folder reached through a link") << "folderlink";
    }
    // Each row reaches the one source file by a different route. In the "folderlink" row the last
    // path component is an ordinary name and only its folder is a link, so neither comparing path
    // texts nor checking the final component for a link would find out.
    void refusesToCopyAFileOntoItself() {
        QFETCH(QString, how);
        const QString source = from_ + "/keep.txt";
        const QByteArray bytes = randomBytes(300000);
        writeFile(source, bytes);
        QString destination = source;
        if (how == "symlink") {
            destination = to_ + "/keep.txt";
            QVERIFY(QFile::link(source, destination));
        } else if (how == "hardlink") {
            destination = to_ + "/keep.txt";
            QCOMPARE(
                ::link(source.toLocal8Bit().constData(), destination.toLocal8Bit().constData()), 0);
        } else if (how == "folderlink") {
            QVERIFY(QFile::link(from_, dir_->filePath("alias")));
            destination = dir_->filePath("alias") + "/keep.txt";
        }
        QVERIFY(lf::sameFile(str(source), str(destination)));
        const auto result = lf::copyFile(str(source), str(destination));
        QVERIFY(!result.ok);
        QCOMPARE(result.message, std::string("The file cannot be copied onto itself."));
        // Opening the destination with truncation would have emptied the source, since both are
        // one file. The unchanged bytes show that the refusal comes before any such write.
        QCOMPARE(readFile(source), bytes);
        QCOMPARE(entries(from_), QStringList{"keep.txt"});
    }

    // Odd things at either end: a planted link is replaced, never written through; holes stay
    // holes; a source that is not a regular file is refused at once, without blocking.
    void handlesOddFilesAtEitherEnd_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // empty: copied
        QTest::newRow("destination is a link to another file") << "destination link"
                                                               << "";
        QTest::newRow("destination is a dangling link") << "dangling link"
                                                        << "";
        QTest::newRow("sparse source") << "sparse"
                                       << "";
        QTest::newRow("sparse source ending in a hole") << "sparse tail"
                                                        << "";
        QTest::newRow("source is a link to a file") << "source link"
                                                    << "";
        QTest::newRow("source swapped for a FIFO") << "fifo"
                                                   << "Only ordinary files can be copied.";
        QTest::newRow("source is a link to a device") << "device link"
                                                      << "Only ordinary files can be copied.";
    }
    // The kind decides how the source is built and whether a link already waits at the
    // destination. The victim file and the "planted" name lie outside both folders and must come
    // through unchanged, whatever the row.
    void handlesOddFilesAtEitherEnd() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString source = from_ + "/report.txt";
        const QString destination = to_ + "/report.txt";
        const QString victim = dir_->filePath("important");
        const QByteArray victimBytes = "the user's own file";
        writeFile(victim, victimBytes);
        QByteArray bytes = randomBytes(5000);
        constexpr qint64 sparseSize = qint64(64) << 20;
        // Covers both "sparse" and "sparse tail".
        const bool sparse = kind.startsWith("sparse");
        if (sparse) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Growing the file to 64 MiB, 67108864 bytes, writes no data, so it is all hole until
            // the 5000 bytes go in at offset 1 MiB.
            QVERIFY(file.resize(sparseSize));
            QVERIFY(file.seek(1 << 20));
            file.write(bytes);
            // Here the last three bytes are data. Without them the file ends in a hole, and a copy
            // that writes only the data must still set the full length itself.
            if (kind == "sparse") {
                QVERIFY(file.seek(sparseSize - 3));
                file.write("end");
            }
            file.close();
            // st_blocks counts units of 512 bytes. A source that already takes more than 1 MiB on
            // disk has no real holes, so the row could prove nothing.
            if (statOf(source).st_blocks * 512 > 1 << 20)
                QSKIP("this file system stores no holes");
            // Holes read back as zeros, so this is the full 64 MiB the copy has to match.
            bytes = readFile(source);
        } else if (kind == "fifo") {
            // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading
            // would hang the test.
            QCOMPARE(::mkfifo(source.toLocal8Bit().constData(), 0644), 0);
        } else if (kind == "device link") {
            // Reading /dev/zero never reaches an end, so the refusal has to come from the file
            // type. A link as such is acceptable: the "source link" row is copied.
            QVERIFY(QFile::link("/dev/zero", source));
        } else if (kind == "source link") {
            writeFile(from_ + "/real.txt", bytes);
            QVERIFY(QFile::link(from_ + "/real.txt", source));
        } else {
            writeFile(source, bytes);
        }
        // Relative targets are resolved from the folder that holds the link, so this one names the
        // victim file. The dangling one below names a file that does not exist, which writing
        // through the link would create.
        if (kind == "destination link")
            QVERIFY(QFile::link("../important", destination));
        if (kind == "dangling link")
            QVERIFY(QFile::link("../planted", destination));

        const auto result = lf::copyFile(str(source), str(destination));
        QCOMPARE(QString::fromStdString(result.message), message);
        QCOMPARE(result.ok, message.isEmpty());
        QVERIFY(!result.destinationLost);
        QCOMPARE(readFile(victim), victimBytes);
        QVERIFY(!QFileInfo::exists(dir_->filePath("planted")));
        if (!result.ok) {
            QCOMPARE(entries(to_), QStringList());
            return;
        }
        QCOMPARE(entries(to_), QStringList{"report.txt"});
        const struct stat copied = statOf(destination);
        // readFile follows links, so matching content alone would not show that the link was
        // replaced.
        QVERIFY(S_ISREG(copied.st_mode));
        QCOMPARE(readFile(destination), bytes);
        if (sparse) {
            QCOMPARE(qint64(copied.st_size), sparseSize);
            // The data needs very little room: with 4 KiB blocks, 5000 bytes take two and "end"
            // one, 12288 bytes in all. The limit of 262144 leaves slack for other block sizes yet
            // is far below the 64 MiB of a filled copy.
            QVERIFY2(copied.st_blocks * 512 <= 256 * 1024,
                     qPrintable(QString::number(copied.st_blocks * 512) + " bytes on disk"));
        }
    }

    // What an interrupted copy left (our own temporary names, regular files only) goes at the
    // start of the next copy into the folder; look-alikes and links stay.
    void nextCopyRemovesOnlyOurLeftovers() {
        const QStringList ours = {".varnel-copy-Ab3xY9", ".varnel-copy-0123456789"};
        // Each name breaks the pattern in one way: too short with 3 characters, an added
        // extension, no leading dot, a character that is neither letter nor digit, and too long
        // with 11. The last is an ordinary file. Suffixes of 6 and 10 characters are ours.
        const QStringList others = {".varnel-copy-abc",         ".varnel-copy-Ab3xY9.txt",
                                    "varnel-copy-Ab3xY9",       ".varnel-copy-Ab3x!9",
                                    ".varnel-copy-0123456789a", "report.txt"};
        for (const QString& name : ours + others)
            writeFile(to_ + "/" + name, "x");
        writeFile(dir_->filePath("target"), "kept");
        QVERIFY(QFile::link(dir_->filePath("target"), to_ + "/.varnel-copy-LnK123"));
        QVERIFY(QDir(to_).mkdir(".varnel-copy-DiR123"));
        QStringList expected = others;
        // These two names fit the pattern, so only their type, a link and a folder, keeps them.
        expected << ".varnel-copy-LnK123"
                 << ".varnel-copy-DiR123";
        expected.sort();

        writeFile(from_ + "/a.txt", "a");
        const auto session = lf::beginCopy(str(from_), str(to_), nullptr);
        // Checked before anything is copied, which pins the cleanup to beginCopy itself.
        QCOMPARE(entries(to_), expected);
        const auto result = session->copyFile(str(from_ + "/a.txt"), str(to_ + "/a.txt"));
        QVERIFY2(result.ok, result.message.c_str());
        QCOMPARE(readFile(dir_->filePath("target")), QByteArray("kept"));
        // The link and the folder still match by name but do not count, and the finished copy has
        // left nothing of its own, so the result is 0.
        QCOMPARE(lf::removeCopyLeftovers(str(to_)), 0);
    }

    void reportsWhatCannotBeCopied_data() {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("destinationName");
        QTest::addColumn<QString>("message");
        QTest::newRow("vanished source") << "gone.txt"
                                         << "a.txt"
                                         << "The file no longer exists.";
        QTest::newRow("source is a folder") << "sub"
                                            << "a.txt"
                                            << "Only ordinary files can be copied.";
        QTest::newRow("folder in the way") << "a.txt"
                                           << "sub"
                                           << "A folder of the same name is in the way.";
        QTest::newRow("destination folder gone")
            << "a.txt"
            << "missing/a.txt"
            << "The destination folder cannot be written to: No such file or directory.";
    }
    void reportsWhatCannotBeCopied() {
        QFETCH(QString, sourceName);
        QFETCH(QString, destinationName);
        QFETCH(QString, message);
        writeFile(from_ + "/a.txt", "new");
        writeFile(to_ + "/a.txt", "old");
        QVERIFY(QDir(from_).mkdir("sub"));
        QVERIFY(QDir(to_).mkdir("sub"));
        // Taken after the setup, so a temporary file or a newly made "missing" folder would show
        // as a difference.
        const QStringList before = entries(to_);
        const auto result =
            lf::copyFile(str(from_ + "/" + sourceName), str(to_ + "/" + destinationName));
        QVERIFY(!result.ok);
        QCOMPARE(QString::fromStdString(result.message), message);
        QCOMPARE(readFile(to_ + "/a.txt"), QByteArray("old"));
        QCOMPARE(entries(to_), before);
    }

    // Root may write anywhere, so the refusals are checked as an ordinary user in a child.
    void refusesWhatItMayNotWrite_data() {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only folder")
            << false << "The destination folder cannot be written to: Permission denied.";
        QTest::newRow("read-only file in a writable folder")
            << true << "The file at the destination is read-only.";
    }
    // The copy runs directly for an ordinary user. For root it runs in a forked child that drops
    // its privileges and sends the message back through a pipe. Both ways end in the same checks.
    void refusesWhatItMayNotWrite() {
        QFETCH(bool, folderWritable);
        QFETCH(QString, message);
        writeFile(from_ + "/a.txt", "new");
        writeFile(to_ + "/a.txt", "old");
        const bool root = ::geteuid() == 0;
        // QTemporaryDir makes its directory accessible to the owner alone, so the child's user
        // could not even reach the files without this.
        QCOMPARE(::chmod(dir_->path().toLocal8Bit().constData(), 0755), 0);
        QCOMPARE(::chmod(from_.toLocal8Bit().constData(), 0755), 0);
        // Root owns the folder while the child acts as "other", so 0777 or 0755 decides for it. An
        // ordinary user is the owner, so 0755 or 0555 decides.
        QCOMPARE(::chmod(to_.toLocal8Bit().constData(),
                         folderWritable ? (root ? 0777 : 0755) : (root ? 0755 : 0555)),
                 0);
        QCOMPARE(::chmod((from_ + "/a.txt").toLocal8Bit().constData(), 0644), 0);
        // Just one obstacle per row: the file is read-only when the folder is writable, and
        // writable by all when the folder is not.
        QCOMPARE(::chmod((to_ + "/a.txt").toLocal8Bit().constData(), folderWritable ? 0444 : 0666),
                 0);
        const std::string source = str(from_ + "/a.txt");
        const std::string destination = str(to_ + "/a.txt");

        std::string why;
        if (!root) {
            const auto result = lf::copyFile(source, destination);
            QVERIFY(!result.ok);
            why = result.message;
        } else {
            int pipeFds[2];
            QCOMPARE(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            // The child leaves through _exit, so it runs no destructors and cannot delete the
            // temporary directory the parent still uses. Its exit code is 0 for a refused copy, 1
            // for one that succeeded and 3 if the user could not be changed.
            if (child == 0) {
                ::close(pipeFds[0]);
                // The group has to change first, because after setuid the process no longer has
                // the right to do it.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
                const auto result = lf::copyFile(source, destination);
                (void)!::write(pipeFds[1], result.message.data(), result.message.size());
                ::_exit(result.ok ? 1 : 0);
            }
            ::close(pipeFds[1]);
            char buffer[512];
            ssize_t got;
            // Reading ends only when no write end is open, which is why the parent closes its own
            // beforehand. Draining the pipe before waiting also means the child cannot block on a
            // full one.
            while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
                why.append(buffer, size_t(got));
            ::close(pipeFds[0]);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            if (WEXITSTATUS(status) == 3)
                QSKIP("cannot switch to the unprivileged user 65534");
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        ::chmod(to_.toLocal8Bit().constData(), 0755);
        QCOMPARE(QString::fromStdString(why), message);
        QCOMPARE(readFile(to_ + "/a.txt"), QByteArray("old"));
        QCOMPARE(entries(to_), QStringList{"a.txt"});
    }

    void keepsTheOldFileWhenTheDiskIsFull() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        const QString full = dir_->filePath("full");
        QVERIFY(QDir(dir_->path()).mkdir("full"));
        // The mount covers the folder, so the files must be written after it to land on the small
        // file system. Being a local object, it is unmounted on early returns too, before dir_ is
        // deleted.
        SmallTmpfs tmpfs(full, "size=256k");
        if (!tmpfs.mounted())
            QSKIP(qPrintable("cannot mount a tmpfs: " + tmpfs.error()));
        const QByteArray old = randomBytes(16 * 1024);
        writeFile(full + "/big.bin", old);
        // The old 16 KiB fit into 256 KiB, but the new 1 MiB cannot, so the copy runs out of space
        // partway.
        writeFile(from_ + "/big.bin", randomBytes(1 << 20));

        const auto result = lf::copyFile(str(from_ + "/big.bin"), str(full + "/big.bin"));
        QVERIFY(!result.ok);
        QCOMPARE(result.message,
                 std::string("There is not enough space on the destination drive."));
        // The old bytes survive only if the new data is gathered elsewhere first, and the listing
        // shows that the unfinished part was removed.
        QCOMPARE(readFile(full + "/big.bin"), old);
        QCOMPARE(entries(full), QStringList{"big.bin"});
    }

    void createsFolders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("new") << "New Folder"
                             << "";
        QTest::newRow("existing folder") << "there"
                                         << "A folder or file named \"there\" already exists.";
        QTest::newRow("existing file") << "file.txt"
                                       << "A folder or file named \"file.txt\" already exists.";
        QTest::newRow("missing parent")
            << "missing/child"
            << "The folder could not be created: No such file or directory.";
    }
    // Only the last path component is created: "missing/child" fails because its parent does not
    // exist. A name already taken is an error even when it belongs to a folder.
    void createsFolders() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(QDir(to_).mkdir("there"));
        writeFile(to_ + "/file.txt", "x");
        const auto result = lf::createFolder(str(to_ + "/" + name));
        QCOMPARE(QString::fromStdString(result.message), message);
        QCOMPARE(result.ok, message.isEmpty());
        if (result.ok)
            QVERIFY(QFileInfo(to_ + "/" + name).isDir());
        QCOMPARE(readFile(to_ + "/file.txt"), QByteArray("x"));
    }

    // Equal content does not make two files the same, and a path that does not exist matches
    // nothing. The last check reaches one file by two spellings, the second going through "..".
    void tellsFilesApart() {
        writeFile(from_ + "/a.txt", "same");
        writeFile(to_ + "/a.txt", "same");
        QVERIFY(!lf::sameFile(str(from_ + "/a.txt"), str(to_ + "/a.txt")));
        QVERIFY(!lf::sameFile(str(from_ + "/a.txt"), str(to_ + "/none.txt")));
        QVERIFY(lf::sameFile(str(from_ + "/a.txt"), str(to_ + "/../from/a.txt")));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString from_;
    QString to_;
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_file_copy.moc"
