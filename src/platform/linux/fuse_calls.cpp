/*
 * Runs blocking file checks on a detached thread and waits for them only up to a bound. ask shares
 * a Call with its worker; one that times out is kept in stuck, and later asks return nothing until
 * its answer has arrived.
 */
#include "platform/linux/fuse_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::fuse_calls {
namespace {

struct Call {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> answer;

    bool answered() {
        const std::lock_guard<std::mutex> lock(mutex);
        return answer.has_value();
    }
};

// The call abandoned last, while it has not returned: one daemon serves every path, so a later
// call would only wait behind it.
std::mutex stuckMutex;
std::shared_ptr<Call> stuck;

// The worker never clears stuck itself; the next ask does so here.
bool stillStuck() {
    const std::lock_guard<std::mutex> lock(stuckMutex);
    if (stuck && stuck->answered())
        stuck.reset();
    return stuck != nullptr;
}

} // namespace

std::optional<bool> ask(std::function<bool()> work, std::chrono::milliseconds bound) {
    if (stillStuck())
        return std::nullopt;
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        // Runs unlocked, since wait_for must regain the mutex to return at its bound.
        const bool answer = work();
        const std::lock_guard<std::mutex> lock(call->mutex);
        call->answer = answer;
        call->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(call->mutex);
    if (call->done.wait_for(lock, bound, [&] { return call->answer.has_value(); }))
        return call->answer;
    // Released first, so the two mutexes are never nested in the reverse of stillStuck's order.
    lock.unlock();
    const std::lock_guard<std::mutex> stuckLock(stuckMutex);
    stuck = call;
    return std::nullopt;
}

std::optional<bool> isFolder(const std::string& path) {
    constexpr auto StaleFor = std::chrono::milliseconds(1500);
    // Waits 2000 + 1500 = 3500 ms, so a worker retrying EIO for its whole window can still answer
    // false rather than count as stuck.
    return ask(
        [path, StaleFor] {
            const auto until = std::chrono::steady_clock::now() + StaleFor;
            struct stat info {};
            while (::stat(path.c_str(), &info) != 0) {
                if (errno != EIO || std::chrono::steady_clock::now() > until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return S_ISDIR(info.st_mode);
        },
        Bound + StaleFor);
}

} // namespace platform::fuse_calls
