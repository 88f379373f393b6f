// The registry adapter against advapi32 under Wine: values are written with RegSetValueExA
// under a key of the test's own below HKEY_LOCAL_MACHINE and read back through the adapter with
// a 1024-byte buffer, the size the system-information look-up offers.

#include "platform/error_codes.h"
#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wintest {
// Declared outside the unnamed namespace below to keep external linkage; inside it, the name would
// belong to this file alone and the link would fail.
platform::Registry::Key machineRoot();
}

namespace {

using platform::Registry;
namespace error = platform::error;

// The process id keeps test runs that overlap under different keys, so one run's clean-up cannot
// delete the values another is still reading.
const std::string KeyPath =
    "SOFTWARE\\VarnelTest\\Registry-" + std::to_string(GetCurrentProcessId());

// The explicit size matters for data with zero bytes: built from the bare literal, the "Binary"
// value would end at its first byte and be empty.
std::string bytes(const char* text, size_t size) {
    return std::string(text, size);
}

// The data is exactly what gets stored, so a text value has a terminating zero only where one is
// written out here.
struct Value {
    const char* name;
    DWORD type;
    std::string data;
};

const std::string MsInfoPath =
    "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe";

const std::vector<Value>& values() {
    // Built on the first call and then shared, so the writing and the reading tests work from one
    // list. The sizes sit around the 1024-byte buffer: 1024 just fits, 2000 does not. "Number" is
    // given in little-endian order, so its bytes 78 56 34 12 are 0x12345678.
    static const std::vector<Value> all = {
        {"TextWithZero", REG_SZ, MsInfoPath + std::string(1, '\0')},
        {"TextWithoutZero", REG_SZ, MsInfoPath},
        {"AnsiText", REG_SZ, wintest::ansi(L"C:\\Gr\u00fc\u00dfe\\msinfo32.exe") + '\0'},
        {"Number", REG_DWORD, bytes("\x78\x56\x34\x12", 4)},
        {"Expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\\system32\\msinfo32.exe") + '\0'},
        {"Binary", REG_BINARY, bytes("\x00\x01\xff\x00", 4)},
        {"NoData", REG_SZ, ""},
        {"Exactly1024", REG_BINARY, std::string(1024, 'x')},
        {"Binary2000", REG_BINARY, std::string(2000, 'y')},
        {"Text2000", REG_SZ, std::string(1999, 'z') + '\0'},
    };
    return all;
}

class RegistryAdapter : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests only read the values, so they can
    // share them in any order.
    static void SetUpTestSuite() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size passed is the data's own, with nothing added for a terminator; this is how
        // "TextWithoutZero" gets stored without one.
        for (const Value& v : values())
            ASSERT_EQ(RegSetValueExA(key, v.name, 0, v.type,
                                     reinterpret_cast<const BYTE*>(v.data.data()),
                                     static_cast<DWORD>(v.data.size())),
                      ERROR_SUCCESS)
                << v.name;
        RegCloseKey(key);
    }
    // Removes this process's key together with its values; the VarnelTest key above it stays.
    static void TearDownTestSuite() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyPath.c_str()); }

    // Each test opens its own handle through the adapter, and TearDown checks that the adapter can
    // close it again.
    void SetUp() override {
        ASSERT_EQ(registry->openKey(wintest::machineRoot(), KeyPath, KEY_QUERY_VALUE, key), 0);
        ASSERT_NE(key, 0u);
    }
    void TearDown() override { EXPECT_EQ(registry->closeKey(key), 0); }

    struct Answer {
        std::int32_t result;
        std::uint32_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> buffer;
    };

    // The adapter's answer, from a 1024-byte buffer filled with 0xAA beforehand.
    Answer query(const std::string& name) {
        // The start values are ones no query here should return, so an output left unwritten shows
        // up. The count is output only: the tests expect the capacity to come from the buffer's
        // size, since 0xDEAD (57005) taken as the capacity would let the 2000-byte values through.
        Answer a{-1, 0xDEAD, 0xDEAD, std::vector<std::uint8_t>(1024, 0xAA)};
        a.result = registry->queryValue(key, name, a.type, a.buffer, a.count);
        return a;
    }

    // The system's own answer to the same question.
    static Answer direct(const std::string& name) {
        // Opened without the adapter, so that a fault in the adapter's openKey cannot colour the
        // reference answer.
        HKEY raw = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, KeyPath.c_str(), 0, KEY_QUERY_VALUE, &raw);
        Answer a{-1, 0xDEAD, 1024, std::vector<std::uint8_t>(1024, 0xAA)};
        // Here the count works both ways: it goes in as the buffer's capacity and comes back as
        // the size of the data.
        DWORD type = 0xDEAD, count = 1024;
        a.result = RegQueryValueExA(raw, name.c_str(), nullptr, &type, a.buffer.data(), &count);
        a.type = type;
        a.count = count;
        RegCloseKey(raw);
        return a;
    }

    std::unique_ptr<Registry> registry = platform::makeRegistry();
    Registry::Key key = 0;
};

TEST_F(RegistryAdapter, AnswersEveryKindOfValueAsTheSystemDoes) {
    for (const Value& v : values()) {
        SCOPED_TRACE(v.name);
        Answer got = query(v.name);
        Answer want = direct(v.name);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.count, want.count);
        // After a failure such as more data, the system leaves the buffer's contents undefined, so
        // only the result and the size are compared.
        if (want.result == ERROR_SUCCESS) {
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.buffer, want.buffer);
        }
    }
}

