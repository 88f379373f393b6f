// The discovery sources of Windows under Wine, in a network namespace with only loopback: Wine's
// dnsapi has no DNS-SD calls, so that source finds nothing and ends at once; the WS-Discovery
// source has no interface to probe (loopback never counts, for IPv4 or IPv6). Both end within
// the bound and a whole search over them does too.

#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::discovery {
std::unique_ptr<Source> wsdSource();
std::unique_ptr<Source> dnssdSource();
} // namespace platform::discovery

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace discovery = platform::discovery;

TEST(WindowsDiscovery, EachSourceEndsWithinItsBoundAndFindsNothingWithoutANetwork) {
    const struct {
        const char* name;
        std::unique_ptr<discovery::Source> (*make)();
    } cases[] = {{"WS-Discovery", discovery::wsdSource}, {"DNS-SD", discovery::dnssdSource}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        const auto start = Clock::now();
        c.make()->find("VARNELWINE", 2000ms, [&](const discovery::Computer& computer) {
            found.push_back(computer.name);
        });
        EXPECT_LT(Clock::now() - start, 2500ms);
        EXPECT_TRUE(found.empty()) << found.front();
    }
}

TEST(WindowsDiscovery, ASearchOverThePlatformSourcesEndsWithinItsBound) {
    discovery::Sources sources = discovery::platformSources();
    ASSERT_EQ(sources.size(), 2u);
    const auto start = Clock::now();
    discovery::Search search("VARNELWINE", 2000ms, std::move(sources),
                             [](const discovery::Computer&) {});
    std::size_t from = 0;
    std::vector<discovery::Computer> listed, batch;
    while (search.take(from, batch, 100ms) && Clock::now() - start < 5s)
        listed.insert(listed.end(), batch.begin(), batch.end());
    EXPECT_LT(Clock::now() - start, 2500ms);
    EXPECT_TRUE(listed.empty());
    EXPECT_FALSE(search.foundAny());
}

TEST(WindowsDiscovery, LoopbackIsNoInterfaceToProbe) {
    EXPECT_TRUE(platform::wsd::localSubnets().empty());
    EXPECT_TRUE(platform::wsd::localInterfaces6().empty());
}

} // namespace
