/*
 * Checks that a registry read from a .reg text file answers with the result codes of the Windows
 * registry calls, where 0 is success and 2 means that a key or value was not found. init() puts
 * Store back at one fixed path before each test or data row. A test then builds its own
 * RegFileRegistry on that path, opens a key for a handle, queries values through the handle and
 * closes it. Tests that need other contents overwrite the same file, so they rely on the next
 * init() to restore it.
 */
#include "platform/error_codes.h"
#include "platform/linux/reg_file_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::RegFileRegistry;
using platform::Registry;
namespace reg = platform::reg;
namespace error = platform::error;

namespace {

// Only the deepest key has a section of its own, so SOFTWARE and SOFTWARE\Microsoft exist just as
// parts of its path. The three values cover text, a string type with no data at all, and a number.
const QByteArray Store = "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n"
                         "\"PATH\"=\"/usr/bin/hardinfo\"\r\n"
                         "\"Empty\"=hex(1):\r\n"
                         "\"Number\"=dword:0000002a\r\n";

// Fixes the type to std::int32_t, as the casts of MoreData and AccessDenied do below, so that both
// sides of QCOMPARE match.
constexpr std::int32_t InvalidHandle = error::InvalidHandle;

} // namespace

class TestRegFileRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsValueLikeRegQueryValueEx();
    void smallBufferAnswersMoreDataWithSize();
    void zeroLengthValueLeavesBufferAlone();
    void missingKeysAndValues_data();
    void missingKeysAndValues();
    void keyNamesIgnoreCase();
    void opensBelowAnOpenKey();
    void closedHandlesAreInvalid();
    void refusesWriteAccess();
    void missingOrDamagedFileHasNoKeys_data();
    void missingOrDamagedFileHasNoKeys();
    void readsRegeditsUtf16File();
    void seesChangesAtNextOpen();

private:
    QString write(const QByteArray& bytes);
    // Lives as long as the test object and is deleted with its contents when that object goes.
    QTemporaryDir dir_;
    QString file_;
};

void TestRegFileRegistry::init() {
    file_ = write(Store);
}

QString TestRegFileRegistry::write(const QByteArray& bytes) {
    const QString path = dir_.filePath("registry.reg");
    QFile f(path);
    // A short write counts as failure too, and qFatal ends the run because no test means anything
    // without its store. The file is closed and flushed when f goes out of scope, before the
    // caller can read the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test store");
    return path;
}

void TestRegFileRegistry::readsValueLikeRegQueryValueEx() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              reg::KEY_QUERY_VALUE, key),
             0);
    // The 0xAA filler shows which bytes the call wrote. The wrong starting type and count prove
    // that both are set by the call, and that the room comes from the vector's size and not from
    // count.
    std::vector<std::uint8_t> buffer(1024, 0xAA);
    std::uint32_t type = 99;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer, count), 0);
    QCOMPARE(type, reg::REG_SZ);
    QCOMPARE(count, 18u); // 17 characters and the zero
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), 18),
             QByteArray("/usr/bin/hardinfo", 18));
    // Bytes 0 to 17 hold the text and its zero, so index 18 is the first one that must be
    // untouched.
    QCOMPARE(buffer[18], 0xAA);

    QCOMPARE(registry.queryValue(key, "Number", type, buffer, count), 0);
    QCOMPARE(type, reg::REG_DWORD);
    QCOMPARE(count, 4u);
    // A dword is stored low byte first: 0000002a becomes 2A 00 00 00.
    QCOMPARE(buffer[0], 0x2A);
    QCOMPARE(registry.closeKey(key), 0);
}

