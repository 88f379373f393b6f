/*
 * Tests how the system information tool is looked up in two registry places and started. The data
 * rows hold registry text with placeholders; writeStore() fills in real paths and writes the file,
 * which RegFileRegistry reads behind a RecordingRegistry. StartSysInfo then runs against a
 * RecordingShell that passes starts to the real shell, so a started tool proves itself by writing
 * record_. initTestCase() has to create the tools and folders first, since expand() uses their
 * paths, and init() removes the record before each row.
 */
#include "platform/factories.h"
#include "platform/linux/reg_file_registry.h"
#include "support/fake_dialogs.h"
#include "utilities/sys_info.h"
#include "utilities_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using utilities::GetKeyValue;
using utilities::StartSysInfo;
using utiltest::RecordingRegistry;
using utiltest::RecordingShell;

namespace {

const QByteArray Header = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray FirstKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n";
const QByteArray SecondKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n";
const QString FirstKeyName = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const QString SecondKeyName = "SOFTWARE\\Microsoft\\Shared Tools Location";
const QString Unavailable = "System Information Is Unavailable At This Time";

// A store with the two places; a null text leaves that key out.
QByteArray store(const QByteArray& first, const QByteArray& second) {
    QByteArray out = Header;
    // Null and empty differ here: an empty but non-null text still writes the key, just without
    // values.
    if (!first.isNull())
        out += FirstKey + first + "\r\n";
    if (!second.isNull())
        out += SecondKey + second + "\r\n";
    return out;
}

// Writes each UTF-16 unit low byte first, as the hex(1) and hex(2) rows need it: "ab" gives
// 61,00,62,00. No ending zero is added, so a row that wants one appends ,00,00 itself.
QByteArray utf16Hex(const QString& text) {
    QStringList bytes;
    for (QChar c : text) {
        bytes << QString::asprintf("%02x", c.unicode() & 0xFF);
        bytes << QString::asprintf("%02x", c.unicode() >> 8);
    }
    return bytes.join(',').toLatin1();
}

} // namespace

class TestSysInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void getKeyValue_data();
    void getKeyValue();
    void emptyValueRaisesAfterClosingTheKey();
    void startSysInfo_data();
    void startSysInfo();
    void messageWhenTheStoreIsMissing();
    void toolFileJoinsWithTheFoldersSeparator();

private:
    QByteArray expand(QByteArray text) const;
    QString expand(const QString& text) const { return QString::fromUtf8(expand(text.toUtf8())); }
    QString writeStore(const QByteArray& text);

    QTemporaryDir dir_;
    QString record_;
    QString tool_;
    QString folder_;
    // Together with the ending zero, 1023 bytes just fill the 1024-byte buffer that GetKeyValue
    // offers, and 1024 bytes are one too many.
    QString long1023_;
    QString long1024_;
    std::unique_ptr<platform::Files> files_ = platform::makeFiles();
    std::unique_ptr<platform::Shell> shell_ = platform::makeShell();
};

void TestSysInfo::initTestCase() {
    QVERIFY(dir_.isValid());
    record_ = dir_.filePath("started.log");
    tool_ = dir_.filePath("sysinfo tool");
    utiltest::writeTool(tool_, record_);
    folder_ = dir_.filePath("msinfo");
    QVERIFY(QDir().mkpath(folder_));
    utiltest::writeTool(folder_ + "/MSINFO32.EXE", record_);
    // Targets for the failing rows: a folder without the tool, a folder whose MSINFO32.EXE is
    // itself a folder, and a file without execute permission.
    QVERIFY(QDir().mkpath(dir_.filePath("empty")));
    QVERIFY(QDir().mkpath(dir_.filePath("folderonly/MSINFO32.EXE")));
    utiltest::writeFile(dir_.filePath("plain"), "#!/bin/sh\n");

    // The same tool named through paths of exactly 1023 and 1024 bytes ("//" is "/").
    const QString name = "/sysinfo tool";
    // The slashes make up the missing length: with a folder path of 20 characters and the 13 of
    // name, 990 are added, and 20 + 990 + 13 is 1023.
    long1023_ = dir_.path() + QString(1023 - dir_.path().size() - name.size(), '/') + name;
    long1024_ = dir_.path() + QString(1024 - dir_.path().size() - name.size(), '/') + name;
    QCOMPARE(long1023_.toUtf8().size(), 1023);
    QVERIFY(QFileInfo(long1024_).isExecutable());
}

