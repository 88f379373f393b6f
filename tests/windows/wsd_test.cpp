// The network client's workgroup listing under stock Wine, whose mpr.dll lists no computers
// (1222): the computers that announce themselves by WS-Discovery take their place. Run by
// wsd-lan.sh inside the client namespace of a LAN where wsdd announces the computers; run
// directly it skips.

#include "platform/error_codes.h"
#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::NetResource;
using platform::NetworkClient;

struct Listing {
    std::uint32_t openResult = 0;
    std::uint32_t endResult = 0;
    std::vector<NetResource> records;
};

Listing list(NetworkClient& client, const std::string& group) {
    Listing listing;
    NetResource request = wintest::browserRequest(group);
    NetworkClient::EnumHandle handle = 0;
    listing.openResult = client.openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &request, handle);
    if (listing.openResult != 0)
        return listing;
    std::int32_t count = -1;
    std::uint32_t size = 8000;
    std::vector<NetResource> batch;
    while ((listing.endResult = client.enumResource(handle, count, size, batch)) == 0)
        listing.records.insert(listing.records.end(), batch.begin(), batch.end());
    EXPECT_EQ(client.closeEnum(handle), 0u);
    return listing;
}

TEST(WsDiscovery, AWorkgroupTheSystemCannotListGivesTheAnnouncedComputers) {
    const char* group = std::getenv("VARNEL_WSD_GROUP");
    const char* computers = std::getenv("VARNEL_WSD_COMPUTERS");
    if (!group || !computers)
        GTEST_SKIP() << "needs the LAN of wsd-lan.sh";
    std::unique_ptr<NetworkClient> client = platform::makeNetworkClient();

    const Listing listing = list(*client, group);
    ASSERT_EQ(listing.openResult, 0u);
    EXPECT_EQ(listing.endResult, platform::error::NoMoreItems);
    std::string names;
    for (const NetResource& r : listing.records) {
        if (!names.empty())
            names += ' ';
        names += r.lpRemoteName.value_or("(absent)");
        EXPECT_EQ(r.dwUsage, RESOURCEUSAGE_CONTAINER);
        EXPECT_EQ(r.dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
    }
    EXPECT_EQ(names, computers);

    // Another workgroup: nothing announces itself in it, so the system's own answer stands.
    EXPECT_EQ(list(*client, "OTHERGROUP").openResult, platform::error::NoNetwork);
}

} // namespace
