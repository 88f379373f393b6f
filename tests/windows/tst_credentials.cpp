// The credential-store adapter against Wine's advapi32: what --save-password writes is the entry
// cmdkey writes (a domain password for the server, as UTF-16), read back with the system's own
// calls.

#include "platform/credentials.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h> // after windows.h, whose types it uses

#include <string>

namespace {

// What the system's store holds for one server. The password is wide because the stored bytes are
// UTF-16, and found tells a missing entry from one with empty fields.
struct Stored {
    bool found = false;
    std::string user;
    std::wstring password;
};

// Asks advapi32 directly, not the adapter, so a mistake shared by the adapter's own writing and
// reading could not hide.
Stored read(const char* server) {
    Stored stored;
    PCREDENTIALA credential = nullptr;
    if (!CredReadA(server, CRED_TYPE_DOMAIN_PASSWORD, 0, &credential))
        return stored;
    stored.found = true;
    stored.user = credential->UserName ? credential->UserName : "";
    // The blob is counted in bytes and its length is what bounds the text, not a terminator: "pw"
    // is 4 bytes and gives 2 characters.
    stored.password.assign(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                           credential->CredentialBlobSize / sizeof(wchar_t));
    // Both strings are copied by now; the pointers inside credential die with this call.
    CredFree(credential);
    return stored;
}

namespace credentials = platform::credentials;

TEST(CredentialStore, SaveWritesWhatCmdkeyWritesAndReplacesIt) {
    auto outcome = credentials::save("NAS1", "alice", "OFFICE", "first");
    ASSERT_TRUE(outcome.ok) << outcome.message;
    outcome = credentials::save("NAS1", "alice", "OFFICE", "S3cret pass");
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // The message may be shown to the user, so the password must not appear in it.
    EXPECT_EQ(outcome.message.find("S3cret"), std::string::npos);
    const Stored stored = read("NAS1");
    ASSERT_TRUE(stored.found);
    EXPECT_EQ(stored.user, "OFFICE\\alice");
    EXPECT_EQ(stored.password, L"S3cret pass");

    // Without a domain the server's name takes its place, so "bob" on NAS2 is stored as NAS2\bob.
    ASSERT_TRUE(credentials::save("NAS2", "bob", "", "x").ok);
    EXPECT_EQ(read("NAS2").user, "NAS2\\bob"); // an account of the server itself
    EXPECT_TRUE(credentials::forget("NAS2").ok);
}

// The second call has nothing left to remove and must say so instead of reporting success.
TEST(CredentialStore, ForgetRemovesTheEntryOnce) {
    ASSERT_TRUE(credentials::save("NAS3", "carol", "", "pw").ok);
    const auto removed = credentials::forget("NAS3");
    EXPECT_TRUE(removed.ok) << removed.message;
    EXPECT_FALSE(read("NAS3").found);
    const auto again = credentials::forget("NAS3");
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.message.find("No password is stored"), std::string::npos) << again.message;
}

// A pipe stands in for standard input. Both line endings are stripped, and an empty line gives an
// empty string, which differs from the nullopt at the end of input.
TEST(CredentialStore, LinesComeFromStandardInputWhenItIsNoConsole) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    const char input[] = "alice\r\n\r\npass word\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, input, sizeof input - 1, &written, nullptr));
    // Closed before reading starts: while a write end is open, the last readLine would wait for
    // more data instead of seeing the end.
    CloseHandle(writeEnd);
    HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd);
    EXPECT_EQ(credentials::readLine("User name: ", false), std::optional<std::string>("alice"));
    EXPECT_EQ(credentials::readLine("Domain: ", false), std::optional<std::string>(""));
    EXPECT_EQ(credentials::readLine("Password: ", true), std::optional<std::string>("pass word"));
    EXPECT_EQ(credentials::readLine("More: ", false), std::nullopt);
    // Standard input is put back before the pipe is closed, so the process is never left with a
    // closed handle there.
    SetStdHandle(STD_INPUT_HANDLE, previous);
    CloseHandle(readEnd);
}

// The first line is exactly LineLimit long and must come back whole, its line ending not counted.
// The second has two characters more and must come back longer than the limit, so the caller can
// tell it is too long; cut to the limit, it would pass for a valid password.
TEST(CredentialStore, AnOverlongLineIsReadOnlyFarEnoughToBeRefused) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    const std::string longest(credentials::LineLimit, 'x');
    const std::string input = longest + "\r\n" + longest + "yz\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, input.data(), DWORD(input.size()), &written, nullptr));
    CloseHandle(writeEnd);
    HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd);
    EXPECT_EQ(credentials::readLine("User name: ", false), std::optional<std::string>(longest));
    const std::optional<std::string> overlong = credentials::readLine("Password: ", true);
    ASSERT_TRUE(overlong.has_value());
    EXPECT_GT(overlong->size(), credentials::LineLimit);
    EXPECT_LE(overlong->size(), credentials::LineLimit + 2);
    SetStdHandle(STD_INPUT_HANDLE, previous);
    CloseHandle(readEnd);
}

} // namespace
