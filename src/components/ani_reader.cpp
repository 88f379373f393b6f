/*
 * Turns the bytes of an animated cursor or icon into an Animation or an error message. read() has
 * parse() fill a local Animation and passes it on only after success. parse() walks the chunks in
 * whatever order they come and compares their counts with the header only afterwards, since a
 * chunk may precede the header. ChunkWalker vouches for the bounds of a chunk, not for its
 * contents.
 */
#include "components/ani_reader.h"

#include <cstring>

namespace ani {
namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more cannot overflow a signed
// int. The caller guarantees four readable bytes.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool isId(const std::uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// Points into the caller's buffer and owns nothing. The size is the declared one, without the pad
// byte.
struct Chunk {
    const std::uint8_t* id;
    const std::uint8_t* data;
    std::size_t size;
};

// Walks the chunks of [begin, end). Sizes are checked against what is left, so a size that
// points past the end is an error rather than a read out of bounds. A final chunk of odd size
// may lack its pad byte.
class ChunkWalker {
public:
    ChunkWalker(const std::uint8_t* begin, const std::uint8_t* end) : pos_(begin), end_(end) {}

    // Returns 1 with the next chunk, 0 at the end, -1 on a malformed chunk.
    int next(Chunk& chunk) {
        const std::size_t left = std::size_t(end_ - pos_);
        if (left == 0)
            return 0;
        if (left < 8)
            return -1;
        const std::size_t size = le32(pos_ + 4);
        if (size > left - 8)
            return -1;
        chunk = {pos_, pos_ + 8, size};
        // A chunk of size 5 with 13 bytes left, 8 of them its header, lacks the pad byte: padded
        // is 6 but only 5 remain, so the walk advances by 13 and lands exactly on end_. With 14
        // left it advances by 14.
        const std::size_t padded = size + (size & 1);
        pos_ += 8 + (padded <= left - 8 ? padded : size);
        return 1;
    }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
};

bool fail(std::string* error, const char* what) {
    if (error)
        *error = what;
    return false;
}

bool readWords(const Chunk& chunk, std::vector<std::uint32_t>& words) {
    // The limit is tested before the resize, so an oversized chunk allocates nothing. An empty
    // chunk passes with no words.
    if (chunk.size % 4 != 0 || chunk.size / 4 > maxSteps)
        return false;
    words.resize(chunk.size / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = le32(chunk.data + 4 * i);
    return true;
}

bool parse(const std::uint8_t* data, std::size_t size, Animation& out, std::string* error) {
    if (!data || size < 12 || !isId(data, "RIFF") || !isId(data + 8, "ACON"))
        return fail(error, "not a RIFF ACON file");
    const std::size_t riffSize = le32(data + 4);
    // The RIFF size counts from byte 8, so it includes the form type (at least 4) and can be at
    // most size - 8. Bytes beyond it are ignored.
    if (riffSize < 4 || riffSize > size - 8)
        return fail(error, "RIFF size runs past the end of the file");

    bool haveHeader = false;
    std::uint32_t frameCount = 0, stepCount = 0, defaultRate = 0, flags = 0;
    std::vector<std::uint32_t> rates, sequence;
    bool haveRates = false, haveSequence = false, haveFrames = false;

    ChunkWalker top(data + 12, data + 8 + riffSize);
    Chunk chunk{};
    int r;
    while ((r = top.next(chunk)) == 1) {
        if (isId(chunk.id, "anih")) {
            // The chunk size is tested first because it guarantees the bytes le32 reads here and
            // below, up to offset 35.
            if (chunk.size < 36 || le32(chunk.data) < 36)
                return fail(error, "animation header too short");
            frameCount = le32(chunk.data + 4);
            stepCount = le32(chunk.data + 8);
            out.width = le32(chunk.data + 12);
            out.height = le32(chunk.data + 16);
            defaultRate = le32(chunk.data + 28);
            flags = le32(chunk.data + 32);
            haveHeader = true;
        } else if (isId(chunk.id, "rate")) {
            if (!readWords(chunk, rates))
                return fail(error, "bad rate chunk");
            haveRates = true;
        } else if (isId(chunk.id, "seq ")) {
            if (!readWords(chunk, sequence))
                return fail(error, "bad seq chunk");
            haveSequence = true;
        } else if (isId(chunk.id, "LIST") && chunk.size >= 4 && isId(chunk.data, "fram")) {
            if (haveFrames)
                return fail(error, "more than one frame list");
            haveFrames = true;
            ChunkWalker inner(chunk.data + 4, chunk.data + chunk.size);
            Chunk icon{};
            int ri;
            while ((ri = inner.next(icon)) == 1) {
                if (!isId(icon.id, "icon"))
                    continue;
                if (out.frames.size() >= maxFrames)
                    return fail(error, "too many frames");
                if (icon.size == 0)
                    return fail(error, "empty frame");
                out.frames.emplace_back(icon.data, icon.data + icon.size);
            }
            if (ri < 0)
                return fail(error, "truncated frame chunk");
        }
    }
    if (r < 0)
        return fail(error, "truncated chunk");

    if (!haveHeader)
        return fail(error, "no animation header");
    if ((flags & 1) == 0)
        return fail(error, "frames are not icons");
    if (frameCount == 0 || frameCount > maxFrames)
        return fail(error, "bad frame count");
    if (out.frames.size() != frameCount)
        return fail(error, "frame count does not match the frames");
    // A step count of 0 is accepted only when neither optional chunk is there; each frame then
    // plays once.
    if (!haveSequence && !haveRates && stepCount == 0)
        stepCount = frameCount;
    if (stepCount == 0 || stepCount > maxSteps)
        return fail(error, "bad step count");

    // A seq chunk counts only when flag 2 is set; otherwise its words are dropped and the frames
    // play in order. With 2 frames and 3 steps, the sequence 0, 1, 0 passes, while 0, 1, 2 fails
    // because the highest index is 1.
    if (haveSequence && (flags & 2)) {
        if (sequence.size() != stepCount)
            return fail(error, "seq chunk does not match the step count");
        for (std::uint32_t index : sequence)
            if (index >= frameCount)
                return fail(error, "seq refers to a frame that does not exist");
        out.sequence = std::move(sequence);
    } else {
        // Without a sequence the frames play in order, one step each.
        if (stepCount != frameCount)
            return fail(error, "step count differs from frame count without a seq chunk");
        out.sequence.resize(stepCount);
        for (std::uint32_t i = 0; i < stepCount; ++i)
            out.sequence[i] = i;
    }

    if (haveRates) {
        if (rates.size() != stepCount)
            return fail(error, "rate chunk does not match the step count");
        out.rates = std::move(rates);
    } else {
        out.rates.assign(stepCount, defaultRate);
    }
    for (std::uint32_t& rate : out.rates)
        if (rate == 0)
            rate = 1; // a zero time would spin; play such a step for one jiffy
    return true;
}

} // namespace

bool read(const std::uint8_t* data, std::size_t size, Animation& out, std::string* error) {
    Animation parsed;
    if (!parse(data, size, parsed, error)) {
        // Emptied so that an animation from an earlier call cannot pass for the result of this
        // one.
        out = Animation{};
        return false;
    }
    out = std::move(parsed);
    return true;
}

} // namespace ani
