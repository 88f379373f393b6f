/*
 * Feeds byte buffers made by buildAni to ani::read and checks what comes back: the exact frames,
 * sequence and rates for a good file, or a refusal with an error text for a malformed one. Each
 * data-driven test has a _data slot that Qt runs first to fill a table, then the slot of the same
 * name runs once per row. Most malformed rows start from a valid file and change one thing,
 * repairing the enclosing sizes where needed, so that the intended fault is the one the reader
 * meets.
 */
#include "ani_builder.h"
#include "components/ani_reader.h"

#include <QTest>

using iconfiles::Bytes;
// addColumn and QFETCH carry Bytes through Qt's metatype system. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Bytes)

namespace {

bool parse(const Bytes& bytes, ani::Animation& out, std::string* error = nullptr) {
    return ani::read(bytes.data(), bytes.size(), out, error);
}

} // namespace

class AniReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsFramesSequenceAndRates() {
        ani::Animation a;
        std::string error;
        QVERIFY2(parse(buildAni({}), a, &error), error.c_str());
        QCOMPARE(a.frames.size(), std::size_t(3));
        // iconBytes fills frame i with the byte 0xA0 + i, so frames that are swapped, cut or
        // padded would not compare equal.
        for (std::uint32_t i = 0; i < 3; ++i)
            QCOMPARE(a.frames[i], iconBytes(i, 6));
        QCOMPARE(a.sequence, (std::vector<std::uint32_t>{0, 1, 2, 1, 0}));
        QCOMPARE(a.rates, (std::vector<std::uint32_t>{5, 6, 7, 8, 9}));
        QCOMPARE(a.width, 32u);
    }

    void goodVariants_data() {
        QTest::addColumn<Bytes>("file");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("firstRate");
        QTest::addColumn<int>("lastFrame");

        AniSpec plain; // no seq, no rate: frames in order at the header's rate
        plain.withSequence = plain.withRates = false;
        plain.flags = 1;
        // With withSequence off this list is never written. It still sets the step count in the
        // header to 3, equal to the frame count.
        plain.sequence = {0, 1, 2};
        QTest::newRow("no seq, no rate") << buildAni(plain) << 3 << 10 << 2;

        // The rates 5 to 9 are left out of the file, so all five steps fall back to the header's
        // default rate of 10.
        AniSpec noRate;
        noRate.withRates = false;
        QTest::newRow("seq without rate") << buildAni(noRate) << 5 << 10 << 0;

        AniSpec odd;
        odd.iconSize = 7;
        QTest::newRow("odd icon size, padded") << buildAni(odd) << 5 << 5 << 0;

        AniSpec zeroRate;
        // A rate of 0 has to come back as 1, while the number of rates stays 5.
        zeroRate.rates = {0, 1, 1, 1, 1};
        QTest::newRow("zero rate plays one jiffy") << buildAni(zeroRate) << 5 << 1 << 0;

        // The last chunk of odd size without its pad byte, and the sizes that count it.
        Bytes unpadded = buildAni(odd);
        unpadded.pop_back();
        // The RIFF size leaves out the 8 bytes of id and size. Dropping the pad byte takes the
        // file from 172 to 171 bytes, so the field becomes 163; the LIST chunk starts at 112, so
        // its size becomes 51.
        set32(unpadded, 4, std::uint32_t(unpadded.size() - 8));
        const std::size_t list = findId(unpadded, "LIST");
        set32(unpadded, list + 4, std::uint32_t(unpadded.size() - list - 8));
        QTest::newRow("final pad byte missing") << unpadded << 5 << 5 << 0;

        Bytes trailing = buildAni({});
        // The RIFF size is left alone, so these five bytes lie outside the container and must be
        // ignored.
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
        QTest::newRow("bytes after the RIFF chunk") << trailing << 5 << 5 << 0;

        Bytes extra = buildAni({});
        Bytes info;
        iconfiles::putId(info, "INFO");
        iconfiles::putChunk(info, "INAM", {'E', 'y', 'e'});
        Bytes list2;
        iconfiles::putChunk(list2, "LIST", info);
        // Offset 12 is just past "RIFF", the size and "ACON", so the extra list comes before the
        // header chunk. A reader that took the first LIST for the frames would fail here.
        extra.insert(extra.begin() + 12, list2.begin(), list2.end());
        set32(extra, 4, std::uint32_t(extra.size() - 8));
        QTest::newRow("unknown LIST INFO skipped") << extra << 5 << 5 << 0;
    }
    void goodVariants() {
        QFETCH(Bytes, file);
        QFETCH(int, steps);
        QFETCH(int, firstRate);
        QFETCH(int, lastFrame);
        ani::Animation a;
        std::string error;
        QVERIFY2(parse(file, a, &error), error.c_str());
        // The size checks come first because front() and back() need non-empty vectors.
        QCOMPARE(int(a.sequence.size()), steps);
        QCOMPARE(int(a.rates.size()), steps);
        QCOMPARE(int(a.rates.front()), firstRate);
        QCOMPARE(int(a.sequence.back()), lastFrame);
    }

    void malformed_data() {
        QTest::addColumn<Bytes>("file");
        const Bytes good = buildAni({});
        // Returns a copy of the good file with one header word replaced. Field 0 is the first word
        // after the chunk's 8-byte id and size, so with "anih" at 12, field 1 (frames) is at 24,
        // field 2 (steps) at 28 and field 8 (flags) at 52.
        auto withHeader = [&](int field, std::uint32_t value) {
            Bytes b = good;
            set32(b, findId(b, "anih") + 8 + 4 * std::size_t(field), value);
            return b;
        };

        QTest::newRow("empty") << Bytes{};
        QTest::newRow("not RIFF") << Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'A', 'C', 'O', 'N'};
        Bytes wav = good;
        std::copy_n("WAVE", 4, wav.begin() + 8);
        QTest::newRow("other form type") << wav;
        QTest::newRow("truncated chunk") << Bytes(good.begin(), good.end() - 3);
        Bytes riffLong = good;
        // The right value is the file size less 8, so this claims 8 bytes more than there are.
        set32(riffLong, 4, std::uint32_t(good.size()));
        QTest::newRow("RIFF size past the end") << riffLong;
        Bytes iconLong = good;
        set32(iconLong, findId(iconLong, "icon") + 4, 1000);
        QTest::newRow("icon size past the end") << iconLong;
        Bytes iconHuge = good;
        // Adding the 8-byte chunk header to 0xFFFFFFF8 gives 0 in 32-bit arithmetic, so a bounds
        // check that wraps would let this size through.
        set32(iconHuge, findId(iconHuge, "icon") + 4, 0xFFFFFFF8u);
        QTest::newRow("icon size near 4 GiB") << iconHuge;
        Bytes seqHuge = good;
        // This size is odd, and rounding it up for the pad byte also wraps to 0 in 32 bits.
        set32(seqHuge, findId(seqHuge, "seq ") + 4, 0xFFFFFFFFu);
        QTest::newRow("seq size 4 GiB") << seqHuge;

        AniSpec none;
        none.frames = 0;
        none.sequence = {};
        none.rates = {};
        QTest::newRow("zero frames") << buildAni(none);
        AniSpec noSteps;
        noSteps.sequence = {};
        noSteps.rates = {};
        QTest::newRow("zero steps") << buildAni(noSteps);
        AniSpec outOfRange;
        // With three frames the valid indices are 0 to 2, so 3 is the first one past the end.
        outOfRange.sequence = {0, 1, 3, 1, 0};
        QTest::newRow("seq index out of range") << buildAni(outOfRange);
        AniSpec seqShort;
        seqShort.sequence = {0, 1, 2};
        QTest::newRow("seq shorter than steps") << buildAni(seqShort);
        AniSpec rateShort;
        rateShort.rates = {5, 6};
        QTest::newRow("rate shorter than steps") << buildAni(rateShort);
        QTest::newRow("more frames claimed") << withHeader(1, 4);
        QTest::newRow("fewer frames claimed") << withHeader(1, 2);
        QTest::newRow("huge frame count") << withHeader(1, 0xFFFFFFFFu);
        // Four bytes per step would overflow 32 bits, so the count has to be refused before it is
        // used to size anything.
        QTest::newRow("huge step count") << withHeader(2, 0xFFFFFFFFu);
        // Flags 2 keeps the sequence bit but clears bit 0, which marks the frames as icons.
        QTest::newRow("frames are not icons") << withHeader(8, 2);
        AniSpec ordered; // no seq chunk, yet more steps than frames
        ordered.withSequence = false;
        ordered.flags = 1;
        QTest::newRow("steps differ without seq") << buildAni(ordered);

        Bytes shortHeader = good;
        // This changes the size stored in the header's first word, from 36 to 20. The chunk's own
        // size stays 36.
        set32(shortHeader, findId(shortHeader, "anih") + 8, 20);
        QTest::newRow("header size field too small") << shortHeader;
        Bytes noHeader = good;
        // Renaming the id turns the header into an unknown chunk with a valid size, so the walk
        // goes on and the header is simply absent.
        std::copy_n("xxxx", 4, noHeader.begin() + std::ptrdiff_t(findId(noHeader, "anih")));
        QTest::newRow("no header") << noHeader;
        Bytes rateOdd = good;
        set32(rateOdd, findId(rateOdd, "rate") + 4, 18);
        QTest::newRow("rate size not whole words") << rateOdd;

        // An odd chunk in the middle without its pad byte throws every later chunk off.
        AniSpec odd;
        odd.iconSize = 7;
        Bytes unpadded = buildAni(odd);
        // Removes the pad byte after the first icon's 7 data bytes. Skipping a pad there would
        // swallow the "i" of the next "icon".
        unpadded.erase(unpadded.begin() + std::ptrdiff_t(findId(unpadded, "icon") + 8 + 7));
        set32(unpadded, 4, std::uint32_t(unpadded.size() - 8));
        const std::size_t list = findId(unpadded, "LIST");
        set32(unpadded, list + 4, std::uint32_t(unpadded.size() - list - 8));
        QTest::newRow("odd padding missing") << unpadded;

        Bytes twoLists = good;
        const Bytes tail(good.begin() + std::ptrdiff_t(findId(good, "LIST")), good.end());
        twoLists.insert(twoLists.end(), tail.begin(), tail.end());
        // Without the larger RIFF size the second list would be trailing bytes, which are
        // accepted.
        set32(twoLists, 4, std::uint32_t(twoLists.size() - 8));
        QTest::newRow("two frame lists") << twoLists;
    }
    void malformed() {
        QFETCH(Bytes, file);
        ani::Animation a;
        std::string error;
        QVERIFY(!parse(file, a, &error));
        QVERIFY(!error.empty());
        // After a refusal the output must not hold both frames and a sequence, or a caller could
        // play it.
        QVERIFY(a.frames.empty() || a.sequence.empty());
    }

    // Every cut of a good file is refused, and no damaged byte makes the reader misbehave.
    void everyPrefixAndByteFlip() {
        const Bytes good = buildAni({});
        ani::Animation a;
        for (std::size_t n = 0; n < good.size(); ++n)
            QVERIFY2(!parse(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)), a),
                     qPrintable(QString::number(n)));
        for (std::size_t i = 0; i < good.size(); ++i)
            for (std::uint8_t value : {std::uint8_t(0), std::uint8_t(0xFF), std::uint8_t(0x80)}) {
                Bytes damaged = good;
                damaged[i] = value;
                // Damage may be harmless, for example inside an icon's data, so acceptance is
                // allowed. Whoever plays the result indexes rates by step and frames by sequence
                // entry, so these two rules must hold.
                if (parse(damaged, a)) { // what is accepted must be consistent
                    QCOMPARE(a.sequence.size(), a.rates.size());
                    for (auto s : a.sequence)
                        QVERIFY(s < a.frames.size());
                }
            }
        QVERIFY(!ani::read(nullptr, 0, a));
    }
};

QTEST_APPLESS_MAIN(AniReaderTest)
#include "tst_ani_reader.moc"
