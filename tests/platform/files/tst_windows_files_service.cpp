// The Windows files service's own parts against kernel32 under Wine: reading, replacing a file
// safely, the working and program folders, the drives and their current folders. Built by the
// mingw cross build with the other Windows adapter tests (wine_test_support.h).

#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using wintest::namesIn;
using wintest::readFile;
using wintest::wide;
using wintest::writeFile;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

class FilesService : public ::testing::Test {
protected:
    std::unique_ptr<platform::Files> files = platform::makeFiles();
    wintest::ScratchFolder scratch;
};

TEST_F(FilesService, ReadsBytesAsTheyAreAndSaysWhyNot) {
    const std::string bytes("one\r\ntwo\0three\r\n", 16);
    ASSERT_TRUE(writeFile(scratch.path("a.ini"), bytes));
    EXPECT_EQ(files->readFile(scratch.path("a.ini")), bytes);

    std::string why;
    EXPECT_FALSE(files->readFile(scratch.path("missing.ini"), &why));
    EXPECT_FALSE(why.empty());
}

TEST_F(FilesService, WritesANewFileAndReplacesAnOldOneWithNothingLeftBeside) {
    const std::string target = scratch.path("config1.ini");
    platform::FileResult first = files->writeFileAtomically(target, "first\r\n");
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(readFile(target), "first\r\n");

    platform::FileResult second = files->writeFileAtomically(target, "second, longer\r\n");
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(readFile(target), "second, longer\r\n");
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::wstring>{L"config1.ini"});

    // Names outside ASCII arrive as UTF-8.
    const std::string other = scratch.path("Gr\xc3\xbc\xc3\x9f"
                                           "e.ini");
    ASSERT_TRUE(files->writeFileAtomically(other, "x").ok);
    EXPECT_EQ(readFile(other), "x");
}

TEST_F(FilesService, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = scratch.path("config1.ini");
    ASSERT_TRUE(writeFile(target, "old"));
    // Held open without sharing, the file can be neither replaced nor moved over.
    HANDLE held = CreateFileW(wide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    platform::FileResult result = files->writeFileAtomically(target, "new");
    CloseHandle(held);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(target), std::string::npos) << result.message;
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::wstring>{L"config1.ini"});

    platform::FileResult missing =
        files->writeFileAtomically(scratch.path("no such folder\\config1.ini"), "new");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.message.empty());
}

