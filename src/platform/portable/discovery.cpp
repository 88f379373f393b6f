/*
 * Runs sources side by side and merges their reports into one list whose order follows the order
 * of the sources, not their speed. A report is stored under its source and passed to the callback
 * if the name is new; when a source ends, finished results are released, and take() hands them to
 * the caller in portions. The threads and the Search share one State, which lives until the last
 * of them lets go.
 */
#include "platform/portable/discovery.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <system_error>
#include <thread>

namespace platform::discovery {

// Changes ASCII letters alone, whatever the locale: "nas-1" and "Nas-1" both give "NAS-1", and
// bytes outside a to z stay as they are.
std::string nameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

struct Search::State {
    // Guards the members below except whenFound, which is set before the first thread starts.
    std::mutex mutex;
    std::condition_variable changed;
    Found whenFound;
    std::set<std::string> seen;                  // every computer reported, by key
    std::vector<std::vector<Computer>> bySource; // what each source reported, first report only
    std::vector<bool> ended;
    std::size_t releasedSources = 0;
    std::set<std::string> releasedKeys;
    std::vector<Computer> released;

    // Releases the sources that have ended and have only ended sources before them.
    void release() {
        // The caller must hold the mutex. If sources 0 and 2 have ended but 1 has not, just 0 is
        // released; once 1 ends, 1 and 2 follow together.
        while (releasedSources < ended.size() && ended[releasedSources]) {
            std::vector<Computer>& mine = bySource[releasedSources];
            std::sort(mine.begin(), mine.end(), [](const Computer& a, const Computer& b) {
                return nameKey(a.name) < nameKey(b.name);
            });
            for (Computer& c : mine) {
                if (releasedKeys.insert(nameKey(c.name)).second)
                    released.push_back(std::move(c));
            }
            mine.clear();
            ++releasedSources;
        }
    }

    void report(std::size_t source, const Computer& computer) {
        const std::string key = nameKey(computer.name);
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            std::vector<Computer>& mine = bySource[source];
            // Stored even if another source has already reported the name, since release() decides
            // by source order which one lists it.
            if (std::none_of(mine.begin(), mine.end(),
                             [&](const Computer& c) { return nameKey(c.name) == key; }))
                mine.push_back(computer);
            first = seen.insert(key).second;
        }
        // Called after the lock is gone, so the callback may take its time or call back into the
        // Search.
        if (first && whenFound)
            whenFound(computer);
    }

    void end(std::size_t source) {
        const std::lock_guard<std::mutex> lock(mutex);
        ended[source] = true;
        release();
        changed.notify_all();
    }
};

Search::Search(std::string group, std::chrono::milliseconds bound, Sources sources, Found whenFound)
    : state_(std::make_shared<State>()) {
    state_->whenFound = std::move(whenFound);
    state_->bySource.resize(sources.size());
    state_->ended.resize(sources.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The thread owns its source and the shared state: a search given up early (its
        // enumeration closed) does not wait for it.
        std::shared_ptr<Source> source(std::move(sources[i]));
        auto run = [state = state_, source, group, bound, i] {
            source->find(group, bound, [&](const Computer& c) { state->report(i, c); });
            state->end(i);
        };
        try {
            std::thread(run).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this source runs here.
            run();
        }
    }
    if (sources.empty()) {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->changed.notify_all();
    }
}

Search::~Search() = default;

bool Search::take(std::size_t& from, std::vector<Computer>& out, std::chrono::milliseconds wait) {
    out.clear();
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Also true when there are no sources, as 0 equals 0, so take() then returns false at once.
    const auto ready = [&] {
        return from < s.released.size() || s.releasedSources == s.ended.size();
    };
    s.changed.wait_for(lock, wait, ready);
    for (; from < s.released.size(); ++from)
        out.push_back(s.released[from]);
    // True with an empty out means the wait ran out while sources were still running, so the
    // caller should ask again with the same from.
    return !out.empty() || s.releasedSources < s.ended.size();
}

bool Search::foundAny() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->seen.empty();
}

} // namespace platform::discovery
