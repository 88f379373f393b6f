/*
 * Checks the makers of temporary file names against the functions that recognise them, working on
 * strings alone without creating a file. Passing made names to the recognisers shows when the two
 * drift apart; the literal names catch both changing together, which that check would let pass.
 * The other tests cover uniqueness across threads and the form of a link candidate.
 */
#include "platform/temporary_names.h"

#include <QtTest>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace names = platform::temporary_names;

// What each adapter makes must be what its cleanup removes, and nothing else of a similar look.
class TemporaryNamesTest : public QObject {
    Q_OBJECT
private slots:
    void madeNamesAreRecognised();
    void storedNameIsTheKnownPattern();
    void windowsCopyNameIsTheKnownPattern();
    void namesMadeAtOnceDiffer();
    void linkCandidateIsBesideTheNote();
};

void TemporaryNamesTest::madeNamesAreRecognised() {
    for (int i = 0; i < 50; ++i) {
        const std::string copy = names::linuxCopy();
        QVERIFY2(names::isLinuxCopy(copy), copy.c_str());
        QVERIFY(names::isLinuxCopy(std::string(names::linuxCopyPrefix) + "Ab3xY9")); // mkostemp
        // The multiplication wraps at 32 bits and spreads the small i over all eight hex digits: 0
        // gives 00000000, 1 gives 9e3779b9, 2 gives 3c6ef372.
        QVERIFY(names::isWindowsCopy(names::windowsCopy(std::uint32_t(i) * 0x9e3779b9u)));
        QVERIFY(names::isWindowsCopy(names::windowsCopy()));
        // Only the long form is made; the short one is what earlier versions left.
        QCOMPARE(copy.size(), sizeof names::linuxCopyPrefix - 1 + 10);
        const std::wstring made = names::nextStored<wchar_t>(L"drives.ini", 4242);
        QVERIFY(names::isStored<wchar_t>(made, L"drives.ini"));
        const std::string stored = names::stored<char>("config1.ini", 4242, unsigned(i), 987654321);
        QVERIFY2(names::isStored<char>(stored, "config1.ini"), stored.c_str());
        // Recognition is tied to the stored file's own name, so one file's leftovers are not taken
        // for another's.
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
    // Small numbers are written without padding, while the 4123456 above loses its leading 4.
    QCOMPARE(names::stored<wchar_t>(L"a", 1, 2, 3), std::wstring(L".a.tmp-1-2-3"));
}

void TemporaryNamesTest::windowsCopyNameIsTheKnownPattern() {
    // Seven significant digits are padded to eight, in lower case.
    QCOMPARE(names::windowsCopy(0x0123abcdu), std::wstring(L"~varnel-copy-0123abcd.tmp"));
    QCOMPARE(names::windowsCopy(0u), std::wstring(L"~varnel-copy-00000000.tmp"));
    // Upper-case digits are recognised too, though the maker writes lower case; the G in the next
    // name is no hex digit.
    QVERIFY(names::isWindowsCopy(L"~varnel-copy-89ABCDEF.tmp"));
    QVERIFY(!names::isWindowsCopy(L"~varnel-copy-89ABCDEG.tmp"));
}

void TemporaryNamesTest::namesMadeAtOnceDiffer() {
    // Writers on several threads of one process, each making names as fast as it can.
    constexpr int threads = 4;
    constexpr int each = 2000;
    // Sized before the threads start: each writer appends only to its own element and needs no
    // lock.
    std::vector<std::vector<std::string>> made(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&made, t] {
            for (int i = 0; i < each; ++i) {
                made[t].push_back(names::nextStored<char>("config1.ini", 4242));
                made[t].push_back(names::linuxCopy());
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    std::set<std::string> all;
    // Inside this loop, names is one thread's list and hides the namespace alias.
    for (const auto& names : made)
        all.insert(names.begin(), names.end());
    // The set drops duplicates, so a single repeated name among the 4 * 2000 * 2 = 16000 makes it
    // smaller.
    QCOMPARE(all.size(), std::size_t(threads * each * 2));
}

void TemporaryNamesTest::linkCandidateIsBesideTheNote() {
    const std::string link = names::linuxLinkCandidate("/d/.F.remote");
    const std::string prefix = "/d/.F.remote.link.";
    // Must pass before the suffix is cut: substr throws when its start lies beyond the end of the
    // string.
    QCOMPARE(link.substr(0, prefix.size()), prefix);
    const std::string suffix = link.substr(prefix.size());
    QCOMPARE(suffix.size(), std::size_t(16));
    QVERIFY2(suffix.find_first_not_of("0123456789abcdef") == std::string::npos, link.c_str());
    // The same note gives a different candidate on each of these two calls.
    QVERIFY(link != names::linuxLinkCandidate("/d/.F.remote"));
}

QTEST_APPLESS_MAIN(TemporaryNamesTest)
#include "tst_temporary_names.moc"
