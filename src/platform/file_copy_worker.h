#pragma once

#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Runs the file operations of one copy on a thread of their own, so that a call that hangs in
// the kernel (a network mount whose server has gone) can be given up while the caller goes on.
// Plain C++, shared by the Linux and Windows copy engines.
namespace platform {

// How long a copy on a network folder may go without moving a byte (or finishing a step) before
// it counts as not answering. A slow link still moves bytes; a cut one moves none.
inline constexpr std::chrono::seconds copyStallLimit{15};

// The size of the next write into a file on a link of unknown pace: small enough that one write
// on a slow link ends well within copyStallLimit, growing on a fast link so that large files do
// not pay for many small writes.
class WriteStep {
public:
    WriteStep(size_t smallest, size_t largest)
        : smallest_(smallest), largest_(largest), size_(std::min(largest, smallest * 16)) {}
    size_t size() const { return size_; }
    // Tells how long a write of `written` bytes took.
    void took(size_t written, std::chrono::steady_clock::duration time) {
        if (time > std::chrono::milliseconds(1000))
            size_ = std::max(smallest_, size_ / 2);
        else if (written >= size_ && time < std::chrono::milliseconds(250))
            size_ = std::min(largest_, size_ * 2);
    }

private:
    size_t smallest_;
    size_t largest_;
    size_t size_;
};

// What a copy running on the worker tells its caller, and what it is told back.
class CopyProgress {
public:
    // Called whenever some data has moved or a step is done; silence counts as a stall.
    void advance() { ticks_.fetch_add(1, std::memory_order_relaxed); }
    // True once the caller has given the operation up: the operation must then write nothing
    // more under a final name and remove what it made, if it still can.
    bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }

    // Set by an operation that blocks in a call it can cancel: called, from the caller's
    // thread, when the operation is given up. Cleared with an empty function.
    void setOnAbandon(std::function<void()> cancel) {
        const std::lock_guard lock(mutex_);
        onAbandon_ = std::move(cancel);
        if (onAbandon_ && abandoned())
            onAbandon_();
    }

    unsigned long long ticks() const { return ticks_.load(std::memory_order_relaxed); }
    void abandon() {
        abandoned_.store(true, std::memory_order_release);
        const std::lock_guard lock(mutex_);
        if (onAbandon_)
            onAbandon_();
    }

private:
    std::atomic<unsigned long long> ticks_{0};
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;
    std::function<void()> onAbandon_;
};

class CopyWorker {
public:
    using Job = std::function<FileResult(CopyProgress&)>;

    // whileWaiting is called about every 50 ms while a job runs (to keep windows painted);
    // a job that makes no progress for stallLimit is given up.
    CopyWorker(std::function<void()> whileWaiting, std::chrono::milliseconds stallLimit)
        : whileWaiting_(std::move(whileWaiting)), stallLimit_(stallLimit),
          shared_(std::make_shared<Shared>()) {}

    ~CopyWorker() {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->quit = true;
        }
        shared_->wake.notify_all();
        // A thread stuck in the kernel is left to end on its own; it holds its own state.
        if (stuck_)
            thread_.detach();
        else
            thread_.join();
    }
    CopyWorker(const CopyWorker&) = delete;
    CopyWorker& operator=(const CopyWorker&) = delete;

    // True once a job was given up; later jobs are refused, since the thread may never return.
    bool stuck() const { return stuck_; }

    std::chrono::milliseconds stallLimit() const { return stallLimit_; }

    // Runs job on the worker and waits for it. nullopt when it was given up after stalling, or
    // when an earlier job was. The job must own what it uses (capture by value): after it is
    // given up it runs on while its caller has gone.
    std::optional<FileResult> run(Job job) {
        if (stuck_)
            return std::nullopt;
        if (!thread_.joinable())
            thread_ = std::thread(&CopyWorker::loop, shared_);
        auto progress = std::make_shared<CopyProgress>();
        std::unique_lock lock(shared_->mutex);
        shared_->job = std::move(job);
        shared_->progress = progress;
        shared_->result.reset();
        shared_->wake.notify_all();

        auto lastTicks = progress->ticks();
        auto lastMove = std::chrono::steady_clock::now();
        for (;;) {
            if (shared_->done.wait_for(lock, std::chrono::milliseconds(50),
                                       [&] { return shared_->result.has_value(); }))
                return std::exchange(shared_->result, std::nullopt);
            lock.unlock();
            if (whileWaiting_)
                whileWaiting_();
            const auto now = std::chrono::steady_clock::now();
            if (const auto ticks = progress->ticks(); ticks != lastTicks) {
                lastTicks = ticks;
                lastMove = now;
            } else if (now - lastMove >= stallLimit_) {
                progress->abandon();
                stuck_ = true;
                return std::nullopt;
            }
            lock.lock();
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        Job job;
        std::shared_ptr<CopyProgress> progress;
        std::optional<FileResult> result;
        bool quit = false;
    };

    static void loop(std::shared_ptr<Shared> shared) {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->quit || shared->job; });
            if (shared->quit)
                return;
            Job job = std::move(shared->job);
            shared->job = nullptr;
            const std::shared_ptr<CopyProgress> progress = shared->progress;
            lock.unlock();
            FileResult result = job(*progress);
            job = nullptr; // its captures go before the caller learns the outcome
            lock.lock();
            if (!progress->abandoned())
                shared->result = std::move(result);
            shared->done.notify_all();
        }
    }

    std::function<void()> whileWaiting_;
    std::chrono::milliseconds stallLimit_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool stuck_ = false;
};

} // namespace platform
