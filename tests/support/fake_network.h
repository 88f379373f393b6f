/*
 * Serves connection and enumeration calls from tables that the test fills. A successful openEnum()
 * copies the matching records of a container into a State under a new handle, enumResource() hands
 * them out in batches until NoMoreItems, and closeEnum() retires the handle. Changes to a
 * container therefore don't reach an enumeration already open. Adds, cancels, opens and batch
 * requests are logged before their outcome is decided, so failed ones appear as well. Zero timers
 * show whether the caller let the event loop run between requests.
 */
#pragma once

#include "platform/error_codes.h"
#include "platform/network_client.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A network of containers held in memory, enumerated in batches of at most batchSize records,
// with every call recorded and the answers to connecting and disconnecting set by the test.
// answerNoNetwork() makes every call answer "no network".
class FakeNetwork final : public platform::NetworkClient {
public:
    struct AddCall {
        platform::NetResource resource;
        std::optional<std::string> password;
        std::optional<std::string> userName;
        std::uint32_t flags;
    };
    struct CancelCall {
        std::optional<std::string> name;
        std::uint32_t flags;
        bool force;
    };
    struct Open {
        std::uint32_t scope, type, usage;
        platform::NetResource request;
    };
    struct Batch {
        EnumHandle handle;
        std::int32_t countIn;
        std::uint32_t bufferSizeIn;
        int yieldsSincePrevious;
    };

    // computer("SRV") gets the remote name \\SRV, which is also the key to use in containers for
    // its shares.
    static platform::NetResource computer(const std::string& name) {
        platform::NetResource r;
        r.dwType = platform::net::RESOURCETYPE_ANY;
        r.dwDisplayType = platform::net::RESOURCEDISPLAYTYPE_SERVER;
        r.dwUsage = platform::net::RESOURCEUSAGE_CONTAINER;
        r.lpRemoteName = "\\\\" + name;
        return r;
    }
    static platform::NetResource share(const std::string& computer, const std::string& name,
                                       std::uint32_t type = platform::net::RESOURCETYPE_DISK) {
        platform::NetResource r;
        r.dwType = type;
        r.dwDisplayType = platform::net::RESOURCEDISPLAYTYPE_SHARE;
        r.dwUsage = platform::net::RESOURCEUSAGE_CONNECTABLE;
        r.lpRemoteName = "\\\\" + computer + "\\" + name;
        return r;
    }

    // Every call answers "no network", as on a machine without one.
    void answerNoNetwork() {
        // Opens answer this only for names absent from containers and openFailures, so both should
        // be empty.
        addResult = cancelResult = missingContainer = platform::error::NoNetwork;
    }

    // What connecting and disconnecting answer.
    std::uint32_t addResult = 0;
    std::uint32_t cancelResult = 0;
    // The contents of each container, by remote name.
    std::map<std::string, std::vector<platform::NetResource>> containers;
    // What opening a container that is not in containers answers.
    std::uint32_t missingContainer = platform::error::BadNetName;
    // Containers whose open fails with this code.
    std::map<std::string, std::uint32_t> openFailures;
    // Containers whose second batch request fails with ExtendedError.
    std::set<std::string> failSecondBatch;
    // Needs to be at least 1, as 0 would give empty successful batches without ever reaching the
    // end.
    std::size_t batchSize = 2;
    // Called at the start of every batch request.
    std::function<void(const Batch&)> onBatch;

    std::vector<AddCall> adds;
    std::vector<CancelCall> cancels;
    std::vector<Open> opens;
    std::vector<Batch> batches;
    int closes = 0;
    int badCloses = 0;
    std::size_t mostOpenAtOnce = 0;
    std::set<EnumHandle> openHandles;

    std::uint32_t addConnection(const platform::NetResource& resource,
                                const std::optional<std::string>& password,
                                const std::optional<std::string>& userName,
                                std::uint32_t flags) override {
        adds.push_back({resource, password, userName, flags});
        return addResult;
    }
    std::uint32_t cancelConnection(const std::optional<std::string>& name, std::uint32_t flags,
                                   bool force) override {
        cancels.push_back({name, flags, force});
        return cancelResult;
    }

