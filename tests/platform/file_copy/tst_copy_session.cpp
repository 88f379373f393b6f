/*
 * Drives WatchedCopySession with fake hooks that log each call and can be made to block, so no
 * real drive is needed. The session tests begin a session with a 300 ms limit, copy one or two
 * files and compare the log, in order, with the steps expected. Two of them block a hook, check
 * that the copy is given up, then unblock it and wait for the hooks to be destroyed. The hooks are
 * called from the worker's thread as well as the test's, so the log is locked and the switches are
 * atomic.
 */
#include "platform/copy_session.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::CopyHooks;
using platform::CopyProgress;
using platform::FileResult;
using platform::WatchedCopySession;

namespace {

// Hooks that record where each call ran and can be made to hang, as a call on a mount whose
// server has gone does.
class RecordingHooks final : public CopyHooks {
public:
    explicit RecordingHooks(bool remote) : remote_(remote) {}

    // Logs before it blocks, so a look that hangs still shows in calls().
    bool isRemoteFolder(const std::string& folder) override {
        note("remote? " + folder);
        hangWhile(hangOnLook);
        return remote_;
    }
    void prepare(const std::string& sourceFolder, const std::string& destinationFolder,
                 CopyProgress&) override {
        note("prepare " + sourceFolder + " " + destinationFolder);
    }
    void removeLeftovers(const std::string& folder, CopyProgress&) override {
        note("leftovers " + folder);
    }
    // Touches no file and fails on purpose: the message names the source, which lets a test tell a
    // result that came from here from one the session made itself.
    FileResult copyFile(const std::string& source, const std::string& destination,
                        CopyProgress* progress) override {
        // A null progress marks a copy that nobody watches; the log keeps the difference as
        // "direct" or "watched".
        note(std::string(progress ? "watched " : "direct ") + source + " " + destination);
        if (std::this_thread::get_id() != caller)
            workerCopies++;
        hangWhile(hangOnCopy);
        return FileResult::failure("copied " + source);
    }

    // Returns a copy made under the lock, since a call on another thread may be appending at the
    // same time.
    std::vector<std::string> calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    // Taken during construction, so the hooks must be made on the test's own thread for
    // workerCopies to count the right calls.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> workerCopies{0};
    std::atomic<bool> hangOnLook{false};
    std::atomic<bool> hangOnCopy{false};

private:
    void note(const std::string& call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Looks at the flag every 10 ms and has no time limit of its own: a test that sets a flag must
    // clear it, or the blocked thread never ends.
    static void hangWhile(const std::atomic<bool>& hang) {
        while (hang)
            std::this_thread::sleep_for(10ms);
    }

    const bool remote_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

} // namespace

// The session both systems' copies share: where each step runs, and what a copy that stops
// answering tells and leaves behind.
class CopySessionTest : public QObject {
    Q_OBJECT
private slots:
    void localFoldersAreCopiedDirectly() {
        const auto hooks = std::make_shared<RecordingHooks>(false);
        const auto session = WatchedCopySession::begin(hooks, "/from", "/to", nullptr, 300ms);
        QCOMPARE(session->copyFile("/from/a", "/to/a").message, std::string("copied /from/a"));
        // Leftovers go even between local folders; no faster way is looked for.
        QCOMPARE(hooks->calls(),
                 (Calls{"remote? /from", "remote? /to", "leftovers /to", "direct /from/a /to/a"}));
        // The copy ran on the thread that made the hooks, which is the test's own.
        QCOMPARE(hooks->workerCopies.load(), 0);
    }

    void remoteFoldersAreCopiedOnTheWorker() {
        const auto hooks = std::make_shared<RecordingHooks>(true);
        const auto session = WatchedCopySession::begin(hooks, "/from", "/share", nullptr, 300ms);
        QCOMPARE(session->copyFile("/from/a", "/share/a").message, std::string("copied /from/a"));
        QCOMPARE(session->copyFile("/from/b", "/share/b").message, std::string("copied /from/b"));
        // The source's look answering "remote" is enough; the faster way is found first.
        QCOMPARE(hooks->calls(), (Calls{"remote? /from", "prepare /from /share", "leftovers /share",
                                        "watched /from/a /share/a", "watched /from/b /share/b"}));
        QCOMPARE(hooks->workerCopies.load(), 2);
    }

    void aCopyThatHangsEndsTheSession() {
        // Watches the hooks without owning them, so expired() turns true only when the last owner
        // has let go.
        std::weak_ptr<RecordingHooks> hooks;
        {
            auto made = std::make_shared<RecordingHooks>(true);
            // Stays usable after made is moved from, because the object itself does not move; it
            // is valid only as long as someone else owns the hooks.
            RecordingHooks& hooksHere = *made;
            hooks = made;
            const auto session =
                WatchedCopySession::begin(std::move(made), "/from", "/share", nullptr, 300ms);
            hooksHere.hangOnCopy = true;
            const FileResult hung = session->copyFile("/from/a", "/share/a");
            QVERIFY(!hung.ok);
            QVERIFY(hung.destinationLost);
            QCOMPARE(hung.message, platform::copy_texts::notAnswering(300ms));
            // Every later file fails at once, without reaching the system.
            const auto before = hooksHere.calls().size();
            // Four calls are logged by now: the look, prepare, leftovers and the hung copy. Calls
            // are logged on entry, so an unchanged count shows that this file reached no hook.
            const FileResult next = session->copyFile("/from/b", "/share/b");
            QVERIFY(next.destinationLost);
            QCOMPARE(next.message, hung.message);
            QCOMPARE(hooksHere.calls().size(), before);
        }
        // The hung call goes on with the hooks after the session has gone, and lets them go
        // when it ends.
        if (const auto held = hooks.lock())
            held->hangOnCopy = false;
        else
            QFAIL("the hooks went while a call on them was hanging");
        // The lock taken above ended with its if statement and no longer keeps the hooks alive.
        // The blocked call needs a moment to see the cleared flag and return, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(hooks.expired(), 5000);
    }

    void aLookThatHangsLeavesNothingToCopy() {
        std::weak_ptr<RecordingHooks> hooks;
        {
            auto made = std::make_shared<RecordingHooks>(false);
            RecordingHooks& hooksHere = *made;
            // Set before the session begins, so the very first look already blocks.
            made->hangOnLook = true;
            hooks = made;
            const auto session =
                WatchedCopySession::begin(std::move(made), "/from", "/to", nullptr, 300ms);
            const FileResult result = session->copyFile("/from/a", "/to/a");
            QVERIFY(result.destinationLost);
            QCOMPARE(result.message, platform::copy_texts::notAnswering(300ms));
            // The log stops at the source: the destination is not looked at, no leftovers are
            // removed and no copy is tried.
            QCOMPARE(hooksHere.calls(), Calls{"remote? /from"});
        }
        if (const auto held = hooks.lock())
            held->hangOnLook = false;
        else
            QFAIL("the hooks went while a call on them was hanging");
        QTRY_VERIFY_WITH_TIMEOUT(hooks.expired(), 5000);
    }

    void notAnsweringIsToldInWholeSeconds() {
        // Fixes the default limit and the wording together: changing either one fails here.
        QCOMPARE(platform::copy_texts::notAnswering(platform::copyStallLimit),
                 std::string("The drive did not answer for 15 seconds."));
    }
};

QTEST_GUILESS_MAIN(CopySessionTest)
#include "tst_copy_session.moc"
