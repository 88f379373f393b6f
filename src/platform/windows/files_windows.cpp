/*
 * Serves the program's file needs on Windows: its own small settings files, folder and drive
 * listings, and the current folder. Text enters and leaves WindowsFiles as UTF-8 and is widened
 * just around the system calls. Settings are read with a size cap and written to a temporary file
 * that then replaces the old one, with leftovers of ended processes removed on the way. Listings
 * go through one BoundedLister, so a drive that hangs does not hold the caller for ever. Copying,
 * folder creation and file comparison are passed on to windows_files.
 */
#include "platform/bounded_listing.h"
#include "platform/factories.h"
#include "platform/temporary_names.h"
#include "platform/windows/file_copy.h"
#include "platform/windows/files_wide.h"

#include <windows.h>

#include <shlobj.h>
#include <winioctl.h>

#include <cstddef>
#include <cwchar>

#include <memory>

namespace platform {
namespace {

using windows_fs::errorText;
using windows_fs::joined;
using windows_fs::narrow;
using windows_fs::widen;

// Owns one file handle and closes it at the end of the scope, which covers the many early returns
// here. Copying is forbidden because two owners would close the same handle twice. Empty is
// INVALID_HANDLE_VALUE, not null, so it suits CreateFileW but not OpenProcess, which fails with
// null.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close() { reset(INVALID_HANDLE_VALUE); }
    // Closes what it held before taking the new handle. After close() the object is empty, so a
    // second close() or the destructor does nothing.
    void reset(HANDLE handle) {
        if (valid())
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "C:\dir\a.ini" gives "C:\dir", "C:\a.ini" gives "C:\" and "a.ini" gives ".". For "\a.ini" the
// result is empty, and joined then puts the leading separator back.
std::wstring folderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L".";
    // A root keeps its separator: "C:\".
    if (separator == 2 && path[1] == L':')
        return path.substr(0, 3);
    return path.substr(0, separator);
}

// The colon also ends the search, so "C:a.ini" gives "a.ini" and a bare "C:" gives an empty name.
std::wstring nameOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// True for folders and for links as well. Any failure to read the attributes counts as absent, not
// only a missing name.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The message names the path the caller gave, even when a link has led the write to another file.
FileResult cannotWrite(const std::string& path, DWORD error) {
    return FileResult::failure("Cannot write " + path + ": " + errorText(error));
}

// Larger than any file of the program's own; a larger one is refused, not read.
constexpr size_t StoredFileLimit = size_t(1) << 20;

// ".NAME.tmp-PID-COUNT-TICKS", as temporary_names::nextStored makes them: the writer's process
// id, or 0.
DWORD writerOf(const std::wstring& candidate, const std::wstring& name) {
    if (!temporary_names::isStored(candidate, name))
        return 0;
    // The digits of the process id start right behind the prefix, and wcstoul stops at the dash
    // after them: "4312-7-99" gives 4312.
    const size_t prefix = temporary_names::storedPrefix(name).size();
    return DWORD(std::wcstoul(candidate.c_str() + prefix, nullptr, 10));
}

// When in doubt the process counts as running: a refusal to open it for any other reason, such as
// missing rights, gives false, and the file stays.
bool processHasEnded(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    // STILL_ACTIVE is an ordinary number (259), so a process that ended with exactly that code
    // also counts as running while it can be opened.
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// Temporary files an interrupted write left: only our own pattern, only files, and only when
// the process that made one has ended.
void removeLeftovers(const std::wstring& folder, const std::wstring& name) {
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileW(joined(folder, temporary_names::storedPrefix(name) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const DWORD writer = writerOf(found.cFileName, name);
        // Zero covers every name that is not one of ours. Files of this very process are skipped
        // because another write may be using them now. If the system has given an ended writer's
        // id to a new process, the leftover stays until a later write finds that id unused.
        if (writer == 0 || writer == GetCurrentProcessId() ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        if (processHasEnded(writer))
            DeleteFileW(joined(folder, found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The start of a symbolic link's reparse data (REPARSE_DATA_BUFFER, which only the driver
// kit's headers declare).
struct SymbolicLinkData {
    // The fields must keep this order and these sizes, since the system's bytes are read through
    // this type. The fixed part is 20 bytes; offsets and lengths count bytes, not characters, from
    // the start of names.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    ULONG flags; // 1: relative to the link's folder
    WCHAR names[1];
};

// Where one symbolic link points, made absolute; empty when `path` is no symbolic link.
std::wstring linkTargetOf(const std::wstring& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself; without it the system would follow the
    // link and there would be no reparse data to read. No access right is needed for this query.
    Handle link(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.valid())
        return {};
    alignas(SymbolicLinkData) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer,
                         &got, nullptr))
        return {};
    const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer);
    // The length is tested before the tag is looked at, so no field is read that the system did
    // not fill. Junctions have another tag and give an empty text.
    if (got < offsetof(SymbolicLinkData, names) || data->tag != IO_REPARSE_TAG_SYMLINK)
        return {};
    // The print name is the form meant for people and is preferred; the substitute name stands in
    // when there is none.
    const bool usePrint = data->printLength > 0;
    const WORD offset = usePrint ? data->printOffset : data->substituteOffset;
    const WORD length = usePrint ? data->printLength : data->substituteLength;
    // With offset 0 and length 24 the names need 20 + 24 = 44 bytes; if the system returned fewer,
    // the text would be read from unfilled buffer.
    if (offsetof(SymbolicLinkData, names) + offset + length > got)
        return {};
    std::wstring target(data->names + offset / sizeof(WCHAR), length / sizeof(WCHAR));
    if (target.rfind(L"\\??\\", 0) == 0)
        target.erase(0, 4);
    // A link "C:\a\l" to "..\b" becomes "C:\a\..\b"; the system resolves the dots when the path is
    // used. Without this step the target would be taken from the process's current folder.
    if (data->flags & 1)
        target = joined(folderOf(path), target);
    return target;
}

// The file a chain of links leads to, or an empty text when it cannot be followed.
std::wstring finalPathOf(std::wstring path) {
    // The bound ends a ring of links, which would otherwise be followed for ever; after 32 hops
    // the answer is empty.
    for (int hop = 0; hop < 32; ++hop) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A name that does not exist is also an end of the chain. A link to a missing file thus
        // yields that file's path, and a write can create it.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return path;
        path = linkTargetOf(path);
        if (path.empty())
            return {};
    }
    return {};
}

// Probes with a file that vanishes when closed: the folder's permissions alone do not say
// whether this user may create files there.
bool canWriteIn(const std::wstring& folder) {
    // The process id and the counting name keep probes of several running programs apart, and
    // CREATE_NEW makes sure that no existing file is opened and then deleted on closing.
    const std::wstring probe = joined(
        folder, temporary_names::nextStored<wchar_t>(L"varnel-write-test", GetCurrentProcessId()));
    Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

std::wstring localAppData() {
    wchar_t buffer[MAX_PATH] = {};
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed, at least MAX_PATH. The test thus accepts only a value that fitted
    // completely.
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return buffer;
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer) ==
        S_OK)
        return buffer;
    return {};
}

// A program below Program Files is an installed one: it keeps the user's files in the user's own
// folder even when this user may write beside it (an administrator, or Wine).
bool insideProgramFiles(const std::wstring& folder) {
    for (const int id : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t buffer[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, id, nullptr, 0, buffer) != S_OK)
            continue;
        const std::wstring base = buffer;
        // The character after the base must be a separator, so "C:\Program Files Extra\x" is not
        // taken for something below "C:\Program Files". The size test keeps that index inside the
        // text, and the comparison ignores case as Windows does with names.
        if (!base.empty() && folder.size() > base.size() &&
            (folder[base.size()] == L'\\' || folder[base.size()] == L'/') &&
            CompareStringOrdinal(folder.c_str(), int(base.size()), base.c_str(), int(base.size()),
                                 TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// "c:" and "C: [label]" -> L"C:"; anything else is not a drive letter.
std::wstring driveLetterOf(const std::string& drive) {
    // Only the first two characters are judged, which is what lets a label follow the colon. The
    // letter is raised by hand, without the locale having a say.
    if (drive.size() < 2 || drive[1] != ':')
        return {};
    const char letter = drive[0];
    if (letter >= 'a' && letter <= 'z')
        return {wchar_t(letter - 'a' + 'A'), L':'};
    if (letter >= 'A' && letter <= 'Z')
        return {wchar_t(letter), L':'};
    return {};
}

// One FindFirstFileW pass: names and types from the attributes it returns, no lookup per file.
FolderListing readFolder(const std::string& folder, bool firstOnly, ListingProgress& progress) {
    FolderListing listing;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = joined(widen(folder), L"*");
    // An empty card reader must not raise the system's "insert a disk" box.
    DWORD oldMode = 0;
    // The mode belongs to this thread only and is put back on each way out after the search has
    // opened or failed.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    // The basic level leaves out the short 8.3 names, and the large fetch asks for more entries
    // per request, which saves round trips on network folders.
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        SetThreadErrorMode(oldMode, nullptr);
        // An empty folder has no entries at all only at a root; elsewhere "." is always there.
        const DWORD attributes = GetFileAttributesW(widen(folder).c_str());
        if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return listing;
        listing.status = ListingStatus::Failed;
        listing.error = int(error);
        listing.message = errorText(error);
        return listing;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const DWORD attributes = found.dwFileAttributes;
        EntryType type = EntryType::File;
        // The folder test comes first. The link attribute is not looked at: a link to a folder is
        // listed as a folder and a link to a file as a file.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            type = EntryType::Folder;
        else if (attributes & FILE_ATTRIBUTE_DEVICE)
            type = EntryType::Other;
        listing.entries.push_back({narrow(name), type, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                                   (attributes & FILE_ATTRIBUTE_SYSTEM) != 0});
        progress.advance();
        if (firstOnly)
            break;
    } while (FindNextFileW(search, &found));
    // Must be read right after the loop, as FindClose and the calls after it may change the last
    // error. FindNextFileW returns false both at the end and on a failure, and only this code
    // tells them apart.
    const DWORD error = GetLastError();
    FindClose(search);
    SetThreadErrorMode(oldMode, nullptr);
    // After stopping at the first entry the last error means nothing, so it is not judged. If the
    // search broke off half-way, the entries read so far are dropped: a partial list could pass
    // for the whole folder.
    if (!firstOnly && error != ERROR_NO_MORE_FILES) {
        listing.status = ListingStatus::Failed;
        listing.error = int(error);
        listing.message = errorText(error);
        listing.entries.clear();
    }
    return listing;
}

// "C:\data" -> "C:", "\\host\share\x" -> "\\host\share": what one hung server or drive blocks.
std::string volumeKeyOf(const std::string& folder) {
    // Folders on one drive or one share get the same key, so one that hangs holds up the others
    // there but not those elsewhere.
    if (folder.size() >= 2 && folder[1] == ':')
        return folder.substr(0, 2);
    if (folder.size() > 2 && (folder[0] == '\\' || folder[0] == '/') &&
        (folder[1] == '\\' || folder[1] == '/')) {
        // In "\\host\share\x" the search from 2 finds the separator at 6, the next one from 7
        // finds 12, and the first 12 characters are the key. When no further separator follows,
        // end stays npos and the whole text is the key.
        size_t end = folder.find_first_of("\\/", 2);
        if (end != std::string::npos)
            end = folder.find_first_of("\\/", end + 1);
        return folder.substr(0, end);
    }
    return folder;
}

// Each listing runs on a worker thread and is waited for as long as entries keep coming; one
// that reads nothing for the bound is abandoned, and its drive answers NotAnswering at once
// until that call has returned.
class BoundedLister {
public:
    // The lambda holds its own copy of folder because the worker may still be reading after this
    // call has given up and returned. ERROR_SEM_TIMEOUT is the system error handed over for the
    // case of no answer.
    FolderListing list(const std::string& folder, bool firstOnly) {
        return calls_.run(
            volumeKeyOf(folder),
            [folder, firstOnly](ListingProgress& progress) {
                return readFolder(folder, firstOnly, progress);
            },
            int(ERROR_SEM_TIMEOUT));
    }

private:
    BoundedListings calls_{folderAnswerBound};
};

class WindowsFiles final : public Files {
public:
    // The folder of the running executable, which does not depend on the current folder; that one
    // is only the fallback when the system gives no module path.
    std::string programFolder() override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
            if (length == 0)
                return workingFolder();
            // A path that does not fit is cut and the result equals the buffer's size, so only a
            // smaller length is complete. The buffer then grows from 260 to 520 characters and so
            // on.
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
        return narrow(folderOf(buffer));
    }

    // Chooses between the program's own folder and "Varnel" below the user's local application
    // data. Each failure on the way to the latter falls back to the program folder, so the caller
    // gets a folder in any case, though perhaps one that cannot be written. The call may create a
    // folder and files.
    std::string configFolder() override {
        const std::string program = programFolder();
        const std::wstring programWide = widen(program);
        if (!insideProgramFiles(programWide) && canWriteIn(programWide))
            return program;
        const std::wstring base = localAppData();
        if (base.empty())
            return program;
        const std::wstring user = joined(base, L"Varnel");
        // A folder left by an earlier run is the usual case and no failure.
        if (!CreateDirectoryW(user.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return program;
        // Carries config1.ini to config5.ini over from the program folder. A file the user already
        // has is never overwritten, so his changes outlive later starts. A source that cannot be
        // read is passed over, and a failed write does not stop the start.
        for (int n = 1; n <= 5; ++n) {
            const std::wstring name = L"config" + std::to_wstring(n) + L".ini";
            if (platform::exists(joined(user, name)))
                continue;
            if (const auto bytes = readFile(narrow(joined(programWide, name)), nullptr))
                writeFileAtomically(narrow(joined(user, name)), *bytes);
        }
        return narrow(user);
    }

    // The current folder belongs to the whole process, so this changes what relative paths mean
    // for all threads.
    FileResult setWorkingFolder(const std::string& folder) override {
        if (!SetCurrentDirectoryW(widen(folder).c_str()))
            return FileResult::failure("Cannot open " + folder + ": " + errorText(GetLastError()));
        return FileResult::success();
    }

    std::string workingFolder() override {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        std::wstring buffer(size, L'\0');
        const DWORD length = GetCurrentDirectoryW(size, buffer.data());
        // The first call returns a size with the terminator, the second a length without it. If
        // another thread moved to a longer path in between, the length is not below size and the
        // result is empty rather than half filled.
        buffer.resize(length < size ? length : 0);
        return narrow(buffer);
    }

    // Returns the whole file or nothing, never a part. An empty file gives an empty string, which
    // is not the same as no value. whyNot may be null and is written only on refusal.
    std::optional<std::string> readFile(const std::string& path, std::string* whyNot) override {
        const auto refuse = [whyNot](std::string why) -> std::optional<std::string> {
            if (whyNot)
                *whyNot = std::move(why);
            return std::nullopt;
        };
        // All sharing is allowed, so reading does not stop another program from writing, renaming
        // or replacing the file meanwhile.
        Handle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid())
            return refuse(errorText(GetLastError()));
        // A device (CON, NUL, COM1) or a pipe: reading one could wait for ever or never end.
        if (GetFileType(file.get()) != FILE_TYPE_DISK)
            return refuse("Is a device or a pipe, not an ordinary file");
        std::string bytes;
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
                return refuse(errorText(GetLastError()));
            if (got == 0)
                break;
            bytes.append(buffer, got);
            // The cap counts the bytes read, whatever size the file claims.
            if (bytes.size() > StoredFileLimit)
                return refuse("Is larger than " + std::to_string(StoredFileLimit / 1024) +
                              " KiB, more than a file of this kind ever holds");
        }
        return bytes;
    }

    // Replaces the file as a whole: a reader finds the old bytes or the new ones, not a mixture.
    // The order matters: find the real target, refuse what cannot be replaced, write and flush the
    // temporary file, close it, then swap.
    FileResult writeFileAtomically(const std::string& path, const std::string& bytes) override {
        std::wstring target = widen(path);
        // A path that ends in a separator names a folder and would leave an empty name for the
        // temporary file.
        if (target.empty() || isSeparator(target.back()))
            return FileResult::failure("Cannot write \"" + path + "\": not a file name");
        DWORD attributes = GetFileAttributesW(target.c_str());
        // A link is kept: the file it leads to is replaced.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            target = finalPathOf(target);
            if (target.empty())
                return FileResult::failure("Cannot write " + path +
                                           ": Is a link to a file that cannot be opened");
            // The checks below must judge the file the link leads to, not the link. If that file
            // does not exist, the write creates it.
            attributes = GetFileAttributesW(target.c_str());
        }
        const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
        if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FileResult::failure("Cannot write " + path + ": it is a folder");
        // Refused by the attribute itself, also for a user whom the system would let.
        if (replacing && (attributes & FILE_ATTRIBUTE_READONLY))
            return FileResult::failure("Cannot write " + path + ": Is read-only");

        // A file held open by another program, or one marked read-only, cannot be replaced:
        // found out before anything is written, so no temporary file is ever left behind.
        if (replacing) {
            // Asks for the rights that replacing needs, only to see whether they are granted. The
            // handle is closed at the end of this block, before the replacement itself.
            Handle old(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!old.valid())
                return cannotWrite(path, GetLastError());
            if (GetFileType(old.get()) != FILE_TYPE_DISK)
                return FileResult::failure("Cannot write " + path +
                                           ": Is a device or a pipe, not an ordinary file");
        }

        const std::wstring folder = folderOf(target);
        // Done only after the refusals above, and in the folder of the final target, where the
        // temporary files for that name are made.
        removeLeftovers(folder, nameOf(target));
        std::wstring temporary;
        Handle file;
        for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
            temporary =
                joined(folder, temporary_names::nextStored(nameOf(target), GetCurrentProcessId()));
            // CREATE_NEW fails if the name is taken, so nobody else's file is overwritten. Only
            // that error leads to another name; others, such as missing rights, would repeat and
            // are reported at once.
            file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS)
                return cannotWrite(path, GetLastError());
        }
        if (!file.valid())
            return cannotWrite(path, ERROR_FILE_EXISTS);

        // The handle must be closed before the deletion: the file was opened without sharing, so
        // DeleteFileW would fail while it is open. The error code arrives as an argument and is
        // not changed by either call.
        auto fail = [&](DWORD error) {
            file.close();
            DeleteFileW(temporary.c_str());
            return cannotWrite(path, error);
        };
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            // WriteFile counts in 32 bits, so data goes out in pieces of at most 1 GiB: 2.5 GiB
            // would take pieces of 1, 1 and 0.5. The loop goes on by what was really written,
            // which may be less than the piece.
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
            DWORD written = 0;
            if (!WriteFile(file.get(), data, chunk, &written, nullptr))
                return fail(GetLastError());
            data += written;
            left -= written;
        }
        // The swap must not come before the data: without the flush a power cut could leave the
        // new name with missing contents and the old file gone.
        if (!FlushFileBuffers(file.get()))
            return fail(GetLastError());
        // Closed before the swap, since the unshared handle would block both ReplaceFileW and the
        // move.
        file.close();

        // ReplaceFileW keeps the old file's attributes and permissions; some file systems do
        // not offer it, and a plain move then does the replacing.
        if (replacing && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return FileResult::success();
        // Kept now because MoveFileExW sets its own error.
        const DWORD replaceError = replacing ? GetLastError() : ERROR_SUCCESS;
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return FileResult::success();
        // When a file was being replaced, the first error is reported, not that of the fallback
        // move.
        return fail(replacing ? replaceError : GetLastError());
    }

    FileResult copyFile(const std::string& source, const std::string& destination) override {
        return windows_files::copyFile(source, destination);
    }

    std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                           const std::string& destinationFolder,
                                           std::function<void()> whileWaiting) override {
        return windows_files::beginCopy(sourceFolder, destinationFolder, std::move(whileWaiting));
    }

