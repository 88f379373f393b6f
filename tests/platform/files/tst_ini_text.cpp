// The settings file's text: what a value reads as, how setting one changes the text, and that
// neither keeps anything per line, so a long file costs no more than its bytes.
#include "platform/linux/ini_text.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Every heap allocation of this test program, so a test can see what a call asks for.
std::atomic<long> allocations{0};
// Holds the sizes asked for and is never lowered by a delete, so a difference between two readings
// counts temporaries that are already freed. It measures total demand, not memory in use.
std::atomic<long> allocatedBytes{0};

// Serves both as a reading of the two counters and as the difference between two readings.
struct Cost {
    long allocations;
    long bytes;
};

// What fn allocates.
template <typename Fn> Cost costOf(Fn&& fn) {
    // The counters are global, so anything allocated while fn runs is included, the checks inside
    // fn as well.
    const Cost before{allocations.load(), allocatedBytes.load()};
    fn();
    return {allocations.load() - before.allocations, allocatedBytes.load() - before.bytes};
}

// With nothing between them, count line ends make count empty lines of one byte each.
std::string emptyLines(std::size_t count) {
    return std::string(count, '\n');
}

} // namespace

// Replaces the global operator for the whole program. The standard array form forwards here, so it
// is counted too, while memory that code takes straight from malloc is not.
void* operator new(std::size_t size) {
    ++allocations;
    allocatedBytes += long(size);
    // malloc(0) may return null, which would be taken for a lack of memory here. Operator new has
    // to return a real pointer even for size 0, so at least one byte is requested.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
// Must stay paired with the malloc in operator new.
void operator delete(void* block) noexcept {
    std::free(block);
}
// The compiler may choose this sized form on its own, so it has to be replaced along with the
// plain one.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace ini_text = platform::ini_text;

class IniTextTest : public QObject {
    Q_OBJECT
private slots:
    void value_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected"); // null: absent
        // A null expected pointer becomes a null QByteArray (the key is absent), while "" becomes
        // an empty one that is not null (the key is there without a value).
        auto row = [](const char* name, const char* text, const char* section, const char* key,
                      const char* expected) {
            QTest::newRow(name) << QByteArray(text) << QByteArray(section) << QByteArray(key)
                                << (expected ? QByteArray(expected) : QByteArray());
        };
        row("plain", "[Controls]\nShape1=True\n", "Controls", "Shape1", "True");
        row("line ends CRLF", "[Controls]\r\nShape1=False\r\n", "Controls", "Shape1", "False");
        row("blanks around", "  [Controls]  \n  Shape1 =  True \t\n", "Controls", "Shape1", "True");
        row("quoted", "[Controls]\nShape1=\"True\"\n", "Controls", "Shape1", "True");
        // Quotes are removed only as a pair; a lone one is part of the value.
        row("one quote only", "[Controls]\nShape1=\"True\n", "Controls", "Shape1", "\"True");
        row("last one wins", "[Controls]\nShape1=True\nShape1=False\n", "Controls", "Shape1",
            "False");
        // The second [Controls] has no keys and must not undo the value found in the first.
        row("section given twice", "[Controls]\nShape1=True\n[Other]\nShape1=x\n[Controls]\n",
            "Controls", "Shape1", "True");
        row("other section", "[Other]\nShape1=True\n", "Controls", "Shape1", nullptr);
        row("before any section", "Shape1=True\n[Controls]\n", "Controls", "Shape1", nullptr);
        row("comment", "[Controls]\n;Shape1=True\n#Shape1=True\n", "Controls", "Shape1", nullptr);
        row("no line end", "[Controls]\nShape1=True", "Controls", "Shape1", "True");
        row("empty value", "[Controls]\nShape1=\n", "Controls", "Shape1", "");
        row("equals in value", "[Controls]\nShape1=a=b\n", "Controls", "Shape1", "a=b");
        row("key is a prefix", "[Controls]\nShape10=True\n", "Controls", "Shape1", nullptr);
        row("empty text", "", "Controls", "Shape1", nullptr);
        // The header lacks its closing bracket, so it opens no section and the valid last line
        // belongs to none.
        row("damaged lines", "[Controls\n\x01\x02\n=x\nShape1=True\n", "Controls", "Shape1",
            nullptr);
    }
    void value() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        const std::optional<std::string> found =
            ini_text::value(text.toStdString(), section.toStdString(), key.toStdString());
        // Presence is compared on its own, because QByteArray treats null and empty as equal and
        // the next check could not tell them apart.
        QCOMPARE(found.has_value(), !expected.isNull());
        if (found)
            QCOMPARE(QByteArray::fromStdString(*found), expected);
    }

    void withValue_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty file") << QByteArray() << QByteArray("[Controls]\nShape1=True\n");
        // The empty line already there is enough: no second one goes before the new header, unlike
        // in the row for a new section after other text.
        QTest::newRow("only a line end")
            << QByteArray("\n") << QByteArray("\n[Controls]\nShape1=True\n");
        QTest::newRow("replaced where it is")
            << QByteArray("[Controls]\nShape1=False\nShape2=True\n")
            << QByteArray("[Controls]\nShape1=True\nShape2=True\n");
        // The third line also loses the blanks around its equals sign: a replaced line is written
        // anew as key=value.
        QTest::newRow("every copy replaced")
            << QByteArray("[Controls]\nShape1=False\n; note\nShape1 = x\n")
            << QByteArray("[Controls]\nShape1=True\n; note\nShape1=True\n");
        QTest::newRow("added after the section's last line, before its blank lines")
            << QByteArray("[Controls]\nShape2=True\n\n\n[Other]\nShape1=x\n")
            << QByteArray("[Controls]\nShape2=True\nShape1=True\n\n\n[Other]\nShape1=x\n");
        QTest::newRow("added to the section's last appearance")
            << QByteArray("[Controls]\nA=1\n[Other]\n[Controls]\nB=2\n")
            << QByteArray("[Controls]\nA=1\n[Other]\n[Controls]\nB=2\nShape1=True\n");
        // The last line has no line end, so one is supplied first, then an empty line, then the
        // header.
        QTest::newRow("new section after other text")
            << QByteArray("[Other]\nShape1=x")
            << QByteArray("[Other]\nShape1=x\n\n[Controls]\nShape1=True\n");
        // Only the replaced line changes its line end, from CRLF to LF; the lines around it keep
        // theirs byte for byte.
        QTest::newRow("unknown lines kept")
            << QByteArray("\x01garbage\r\n[Controls]\r\nShape1=False\r\n")
            << QByteArray("\x01garbage\r\n[Controls]\r\nShape1=True\n");
    }
    void withValue() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::string updated =
            ini_text::withValue(text.toStdString(), "Controls", "Shape1", "True");
        QCOMPARE(QByteArray::fromStdString(updated), expected);
        // Reads the new text back, so writer and reader must agree on which section and which copy
        // of the key count.
        QCOMPARE(ini_text::value(updated, "Controls", "Shape1"),
                 std::optional<std::string>("True"));
    }

    // The largest settings file the store accepts is 1 MiB: a million empty lines. Reading it
    // allocates nothing that grows with the lines, writing it no more than the new text, and
    // a reader that went over the text again for each line would not finish in the test's
    // time.
    void costDoesNotGrowWithTheLines() {
        const std::string shortText = "[Controls]\nShape1=False\n" + emptyLines(1000);
        // The two texts differ only in their empty lines. This one is 24 + 1,000,000 bytes, just
        // under 1 MiB.
        const std::string longText = "[Controls]\nShape1=False\n" + emptyLines(1000000);
        auto read = [](const std::string& text) {
            return costOf([&] {
                QCOMPARE(ini_text::value(text, "Controls", "Shape1"),
                         std::optional<std::string>("False"));
            });
        };
        // Shape2 is in neither text, so each write adds a line and the result must be longer than
        // the input.
        auto write = [](const std::string& text, const char* section) {
            return costOf([&] {
                const std::string updated = ini_text::withValue(text, section, "Shape2", "True");
                QVERIFY(updated.size() > text.size());
            });
        };
        // Equal counts for 1,000 and 1,000,000 lines rule out an allocation per line.
        QCOMPARE(read(longText).allocations, read(shortText).allocations);
        // The byte limit also rules out a copy of the text, which would be a single allocation but
        // a million bytes.
        QVERIFY2(read(longText).bytes < 1024, QByteArray::number(qlonglong(read(longText).bytes)));
        // The first section exists and gets a line added; the second does not and is appended with
        // its header.
        for (const char* section : {"Controls", "New"}) {
            const Cost cost = write(longText, section);
            QCOMPARE(cost.allocations, write(shortText, section).allocations);
            // Leaves room for one buffer of the new text plus 1 KiB. A second copy would exceed
            // it, and so would a buffer grown in steps, since the bytes of every step are counted.
            QVERIFY2(cost.bytes < long(longText.size()) + 1024,
                     QByteArray::number(qlonglong(cost.bytes)));
        }
    }
};

QTEST_APPLESS_MAIN(IniTextTest)
#include "tst_ini_text.moc"
