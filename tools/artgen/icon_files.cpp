/*
 * Serialises pixel images into icon bytes and wraps finished icons in a RIFF container. Numbers
 * are appended byte by byte, lowest first, so the output does not depend on the machine's byte
 * order or on struct padding. Sizes and offsets stand before the data they describe, so writeIco
 * and writeAni build the inner parts in buffers of their own and append them once their lengths
 * are known. Frames handed to writeAni go in unchecked.
 */
#include "icon_files.h"

#include <cstring>

namespace iconfiles {

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// id must point at four readable characters; a terminating zero is not written.
void putId(Bytes& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// The size field leaves out the pad byte: 3 bytes of data give 4 + 4 + 3 + 1 = 12 bytes, with 3 as
// the stored size.
void putChunk(Bytes& out, const char* id, const Bytes& data) {
    putId(out, id);
    put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
}

namespace {

// A DIB as icons store it: BITMAPINFOHEADER with the doubled height, BGRA rows bottom-up, then
// the 1-bit AND mask rows bottom-up, each padded to 32 bits.
Bytes bmpEntry(const Image& image) {
    const int w = image.width, h = image.height;
    // Bytes per mask row, rounded up to whole 32-bit words: a width of 48 gives (48 + 31) / 32 = 2
    // words, so 8 bytes although 6 would hold the bits.
    const int maskStride = ((w + 31) / 32) * 4;
    Bytes out;
    put32(out, 40);
    put32(out, std::uint32_t(w));
    put32(out, std::uint32_t(2 * h));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, std::uint32_t(w * h * 4 + maskStride * h));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            // Sending 0xAARRGGBB out from its low byte gives the order B, G, R, A.
            const std::uint32_t p = image.pixels[std::size_t(y * w + x)];
            out.push_back(std::uint8_t(p));
            out.push_back(std::uint8_t(p >> 8));
            out.push_back(std::uint8_t(p >> 16));
            out.push_back(std::uint8_t(p >> 24));
        }
    for (int y = h - 1; y >= 0; --y) {
        // Starts as all opaque. The leftmost pixel is the top bit of its byte, so x = 10 sets 0x20
        // in byte 1.
        Bytes row(std::size_t(maskStride), 0);
        for (int x = 0; x < w; ++x)
            if ((image.pixels[std::size_t(y * w + x)] >> 24) == 0)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

Bytes writeIco(const std::vector<Image>& images) {
    std::vector<Bytes> entries;
    for (const Image& image : images)
        entries.push_back(bmpEntry(image));
    Bytes out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, std::uint32_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte directory entry per image; with
    // two images the first lies at 38.
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The field is one byte, and 0 in it means 256.
        out.push_back(std::uint8_t(images[i].width >= 256 ? 0 : images[i].width));
        out.push_back(std::uint8_t(images[i].height >= 256 ? 0 : images[i].height));
        out.push_back(0); // colour count: not palettised
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, std::uint32_t(entries[i].size()));
        put32(out, offset);
        offset += std::uint32_t(entries[i].size());
    }
    for (const Bytes& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

Bytes writeAni(const AnimationFile& animation) {
    const std::uint32_t steps = std::uint32_t(animation.sequence.size());
    Bytes header;
    put32(header, 36);
    put32(header, std::uint32_t(animation.frames.size()));
    put32(header, steps);
    put32(header, animation.width);
    put32(header, animation.height);
    put32(header, 32);
    put32(header, 1);
    put32(header, animation.rates.empty() ? 10 : animation.rates.front());
    put32(header, 1 | 2); // frames are icons; a seq chunk follows

    Bytes rates, sequence;
    for (std::uint32_t r : animation.rates)
        put32(rates, r);
    for (std::uint32_t s : animation.sequence)
        put32(sequence, s);

    // The list type counts as part of the LIST chunk's data, so it goes in before the frames and
    // is included in the size.
    Bytes frames;
    putId(frames, "fram");
    for (const Bytes& frame : animation.frames)
        putChunk(frames, "icon", frame);

    Bytes body;
    putId(body, "ACON");
    putChunk(body, "anih", header);
    putChunk(body, "rate", rates);
    putChunk(body, "seq ", sequence);
    putChunk(body, "LIST", frames);

    Bytes out;
    putChunk(out, "RIFF", body);
    return out;
}

} // namespace iconfiles
