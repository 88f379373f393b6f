/*
 * Runs the shell script that records a system information program in the registry file, and reads
 * the result back through GetKeyValue and StartSysInfo. The tests lay out folders with small
 * executables, hand them to run() as one colon-separated list, and compare the recorded path.
 * run() needs script_, which initTestCase() derives from the VARNEL_SOURCE_DIR environment
 * variable.
 */
#include "platform/factories.h"
#include "platform/linux/reg_file_registry.h"
#include "support/fake_dialogs.h"
#include "utilities/sys_info.h"
#include "utilities_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The install step's store writer, read back through the registry the program uses.
class TestSysInfoInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void picksTheFirstInstalledProgram_data();
    void picksTheFirstInstalledProgram();
    void awkwardFolderNamesSurvive();
    void replacesTheStoreAtomically();
    void storeStartsTheRecordedProgram();

private:
    // Runs the writer; returns the PATH value recorded, or a null text when there is none.
    QString run(const QString& store, const QString& folders);

    QTemporaryDir dir_;
    QString script_;
};

void TestSysInfoInstall::initTestCase() {
    QVERIFY(dir_.isValid());
    script_ = qEnvironmentVariable("VARNEL_SOURCE_DIR") + "/scripts/write-sysinfo-registry.sh";
    QVERIFY2(QFile::exists(script_), qPrintable(script_));
}

// Two words keep other outcomes apart from a path and from a missing entry: FAILED when the script
// does not finish within 10 seconds or ends with an error, EMPTY when the read throws, as it does
// for a value without data.
QString TestSysInfoInstall::run(const QString& store, const QString& folders) {
    QProcess p;
    p.start("sh", {script_, store, folders});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return "FAILED";
    }
    platform::RegFileRegistry registry(store.toStdString());
    std::string value;
    try {
        if (!utilities::GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", value))
            return {};
    } catch (...) {
        return "EMPTY";
    }
    return QString::fromStdString(value);
}

void TestSysInfoInstall::picksTheFirstInstalledProgram_data() {
    QTest::addColumn<QStringList>("executables"); // folder/name, made executable
    QTest::addColumn<QStringList>("plainFiles");  // folder/name, not executable
    QTest::addColumn<QString>("expected");        // folder/name, or empty for no entry

    QTest::newRow("none installed") << QStringList{} << QStringList{} << QString();
    QTest::newRow("one installed") << QStringList{"a/lxtask"} << QStringList{} << "a/lxtask";
    // A program is looked for in the whole folder list before the next program gets its turn, so
    // hardinfo in b beats lxtask in a.
    QTest::newRow("order of programs wins over order of folders")
        << QStringList{"a/lxtask", "b/hardinfo"} << QStringList{} << "b/hardinfo";
    QTest::newRow("earlier folder wins for the same program")
        << QStringList{"a/gnome-system-monitor", "b/gnome-system-monitor"} << QStringList{}
        << "a/gnome-system-monitor";
    QTest::newRow("not executable does not count")
        << QStringList{"b/xfce4-taskmanager"} << QStringList{"a/hardinfo"} << "b/xfce4-taskmanager";
    // The test function adds a folder a/hardinfo for this row. Folders normally carry execute
    // permission too, so a check of that alone would pick it.
    QTest::newRow("a folder does not count")
        << QStringList{"b/lxtask"} << QStringList{} << "b/lxtask";
}

void TestSysInfoInstall::picksTheFirstInstalledProgram() {
    QFETCH(QStringList, executables);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("a")) && QDir().mkpath(root.filePath("b")));
    // Tied to the row by its name: if the row is renamed without this line, the folder is not made
    // and the row proves nothing.
    if (QTest::currentDataTag() == QLatin1String("a folder does not count"))
        QVERIFY(QDir().mkpath(root.filePath("a/hardinfo"))); // a folder named like a program
    for (const QString& e : executables)
        utiltest::writeFile(root.filePath(e), "#!/bin/sh\n", true);
    for (const QString& f : plainFiles)
        utiltest::writeFile(root.filePath(f), "#!/bin/sh\n");

    // The entry that is not an absolute path sits in the middle, so the rows that expect a program
    // from b show that the search gets past it.
    const QString folders = root.filePath("a") + ":relative:" + root.filePath("b");
    // The folder etc/varnel does not exist yet, so the script has to create it.
    const QString found = run(root.filePath("etc/varnel/registry.reg"), folders);
    QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
}

void TestSysInfoInstall::awkwardFolderNamesSurvive() {
    QTemporaryDir root;
    // The quote and the backslash need escaping in the .reg text, and the command and the star
    // must not be expanded by the shell.
    const QString folder = root.filePath("we\"ird\\ $(touch pwned) *");
    QVERIFY(QDir().mkpath(folder));
    utiltest::writeFile(folder + "/hardinfo", "#!/bin/sh\n", true);
    QCOMPARE(run(root.filePath("store.reg"), folder), folder + "/hardinfo");
    QVERIFY(!QFile::exists(root.filePath("pwned")));
    // The script inherits this working folder, where a command run from the name would leave its
    // file.
    QVERIFY(!QFile::exists("pwned"));
}

void TestSysInfoInstall::replacesTheStoreAtomically() {
    QTemporaryDir root;
    const QString store = root.filePath("varnel/registry.reg");
    utiltest::writeFile(root.filePath("hardinfo"), "#!/bin/sh\n", true);
    QCOMPARE(run(store, root.path()), root.filePath("hardinfo"));
    QVERIFY(QFile::remove(root.filePath("hardinfo")));
    QCOMPARE(run(store, root.path()), QString()); // the old entry is gone
    // Hidden files are listed too, since a temporary may start with a dot.
    QCOMPARE(QDir(root.filePath("varnel")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"registry.reg"}); // no temporary left behind
    // Qt reports the owner's rights a second time as those of the current user, so mode 0644 shows
    // as 0x6644.
    QCOMPARE(QFileInfo(store).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadUser | QFile::WriteUser |
                                                          QFile::ReadGroup | QFile::ReadOther);
}

// The store goes straight from the script to StartSysInfo, and the record proves that the path in
// it can really be started.
void TestSysInfoInstall::storeStartsTheRecordedProgram() {
    QTemporaryDir root;
    const QString record = root.filePath("ran.log");
    utiltest::writeTool(root.filePath("kinfocenter"), record);
    const QString store = root.filePath("registry.reg");
    QCOMPARE(run(store, root.path()), root.filePath("kinfocenter"));

    platform::RegFileRegistry registry(store.toStdString());
    auto files = platform::makeFiles();
    auto shell = platform::makeShell();
    testsupport::FakeDialogs dialogs;
    utilities::StartSysInfo(registry, *files, *shell, dialogs);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(utiltest::waitForRecord(record), root.filePath("kinfocenter").toUtf8() + "\nEND\n");
}

QTEST_APPLESS_MAIN(TestSysInfoInstall)
#include "tst_sysinfo_install.moc"
