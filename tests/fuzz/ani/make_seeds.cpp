// Writes a handful of small, valid animated-icon files as the starting corpus for fuzz_ani.
#include "icon_files.h"

#include <cstdio>
#include <string>

namespace {

iconfiles::Bytes icon(int size, std::uint32_t colour) {
    iconfiles::Image image;
    image.width = image.height = size;
    // Pixels 0, 3, 6 and so on are 0 and the rest take the colour: a 4x4 icon gets 6 zero pixels
    // out of 16.
    for (int i = 0; i < size * size; ++i)
        image.pixels.push_back(i % 3 ? colour : 0);
    return iconfiles::writeIco({image});
}

bool save(const std::string& path, const iconfiles::Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes, so
    // a late write error counts as failure.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (int frames : {1, 2, 3}) {
        iconfiles::AnimationFile a;
        a.width = a.height = 4;
        for (int i = 0; i < frames; ++i)
            a.frames.push_back(icon(4, 0xFF000000u | std::uint32_t(i * 0x404040)));
        // Two more steps than frames, so the sequence repeats frames: 3 frames give steps 0, 1, 2,
        // 0, 1 with rates 3 to 7.
        for (int i = 0; i < frames + 2; ++i) {
            a.sequence.push_back(std::uint32_t(i % frames));
            a.rates.push_back(std::uint32_t(3 + i));
        }
        // save stands before ok, so one failed file doesn't stop the later ones from being
        // written.
        ok = save(dir + "/seed" + std::to_string(frames) + ".ani", iconfiles::writeAni(a)) && ok;
    }
    iconfiles::AnimationFile big;
    big.frames = {icon(32, 0xFFFF0000u), icon(32, 0xFF00FF00u)};
    big.sequence = {0, 1};
    big.rates = {10, 10};
    ok = save(dir + "/seed32.ani", iconfiles::writeAni(big)) && ok;
    return ok ? 0 : 1;
}
