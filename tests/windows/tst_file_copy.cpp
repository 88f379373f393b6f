// The copy engine's Windows rules under Wine: a link at the destination is replaced, never
// written through; a device is refused as a source; what an interrupted copy left is removed at
// the next copy into the folder, and nothing else is.

#include "platform/windows/file_copy.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

namespace {

namespace wf = platform::windows_files;
using wintest::namesIn;
using wintest::readFile;
using wintest::wide;
using wintest::writeFile;

// The link at the destination points to a file outside the target folder. Opening the destination
// for writing would follow the link and overwrite that file, so the test checks both ends
// afterwards.
TEST(CopyEngine, ReplacesALinkAtTheDestinationWithoutWritingThroughIt) {
    wintest::ScratchFolder scratch;
    const std::string source = scratch.path("report.txt");
    const std::string victim = scratch.path("important.txt");
    ASSERT_TRUE(CreateDirectoryW(wide(scratch.path("to")).c_str(), nullptr));
    const std::string destination = scratch.path("to\\report.txt");
    ASSERT_TRUE(writeFile(source, "new report"));
    ASSERT_TRUE(writeFile(victim, "the user's own file"));
    if (!CreateSymbolicLinkW(wide(destination).c_str(), wide(victim).c_str(), 0))
        GTEST_SKIP() << "symbolic links cannot be made here: " << GetLastError();
    // GetFileAttributesW describes the link itself, not its target. The check for
    // INVALID_FILE_ATTRIBUTES has to come first, because that value has all bits set and would
    // pass the reparse point test.
    const DWORD linkAttributes = GetFileAttributesW(wide(destination).c_str());
    ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES) << "the link was not made";
    ASSERT_NE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    const platform::FileResult result = wf::copyFile(source, destination);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(victim), "the user's own file");
    EXPECT_EQ(readFile(destination), "new report");
    // The destination is now an ordinary file. Reading its contents alone would not show this,
    // since a read through a link gives the same text.
    EXPECT_EQ(GetFileAttributesW(wide(destination).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // Also shows that no temporary file was left beside the result.
    EXPECT_EQ(namesIn(scratch.path("to")), (std::set<std::wstring>{L"report.txt"}));
}

// The refusal has to come before anything is created, hence the empty folder at the end, and
// destinationLost stays false.
TEST(CopyEngine, RefusesADeviceAsSource) {
    wintest::ScratchFolder scratch;
    const platform::FileResult result = wf::copyFile("\\\\.\\NUL", scratch.path("nul.txt"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Only ordinary files can be copied.");
    EXPECT_FALSE(result.destinationLost);
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

TEST(CopyEngine, NextCopyRemovesOnlyOurLeftovers) {
    wintest::ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryW(wide(scratch.path("to")).c_str(), nullptr));
    // Near misses of the leftover pattern, which is ~varnel-copy-, eight hex digits and .tmp: an
    // extra extension, letters that are not hex, seven digits, no tilde, and an unrelated name.
    // All of them must survive.
    const std::set<std::wstring> others = {L"~varnel-copy-0123abcd.tmp.txt",
                                           L"~varnel-copy-xyz.tmp", L"~varnel-copy-0123abc.tmp",
                                           L"varnel-copy-0123abcd.tmp", L"report.txt"};
    for (const std::wstring& name : others)
        ASSERT_TRUE(writeFile(scratch.path("to\\" + wintest::narrow(name)), "x"));
    ASSERT_TRUE(writeFile(scratch.path("to\\~varnel-copy-0123abcd.tmp"), "left over"));
    ASSERT_TRUE(writeFile(scratch.path("to\\~varnel-copy-89ABCDEF.tmp"), "left over"));
    // A read-only source gives a read-only temporary file: it goes too.
    ASSERT_TRUE(SetFileAttributesW(wide(scratch.path("to\\~varnel-copy-89ABCDEF.tmp")).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
    // A folder whose name fits the pattern exactly; only files may be removed, so it has to stay.
    ASSERT_TRUE(
        CreateDirectoryW(wide(scratch.path("to\\~varnel-copy-00000000.tmp")).c_str(), nullptr));
    ASSERT_TRUE(writeFile(scratch.path("a.txt"), "a"));

    // The cleaning is done by beginCopy itself: the names are compared before the session copies
    // anything.
    const auto session = wf::beginCopy(scratch.path(), scratch.path("to"), nullptr);
    std::set<std::wstring> expected = others;
    expected.insert(L"~varnel-copy-00000000.tmp");
    EXPECT_EQ(namesIn(scratch.path("to")), expected);
    // The session must still be able to copy after the cleaning.
    const platform::FileResult result =
        session->copyFile(scratch.path("a.txt"), scratch.path("to\\a.txt"));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(scratch.path("to\\a.txt")), "a");
    RemoveDirectoryW(wide(scratch.path("to\\~varnel-copy-00000000.tmp")).c_str());
}

} // namespace
