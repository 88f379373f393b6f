#pragma once

#include "icon_files.h"

#include <optional>

// Builds small animated-icon files with chosen faults. Frames are stand-in bytes, not real
// icons: the reader only carries them.
struct AniSpec {
    std::uint32_t frames = 3;
    std::vector<std::uint32_t> sequence{0, 1, 2, 1, 0};
    std::vector<std::uint32_t> rates{5, 6, 7, 8, 9};
    std::optional<std::uint32_t> headerFrames; // count claimed by the header, if not frames
    std::optional<std::uint32_t> headerSteps;  // count claimed by the header, if not steps
    std::uint32_t flags = 3;
    std::uint32_t defaultRate = 10;
    bool withSequence = true;
    bool withRates = true;
    std::size_t iconSize = 6; // odd sizes exercise the pad byte
};

inline iconfiles::Bytes iconBytes(std::uint32_t index, std::size_t size) {
    iconfiles::Bytes icon(size, std::uint8_t(0xA0 + index));
    return icon;
}

inline iconfiles::Bytes buildAni(const AniSpec& spec) {
    using namespace iconfiles;
    Bytes header;
    put32(header, 36);
    put32(header, spec.headerFrames.value_or(spec.frames));
    put32(header, spec.headerSteps.value_or(std::uint32_t(spec.sequence.size())));
    put32(header, 32);
    put32(header, 32);
    put32(header, 32);
    put32(header, 1);
    put32(header, spec.defaultRate);
    put32(header, spec.flags);
    Bytes rates, sequence, frames;
    for (auto r : spec.rates)
        put32(rates, r);
    for (auto s : spec.sequence)
        put32(sequence, s);
    putId(frames, "fram");
    for (std::uint32_t i = 0; i < spec.frames; ++i)
        putChunk(frames, "icon", iconBytes(i, spec.iconSize));
    Bytes body;
    putId(body, "ACON");
    putChunk(body, "anih", header);
    if (spec.withRates)
        putChunk(body, "rate", rates);
    if (spec.withSequence)
        putChunk(body, "seq ", sequence);
    putChunk(body, "LIST", frames);
    Bytes out;
    putChunk(out, "RIFF", body);
    return out;
}

// Offset of the first occurrence of a chunk id, or npos.
inline std::size_t findId(const iconfiles::Bytes& bytes, const char* id) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal(id, id + 4, bytes.begin() + std::ptrdiff_t(i)))
            return i;
    return std::size_t(-1);
}

inline void set32(iconfiles::Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}