    std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const platform::NetResource* request, EnumHandle& handle) override {
        opens.push_back({scope, type, usage, request ? *request : platform::NetResource{}});
        // No request, or one without a remote name, looks up the empty name, so the top of the
        // network goes into containers under an empty key.
        const std::string name = request && request->lpRemoteName ? *request->lpRemoteName : "";
        if (auto failure = openFailures.find(name); failure != openFailures.end())
            return failure->second;
        auto found = containers.find(name);
        if (found == containers.end())
            return missingContainer;
        State state;
        state.name = name;
        for (const platform::NetResource& r : found->second) {
            // Containers pass whatever type is asked for, so a search for disks can still descend
            // into computers. With RESOURCETYPE_DISK a computer() stays in and a share of another
            // type is left out.
            const bool container = r.dwUsage & platform::net::RESOURCEUSAGE_CONTAINER;
            if (container || type == platform::net::RESOURCETYPE_ANY || r.dwType == type)
                state.entries.push_back(r);
        }
        handle = ++lastHandle_;
        states_[handle] = state;
        openHandles.insert(handle);
        mostOpenAtOnce = std::max(mostOpenAtOnce, openHandles.size());
        armYieldCounter();
        return 0;
    }

    std::uint32_t enumResource(EnumHandle handle, std::int32_t& count, std::uint32_t& bufferSize,
                               std::vector<platform::NetResource>& records) override {
        // Logged with the count and buffer size as they came in, before count is overwritten. If
        // the loop ran after the open but not after the first batch, the two requests log 1 and
        // then 0 yields.
        batches.push_back({handle, count, bufferSize, yields_});
        yields_ = 0;
        armYieldCounter();
        if (onBatch)
            onBatch(batches.back());
        records.clear();
        // A closed handle keeps its State, so openHandles decides whether it may still be used.
        // Looking it up after onBatch lets a callback close the handle first.
        auto found = states_.find(handle);
        if (found == states_.end() || !openHandles.count(handle))
            return 6;
        State& state = found->second;
        ++state.batches;
        // Comes before the end check, so with two records and batchSize 2 the second request gives
        // ExtendedError instead of NoMoreItems. Only the second fails; a third carries on.
        if (state.batches == 2 && failSecondBatch.count(state.name))
            return platform::error::ExtendedError;
        if (state.next >= state.entries.size())
            return platform::error::NoMoreItems;
        // A negative count asks for as many as possible. Five records with batchSize 2 and count
        // -1 come as 2, 2 and 1. As count is overwritten each time, a caller has to set it to -1
        // again.
        const std::size_t limit = count < 0 ? batchSize : std::min<std::size_t>(count, batchSize);
        while (state.next < state.entries.size() && records.size() < limit)
            records.push_back(state.entries[state.next++]);
        count = static_cast<std::int32_t>(records.size());
        return 0;
    }

    std::uint32_t closeEnum(EnumHandle handle) override {
        if (openHandles.erase(handle) == 1)
            ++closes;
        else
            ++badCloses;
        return 0;
    }

    // Handles start over at 1 here, so one kept from before can match a new enumeration, and
    // timers already armed still add to yields_.
    void reset() {
        addResult = cancelResult = 0;
        missingContainer = platform::error::BadNetName;
        adds.clear();
        cancels.clear();
        containers.clear();
        openFailures.clear();
        failSecondBatch.clear();
        batchSize = 2;
        onBatch = nullptr;
        opens.clear();
        batches.clear();
        closes = badCloses = 0;
        mostOpenAtOnce = 0;
        openHandles.clear();
        states_.clear();
        lastHandle_ = 0;
        yields_ = 0;
    }

    // How many times the event loop ran a queued call since the last batch request.
    int yieldsSinceLastBatch() const { return yields_; }

private:
    struct State {
        std::string name;
        std::vector<platform::NetResource> entries;
        std::size_t next = 0;
        int batches = 0;
    };

    // Counts the times events are processed: a zero timer fires only inside an event loop run.
    void armYieldCounter() {
        // With context_ as receiver a pending timer is dropped when this object dies, so the
        // lambda never runs on a dead object.
        QTimer::singleShot(0, &context_, [this] { ++yields_; });
    }

    QObject context_;
    std::map<EnumHandle, State> states_;
    EnumHandle lastHandle_ = 0;
    int yields_ = 0;
};

} // namespace testsupport
