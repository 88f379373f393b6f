/*
 * Feeds registry export files, built as byte strings, to the parser and looks into the store it
 * returns. One table asks for a value's type and bytes, one asks whether a key exists, and one
 * only requires that damaged files are survived. The rows share two headers and one key section,
 * so each shows just the lines that matter to it. Nothing carries over from one row to the next,
 * since every row parses its own file.
 */
#include "platform/linux/reg_file_parser.h"

#include <QTest>

using platform::regfile::parse;
using platform::regfile::Store;

namespace {

// The header decides how hex text is read: as UTF-16 with this one, as 8-bit characters with the
// next.
const QByteArray V5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray V4 = "REGEDIT4\r\n\r\n";
// The section line and the path below must name the same key, as most rows write under the first
// and look up the second.
const QByteArray Key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n";
const QString KeyPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test";

// What regedit writes: UTF-16LE with a byte-order mark.
QByteArray asUtf16File(const QByteArray& utf8) {
    QString text = QString::fromUtf8(utf8);
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        // Low byte first, so "A" becomes 41 00. A character beyond 16 bits goes out as its two
        // surrogates, one after the other.
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

// The size is passed explicitly because the files may hold zero bytes, and a UTF-16 file nearly
// always does.
Store parseBytes(const QByteArray& bytes) {
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Gives null both for a missing key and for a missing value. The result points into the store,
// which has to outlive it. The name is passed on unchanged, so ignoring case is left to the store.
const platform::regfile::Value* findValue(const Store& store, const QString& key,
                                          const QString& name) {
    const auto* k = store.find(key.toStdString());
    if (!k)
        return nullptr;
    auto it = k->values.find(name.toStdString());
    return it == k->values.end() ? nullptr : &it->second;
}

QByteArray bytesOf(const platform::regfile::Value& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data.data()),
                      static_cast<qsizetype>(v.data.size()));
}

} // namespace

class TestRegFileParser : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void keys_data();
    void keys();
    void survivesDamagedInput_data();
    void survivesDamagedInput();
};

