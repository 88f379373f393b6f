// The network client adapter through Wine's real mpr.dll routing, with the test network
// provider (provider/test_provider.cpp) registered as the prefix's only provider: connect,
// cancel, the remembered connections under HKCU\Network, and enumeration in batches with the
// codes 234 (more data) and 259 (no more entries).

#include "platform/error_codes.h"
#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace error = platform::error;
using platform::NetResource;
using platform::NetworkClient;
using wintest::browserRequest;

const std::string ProviderName = "Varnel Test Network";

HMODULE provider() {
    return GetModuleHandleW(L"varnel_test_provider.dll");
}

// The provider's log of calls since the last reset, one line per call.
std::vector<std::string> providerCalls() {
    using Calls = const char*(WINAPI*)();
    auto calls = reinterpret_cast<Calls>(
        reinterpret_cast<void*>(GetProcAddress(provider(), "TestProviderCalls")));
    std::vector<std::string> lines;
    std::istringstream in(calls ? calls() : "");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void resetProviderCalls() {
    using Reset = void(WINAPI*)();
    if (auto reset = reinterpret_cast<Reset>(
            reinterpret_cast<void*>(GetProcAddress(provider(), "TestProviderReset"))))
        reset();
}

// What the provider holds for a local name, asked of the provider itself.
std::optional<std::wstring> providerConnection(const wchar_t* local) {
    using GetConnection = DWORD(WINAPI*)(LPWSTR, LPWSTR, LPDWORD);
    auto get = reinterpret_cast<GetConnection>(
        reinterpret_cast<void*>(GetProcAddress(provider(), "NPGetConnection")));
    std::wstring name(local);
    wchar_t remote[260];
    DWORD size = 260;
    if (!get || get(name.data(), remote, &size) != 0)
        return std::nullopt;
    return std::wstring(remote);
}

// A text value of the user's remembered connection for a drive letter.
std::optional<std::string> remembered(char letter, const char* value) {
    std::string key = std::string("Network\\") + letter;
    char data[512];
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_DWORD,
                     nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (size == sizeof(DWORD) && std::string(value) == "ConnectionType")
        return std::to_string(*reinterpret_cast<DWORD*>(data));
    return std::string(data);
}

bool rememberedKeyExists(char letter) {
    HKEY key = nullptr;
    std::string path = std::string("Network\\") + letter;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class Provider : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(provider(), nullptr)
            << "mpr.dll did not load the test provider: the prefix is not the provider prefix";
        resetProviderCalls();
    }
    void TearDown() override {
        // Leave neither connections nor remembered ones behind for the next test.
        for (const char* local : {"X:", "Y:"})
            client->cancelConnection(std::string(local), CONNECT_UPDATE_PROFILE, true);
    }

    std::uint32_t connect(const std::string& local, const std::string& remote,
                          std::optional<std::string> password = std::string(),
                          std::uint32_t flags = CONNECT_UPDATE_PROFILE) {
        return client->addConnection(platform::diskShare(local, remote), password, std::nullopt,
                                     flags);
    }
    std::uint32_t disconnect(const std::string& local, bool force = false) {
        return client->cancelConnection(local, CONNECT_UPDATE_PROFILE, force);
    }

    std::unique_ptr<NetworkClient> client = platform::makeNetworkClient();
};

TEST_F(Provider, ConnectHandsTheRequestOverAndRemembersIt) {
    ASSERT_EQ(connect("Y:", "\\\\ALPHA\\docs"), 0u);
    ASSERT_EQ(providerCalls().size(), 1u);
    EXPECT_EQ(providerCalls()[0], "NPAddConnection3 scope=2 type=1 display=3 usage=1 local=\"Y:\" "
                                  "remote=\"\\\\ALPHA\\docs\" password=\"\" user=(null) flags=1");
    EXPECT_EQ(providerConnection(L"Y:"), L"\\\\ALPHA\\docs");
    EXPECT_EQ(remembered('Y', "RemotePath"), "\\\\ALPHA\\docs");
    EXPECT_EQ(remembered('Y', "ProviderName"), ProviderName);
    EXPECT_EQ(remembered('Y', "ConnectionType"), "1");
}

