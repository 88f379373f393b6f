#pragma once

#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/files.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// The copy session of both systems: what is the same on Linux and Windows (where each step
// runs, when a copy counts as not answering) here, the system's own calls behind CopyHooks.
namespace platform {

// The system's part of a copy session. All calls but a copy between local folders run on the
// session's worker, which goes on running a call that hangs after the session has gone: the
// session and its jobs share the hooks, which therefore must not refer to the session.
class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // Whether calls on folder may hang (a network drive, a FUSE mount).
    virtual bool isRemoteFolder(const std::string& folder) = 0;
    // Called once either folder is remote, before the leftovers go: a way into the destination
    // faster than its file system, found while the copy is still on the worker.
    virtual void prepare(const std::string& /*sourceFolder*/,
                         const std::string& /*destinationFolder*/, CopyProgress& /*progress*/) {}
    // Removes what interrupted copies left in folder.
    virtual void removeLeftovers(const std::string& folder, CopyProgress& progress) = 0;
    // Copies one file. progress is null for a copy between local folders, which runs on the
    // caller's thread.
    virtual FileResult copyFile(const std::string& source, const std::string& destination,
                                CopyProgress* progress) = 0;
};

// A copy from one folder into another. When either folder is remote, every operation runs on a
// worker and is given up after stallLimit without progress; from then on every file fails at
// once, since the worker may never return.
class WatchedCopySession final : public CopySession {
public:
    static std::unique_ptr<CopySession>
    begin(std::shared_ptr<CopyHooks> hooks, const std::string& sourceFolder,
          const std::string& destinationFolder, std::function<void()> whileWaiting,
          std::chrono::milliseconds stallLimit = copyStallLimit) {
        std::unique_ptr<WatchedCopySession> session(
            new WatchedCopySession(std::move(hooks), std::move(whileWaiting), stallLimit));
        session->start(sourceFolder, destinationFolder);
        return session;
    }

    FileResult copyFile(const std::string& source, const std::string& destination) override {
        if (!remote_)
            return hooks_->copyFile(source, destination, nullptr);
        const auto result =
            worker_.run([hooks = hooks_, source, destination](CopyProgress& progress) {
                return hooks->copyFile(source, destination, &progress);
            });
        return result ? *result : notAnswering();
    }

private:
    WatchedCopySession(std::shared_ptr<CopyHooks> hooks, std::function<void()> whileWaiting,
                       std::chrono::milliseconds stallLimit)
        : hooks_(std::move(hooks)), worker_(std::move(whileWaiting), stallLimit) {}

    // Looks at both folders on the worker, since a hung mount hangs even a statfs. A look that
    // is given up leaves the copy remote, so that its files fail at once.
    void start(const std::string& sourceFolder, const std::string& destinationFolder) {
        auto remote = std::make_shared<bool>(true);
        const auto done = worker_.run(
            [hooks = hooks_, sourceFolder, destinationFolder, remote](CopyProgress& progress) {
                *remote =
                    hooks->isRemoteFolder(sourceFolder) || hooks->isRemoteFolder(destinationFolder);
                progress.advance();
                if (*remote)
                    hooks->prepare(sourceFolder, destinationFolder, progress);
                hooks->removeLeftovers(destinationFolder, progress);
                return FileResult::success();
            });
        remote_ = !done || *remote;
    }

    FileResult notAnswering() const {
        return FileResult::lost(copy_texts::notAnswering(worker_.stallLimit()));
    }

    std::shared_ptr<CopyHooks> hooks_;
    CopyWorker worker_;
    bool remote_ = true;
};

} // namespace platform
