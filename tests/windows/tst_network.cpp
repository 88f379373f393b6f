// The network client adapter against stock Wine, which has no network provider: mpr.dll answers
// 1222 (no network) to connects, cancels and enumerations. The adapter must hand that code over
// unchanged, since the drive buttons show it to the user as it is.

#include "platform/error_codes.h"
#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winnetwk.h>

#include <memory>

namespace {

namespace error = platform::error;
using wintest::browserRequest;

// GoogleTest builds a new fixture for each test, so no test sees a client that another one has
// used.
class NoNetwork : public ::testing::Test {
protected:
    std::unique_ptr<platform::NetworkClient> client = platform::makeNetworkClient();
};

TEST_F(NoNetwork, ConnectAnswersTheSystemsCode) {
    // NETRESOURCEA holds non-const char pointers, so the names sit in writable arrays that outlive
    // the call.
    char local[] = "Z:";
    char remote[] = "\\\\ALPHA\\docs";
    NETRESOURCEA record{};
    record.dwScope = RESOURCE_GLOBALNET;
    record.dwType = RESOURCETYPE_DISK;
    record.dwDisplayType = RESOURCEDISPLAYTYPE_SHARE;
    record.dwUsage = RESOURCEUSAGE_CONNECTABLE;
    record.lpLocalName = local;
    record.lpRemoteName = remote;
    // The direct call supplies the reference answer. If it is not 1222, a provider is installed
    // and the rest of the test would prove nothing, hence the ASSERT.
    DWORD system = WNetAddConnection2A(&record, "", nullptr, CONNECT_UPDATE_PROFILE);
    ASSERT_EQ(system, error::NoNetwork) << "this prefix has a network provider";

    EXPECT_EQ(client->addConnection(platform::diskShare("Z:", "\\\\ALPHA\\docs"), std::string(),
                                    std::nullopt, CONNECT_UPDATE_PROFILE),
              system);
    // No name, a letter without a colon, lower case and a digit. The same code for all four shows
    // that the adapter does not judge the name itself and answer with a code of its own, such as a
    // bad device for "Q".
    for (const char* local : {"", "Q", "z:", "1:"}) {
        SCOPED_TRACE(local);
        EXPECT_EQ(client->addConnection(platform::diskShare(local, "\\\\ALPHA\\docs"),
                                        std::string(), std::nullopt, CONNECT_UPDATE_PROFILE),
                  error::NoNetwork);
    }
}

TEST_F(NoNetwork, DisconnectAnswersTheSystemsCode) {
    DWORD system = WNetCancelConnection2A("Z:", CONNECT_UPDATE_PROFILE, FALSE);
    EXPECT_EQ(client->cancelConnection(std::string("Z:"), CONNECT_UPDATE_PROFILE, false), system);
    // The comparison above would also pass if both sides agreed on some other code; this one pins
    // it to 1222.
    EXPECT_EQ(client->cancelConnection(std::string("Z:"), CONNECT_UPDATE_PROFILE, false),
              error::NoNetwork);
    EXPECT_EQ(client->cancelConnection(std::string(""), CONNECT_UPDATE_PROFILE, false),
              error::NoNetwork);
}

TEST_F(NoNetwork, EnumerationCannotBeOpened) {
    platform::NetResource request = browserRequest("WORKGROUP");
    platform::NetworkClient::EnumHandle handle = 0;
    EXPECT_EQ(client->openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &request, handle),
              error::NoNetwork);
    EXPECT_EQ(client->openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &request, handle),
              error::NoNetwork);
    // A null request starts at the top of the network. No open here succeeds, so there is no
    // handle to close.
    EXPECT_EQ(client->openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, nullptr, handle),
              error::NoNetwork);
}

} // namespace