// Each row: a file, the value looked up, and what must come back (found == false: no value).
void TestRegFileParser::values_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");

    // The key looked up is KeyPath throughout. Type and data may be left out when no value is
    // expected, as they are then not compared.
    auto row = [](const char* tag, const QByteArray& file, const QString& name, bool found,
                  uint type = 0, const QByteArray& data = {}) {
        QTest::newRow(tag) << file << KeyPath << name << found << type << data;
    };
    // Text values keep their terminator in the stored data. It is appended as an array of size 1,
    // because a zero written in a literal would end the string.
    const QByteArray z(1, '\0');

    row("text keeps its trailing zero", V5 + Key + "\"PATH\"=\"C:\\\\Tools\\\\x.exe\"\r\n", "PATH",
        true, 1, "C:\\Tools\\x.exe" + z);
    row("escaped quote, backslash, newline", V5 + Key + "\"a\"=\"q\\\"u\\\\b\\nc\\rd\"\r\n", "a",
        true, 1, "q\"u\\b\nc\rd" + z);
    // Both characters of an unknown escape stay, backslash included, whereas a known one such as
    // \n becomes a single byte.
    row("unknown escape kept as written", V5 + Key + "\"a\"=\"x\\qy\"\r\n", "a", true, 1,
        "x\\qy" + z);
    // The zero in the middle is data, so the expected bytes need an explicit size of 4.
    row("escaped zero", V5 + Key + "\"a\"=\"x\\0y\"\r\n", "a", true, 1, QByteArray("x\0y\0", 4));
    row("empty text is one zero byte", V5 + Key + "\"a\"=\"\"\r\n", "a", true, 1, z);
    row("quote and equals inside the name", V5 + Key + "\"a\\\"=b\"=\"v\"\r\n", "a\"=b", true, 1,
        "v" + z);
    // The @ sign stands for the key's default value, which is stored under the empty name.
    row("default value", V5 + Key + "@=\"dflt\"\r\n", "", true, 1, "dflt" + z);
    row("blanks around the equals sign", V5 + Key + "\"a\" = \"v\"   \r\n", "a", true, 1, "v" + z);
    row("comment after the data", V5 + Key + "\"a\"=\"v\" ; why\r\n", "a", true, 1, "v" + z);
    // Anything but a comment after the closing quote discards the whole value, not just the
    // surplus.
    row("junk after the data", V5 + Key + "\"a\"=\"v\" x\r\n", "a", false);
    row("unterminated text", V5 + Key + "\"a\"=\"v\r\n", "a", false);
    // The digits are hexadecimal, so 00000100 is 256 and is stored low byte first as 00 01 00 00.
    row("dword little-endian", V5 + Key + "\"n\"=dword:00000100\r\n", "n", true, 4,
        QByteArray("\x00\x01\x00\x00", 4));
    row("dword short and upper case", V5 + Key + "\"n\"=DWORD:FF\r\n", "n", true, 4,
        QByteArray("\xff\x00\x00\x00", 4));
    // Too many digits are refused even though the number itself, 1, would fit.
    row("dword with nine digits", V5 + Key + "\"n\"=dword:000000001\r\n", "n", false);
    row("dword without digits", V5 + Key + "\"n\"=dword:\r\n", "n", false);
    row("binary", V5 + Key + "\"b\"=hex:01,02,ff\r\n", "b", true, 3, "\x01\x02\xff");
    // One bad byte spoils the list: the value is dropped, not cut to the good byte before it.
    row("binary with bad byte", V5 + Key + "\"b\"=hex:01,123\r\n", "b", false);
    row("empty binary", V5 + Key + "\"b\"=hex:\r\n", "b", true, 3, "");
    // No terminator is added to hex text, so an empty list gives empty data, unlike "" above,
    // which gives one zero byte.
    row("empty text type", V5 + Key + "\"PATH\"=hex(1):\r\n", "PATH", true, 1, "");
    // The three UTF-16 units 25 00, 41 00 and 00 00 are stored as three bytes, "%A" and a zero.
    row("expandable text is UTF-16 in version 5", V5 + Key + "\"e\"=hex(2):25,00,41,00,00,00\r\n",
        "e", true, 2, "%A" + z);
    row("expandable text is 8-bit in REGEDIT4", V4 + Key + "\"e\"=hex(2):25,41,00\r\n", "e", true,
        2, "%A" + z);
    row("text without terminator", V5 + Key + "\"t\"=hex(1):61,00,62,00\r\n", "t", true, 1, "ab");
    // The pair 61 00 gives "a", and the single 62 left over has no second byte and is ignored.
    row("odd UTF-16 byte dropped", V5 + Key + "\"t\"=hex(1):61,00,62\r\n", "t", true, 1, "a");
    // The unit 00e9 becomes two UTF-8 bytes and 20ac becomes three, so stored text may be longer
    // or shorter than its hex list.
    row("non-ASCII UTF-16 text", V5 + Key + "\"t\"=hex(1):e9,00,ac,20,00,00\r\n", "t", true, 1,
        "\xc3\xa9\xe2\x82\xac" + z);
    // Zeros between the strings and at the end survive the conversion: ten bytes in the file
    // become five.
    row("multi-string", V5 + Key + "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n", "m", true, 7,
        QByteArray("a\0b\0\0", 5));
    // The type in brackets is hexadecimal, so b is 11. This type is not text, and its eight bytes
    // stay as they are.
    row("qword keeps its bytes", V5 + Key + "\"q\"=hex(b):01,00,00,00,00,00,00,80\r\n", "q", true,
        11, QByteArray("\x01\0\0\0\0\0\0\x80", 8));
    row("continued byte list",
        V5 + Key + "\"b\"=hex:01,02,\\\r\n  03,04,\\\r\n  05\r\n\"c\"=\"after\"\r\n", "b", true, 3,
        "\x01\x02\x03\x04\x05");
    row("value after a continued list", V5 + Key + "\"b\"=hex:01,\\\r\n  02\r\n\"c\"=\"after\"\r\n",
        "c", true, 1, "after" + z);
    // The comment is skipped without ending the list, so the byte on the line after it still
    // counts.
    row("comment line inside a continued list", V5 + Key + "\"b\"=hex:01,\\\r\n; note\r\n  02\r\n",
        "b", true, 3, "\x01\x02");
    row("continuation at end of file", V5 + Key + "\"b\"=hex:01,\\", "b", true, 3, "\x01");
    row("LF line ends", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\"a\"=\"v\"\n", "a", true,
        1, "v" + z);
    row("CR line ends", "REGEDIT4\r[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\"a\"=\"v\"", "a", true, 1,
        "v" + z);
    row("value names ignore case", V5 + Key + "\"Path\"=\"v\"\r\n", "pATH", true, 1, "v" + z);
    // The later line replaces the type as well as the data, from text to dword.
    row("last definition wins", V5 + Key + "\"a\"=\"1\"\r\n\"a\"=dword:2\r\n", "a", true, 4,
        QByteArray("\x02\0\0\0", 4));
    row("value removed", V5 + Key + "\"a\"=\"1\"\r\n\"a\"=-\r\n", "a", false);
    row("key removed with its values",
        V5 + Key + "\"a\"=\"1\"\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n\"b\"=\"2\"\r\n", "a",
        false);
    // The removal names a parent in other case and takes the test key with it. The section after
    // it must create the key afresh.
    row("key added again after removal",
        V5 + Key + "\"a\"=\"1\"\r\n[-HKEY_LOCAL_MACHINE\\software]\r\n" + Key + "\"b\"=\"2\"\r\n",
        "b", true, 1, "2" + z);
    // Opening a section a second time must not clear what it already holds.
    row("sections merge", V5 + Key + "\"a\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\x]\r\n" + Key, "a", true,
        1, "1" + z);
    row("comments", V5 + "; comment\r\n# comment\r\n" + Key + "; \"a\"=\"no\"\r\n", "a", false);
    row("indented lines", V5 + "  " + Key + "\t\"a\"=\"v\"\r\n", "a", true, 1, "v" + z);
    row("header after blank lines", "\r\n\r\n" + V5 + Key + "\"a\"=\"v\"", "a", true, 1, "v" + z);
    row("no header", Key + "\"a\"=\"v\"\r\n", "a", false);
    row("unknown version", "Windows Registry Editor Version 4.00\r\n" + Key + "\"a\"=\"v\"\r\n",
        "a", false);
    // The closing bracket is missing. The value must not fall to the section before it, which is
    // the very key looked up.
    row("malformed section hides its values",
        V5 + Key + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\r\n\"a\"=\"v\"\r\n", "a", false);
    row("unknown root hides its values",
        V5 + Key + "[HKEY_NOWHERE\\SOFTWARE\\Test]\r\n\"a\"=\"v\"\r\n", "a", false);
    // Two bad lines in a row cost only themselves, and the section stays in force for the good
    // line after them.
    row("broken line skipped, next line read",
        V5 + Key + "\"a\"=hex:zz\r\nrubbish\r\n\"b\"=\"v\"\r\n", "b", true, 1, "v" + z);
    row("UTF-16 file", asUtf16File(V5 + Key + "\"a\"=\"C:\\\\\xc3\xa9t\xc3\xa9\"\r\n"), "a", true,
        1, "C:\\\xc3\xa9t\xc3\xa9" + z);
    row("UTF-16 file with hex text", asUtf16File(V5 + Key + "\"t\"=hex(1):61,00,00,00\r\n"), "t",
        true, 1, "a" + z);
    row("UTF-8 byte-order mark", "\xEF\xBB\xBF" + V5 + Key + "\"a\"=\"v\"\r\n", "a", true, 1,
        "v" + z);
    row("REGEDIT4 text", V4 + Key + "\"a\"=\"v\"\r\n", "a", true, 1, "v" + z);
}

