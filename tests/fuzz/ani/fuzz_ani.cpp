// libFuzzer target for the animated-icon reader: no input may crash it, read out of bounds or
// yield an animation whose steps point at frames that do not exist.
#include "components/ani_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ani::Animation animation;
    std::string error;
    if (ani::read(data, size, animation, &error)) {
        if (animation.frames.empty() || animation.sequence.empty() ||
            animation.sequence.size() != animation.rates.size())
            std::abort();
        for (std::uint32_t step : animation.sequence)
            if (step >= animation.frames.size())
                std::abort();
        for (std::uint32_t rate : animation.rates)
            if (rate == 0)
                std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