// QTest calls this before each data row, so a record from an earlier row cannot pass for a start
// in this one.
void TestSysInfo::init() {
    QFile::remove(record_);
}

// The closing percent sign keeps names with a common beginning apart: %TOOL% does not match inside
// %TOOL16%, nor %FOLDER% inside %FOLDERONLY%. Paths go in without .reg escaping, which works as
// long as they hold no backslash or quote.
QByteArray TestSysInfo::expand(QByteArray text) const {
    text.replace("%TOOL16%", utf16Hex(tool_));
    text.replace("%TOOL%", tool_.toUtf8());
    text.replace("%FOLDER%", folder_.toUtf8());
    text.replace("%NOTOOL%", dir_.filePath("empty").toUtf8());
    text.replace("%FOLDERONLY%", dir_.filePath("folderonly").toUtf8());
    text.replace("%MISSING%", dir_.filePath("missing").toUtf8());
    text.replace("%PLAIN%", dir_.filePath("plain").toUtf8());
    text.replace("%LONG1023%", long1023_.toUtf8());
    text.replace("%LONG1024%", long1024_.toUtf8());
    return text;
}

QString TestSysInfo::writeStore(const QByteArray& text) {
    const QString path = dir_.filePath("registry.reg");
    utiltest::writeFile(path, expand(text));
    return path;
}

// The values column is what stands under the first key, and keyVal is the text expected
// afterwards. The caller's text starts as "old", so a row that expects "old" shows a call that
// succeeded without touching it.
void TestSysInfo::getKeyValue_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("keyVal");

    QTest::newRow("text") << QByteArray("\"v\"=\"abc\"") << "v" << true << QByteArray("abc");
    QTest::newRow("empty text") << QByteArray("\"v\"=\"\"") << "v" << true << QByteArray("");
    QTest::newRow("text without its zero")
        << QByteArray("\"v\"=hex(1):61,00,62,00") << "v" << true << QByteArray("ab");
    // The data is one letter and two zeros; one zero goes and one stays. The length 2 is needed
    // because QByteArray would otherwise stop at the zero.
    QTest::newRow("only one zero dropped")
        << QByteArray("\"v\"=hex(1):61,00,00,00,00,00") << "v" << true << QByteArray("a\0", 2);
    QTest::newRow("number") << QByteArray("\"v\"=dword:0000002a") << "v" << true
                            << QByteArray("42");
    QTest::newRow("number ending in a zero byte")
        << QByteArray("\"v\"=dword:00000100") << "v" << true << QByteArray("256");
    QTest::newRow("zero") << QByteArray("\"v\"=dword:00000000") << "v" << true << QByteArray("0");
    QTest::newRow("largest number")
        << QByteArray("\"v\"=dword:ffffffff") << "v" << true << QByteArray("4294967295");
    // Two bytes, low byte first and the rest taken as zero: 1 + 2 * 256 is 513.
    QTest::newRow("short number") << QByteArray("\"v\"=hex(4):01,02") << "v" << true
                                  << QByteArray("513");
    QTest::newRow("expandable text keeps the old text")
        << QByteArray("\"v\"=hex(2):61,00,00,00") << "v" << true << QByteArray("old");
    QTest::newRow("binary keeps the old text")
        << QByteArray("\"v\"=hex:61,62") << "v" << true << QByteArray("old");
    // 1023 letters and the ending zero make 1024 bytes. The next row has one letter more and fails
    // with the text emptied.
    QTest::newRow("1024 bytes fit") << "\"v\"=\"" + QByteArray(1023, 'x') + "\""
                                    << "v" << true << QByteArray(1023, 'x');
    QTest::newRow("1025 bytes do not") << "\"v\"=\"" + QByteArray(1024, 'x') + "\""
                                       << "v" << false << QByteArray("");
    QTest::newRow("missing value") << QByteArray("\"v\"=\"abc\"") << "w" << false << QByteArray("");
    QTest::newRow("value names ignore case")
        << QByteArray("\"Path\"=\"abc\"") << "PATH" << true << QByteArray("abc");
}

