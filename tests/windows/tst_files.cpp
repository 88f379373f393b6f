// The files adapter against kernel32 under Wine: copying over an existing file, onto itself and
// into a read-only file, creating a folder that exists, the look-up of a normal file, and
// whether two paths name one file.

#include "platform/factories.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using wintest::namesIn;
using wintest::readFile;
using wintest::wide;
using wintest::writeFile;

// The path of a file through drive Z:, which Wine maps to the Unix root: the same file by a path
// on another drive. Empty where the system is not Wine.
std::optional<std::string> viaDriveZ(const std::string& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; linking to it would keep the
    // test from starting on Windows.
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName)
        return std::nullopt;
    // The result is a Unix path in memory from the process heap, which the caller has to free.
    char* name = unixName(wide(path).c_str());
    if (!name)
        return std::nullopt;
    // The name is copied before it is freed. For example /tmp/a.txt becomes Z:/tmp/a.txt and,
    // after the loop, Z:\tmp\a.txt.
    std::string z = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : z)
        if (c == '/')
            c = '\\';
    return z;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own adapter
// and scratch folder, and the exact folder listings below hold whatever order the tests run in.
class FilesAdapter : public ::testing::Test {
protected:
    std::unique_ptr<platform::Files> files = platform::makeFiles();
    wintest::ScratchFolder scratch;
};

// The old contents are 32 bytes and the new ones 3, so a copy that wrote over the start without
// truncating would leave a visible tail.
TEST_F(FilesAdapter, CopyReplacesAnExistingFileWholly) {
    std::string source = scratch.path("report.txt");
    std::string destination = scratch.path("copy.txt");
    ASSERT_TRUE(writeFile(source, "new"));
    ASSERT_TRUE(writeFile(destination, "the old and much longer contents"));

    platform::FileResult result = files->copyFile(source, destination);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(readFile(source), "new");
    // The exact set of names shows that the copy left no temporary file behind.
    EXPECT_EQ(namesIn(scratch.path()), (std::set<std::wstring>{L"copy.txt", L"report.txt"}));
}

TEST_F(FilesAdapter, CopyKeepsNamesOutsideAscii) {
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; unsplit, \x9f and the e would be read as one escape.
    std::string source = scratch.path("Gr\xc3\xbc\xc3\x9f"
                                      "e.txt"); // "Grüße.txt" in UTF-8
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The 8 bytes are three binary ones, a space and "data".
    ASSERT_TRUE(writeFile(source, std::string("\0\x01\xff data", 8)));
    ASSERT_TRUE(CreateDirectoryW(wide(scratch.path("Ziel \xe2\x82\xac")).c_str(), nullptr));
    std::string destination = scratch.path("Ziel \xe2\x82\xac\\Gr\xc3\xbc\xc3\x9f"
                                           "e.txt");

    platform::FileResult result = files->copyFile(source, destination);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(destination), std::string("\0\x01\xff data", 8));
}

// Copying a file onto itself is dangerous when the destination is truncated before the source is
// read, so the contents are checked after each spelling, not just the result.
TEST_F(FilesAdapter, CopyOfAFileOntoItselfFailsAndLeavesItIntact) {
    std::string path = scratch.path("same.txt");
    ASSERT_TRUE(writeFile(path, "precious"));
    // The same file by its own name, by other spellings and through drive Z:.
    std::vector<std::string> others = {path, scratch.path("SAME.TXT"), scratch.path(".\\same.txt")};
    // This path shares no drive or folder text with the first, so comparing path strings could not
    // reveal that both are one file. Without Wine the case is left out.
    if (auto z = viaDriveZ(path))
        others.push_back(*z);
    for (const std::string& other : others) {
        SCOPED_TRACE(other);
        platform::FileResult result = files->copyFile(path, other);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(readFile(path), "precious");
    }
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::wstring>{L"same.txt"});
}

// Fails if the destination is emptied or replaced before the source is known to be readable.
TEST_F(FilesAdapter, CopyOfAMissingFileFailsAndLeavesTheDestination) {
    std::string destination = scratch.path("kept.txt");
    ASSERT_TRUE(writeFile(destination, "kept"));
    platform::FileResult result = files->copyFile(scratch.path("missing.txt"), destination);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(readFile(destination), "kept");
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::wstring>{L"kept.txt"});
}