TEST_F(Provider, DisconnectDetachesAndForgets) {
    ASSERT_EQ(connect("Y:", "\\\\ALPHA\\docs"), 0u);
    ASSERT_TRUE(rememberedKeyExists('Y'));
    resetProviderCalls();

    EXPECT_EQ(disconnect("Y:"), 0u);
    ASSERT_EQ(providerCalls().size(), 1u);
    EXPECT_EQ(providerCalls()[0], "NPCancelConnection name=\"Y:\" force=0");
    EXPECT_EQ(providerConnection(L"Y:"), std::nullopt);
    EXPECT_FALSE(rememberedKeyExists('Y'));

    EXPECT_EQ(disconnect("Y:"), error::NotConnected);
}

TEST_F(Provider, ConnectWithoutUpdatingTheProfileIsNotRemembered) {
    ASSERT_EQ(connect("Y:", "\\\\ALPHA\\docs", std::string(), 0), 0u);
    EXPECT_EQ(providerConnection(L"Y:"), L"\\\\ALPHA\\docs");
    EXPECT_FALSE(rememberedKeyExists('Y'));
}

TEST_F(Provider, SecondConnectToATakenLetterFailsAndKeepsTheFirst) {
    ASSERT_EQ(connect("Y:", "\\\\ALPHA\\docs"), 0u);
    EXPECT_EQ(connect("Y:", "\\\\BETA\\music"), error::AlreadyAssigned);
    EXPECT_EQ(providerConnection(L"Y:"), L"\\\\ALPHA\\docs");
    EXPECT_EQ(remembered('Y', "RemotePath"), "\\\\ALPHA\\docs");
}

TEST_F(Provider, FailureCodesComeBackUnchangedAndNothingIsRemembered) {
    struct Case {
        const char* local;
        const char* remote;
        std::optional<std::string> password;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"X:", "\\\\ALPHA\\nothere", std::string(), error::BadNetName},
        {"X:", "\\\\NOSUCH\\share", std::string(), error::BadNetPath},
        {"X:", "\\\\ALPHA\\laser", std::string(), error::BadNetName},
        {"X:", "\\\\ALPHA\\secret", std::string(), error::LogonFailure},
        {"Q", "\\\\ALPHA\\docs", std::string(), error::BadDevice},
        {"X:", "ALPHA\\docs", std::string(), error::BadNetPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " " + c.remote);
        EXPECT_EQ(connect(c.local, c.remote, c.password), c.code);
        EXPECT_FALSE(rememberedKeyExists('X'));
        EXPECT_FALSE(rememberedKeyExists('Q'));
    }
    EXPECT_EQ(connect("X:", "\\\\ALPHA\\secret", std::string("letmein")), 0u);
}

TEST_F(Provider, DisconnectWithOpenFilesIsRefusedUnlessForced) {
    ASSERT_EQ(connect("X:", "\\\\BETA\\busy"), 0u);
    EXPECT_EQ(disconnect("X:"), 2401u); // ERROR_OPEN_FILES
    EXPECT_EQ(providerConnection(L"X:"), L"\\\\BETA\\busy");
    EXPECT_TRUE(rememberedKeyExists('X'));
    EXPECT_EQ(disconnect("X:", true), 0u);
    EXPECT_FALSE(rememberedKeyExists('X'));
}

// An empty drive box connects without a letter; its Unmap names that connection by the
// network path, which WNetCancelConnection2A accepts.
TEST_F(Provider, ConnectionWithoutADriveLetterIsCancelledByItsNetworkPath) {
    // Wine writes the remembered connection of a connection without a letter into the values of
    // HKCU\Network itself; they are removed again below.
    EXPECT_EQ(connect("", "\\\\ALPHA\\public"), 0u);
    ASSERT_FALSE(providerCalls().empty());
    EXPECT_NE(providerCalls()[0].find("local=\"\" remote=\"\\\\ALPHA\\public\""),
              std::string::npos);
    char path[64] = "";
    DWORD size = sizeof path;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Network", "RemotePath", RRF_RT_REG_SZ, nullptr, path,
                           &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(path, "\\\\ALPHA\\public");
    // A drive on the same share is a connection of its own.
    ASSERT_EQ(connect("Y:", "\\\\ALPHA\\public"), 0u);
    resetProviderCalls();

    EXPECT_EQ(disconnect(""), error::NotConnected);
    EXPECT_EQ(disconnect("\\\\ALPHA\\public"), 0u);
    EXPECT_NE(std::find(providerCalls().begin(), providerCalls().end(),
                        "NPCancelConnection name=\"\\\\ALPHA\\public\" force=0"),
              providerCalls().end());
    EXPECT_EQ(disconnect("\\\\ALPHA\\public"), error::NotConnected);
    EXPECT_EQ(providerConnection(L"Y:"), L"\\\\ALPHA\\public");
    EXPECT_EQ(disconnect("Y:"), 0u);

    HKEY network = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Network", 0, KEY_SET_VALUE, &network) == ERROR_SUCCESS) {
        for (const char* value :
             {"ConnectionType", "ProviderName", "ProviderType", "RemotePath", "UserName"})
            RegDeleteValueA(network, value);
        RegCloseKey(network);
    }
}