void TestRegFileRegistry::smallBufferAnswersMoreDataWithSize() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              reg::KEY_QUERY_VALUE, key),
             0);
    // PATH needs 18 bytes. Room 0 is the way to ask for the size alone, and room 17 would hold the
    // characters but not the closing zero. Both must report the needed size and type and write
    // nothing, not even a part of the value.
    for (std::size_t room : {std::size_t(0), std::size_t(17)}) {
        std::vector<std::uint8_t> buffer(room, 0xAA);
        std::uint32_t type = 0;
        std::uint32_t count = 0;
        QCOMPARE(registry.queryValue(key, "PATH", type, buffer, count),
                 static_cast<std::int32_t>(error::MoreData));
        QCOMPARE(count, 18u);
        QCOMPARE(type, reg::REG_SZ);
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](auto b) { return b == 0xAA; }));
    }
    // Exactly the reported size must be enough, which pins the limit between 17 and 18.
    std::vector<std::uint8_t> exact(18);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(key, "PATH", type, exact, count), 0);
    registry.closeKey(key);
}

void TestRegFileRegistry::zeroLengthValueLeavesBufferAlone() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              reg::KEY_QUERY_VALUE, key),
             0);
    std::vector<std::uint8_t> buffer(8, 0xAA);
    std::uint32_t type = 0;
    // Starts away from zero so that the 0 checked below must come from the call.
    std::uint32_t count = 77;
    QCOMPARE(registry.queryValue(key, "Empty", type, buffer, count), 0);
    QCOMPARE(count, 0u);
    QCOMPARE(type, reg::REG_SZ);
    QCOMPARE(buffer[0], 0xAA);
    registry.closeKey(key);
}

void TestRegFileRegistry::missingKeysAndValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<int>("queryResult");
    // The name begins like the existing key Shared Tools, so a lookup by bare prefix would wrongly
    // find it. The -1 is never compared, because the test returns once the open has failed as
    // expected.
    QTest::newRow("missing key") << "SOFTWARE\\Microsoft\\Shared Tools Location"
                                 << "MSINFO" << 2 << -1;
    QTest::newRow("missing value") << "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"
                                   << "Nope" << 0 << 2;
    // PATH belongs to a key further down, so the parent opens but must not offer its child's
    // value.
    QTest::newRow("parent key opens") << "SOFTWARE\\Microsoft"
                                      << "PATH" << 0 << 2;
    QTest::newRow("root itself opens") << ""
                                       << "PATH" << 0 << 2;
}

void TestRegFileRegistry::missingKeysAndValues() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, openResult);
    QFETCH(int, queryResult);
    RegFileRegistry registry(file_.toStdString());
    Registry::Key handle = 0;
    QCOMPARE(
        registry.openKey(reg::HKEY_LOCAL_MACHINE, key.toStdString(), reg::KEY_QUERY_VALUE, handle),
        openResult);
    if (openResult != 0)
        return;
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(handle, value.toStdString(), type, buffer, count), queryResult);
    QCOMPARE(registry.closeKey(handle), 0);
}

void TestRegFileRegistry::keyNamesIgnoreCase() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    // Both the key path and the value name below differ from Store in case only.
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "software\\MICROSOFT\\shared tools\\msinfo",
                              reg::KEY_QUERY_VALUE, key),
             0);
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(key, "path", type, buffer, count), 0);
    registry.closeKey(key);
    QCOMPARE(
        registry.openKey(reg::HKEY_CURRENT_USER, "SOFTWARE\\Microsoft", reg::KEY_QUERY_VALUE, key),
        2); // other roots are separate
}

void TestRegFileRegistry::opensBelowAnOpenKey() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key parent = 0;
    Registry::Key child = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", reg::KEY_QUERY_VALUE,
                              parent),
             0);
    // An open handle takes the place of a root, and the path is then relative to that key.
    QCOMPARE(registry.openKey(parent, "Shared Tools\\MSINFO", reg::KEY_QUERY_VALUE, child), 0);
    QVERIFY(child != parent);
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(child, "PATH", type, buffer, count), 0);
    QCOMPARE(registry.closeKey(child), 0);
    QCOMPARE(registry.closeKey(parent), 0);
}