void TestRegFileParser::values() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);

    Store store = parseBytes(file);
    const auto* value = findValue(store, key, name);
    // Tells a missing value from an empty one, which rows such as "empty binary" depend on.
    QCOMPARE(value != nullptr, found);
    if (!value)
        return;
    QCOMPARE(value->type, type);
    QCOMPARE(bytesOf(*value), data);
}

// Each row: a file and whether a key path exists in it.
void TestRegFileParser::keys_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exists");

    const QByteArray deep =
        V5 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n";
    QTest::newRow("listed key") << deep
                                << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"
                                << true;
    // Only the deepest key is listed in the file; the keys above it must come into being with it.
    QTest::newRow("parents exist") << deep << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft" << true;
    QTest::newRow("names ignore case")
        << deep << "hkey_local_machine\\software\\MICROSOFT\\shared tools\\msinfo" << true;
    QTest::newRow("blank inside a name counts")
        << deep << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SharedTools" << false;
    QTest::newRow("sibling absent") << deep << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other" << false;
    // The file is empty, so the roots come from the store itself and not from parsing.
    QTest::newRow("roots always exist") << QByteArray() << "HKEY_LOCAL_MACHINE" << true;
    QTest::newRow("doubled separators collapse") << V5 + "[HKEY_LOCAL_MACHINE\\\\A\\\\B\\]\r\n"
                                                 << "HKEY_LOCAL_MACHINE\\A\\B" << true;
    QTest::newRow("subkeys removed with their key")
        << deep + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n"
        << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools" << false;
    QTest::newRow("removal leaves the parent")
        << deep + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n"
        << "HKEY_LOCAL_MACHINE\\SOFTWARE" << true;
    // "AB" begins with "A" but is not below it. Removal has to compare whole components and not
    // leading characters.
    QTest::newRow("removal leaves look-alike siblings")
        << V5 + "[HKEY_LOCAL_MACHINE\\AB]\r\n[-HKEY_LOCAL_MACHINE\\A]\r\n"
        << "HKEY_LOCAL_MACHINE\\AB" << true;
    // The line is ignored as a whole: the keys below the root survive too.
    QTest::newRow("roots cannot be removed") << deep + "[-HKEY_LOCAL_MACHINE]\r\n"
                                             << "HKEY_LOCAL_MACHINE\\SOFTWARE" << true;
    // One character over the limit, so the key is refused, not shortened.
    QTest::newRow("name longer than 255")
        << V5 + "[HKEY_LOCAL_MACHINE\\" + QByteArray(256, 'a') + "]\r\n"
        << "HKEY_LOCAL_MACHINE\\" + QString(256, 'a') << false;
    QTest::newRow("other roots") << V5 + "[HKEY_CURRENT_USER\\Software\\X]\r\n"
                                 << "HKEY_CURRENT_USER\\Software\\X" << true;
}