void TestSysInfo::getKeyValue() {
    QFETCH(QByteArray, values);
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QByteArray, keyVal);

    platform::RegFileRegistry real(writeStore(store(values + "\r\n", {})).toStdString());
    RecordingRegistry registry(real);
    std::string text = "old";
    QCOMPARE(GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE, FirstKeyName.toStdString(),
                         name.toStdString(), text),
             result);
    QCOMPARE(QByteArray::fromStdString(text), keyVal);
    // One query with a 1024-byte buffer, also in the rows where the value is too long or missing,
    // so there is no second try with a larger one.
    QCOMPARE(registry.bufferSizes, QList<int>{1024});
    QCOMPARE(registry.accessRights, QList<std::uint32_t>{platform::reg::KEY_QUERY_VALUE});
    QCOMPARE(registry.openHandles, 0);

    // A key that cannot be opened empties the text as well.
    text = "old";
    QVERIFY(!GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere",
                         name.toStdString(), text));
    QCOMPARE(text, std::string());
}

// No data at all is not the same as the "empty text" row above, which still has its ending zero
// and succeeds. Here the call throws, and the handle count shows that the key was closed on this
// way out too.
void TestSysInfo::emptyValueRaisesAfterClosingTheKey() {
    platform::RegFileRegistry real(writeStore(store("\"PATH\"=hex(1):", {})).toStdString());
    RecordingRegistry registry(real);
    std::string text = "old";
    QVERIFY_THROWS_EXCEPTION(utilities::EmptyRegistryValue,
                             GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE,
                                         FirstKeyName.toStdString(), "PATH", text));
    QCOMPARE(registry.openHandles, 0);
}

// The rows pin down when the second place is used: when the first key or value is missing, or the
// value is too long. Once a first value has been read, the second place is not opened, even if the
// start fails. A path from the first place goes to the shell unchecked and so appears in attempts,
// while a second folder without a file of the tool's name leads to no attempt.
void TestSysInfo::startSysInfo_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("attempts"); // every program start tried, in order
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("secondRead");

    const QByteArray secondGood = "\"MSINFO\"=\"%FOLDER%\"";
    const QByteArray none; // key absent
    const QString inFolder = "%FOLDER%/MSINFO32.EXE";

    QTest::newRow("first place holds a path")
        << store("\"PATH\"=\"%TOOL%\"", secondGood) << QStringList{"%TOOL%"} << true << false;
    QTest::newRow("second place names a folder with the tool")
        << store(none, secondGood) << QStringList{inFolder} << true << true;
    QTest::newRow("first key without the value, second place used")
        << store("\"Other\"=\"%TOOL%\"", secondGood) << QStringList{inFolder} << true << true;
    QTest::newRow("second folder without the tool")
        << store(none, "\"MSINFO\"=\"%NOTOOL%\"") << QStringList{} << false << true;
    QTest::newRow("second folder's MSINFO32.EXE is a folder")
        << store(none, "\"MSINFO\"=\"%FOLDERONLY%\"") << QStringList{} << false << true;
    QTest::newRow("both places missing") << store(none, none) << QStringList{} << false << true;
    QTest::newRow("first names a missing file, second not consulted")
        << store("\"PATH\"=\"%MISSING%\"", secondGood) << QStringList{"%MISSING%"} << false
        << false;
    QTest::newRow("first names a file that cannot run")
        << store("\"PATH\"=\"%PLAIN%\"", secondGood) << QStringList{"%PLAIN%"} << false << false;
    QTest::newRow("first names a folder")
        << store("\"PATH\"=\"%FOLDER%\"", secondGood) << QStringList{"%FOLDER%"} << false << false;
    // The read throws EmptyRegistryValue here instead of returning false, which is why this
    // differs from a missing value.
    QTest::newRow("first holds no data, second not consulted")
        << store("\"PATH\"=hex(1):", secondGood) << QStringList{} << false << false;
    // The read succeeds but leaves the path text as it was, here empty, and the empty path is
    // still handed to the shell.
    QTest::newRow("first is an expandable string: read, empty path")
        << store("\"PATH\"=hex(2):%TOOL16%,00,00", secondGood) << QStringList{""} << false << false;
    QTest::newRow("first is a number")
        << store("\"PATH\"=dword:0000002a", secondGood) << QStringList{"42"} << false << false;
    QTest::newRow("first stored without its trailing zero")
        << store("\"PATH\"=hex(1):%TOOL16%", none) << QStringList{"%TOOL%"} << true << false;
    QTest::newRow("first stored with its trailing zero")
        << store("\"PATH\"=hex(1):%TOOL16%,00,00", none) << QStringList{"%TOOL%"} << true << false;
    QTest::newRow("first of 1024 bytes fits") << store("\"PATH\"=\"%LONG1023%\"", secondGood)
                                              << QStringList{"%LONG1023%"} << true << false;
    // The path takes 1024 bytes and its zero is the 1025th, so the read fails and is treated like
    // a missing value.
    QTest::newRow("first longer than 1024 bytes falls through to the second")
        << store("\"PATH\"=\"%LONG1024%\"", secondGood) << QStringList{inFolder} << true << true;
    QTest::newRow("second holds no data")
        << store(none, "\"MSINFO\"=hex(1):") << QStringList{} << false << true;
    QTest::newRow("second is an expandable string")
        << store(none, "\"MSINFO\"=hex(2):00,00") << QStringList{} << false << true;
    // Four backslashes here are two in the file and one in the value that is read.
    QTest::newRow("second names a Windows folder")
        << store(none, "\"MSINFO\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft "
                       "Shared\\\\MSInfo\"")
        << QStringList{} << false << true;
    QTest::newRow("key and value names in another case")
        << Header + "[hkey_local_machine\\software\\MICROSOFT\\shared tools\\msinfo]\r\n"
                    "\"path\"=\"%TOOL%\"\r\n"
        << QStringList{"%TOOL%"} << true << false;
    // Text without a usable key acts like a store that lacks both places: the second is tried as
    // well and the message is shown.
    QTest::newRow("damaged store")
        << QByteArray("\x01\x02[HKEY_LOCAL_MACHINE\\\"\"\\", 16) << QStringList{} << false << true;
}