void TestRegFileRegistry::closedHandlesAreInvalid() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE", reg::KEY_QUERY_VALUE, key), 0);
    QCOMPARE(registry.closeKey(key), 0);
    // A closed handle must be turned down by all three calls: a second close, a query and an open
    // below it.
    QCOMPARE(registry.closeKey(key), InvalidHandle);
    std::vector<std::uint8_t> buffer(16);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer, count), InvalidHandle);
    Registry::Key other = 0;
    QCOMPARE(registry.openKey(key, "Microsoft", reg::KEY_QUERY_VALUE, other), InvalidHandle);
    // A root can be closed without having been opened, and that is no error.
    QCOMPARE(registry.closeKey(reg::HKEY_LOCAL_MACHINE), 0);
}

void TestRegFileRegistry::refusesWriteAccess() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key key = 0;
    const std::uint32_t keySetValue = 0x0002;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE", keySetValue, key),
             static_cast<std::int32_t>(error::AccessDenied));
    // This mask combines several rights but leaves bit 0x0002 clear, so a check has to test for
    // the write bit and not demand exactly KEY_QUERY_VALUE.
    const std::uint32_t keyRead = 0x20019;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE", keyRead, key), 0);
    registry.closeKey(key);
}

void TestRegFileRegistry::missingOrDamagedFileHasNoKeys_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    // The junk contains a well-formed key line, which must not be picked out of it. The literal is
    // split after \x7f because the E that follows would be read as another hex digit. The length
    // keeps the embedded zeros: 10 bytes, 29 for the key line and the literal's closing zero make
    // 40.
    QTest::newRow("binary junk") << QByteArray(
                                        "\x7f"
                                        "ELF\x02\x01\x01\0\0\0[HKEY_LOCAL_MACHINE\\SOFTWARE]",
                                        40)
                                 << true;
    // The key line is valid, but the header line that should come first is absent.
    QTest::newRow("not a registry file") << QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n") << true;
}

void TestRegFileRegistry::missingOrDamagedFileHasNoKeys() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QString path = dir_.filePath("absent.reg");
    if (exists)
        path = write(bytes);
    RegFileRegistry registry(path.toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE", reg::KEY_QUERY_VALUE, key), 2);
    // The root opens even when the file gives no keys, so callers see an empty registry and not a
    // failure.
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "", reg::KEY_QUERY_VALUE, key), 0);
    registry.closeKey(key);
}

void TestRegFileRegistry::readsRegeditsUtf16File() {
    const QString text = QString::fromUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Caf\xc3\xa9]\r\n"
                                           "\"PATH\"=\"/opt/caf\xc3\xa9/tool\"\r\n");
    // Builds UTF-16 by hand: the byte order mark FF FE, then each unit low byte first, so that é
    // (U+00E9) becomes E9 00. Names and values must come back as UTF-8, where é takes the two
    // bytes C3 A9.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    RegFileRegistry registry(write(bytes).toStdString());
    Registry::Key key = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xc3\xa9",
                              reg::KEY_QUERY_VALUE, key),
             0);
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(key, "PATH", type, buffer, count), 0);
    // The 16 bytes are 13 plain characters, two for é and the closing zero.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), count),
             QByteArray("/opt/caf\xc3\xa9/tool", 16));
    registry.closeKey(key);
}

void TestRegFileRegistry::seesChangesAtNextOpen() {
    RegFileRegistry registry(file_.toStdString());
    Registry::Key before = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              reg::KEY_QUERY_VALUE, before),
             0);
    // Replaces the file while a handle is open. The old handle must go on answering from what it
    // read, while the next openKey() on the same object must read the new contents. This also
    // covers the older REGEDIT4 header.
    write("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n");
    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    QCOMPARE(registry.queryValue(before, "PATH", type, buffer, count), 0); // its own snapshot
    Registry::Key after = 0;
    QCOMPARE(registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              reg::KEY_QUERY_VALUE, after),
             2);
    QCOMPARE(
        registry.openKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\New", reg::KEY_QUERY_VALUE, after), 0);
    registry.closeKey(after);
    registry.closeKey(before);
}

QTEST_APPLESS_MAIN(TestRegFileRegistry)
#include "tst_reg_file_registry.moc"