void TestRegFileParser::keys() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(bool, exists);
    QCOMPARE(parseBytes(file).find(key.toStdString()) != nullptr, exists);
}

// Inputs that once made readers of this format crash or hang; each must parse to something.
void TestRegFileParser::survivesDamagedInput_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only a byte-order mark") << QByteArray("\xFF\xFE", 2);
    // The W is the first half of a UTF-16 unit whose second half is missing. It is no hex digit,
    // so it ends the escape before it.
    QTest::newRow("odd UTF-16") << QByteArray("\xFF\xFEW", 3);
    QTest::newRow("zero bytes") << QByteArray(64, '\0');
    QTest::newRow("lone bracket") << V5 + "[";
    QTest::newRow("empty section") << V5 + "[]\r\n[-]\r\n";
    QTest::newRow("lone quote") << V5 + Key + "\"";
    QTest::newRow("lone at sign") << V5 + Key + "@";
    QTest::newRow("backslash at end of text") << V5 + Key + "\"a\"=\"\\";
    QTest::newRow("hex type not closed") << V5 + Key + "\"a\"=hex(1:00";
    QTest::newRow("hex type too long") << V5 + Key + "\"a\"=hex(123456789):00";
    // Every line asks for another and none brings a byte, and the last one asks at the end of the
    // file.
    QTest::newRow("continuations only") << V5 + Key + "\"a\"=hex:\\\r\n\\\r\n\\\r\n\\";
    QTest::newRow("comment at end of continuation") << V5 + Key + "\"a\"=hex:01,\\\r\n;x";
    // All but the last character of the path are separators, which collapse into one.
    QTest::newRow("deep key") << V5 + "[HKEY_LOCAL_MACHINE" + QByteArray(200000, '\\') + "a]";
    // Unlike the row above, these are 20000 real components, each a level deeper than the last.
    QByteArray many = V5 + "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 20000; ++i)
        many += "\\k";
    QTest::newRow("very many components") << many + "]\r\n\"a\"=\"v\"";
    // After the byte-order mark come three units: a valid pair, then a high surrogate with nothing
    // after it.
    QTest::newRow("unpaired surrogates") << QByteArray("\xFF\xFE\x00\xD8\x00\xDC\x00\xD8", 8);
}

void TestRegFileParser::survivesDamagedInput() {
    QFETCH(QByteArray, file);
    Store store = parseBytes(file);
    // The roots exist in any store, so this holds however little was read. The real test is that
    // parse() returns.
    QVERIFY(store.find("HKEY_LOCAL_MACHINE") != nullptr);
}

// The parser needs no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestRegFileParser)
#include "tst_reg_file_parser.moc"
