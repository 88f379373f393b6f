/*
 * Checks that the makers of temporary file names and their recognisers agree, for Linux copies,
 * Windows copies and stored files. One test feeds made names straight into the recognisers; the
 * other two pin the exact text of stored and Windows names, so a change made to both sides at once
 * still fails.
 */
#include "platform/temporary_names.h"

#include <QtTest>

namespace names = platform::temporary_names;

// What each adapter makes must be what its cleanup removes, and nothing else of a similar look.
class TemporaryNamesTest : public QObject {
    Q_OBJECT
private slots:
    void madeNamesAreRecognised();
    void storedNameIsTheKnownPattern();
    void windowsCopyNameIsTheKnownPattern();
};

void TemporaryNamesTest::madeNamesAreRecognised() {
    for (int i = 0; i < 50; ++i) {
        const std::string copy = names::linuxCopy();
        QVERIFY2(names::isLinuxCopy(copy), copy.c_str());
        QVERIFY(names::isLinuxCopy(std::string(names::linuxCopyPrefix) + "Ab3xY9")); // mkostemp
        // The product wraps at 32 bits and spreads a small i over all eight hex digits: 1 gives
        // 9e3779b9, 2 gives 3c6ef372.
        QVERIFY(names::isWindowsCopy(names::windowsCopy(std::uint32_t(i) * 0x9e3779b9u)));
        const std::string stored = names::stored<char>("config1.ini", 4242, unsigned(i), 987654321);
        QVERIFY2(names::isStored<char>(stored, "config1.ini"), stored.c_str());
        QVERIFY(!names::isStored<char>(stored, "config2.ini"));
        QVERIFY(names::isStored<wchar_t>(names::stored<wchar_t>(L"drives.ini", 7, 1, 2),
                                         L"drives.ini"));
    }
    QVERIFY(names::linuxCopy() != names::linuxCopy());
}

void TemporaryNamesTest::storedNameIsTheKnownPattern() {
    // Files left by older versions carry exactly this name, and their cleanup depends on it.
    QCOMPARE(names::stored<char>("config1.ini", 12, 3, 4123456),
             std::string(".config1.ini.tmp-12-3-123456"));
    // 4123456 above shrinks to 123456, while 3 here stays 3 without zeros in front.
    QCOMPARE(names::stored<wchar_t>(L"a", 1, 2, 3), std::wstring(L".a.tmp-1-2-3"));
}

void TemporaryNamesTest::windowsCopyNameIsTheKnownPattern() {
    QCOMPARE(names::windowsCopy(0x0123abcdu), std::wstring(L"~varnel-copy-0123abcd.tmp"));
    QCOMPARE(names::windowsCopy(0u), std::wstring(L"~varnel-copy-00000000.tmp"));
    QVERIFY(names::isWindowsCopy(L"~varnel-copy-89ABCDEF.tmp"));
    // G is no hex digit; capitals pass, though the maker writes small letters.
    QVERIFY(!names::isWindowsCopy(L"~varnel-copy-89ABCDEG.tmp"));
}

QTEST_APPLESS_MAIN(TemporaryNamesTest)
#include "tst_temporary_names.moc"
