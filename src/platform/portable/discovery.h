#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Finding the computers of a workgroup or domain. Each way of finding them (NetBIOS browsing,
// WS-Discovery, ...) is a Source; a Search runs every source of the platform side by side and
// merges what they find, each computer once.
//
// Adding a source: write one file in platform/linux/ (or platform/windows/) with a class derived
// from discovery::Source, and add one line to that folder's discovery_sources.cpp, which lists
// the platform's sources in the order their computers are listed.
namespace platform::discovery {

struct Computer {
    std::string name; // as the computer gives it; a valid host name (wsd::validHostName)
    // The numeric address it answered from, as text ("10.0.0.5", "fe80::1%eth0"), or empty when
    // the name is to be resolved as usual (NetBIOS).
    std::string address;
};

using Found = std::function<void(const Computer&)>;

class Source {
public:
    virtual ~Source() = default;
    // Calls found for each computer of group as soon as it is known (from any thread, one call at
    // a time) and returns within about bound. The same computer may be reported more than once.
    virtual void find(const std::string& group, std::chrono::milliseconds bound,
                      const Found& found) = 0;
};

using Sources = std::vector<std::unique_ptr<Source>>;

// The sources of this platform, first listed first (platform/*/discovery_sources.cpp).
Sources platformSources();

// One search of a group. The sources run side by side on their own threads; every computer is
// passed to whenFound once, the moment the first source reports it (to start work on it early),
// and listed once, under the first source that reported it. The list holds each source's
// computers in name order, sources in their order; a source's computers are released once it
// and all sources before it have ended, so the list does not depend on which answered first.
class Search {
public:
    Search(std::string group, std::chrono::milliseconds bound, Sources sources, Found whenFound);
    // Does not wait: sources still running end on their own threads, within their bound.
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The computers released so far, from index `from` on; false once every source has ended and
    // all have been taken. Waits at most `wait` for something new.
    bool take(std::size_t& from, std::vector<Computer>& out, std::chrono::milliseconds wait);
    // Whether any source found a computer. Valid once take() returned false.
    bool foundAny() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The key two names of the same computer share: the name in upper case.
std::string nameKey(const std::string& name);

} // namespace platform::discovery