    FileResult createFolder(const std::string& path) override {
        return windows_files::createFolder(path);
    }

    // True for a plain visible file that exists now. The name is judged before the disk is asked,
    // so "C:\dir\" and bare drives are refused without a system call.
    bool isNormalFile(const std::string& path) override {
        const std::wstring wide = widen(path);
        const std::wstring name = nameOf(wide);
        // Wildcards stand for many files and cannot be part of a Windows file name.
        if (name.empty() || name.find_first_of(L"*?") != std::wstring::npos)
            return false;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE));
    }

    bool sameFile(const std::string& a, const std::string& b) override {
        return windows_files::sameFile(a, b);
    }

    FolderListing listFolder(const std::string& folder) override {
        return lister_.list(folder, false);
    }

    // Reads up to the first entry only and then drops it, so the caller learns from the status
    // whether the folder can be opened, without waiting for a long listing.
    FolderListing probeFolder(const std::string& folder) override {
        FolderListing probe = lister_.list(folder, true);
        probe.entries.clear();
        return probe;
    }

    std::vector<DriveInfo> listDrives() override {
        std::vector<DriveInfo> drives;
        const DWORD size = GetLogicalDriveStringsW(0, nullptr);
        std::wstring roots(size, L'\0');
        const DWORD length = GetLogicalDriveStringsW(size, roots.data());
        // The length leaves out the final terminator: for C: and D: the text is "C:\", NUL, "D:\",
        // NUL, which makes 8. If the list has grown since the first call, it is dropped.
        roots.resize(length < size ? length : 0);

        // An empty card reader must not raise the system's "insert a disk" box.
        DWORD oldMode = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
        for (size_t at = 0; at < roots.size();) {
            // Building from the pointer stops at the next NUL. "C:\" has 3 characters, so the next
            // root starts at 0 + 3 + 1 = 4.
            const std::wstring root = roots.c_str() + at;
            at += root.size() + 1;
            if (root.size() < 2 || root[1] != L':')
                continue;
            const std::wstring name = root.substr(0, 2);
            std::wstring description;
            if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
                wchar_t remote[MAX_PATH] = {};
                DWORD remoteSize = MAX_PATH;
                // A remembered connection that is down still counts, so the share's name can be
                // shown. The buffer starts as zeros, so the description stays empty if nothing was
                // written.
                const DWORD result = WNetGetConnectionW(name.c_str(), remote, &remoteSize);
                if (result == NO_ERROR || result == ERROR_CONNECTION_UNAVAIL)
                    description = remote;
            } else {
                wchar_t label[MAX_PATH + 1] = {};
                // A drive without a medium fails here and is still listed, only without a
                // description.
                if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                          nullptr, nullptr, 0))
                    description = label;
            }
            drives.push_back({narrow(name), narrow(root), narrow(description)});
        }
        SetThreadErrorMode(oldMode, nullptr);
        return drives;
    }

    // Takes the forms driveLetterOf knows; any other text is returned as it came. When the system
    // gives no answer, the drive's root is used.
    std::string currentFolderOfDrive(const std::string& drive) override {
        const std::wstring letter = driveLetterOf(drive);
        if (letter.empty())
            return drive;
        // "C:" alone names the folder the process keeps current on drive C.
        const DWORD size = GetFullPathNameW(letter.c_str(), 0, nullptr, nullptr);
        if (size == 0)
            return narrow(letter + L"\\");
        std::wstring buffer(size, L'\0');
        const DWORD length = GetFullPathNameW(letter.c_str(), size, buffer.data(), nullptr);
        // As in workingFolder, a length that is not below size means the folder changed between
        // the two calls; the empty text then leads to the root.
        buffer.resize(length < size ? length : 0);
        if (buffer.empty())
            return narrow(letter + L"\\");
        // "C:\" has exactly 3 characters and keeps its separator, while "C:\data\" becomes
        // "C:\data".
        if (buffer.size() > 3 && isSeparator(buffer.back()))
            buffer.pop_back(); // only a root ends with a separator
        return narrow(buffer);
    }

private:
    // One lister for the object's whole life: it must remember between calls which drives have not
    // answered yet.
    BoundedLister lister_;
};

} // namespace

std::unique_ptr<Files> makeFiles() {
    return std::make_unique<WindowsFiles>();
}

} // namespace platform
