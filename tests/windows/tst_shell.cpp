// The shell adapter against shell32 under Wine. Wine hands mailto: and http: links to
// winebrowser, which starts the prefix's mailer or browser; the test prefix points both at
// recorder.sh, which writes "<working folder>|<arguments>" to C:\varnel\recorder.log.

#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wintest::wide;

const std::string RecorderLog = "C:\\varnel\\recorder.log";

std::vector<std::string> recordedStarts() {
    std::vector<std::string> lines;
    std::istringstream in(wintest::readFile(RecorderLog).value_or(""));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The Unix folder that a folder of drive C: is under Wine: drive C: is the prefix's drive_c.
std::string unixFolder(const std::string& folderBelowC) {
    wchar_t prefix[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    std::string out = wintest::narrow(prefix) + "/drive_c";
    for (char c : folderBelowC)
        out += c == '\\' ? '/' : c;
    return out;
}

std::string ownFolder() {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return wintest::narrow(path.substr(0, path.find_last_of(L'\\')));
}

class ShellLinks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (GetFileAttributesW(L"C:\\varnel\\recorder.sh") == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "the prefix has no recorder (made by make-prefixes.sh)";
        DeleteFileW(wide(RecorderLog).c_str());
    }
    // Waits for the number of starts to reach `count`, then a little longer so that a start too
    // many would show.
    std::vector<std::string> startsAfterWaiting(size_t count) {
        wintest::waitFor([&] { return recordedStarts().size() >= count; }, 15s);
        Sleep(700);
        return recordedStarts();
    }
    std::unique_ptr<platform::Shell> shell = platform::makeShell();
};

TEST_P(ShellLinks, HandsTheLinkOverOnceAsGivenFromTheFolderGiven) {
    std::string link = GetParam();
    std::intptr_t answer = shell->openLink(0, link, "c:\\");
    EXPECT_GT(answer, 32) << "the shell refused the link";
    std::vector<std::string> starts = startsAfterWaiting(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], unixFolder("") + "|" + link);
}

TEST_P(ShellLinks, TwoRequestsOpenTwo) {
    std::string link = GetParam();
    EXPECT_GT(shell->openLink(0, link, "c:\\"), 32);
    EXPECT_GT(shell->openLink(0, link, "c:\\"), 32);
    std::vector<std::string> starts = startsAfterWaiting(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], starts[1]);
}

INSTANTIATE_TEST_SUITE_P(MailAndWeb, ShellLinks,
                         ::testing::Values("mailto:support@varnel.example",
                                           "http://www.varnel.example/"));

TEST(ShellLinkFolder, TheWorkingFolderIsTheOneGiven) {
    if (GetFileAttributesW(L"C:\\varnel\\recorder.sh") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the prefix has no recorder (made by make-prefixes.sh)";
    DeleteFileW(wide(RecorderLog).c_str());
    auto shell = platform::makeShell();
    EXPECT_GT(shell->openLink(0, "mailto:support@varnel.example", "C:\\windows"), 32);
    ASSERT_TRUE(wintest::waitFor([] { return !recordedStarts().empty(); }, 15s));
    EXPECT_EQ(recordedStarts().at(0), unixFolder("\\windows") + "|mailto:support@varnel.example");
}

class StartProgram : public ::testing::Test {
protected:
    // A copy of start_marker.exe in a folder whose name has spaces, as
    // "C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe" has.
    std::string placeMarker() {
        std::string folder = scratch.path("Common Files");
        CreateDirectoryW(wide(folder).c_str(), nullptr);
        std::string program = folder + "\\start marker.exe";
        EXPECT_TRUE(CopyFileW(wide(ownFolder() + "\\windows_start_marker.exe").c_str(),
                              wide(program).c_str(), FALSE));
        return program;
    }
    std::unique_ptr<platform::Shell> shell = platform::makeShell();
    wintest::ScratchFolder scratch;
};

TEST_F(StartProgram, StartsAProgramWhosePathHasSpacesWithoutWaiting) {
    std::string program = placeMarker();
    std::string marker = scratch.path("Common Files\\start_marker.ran");
    ASSERT_TRUE(shell->startProgram(program));
    ASSERT_TRUE(wintest::waitFor([&] { return wintest::readFile(marker).has_value(); }, 15s))
        << "the program did not run";
}

TEST_F(StartProgram, RefusesWhatIsNotAProgram) {
    EXPECT_FALSE(shell->startProgram(scratch.path("missing.exe")));
    EXPECT_FALSE(shell->startProgram(""));
    std::string text = scratch.path("notes.exe");
    ASSERT_TRUE(wintest::writeFile(text, "just some text, not a program\r\n"));
    EXPECT_FALSE(shell->startProgram(text));
    EXPECT_FALSE(shell->startProgram(scratch.path()));
}

} // namespace
