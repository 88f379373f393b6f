#pragma once

#include "platform/files.h"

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

// Folder listings run on worker threads and waited for at most a bound. Plain C++, shared by the
// Linux and Windows files services.
namespace platform {

// A call still stuck past its bound is abandoned (its thread ends whenever the system lets it)
// and its key (what it blocks: a mount, a volume, a share) answers NotAnswering at once until
// that call has returned.
class BoundedListings {
public:
    explicit BoundedListings(std::chrono::milliseconds bound) : bound_(bound) {}

    // work must own what it uses (capture by value): it may outlive this call. timeoutError is
    // the platform's error number for a call that did not answer.
    FolderListing run(const std::string& key, std::function<FolderListing()> work,
                      int timeoutError) {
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
        };
        auto call = std::make_shared<Call>();
        auto running = std::make_shared<std::atomic<bool>>(true);
        std::thread([call, running, work = std::move(work)] {
            FolderListing listing = work();
            {
                const std::lock_guard<std::mutex> lock(call->mutex);
                call->result = std::move(listing);
            }
            *running = false;
            call->done.notify_one();
        }).detach();

        std::unique_lock<std::mutex> lock(call->mutex);
        if (!call->done.wait_for(lock, bound_, [&] { return call->result.has_value(); })) {
            stuck_[key] = running;
            return notAnswering;
        }
        return std::move(*call->result);
    }

private:
    std::chrono::milliseconds bound_;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> stuck_;
};

} // namespace platform