// One enumeration read to its end through the adapter: the batches, as the browser reads them
// (the count of each request is the count the previous one returned).
struct Listing {
    std::uint32_t openResult = 0;
    std::vector<std::vector<NetResource>> batches;
    std::uint32_t endResult = 0;
    std::uint32_t closeResult = 0;
};

Listing list(NetworkClient& client, std::uint32_t type, const NetResource& request) {
    Listing listing;
    NetworkClient::EnumHandle handle = 0;
    listing.openResult = client.openEnum(RESOURCE_GLOBALNET, type, 0, &request, handle);
    if (listing.openResult != 0)
        return listing;
    std::int32_t count = -1;
    std::uint32_t size = 8000;
    for (int guard = 0; guard < 20; ++guard) {
        std::vector<NetResource> records;
        listing.endResult = client.enumResource(handle, count, size, records);
        if (listing.endResult != 0)
            break;
        EXPECT_EQ(records.size(), static_cast<size_t>(count));
        listing.batches.push_back(records);
    }
    listing.closeResult = client.closeEnum(handle);
    return listing;
}

std::vector<std::string> remoteNames(const Listing& listing) {
    std::vector<std::string> names;
    for (const auto& batch : listing.batches)
        for (const NetResource& r : batch)
            names.push_back(r.lpRemoteName.value_or("(absent)"));
    return names;
}

TEST_F(Provider, ServersOfTheWorkgroupComeInBatchesToTheEnd) {
    Listing listing = list(*client, RESOURCETYPE_ANY, browserRequest("TESTGROUP", ProviderName));
    ASSERT_EQ(listing.openResult, 0u);
    ASSERT_EQ(listing.batches.size(), 2u);
    EXPECT_EQ(listing.batches[0].size(), 2u);
    EXPECT_EQ(listing.batches[1].size(), 1u);
    EXPECT_EQ(remoteNames(listing),
              (std::vector<std::string>{"\\\\ALPHA", "\\\\GAMMA", "\\\\BETA"}));
    EXPECT_EQ(listing.endResult, error::NoMoreItems);
    EXPECT_EQ(listing.closeResult, 0u);
    for (const auto& batch : listing.batches)
        for (const NetResource& server : batch) {
            EXPECT_EQ(server.dwUsage, RESOURCEUSAGE_CONTAINER);
            EXPECT_EQ(server.dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
            EXPECT_EQ(server.lpLocalName, std::nullopt);
            EXPECT_EQ(server.lpProvider, ProviderName);
        }
    // Each request after the first passes on the count the one before returned.
    std::vector<std::string> calls = providerCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "NPOpenEnum scope=2 type=0 usage=0 remote=\"TESTGROUP\" provider=\"" +
                            ProviderName + "\"");
    EXPECT_EQ(calls[1], "NPEnumResource count=-1 size=8000");
    EXPECT_EQ(calls[2], "NPEnumResource count=2 size=8000");
    EXPECT_EQ(calls[3], "NPEnumResource count=1 size=8000");
    EXPECT_EQ(calls[4], "NPCloseEnum");
}

