#pragma once

#include <cstdint>
#include <vector>

// Writers for Windows icon (.ico) and animated icon (.ani, RIFF form type ACON) files. Plain C++.
namespace iconfiles {

using Bytes = std::vector<std::uint8_t>;

// One square or rectangular image: width x height pixels, rows top to bottom, each pixel
// 0xAARRGGBB with straight (not premultiplied) alpha.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// An .ico holding every image as a 32-bit BMP entry with its AND mask (set where alpha is 0).
Bytes writeIco(const std::vector<Image>& images);

struct AnimationFile {
    std::uint32_t width = 32;
    std::uint32_t height = 32;
    std::vector<Bytes> frames;           // each a complete .ico
    std::vector<std::uint32_t> sequence; // frame index of each step
    std::vector<std::uint32_t> rates;    // jiffies (1/60 s) per step
};

// "RIFF" "ACON" with "anih", "rate", "seq " and a "LIST" "fram" of "icon" chunks.
Bytes writeAni(const AnimationFile& animation);

// Helpers for building RIFF data by hand (also used by tests to build damaged files).
void put16(Bytes& out, std::uint32_t value);
void put32(Bytes& out, std::uint32_t value);
void putId(Bytes& out, const char* id);
// Appends id, size and data, plus a pad byte when the size is odd.
void putChunk(Bytes& out, const char* id, const Bytes& data);

} // namespace iconfiles