TEST_F(RegistryAdapter, DataThatFitsComesBackByteForByte) {
    for (const Value& v : values()) {
        // Text stored without its zero: see below.
        if (v.data.size() > 1024 || std::string(v.name) == "TextWithoutZero")
            continue;
        SCOPED_TRACE(v.name);
        Answer got = query(v.name);
        ASSERT_EQ(got.result, 0);
        EXPECT_EQ(got.type, v.type);
        // Must stop the test on a mismatch: the next line uses the count as an offset into the
        // buffer, and one above 1024 would run past its end.
        ASSERT_EQ(got.count, v.data.size());
        EXPECT_EQ(std::string(got.buffer.begin(), got.buffer.begin() + got.count), v.data);
    }
}

// Windows documents that such text may come back without a zero; Wine's RegQueryValueExA adds
// one and counts it. Either way the bytes before it are the text.
TEST_F(RegistryAdapter, TextStoredWithoutItsZeroComesBackAsTheSystemGivesIt) {
    Answer with = query("TextWithZero");
    Answer without = query("TextWithoutZero");
    ASSERT_EQ(with.result, 0);
    ASSERT_EQ(without.result, 0);
    // The path has 66 characters, so the count is 67 and the zero is at index 66.
    EXPECT_EQ(with.count, MsInfoPath.size() + 1);
    EXPECT_EQ(with.buffer[MsInfoPath.size()], 0);
    EXPECT_EQ(without.count, direct("TextWithoutZero").count);
    // Guards the range read below, which takes the path's full length from the buffer.
    ASSERT_GE(without.count, MsInfoPath.size());
    EXPECT_EQ(std::string(without.buffer.begin(), without.buffer.begin() + MsInfoPath.size()),
              MsInfoPath);
    if (without.count > MsInfoPath.size()) {
        EXPECT_EQ(without.buffer[MsInfoPath.size()], 0);
    }
}

TEST_F(RegistryAdapter, ValueWithoutDataIsZeroBytesAndLeavesTheBufferAlone) {
    Answer got = query("NoData");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.type, REG_SZ);
    EXPECT_EQ(got.count, 0u);
    // All 1024 bytes must still be 0xAA; even a terminating zero written by the adapter would fail
    // this.
    EXPECT_EQ(got.buffer, std::vector<std::uint8_t>(1024, 0xAA));
}

TEST_F(RegistryAdapter, DataLongerThanTheBufferIsMoreDataWithTheSizeNeeded) {
    Answer binary = query("Binary2000");
    EXPECT_EQ(binary.result, static_cast<std::int32_t>(error::MoreData));
    EXPECT_EQ(binary.count, 2000u);

    Answer text = query("Text2000");
    EXPECT_EQ(text.result, static_cast<std::int32_t>(error::MoreData));
    // Text is held only to a lower bound, while the binary value above must report exactly the
    // 2000 bytes stored.
    EXPECT_GE(text.count, 2000u);

    // The boundary case: data that fills the buffer to the last byte is a success, not more data.
    Answer full = query("Exactly1024");
    EXPECT_EQ(full.result, 0);
    EXPECT_EQ(full.count, 1024u);
}

TEST_F(RegistryAdapter, MissingValueIsFileNotFound) {
    Answer got = query("NoSuchValue");
    EXPECT_EQ(got.result, static_cast<std::int32_t>(error::FileNotFound));
}

TEST(RegistryAdapterKeys, TheMachineRootIsThePredefinedKey) {
    // In a 64-bit process the HKEY_LOCAL_MACHINE macro is sign-extended to 0xFFFFFFFF80000002; the
    // adapter's key is expected in the plain 32-bit form.
    EXPECT_EQ(wintest::machineRoot(), 0x80000002u);
}

TEST(RegistryAdapterKeys, MissingKeyIsFileNotFound) {
    auto registry = platform::makeRegistry();
    Registry::Key key = 0;
    EXPECT_EQ(registry->openKey(wintest::machineRoot(), "SOFTWARE\\VarnelTest\\NoSuchKey",
                                KEY_QUERY_VALUE, key),
              static_cast<std::int32_t>(error::FileNotFound));
}

TEST(RegistryAdapterKeys, OpensTheKeysTheSystemInformationLookUpUses) {
    // Wine's prefix has neither key unless something put it there; the answer must be the
    // system's either way.
    auto registry = platform::makeRegistry();
    for (const char* path : {"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                             "SOFTWARE\\Microsoft\\Shared Tools Location"}) {
        SCOPED_TRACE(path);
        HKEY raw = nullptr;
        // The system is asked first and its handle closed at once, as only the code is needed for
        // the comparison.
        LONG want = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &raw);
        if (want == ERROR_SUCCESS)
            RegCloseKey(raw);
        Registry::Key key = 0;
        std::int32_t got = registry->openKey(wintest::machineRoot(), path, KEY_QUERY_VALUE, key);
        EXPECT_EQ(got, want);
        // A key is closed only if the open succeeded; after a failure there is no handle to give
        // back.
        if (got == 0) {
            EXPECT_EQ(registry->closeKey(key), 0);
        }
    }
}

} // namespace