// Stored files where Windows has the same odd cases: a read-only file (refused by its
// attribute, also for an administrator), a device name, a file over the cap.
TEST_F(FilesService, OddStoredFilesAreRefusedAndLeftAlone) {
    const std::string readOnly = scratch.path("config2.ini");
    ASSERT_TRUE(writeFile(readOnly, "old"));
    ASSERT_TRUE(SetFileAttributesW(wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(files->readFile(readOnly), "old");
    platform::FileResult refused = files->writeFileAtomically(readOnly, "new");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("read-only"), std::string::npos) << refused.message;
    EXPECT_EQ(readFile(readOnly), "old");
    SetFileAttributesW(wide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

    std::string why;
    EXPECT_FALSE(files->readFile("NUL", &why));
    EXPECT_NE(why.find("not an ordinary file"), std::string::npos) << why;

    const std::string large = scratch.path("large.ini");
    ASSERT_TRUE(writeFile(large, std::string((1 << 20) + 1, 'x')));
    EXPECT_FALSE(files->readFile(large, &why));
    EXPECT_NE(why.find("larger than 1024 KiB"), std::string::npos) << why;
    ASSERT_TRUE(writeFile(large, std::string(1 << 20, 'x')));
    EXPECT_TRUE(files->readFile(large));
}

// A link keeps being a link; the file it leads to is replaced. (Wine 8 has no symbolic links,
// so the Wine run leaves this case out; it runs on Windows.)
TEST_F(FilesService, ALinkStaysALink) {
    const std::string target = scratch.path("dotfile.ini");
    const std::string link = scratch.path("config3.ini");
    ASSERT_TRUE(writeFile(target, "old"));
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), 0))
        GTEST_SKIP() << "no symbolic links here: error " << GetLastError();
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        readFile(link) != "old")
        GTEST_SKIP() << "symbolic links do not work here (Wine 8 cannot read them back)";
    platform::FileResult written = files->writeFileAtomically(link, "through the link");
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(readFile(target), "through the link");
    EXPECT_TRUE(GetFileAttributesW(wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

// What an interrupted write left, in our own pattern and from a process that has ended, goes
// at the next write of that file; nothing else is touched.
TEST_F(FilesService, LeftoverTemporaryFilesAreRemoved) {
    // Process ids are multiples of four: 3 never names a process.
    const std::string ended = "3";
    const std::string self = std::to_string(GetCurrentProcessId());
    const std::set<std::wstring> kept = {
        wide(".config1.ini.tmp-" + self + "-1-1"), wide(".config2.ini.tmp-" + ended + "-1-1"),
        wide(".config1.ini.tmp-" + ended + "-1"), wide(".config1.ini.tmp-old")};
    for (const auto& name : kept)
        ASSERT_TRUE(writeFile(scratch.path(wintest::narrow(name)), "left over"));
    ASSERT_TRUE(writeFile(scratch.path(".config1.ini.tmp-" + ended + "-1-123456"), "left over"));
    ASSERT_TRUE(files->writeFileAtomically(scratch.path("config1.ini"), "x").ok);
    std::set<std::wstring> expected = kept;
    expected.insert(L"config1.ini");
    EXPECT_EQ(namesIn(scratch.path()), expected);
}

TEST_F(FilesService, WorkingAndProgramFolders) {
    const std::string before = files->workingFolder();
    ASSERT_TRUE(files->setWorkingFolder(scratch.path()).ok);
    EXPECT_EQ(upper(files->workingFolder()), upper(scratch.path()));
    platform::FileResult refused = files->setWorkingFolder(scratch.path("missing"));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.empty());
    ASSERT_TRUE(files->setWorkingFolder(before).ok);

    wchar_t executable[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    std::wstring folder(executable, length);
    folder.erase(folder.find_last_of(L'\\'));
    EXPECT_EQ(files->programFolder(), wintest::narrow(folder));
    // This test's own folder is writable, so the drive-button files stay beside the program.
    EXPECT_EQ(files->configFolder(), files->programFolder());
}

TEST_F(FilesService, ListsTheDrivesWithTheirRoots) {
    const auto drives = files->listDrives();
    ASSERT_FALSE(drives.empty());
    bool sawC = false;
    for (const auto& drive : drives) {
        ASSERT_EQ(drive.name.size(), 2u) << drive.name;
        EXPECT_EQ(drive.name[1], ':');
        EXPECT_EQ(drive.root, drive.name + "\\");
        sawC = sawC || drive.name == "C:";
    }
    EXPECT_TRUE(sawC);
}

TEST_F(FilesService, CurrentFolderOfADriveIsTheWorkingFolderOnThatDrive) {
    const std::string before = files->workingFolder();
    ASSERT_TRUE(files->setWorkingFolder(scratch.path()).ok);
    const std::string drive = scratch.path().substr(0, 2);
    EXPECT_EQ(upper(files->currentFolderOfDrive(drive)), upper(scratch.path()));
    // A drive list entry, in either case, names the same drive.
    std::string entry = drive + " [label]";
    entry[0] = char(std::tolower(static_cast<unsigned char>(entry[0])));
    EXPECT_EQ(upper(files->currentFolderOfDrive(entry)), upper(scratch.path()));
    ASSERT_TRUE(files->setWorkingFolder(before).ok);

    // A drive the process never changed folder on: its root.
    for (const auto& other : files->listDrives()) {
        if (upper(other.name) != upper(drive) && upper(before).rfind(other.name, 0) != 0) {
            EXPECT_EQ(files->currentFolderOfDrive(other.name), other.root);
            break;
        }
    }
}

// One FindFirstFileW pass gives names (as UTF-8), types and the hidden and system attributes.
TEST_F(FilesService, ListsAFolderWithTypesAndAttributes) {
    ASSERT_TRUE(writeFile(scratch.path("plain.txt"), "x"));
    ASSERT_TRUE(writeFile(scratch.path("Gr\xc3\xbc\xc3\x9f"
                                       "e.txt"),
                          "x"));
    ASSERT_TRUE(writeFile(scratch.path("hidden.txt"), "x"));
    ASSERT_TRUE(writeFile(scratch.path("system.txt"), "x"));
    ASSERT_TRUE(CreateDirectoryW(wide(scratch.path("sub")).c_str(), nullptr));
    SetFileAttributesW(wide(scratch.path("hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(wide(scratch.path("system.txt")).c_str(), FILE_ATTRIBUTE_SYSTEM);

    const platform::FolderListing listing = files->listFolder(scratch.path());
    ASSERT_TRUE(listing.listed()) << listing.message;
    struct Seen {
        platform::EntryType type;
        bool hidden;
        bool system;
    };
    std::map<std::string, Seen> seen;
    for (const auto& entry : listing.entries)
        seen[entry.name] = {entry.type, entry.hidden, entry.system};
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen["plain.txt"].type, platform::EntryType::File);
    EXPECT_FALSE(seen["plain.txt"].hidden);
    EXPECT_EQ(seen["Gr\xc3\xbc\xc3\x9f"
                   "e.txt"]
                  .type,
              platform::EntryType::File);
    EXPECT_EQ(seen["sub"].type, platform::EntryType::Folder);
    EXPECT_TRUE(seen["hidden.txt"].hidden);
    EXPECT_TRUE(seen["system.txt"].system);

    // An empty folder lists nothing; a missing one and a file fail with their codes.
    EXPECT_TRUE(files->listFolder(scratch.path("sub")).listed());
    EXPECT_TRUE(files->listFolder(scratch.path("sub")).entries.empty());
    const platform::FolderListing missing = files->listFolder(scratch.path("missing"));
    EXPECT_EQ(missing.status, platform::ListingStatus::Failed);
    EXPECT_EQ(missing.error, int(ERROR_FILE_NOT_FOUND) == missing.error
                                 ? missing.error
                                 : int(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(missing.message.empty());
    EXPECT_EQ(files->probeFolder(scratch.path("plain.txt")).status,
              platform::ListingStatus::Failed);
    const platform::FolderListing probe = files->probeFolder(scratch.path());
    EXPECT_TRUE(probe.listed());
    EXPECT_TRUE(probe.entries.empty());
}

} // namespace
