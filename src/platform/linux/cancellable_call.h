#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::cancellable_call {

// Runs work (synchronous GIO or libsecret calls, which honour the cancellable) on a worker
// thread and cancels it when the time is up, so a service that never answers costs at most
// timeoutMs; a call that was given up answers onTimeout.
template <class Result>
Result run(int timeoutMs, Result onTimeout, const std::function<Result(GCancellable*)>& work) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result = onTimeout;
    std::thread worker([&] {
        Result answer = work(cancellable);
        std::lock_guard<std::mutex> lock(mutex);
        result = answer;
        done = true;
        finished.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime =
            finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; });
    }
    if (!inTime)
        g_cancellable_cancel(cancellable);
    worker.join();
    g_object_unref(cancellable);
    return inTime ? result : onTimeout;
}

} // namespace platform::cancellable_call
