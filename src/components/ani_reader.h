#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reader for Windows animated cursors and icons (RIFF form type ACON). Plain C++ with no Qt so
// that it can be fuzzed on its own.
//
// Layout of a file: "RIFF" size "ACON", then chunks, each a four-character id, a 32-bit
// little-endian size and the data padded to an even length:
//   "anih"  header (36 bytes): header size, frame count, step count, width, height, bit count,
//           planes, default time per step (jiffies, 1/60 s), flags (1 = frames are icon data,
//           2 = a "seq " chunk gives the order of frames)
//   "rate"  optional, one 32-bit time per step
//   "seq "  optional, one 32-bit frame index per step
//   "LIST"  of type "fram", holding one "icon" chunk per frame (each a complete .ico file)
// Other chunks (e.g. "LIST" "INFO") are skipped.
namespace ani {

struct Animation {
    std::uint32_t width = 0; // from the header; 0 means "as the icons say"
    std::uint32_t height = 0;
    std::vector<std::vector<std::uint8_t>> frames; // the bytes of each icon
    std::vector<std::uint32_t> sequence;           // frame index of each step
    std::vector<std::uint32_t> rates;              // duration of each step in jiffies (>= 1)
};

// Limits that keep a hostile file from asking for absurd amounts of work or memory.
inline constexpr std::uint32_t maxFrames = 1024;
inline constexpr std::uint32_t maxSteps = 4096;

// Parses data. On success fills out and returns true; otherwise returns false and, when error is
// given, says what is wrong. Never reads outside data.
bool read(const std::uint8_t* data, std::size_t size, Animation& out, std::string* error = nullptr);

} // namespace ani