void TestSysInfo::startSysInfo() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, attempts);
    QFETCH(bool, started);
    QFETCH(bool, secondRead);
    for (QString& a : attempts)
        a = expand(a);

    platform::RegFileRegistry real(writeStore(file).toStdString());
    RecordingRegistry registry(real);
    RecordingShell shell(shell_.get());
    testsupport::FakeDialogs dialogs;

    StartSysInfo(registry, *files_, shell, dialogs);

    QCOMPARE(shell.attempts, attempts);
    QCOMPARE(registry.opened.first(), FirstKeyName);
    QCOMPARE(registry.opened.contains(SecondKeyName), secondRead);
    QCOMPARE(registry.openHandles, 0);
    if (started) {
        QCOMPARE(shell.started, attempts);
        QVERIFY(dialogs.messages.isEmpty());
        // The tool really ran, from the path that was looked up.
        QCOMPARE(utiltest::waitForRecord(record_), attempts.last().toUtf8() + "\nEND\n");
    } else {
        QVERIFY(shell.started.isEmpty());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, Unavailable);
        QCOMPARE(dialogs.messages[0].title, QString("Varnel"));
        QCOMPARE(dialogs.messages[0].icon, platform::MessageIcon::None);
        // Gives a program started by mistake time to write its record before the file is looked
        // for.
        QTest::qSleep(50);
        QVERIFY(!QFile::exists(record_));
    }
}

void TestSysInfo::messageWhenTheStoreIsMissing() {
    platform::RegFileRegistry registry(dir_.filePath("no such store.reg").toStdString());
    RecordingShell shell(shell_.get());
    testsupport::FakeDialogs dialogs;
    StartSysInfo(registry, *files_, shell, dialogs);
    StartSysInfo(registry, *files_, shell, dialogs); // the button can be clicked again
    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY(shell.attempts.isEmpty());
}

// A folder written with slashes gets a slash, the others here a backslash. An ending separator is
// not taken into account, so "C:\" gets a second backslash, and an empty folder gives just the
// separator and the name.
void TestSysInfo::toolFileJoinsWithTheFoldersSeparator() {
    QCOMPARE(utilities::msinfoProgramIn("/opt/msinfo"), std::string("/opt/msinfo/MSINFO32.EXE"));
    QCOMPARE(utilities::msinfoProgramIn("C:\\Tools"), std::string("C:\\Tools\\MSINFO32.EXE"));
    QCOMPARE(utilities::msinfoProgramIn("C:\\"), std::string("C:\\\\MSINFO32.EXE"));
    QCOMPARE(utilities::msinfoProgramIn(""), std::string("\\MSINFO32.EXE"));
}

// No application object is created, so tests added here cannot use widgets.
QTEST_APPLESS_MAIN(TestSysInfo)
#include "tst_sys_info.moc"