TEST_F(Provider, SharesOfAServerAreTheDiskSharesOnly) {
    Listing listing = list(*client, RESOURCETYPE_DISK, browserRequest("\\\\ALPHA", ProviderName));
    ASSERT_EQ(listing.openResult, 0u);
    EXPECT_EQ(
        remoteNames(listing),
        (std::vector<std::string>{"\\\\ALPHA\\docs", "\\\\ALPHA\\public", "\\\\ALPHA\\secret"}));
    EXPECT_EQ(listing.endResult, error::NoMoreItems);
    ASSERT_FALSE(listing.batches.empty());
    const NetResource& docs = listing.batches[0][0];
    EXPECT_EQ(docs.dwScope, RESOURCE_GLOBALNET);
    EXPECT_EQ(docs.dwType, RESOURCETYPE_DISK);
    EXPECT_EQ(docs.dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
    EXPECT_EQ(docs.dwUsage, RESOURCEUSAGE_CONNECTABLE);
    EXPECT_EQ(docs.lpLocalName, std::nullopt);
    EXPECT_EQ(docs.lpComment, "Documents");
    EXPECT_EQ(docs.lpProvider, ProviderName);
    const NetResource& publicShare = listing.batches[0][1];
    EXPECT_EQ(publicShare.lpComment, ""); // present and empty, not absent
}

TEST_F(Provider, NamesComeInTheAnsiCodePage) {
    Listing listing = list(*client, RESOURCETYPE_DISK, browserRequest("\\\\BETA", ProviderName));
    ASSERT_EQ(listing.openResult, 0u);
    EXPECT_EQ(
        remoteNames(listing),
        (std::vector<std::string>{"\\\\BETA\\music", "\\\\BETA\\photos", "\\\\BETA\\video",
                                  wintest::ansi(L"\\\\BETA\\Gr\u00fc\u00dfe"), "\\\\BETA\\busy"}));
}

TEST_F(Provider, AServerThatIsOffCannotBeListed) {
    Listing listing = list(*client, RESOURCETYPE_DISK, browserRequest("\\\\GAMMA", ProviderName));
    EXPECT_EQ(listing.openResult, error::BadNetPath);
    EXPECT_TRUE(listing.batches.empty());
}

// Without a provider name Wine's router asks every provider in turn, but takes only one batch
// from each: the third server of the workgroup is never delivered (Windows delivers it). A
// container that cannot be listed fails at the first batch, not at the open.
TEST_F(Provider, WithoutAProviderNameWinesRouterDeliversOneBatchPerProvider) {
    Listing listing = list(*client, RESOURCETYPE_ANY, browserRequest("TESTGROUP", std::nullopt));
    ASSERT_EQ(listing.openResult, 0u);
    EXPECT_EQ(remoteNames(listing), (std::vector<std::string>{"\\\\ALPHA", "\\\\GAMMA"}));
    EXPECT_EQ(listing.endResult, error::NoMoreItems);
    EXPECT_EQ(listing.closeResult, 0u);

    Listing off = list(*client, RESOURCETYPE_DISK, browserRequest("\\\\GAMMA", std::nullopt));
    EXPECT_EQ(off.openResult, 0u);
    EXPECT_TRUE(off.batches.empty());
    EXPECT_EQ(off.endResult, error::BadNetPath);
}

// The browser's request names the provider as an empty text; Wine's router looks for a provider
// of that name and answers 1204 (bad provider).
TEST_F(Provider, AnEmptyProviderNameIsABadProviderUnderWine) {
    Listing listing = list(*client, RESOURCETYPE_ANY, browserRequest("TESTGROUP", ""));
    EXPECT_EQ(listing.openResult, 1204u);
    EXPECT_TRUE(providerCalls().empty());
}

TEST_F(Provider, TooSmallABufferIsMoreDataAndLosesNoEntry) {
    NetResource request = browserRequest("\\\\BETA", ProviderName);
    NetworkClient::EnumHandle handle = 0;
    ASSERT_EQ(client->openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &request, handle), 0u);
    std::vector<NetResource> records;

    // Smaller than one record: the router itself answers, with the size of one record.
    std::int32_t count = -1;
    std::uint32_t size = 16;
    EXPECT_EQ(client->enumResource(handle, count, size, records), error::MoreData);
    EXPECT_EQ(size, sizeof(NETRESOURCEA));
    EXPECT_TRUE(records.empty());

    // Room for a record but not its names: the provider answers.
    count = -1;
    size = 60;
    EXPECT_EQ(client->enumResource(handle, count, size, records), error::MoreData);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(count, -1);

    // With room, the entries come from where the enumeration stood.
    count = -1;
    size = 8000;
    ASSERT_EQ(client->enumResource(handle, count, size, records), 0u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].lpRemoteName, "\\\\BETA\\music");
    EXPECT_EQ(client->closeEnum(handle), 0u);
}

TEST_F(Provider, EveryOpenedEnumerationIsClosedAtTheProvider) {
    list(*client, RESOURCETYPE_ANY, browserRequest("TESTGROUP", ProviderName));
    list(*client, RESOURCETYPE_DISK, browserRequest("\\\\ALPHA", ProviderName));
    list(*client, RESOURCETYPE_DISK, browserRequest("\\\\GAMMA", ProviderName));
    int opened = 0, closed = 0;
    for (const std::string& call : providerCalls()) {
        opened += call.rfind("NPOpenEnum", 0) == 0;
        closed += call == "NPCloseEnum";
    }
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(closed, 2); // the switched-off server's open failed, so it has nothing to close
}

} // namespace
