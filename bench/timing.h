#pragma once
// The benchmarks' timing loop: contenders timed in interleaved rounds, figures as medians.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace benchtiming {

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The order of the steps within a round. A fixed order suits steps that depend on one another;
// the others keep any contender from always meeting the cache the one before it warmed.
enum class Order {
    Fixed,
    Alternating, // every second round backwards
    Rotating,    // each round starts one step further on
};

// Runs every step once a round for `rounds` rounds; a step records its own time. A step that
// fails (false) ends the loop, which then gives false. afterRound, when given, is called with
// the round's number at the end of each round.
inline bool interleave(int rounds, Order order, const std::vector<std::function<bool()>>& steps,
                       const std::function<void(int)>& afterRound = {}) {
    const std::size_t count = steps.size();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < count; ++turn) {
            std::size_t step = turn;
            if (order == Order::Alternating && round % 2)
                step = count - 1 - turn;
            else if (order == Order::Rotating)
                step = (turn + std::size_t(round)) % count;
            if (!steps[step]())
                return false;
        }
        if (afterRound)
            afterRound(round);
    }
    return true;
}

} // namespace benchtiming