TEST_F(FilesAdapter, CopyIntoAMissingFolderFails) {
    std::string source = scratch.path("a.txt");
    ASSERT_TRUE(writeFile(source, "a"));
    platform::FileResult result = files->copyFile(source, scratch.path("no such folder\\a.txt"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
}

// Runs only as an ordinary user (run-as-user.sh): Wine lets root write to read-only files.
TEST(ReadOnly, CopyIntoAReadOnlyFileFailsAndLeavesItIntact) {
    // Unless the variable is exactly "1" the test is skipped, as it would prove nothing for a user
    // allowed to write to read-only files.
    const char* ordinary = std::getenv("VARNEL_ORDINARY_USER");
    if (!ordinary || std::string(ordinary) != "1")
        GTEST_SKIP() << "needs an ordinary user; run-as-user.sh runs this case as one";
    auto files = platform::makeFiles();
    wintest::ScratchFolder scratch;
    std::string source = scratch.path("new.txt");
    std::string destination = scratch.path("locked.txt");
    ASSERT_TRUE(writeFile(source, "replacement"));
    ASSERT_TRUE(writeFile(destination, "read-only contents"));
    // Set after the contents are written, since the file could not be opened for writing
    // afterwards.
    ASSERT_TRUE(SetFileAttributesW(wide(destination).c_str(), FILE_ATTRIBUTE_READONLY));

    platform::FileResult result = files->copyFile(source, destination);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(readFile(destination), "read-only contents");
    // The attribute must survive too: a copy that cleared it and then failed would leave the file
    // unprotected.
    EXPECT_NE(GetFileAttributesW(wide(destination).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(namesIn(scratch.path()), (std::set<std::wstring>{L"locked.txt", L"new.txt"}));
    // Windows does not delete a read-only file, so the attribute comes off before the scratch
    // folder goes out of scope.
    SetFileAttributesW(wide(destination).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An existing folder is reported as a failure, not as success, and what it contains is left alone.
TEST_F(FilesAdapter, CreateFolderMakesItOnceAndThenFails) {
    std::string folder = scratch.path("New Folder");
    platform::FileResult first = files->createFolder(folder);
    EXPECT_TRUE(first.ok) << first.message;
    DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    // Stops the test here on a missing folder, since INVALID_FILE_ATTRIBUTES has the directory bit
    // set and would satisfy the next check.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    ASSERT_TRUE(writeFile(folder + "\\inside.txt", "inside"));
    platform::FileResult second = files->createFolder(folder);
    EXPECT_FALSE(second.ok);
    EXPECT_FALSE(second.message.empty());
    EXPECT_EQ(readFile(folder + "\\inside.txt"), "inside");
}

// A file that already has the name must be neither replaced nor changed.
TEST_F(FilesAdapter, CreateFolderWhereAFileIsFails) {
    std::string path = scratch.path("taken");
    ASSERT_TRUE(writeFile(path, "a file"));
    platform::FileResult result = files->createFolder(path);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(readFile(path), "a file");
}

// Read-only files count as ordinary; folders, missing paths, hidden files and system files do not.
TEST_F(FilesAdapter, LooksUpOnlyOrdinaryFiles) {
    std::string normal = scratch.path("MSINFO32.EXE");
    std::string readOnly = scratch.path("readonly.exe");
    std::string hidden = scratch.path("hidden.exe");
    std::string system = scratch.path("system.exe");
    std::string folder = scratch.path("folder.exe");
    for (const std::string& path : {normal, readOnly, hidden, system})
        ASSERT_TRUE(writeFile(path, "MZ"));
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    // The attributes are set after writing and checked at once, but the hidden and system bits are
    // read back further down before anything is concluded from them.
    ASSERT_TRUE(SetFileAttributesW(wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(wide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(wide(system).c_str(), FILE_ATTRIBUTE_SYSTEM));

    EXPECT_TRUE(files->isNormalFile(normal));
    EXPECT_TRUE(files->isNormalFile(readOnly));
    EXPECT_FALSE(files->isNormalFile(folder));
    EXPECT_FALSE(files->isNormalFile(scratch.path("missing.exe")));
    // The file exists, but a trailing backslash names a folder, so the look-up must say no.
    EXPECT_FALSE(files->isNormalFile(scratch.path("MSINFO32.EXE\\")));
    // Wine keeps these attributes in an extended attribute of the Unix file; where the file
    // system has none they cannot be set, and the look-up cannot be shown to skip them.
    if (GetFileAttributesW(wide(hidden).c_str()) & FILE_ATTRIBUTE_HIDDEN)
        EXPECT_FALSE(files->isNormalFile(hidden));
    else
        ADD_FAILURE() << "Wine could not mark a file hidden here";
    if (GetFileAttributesW(wide(system).c_str()) & FILE_ATTRIBUTE_SYSTEM)
        EXPECT_FALSE(files->isNormalFile(system));
    else
        ADD_FAILURE() << "Wine could not mark a file system here";
}

// Both a.txt and b.txt hold the same bytes, so an answer based on contents would be wrong for
// them. The hard link is the opposite case: another name, but the same file.
TEST_F(FilesAdapter, TellsWhetherTwoPathsNameOneFile) {
    std::string a = scratch.path("a.txt");
    std::string b = scratch.path("b.txt");
    std::string link = scratch.path("link.txt");
    ASSERT_TRUE(writeFile(a, "same bytes"));
    ASSERT_TRUE(writeFile(b, "same bytes"));
    ASSERT_TRUE(CreateHardLinkW(wide(link).c_str(), wide(a).c_str(), nullptr));

    EXPECT_TRUE(files->sameFile(a, a));
    EXPECT_TRUE(files->sameFile(a, scratch.path("A.TXT")));
    EXPECT_TRUE(files->sameFile(a, scratch.path(".\\a.txt")));
    EXPECT_TRUE(files->sameFile(a, link));
    EXPECT_FALSE(files->sameFile(a, b));
    // A path that does not exist names no file, so the answer is false and not an error.
    EXPECT_FALSE(files->sameFile(a, scratch.path("missing.txt")));
    if (auto z = viaDriveZ(a)) {
        EXPECT_TRUE(files->sameFile(a, *z)) << *z;
    }
}

} // namespace
