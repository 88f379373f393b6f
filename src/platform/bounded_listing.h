#pragma once

#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

// Folder listings run on worker threads, and the caller waits for each as long as entries keep
// arriving. Plain C++, shared by the Linux and Windows files services.
namespace platform {

// What a listing on the worker tells its caller: each entry it has read. A big folder on a slow
// share keeps the caller waiting as long as entries come; silence for the bound is a stall.
class ListingProgress {
public:
    void advance() { ticks_.fetch_add(1, std::memory_order_relaxed); }
    unsigned long long ticks() const { return ticks_.load(std::memory_order_relaxed); }

private:
    std::atomic<unsigned long long> ticks_{0};
};

// A call that has read nothing for its bound is abandoned (its thread ends whenever the system
// lets it) and its key (what it blocks: a mount, a volume, a share) answers NotAnswering at
// once until that call has returned.
class BoundedListings {
public:
    using Work = std::function<FolderListing(ListingProgress&)>;

    explicit BoundedListings(std::chrono::milliseconds bound) : bound_(bound) {}

    // work must own what it uses (capture by value): it may outlive this call. timeoutError is
    // the platform's error number for a call that did not answer.
    FolderListing run(const std::string& key, Work work, int timeoutError) {
        FolderListing notAnswering;
        notAnswering.status = ListingStatus::NotAnswering;
        notAnswering.error = timeoutError;
        notAnswering.message = "It does not answer";

        if (const auto found = stuck_.find(key); found != stuck_.end()) {
            if (*found->second)
                return notAnswering;
            stuck_.erase(found);
        }

        struct Call {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<FolderListing> result;
            ListingProgress progress;
        };
        auto call = std::make_shared<Call>();
        auto running = std::make_shared<std::atomic<bool>>(true);
        std::thread([call, running, work = std::move(work)] {
            FolderListing listing = work(call->progress);
            {
                const std::lock_guard<std::mutex> lock(call->mutex);
                call->result = std::move(listing);
            }
            *running = false;
            call->done.notify_one();
        }).detach();

        // Looks at the entries read a few times within each bound, so a stall is seen about
        // one bound after the last entry.
        const auto look = std::max(bound_ / 8, std::chrono::milliseconds(1));
        auto lastTicks = call->progress.ticks();
        auto lastMove = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(call->mutex);
        while (!call->done.wait_for(lock, look, [&] { return call->result.has_value(); })) {
            const auto now = std::chrono::steady_clock::now();
            if (const auto ticks = call->progress.ticks(); ticks != lastTicks) {
                lastTicks = ticks;
                lastMove = now;
            } else if (now - lastMove >= bound_) {
                stuck_[key] = running;
                return notAnswering;
            }
        }
        return std::move(*call->result);
    }

private:
    std::chrono::milliseconds bound_;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> stuck_;
};

} // namespace platform
