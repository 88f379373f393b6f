/*
 * Copies single files, creates folders and tells whether two paths are one file. A copy passes
 * through fixed stages: the source is checked, both identities are compared, the destination name
 * is judged, the bytes go to a temporary name beside the destination, and a move puts them in
 * place. Win32 error codes pass through writeFailure or checkSource, which choose the user's text
 * and mark whether later files would fail too. Sessions reach the same functions through
 * WindowsCopyHooks. A CopyProgress pointer, where given, carries signs of life out and the request
 * to stop in.
 */
#include "platform/windows/file_copy.h"

#include "platform/copy_session.h"
#include "platform/copy_texts.h"
#include "platform/file_copy_worker.h"
#include "platform/temporary_names.h"
#include "platform/windows/files_wide.h"

#include <windows.h>

#include <memory>

namespace platform::windows_files {
namespace {

using windows_fs::errorText;
using windows_fs::joined;

std::wstring wide(const std::string& text) {
    return windows_fs::widen(text);
}

// The last part of a path, for messages: "C:\data\new" gives "new", and text without a separator
// comes back whole.
std::string nameOf(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The folder in which the temporary file is made: "C:\dir\a.txt" gives "C:\dir", "C:\a.txt" gives
// "C:\", and a bare "a.txt" gives ".". Dropping the separator from "C:\" would turn it into "C:",
// which means the current folder of that drive instead of its root.
std::wstring folderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L".";
    std::wstring folder = path.substr(0, separator + 1);
    // Keep the separator only for a root ("C:\", "\\host\share\"), where it is part of the name.
    if (folder.size() > 1 && !(folder.size() == 3 && folder[1] == L':'))
        folder.pop_back();
    return folder;
}

// The wide API reads a path only up to its first NUL, so "a\0b" would quietly act on "a". Callers
// refuse such text before widening it.
bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// What the file system uses to tell files apart, whatever path leads to them. Two hard links to
// one file are therefore equal. The zeros are only placeholders until identityOf has returned
// true.
struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// Fills identity only on success and leaves it untouched otherwise. Asking for attributes alone,
// with all sharing allowed, lets it open files that others are using, and the backup flag lets it
// open folders as well.
bool identityOf(const std::wstring& path, Identity& identity) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (ok)
        identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

bool operator==(const Identity& a, const Identity& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

// Failures after which every later file into the same place would fail too: the network or
// the device has gone.
bool isLost(DWORD error) {
    // ERROR_PATH_NOT_FOUND is not in this list because its meaning depends on the side:
    // checkSource takes it for a source that has gone, while copyFile sets destinationLost itself
    // when CopyFileExW reports it.
    switch (error) {
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NO_NETWORK:
    case ERROR_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
        return true;
    default:
        return false;
    }
}

// Turns a failed step on the destination into a result. A full disk gets its own text and is not
// marked as lost here, since a smaller file may still fit.
FileResult writeFailure(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return FileResult::failure(copy_texts::noSpace);
    FileResult result = FileResult::failure(copy_texts::couldNotCopy(errorText(error)));
    result.destinationLost = isLost(error);
    return result;
}

// Refuses what is not a file on a disk (a device, a pipe, a folder) before anything is read.
FileResult checkSource(const std::wstring& path) {
    // Without the backup flag a folder could not be opened at all and would be reported as
    // unreadable; with it, the folder reaches the attribute test below and gets the right message.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileResult::failure(copy_texts::noLongerExists);
        FileResult result = FileResult::failure(copy_texts::cannotRead(errorText(error)));
        // The flag is also set when the source side has gone, because the remaining files of that
        // copy would meet the same error.
        result.destinationLost = isLost(error);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle type is tested first, so file information is only requested from a disk file. If
    // that request fails, the source counts as not ordinary.
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    if (!regular)
        return FileResult::failure(copy_texts::notOrdinary);
    return FileResult::success();
}

// CopyFileExW calls this as the copy moves on. Each call counts as a sign of life, and
// PROGRESS_CANCEL makes CopyFileExW fail and delete its partial file. The resulting error is not a
// "file exists" one, so the retry loop in copyFile ends with it.
DWORD CALLBACK reportProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                              DWORD, HANDLE, HANDLE, LPVOID data) {
    auto* progress = static_cast<CopyProgress*>(data);
    if (!progress)
        return PROGRESS_CONTINUE;
    progress->advance();
    return progress->abandoned() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

} // namespace

FileResult copyFile(const std::string& source, const std::string& destination) {
    return copyFile(source, destination, nullptr);
}

FileResult copyFile(const std::string& source, const std::string& destination,
                    CopyProgress* progress) {
    if (hasNul(source) || hasNul(destination))
        return FileResult::failure(copy_texts::fileNameNotValid);
    const std::wstring from = wide(source);
    const std::wstring to = wide(destination);

    // A link to a file is copied as the file; a device, pipe or folder is refused.
    if (FileResult checked = checkSource(from); !checked.ok)
        return checked;
    Identity sourceId;
    // The source may vanish between checkSource and this second opening, so the same "not found"
    // errors are told apart again.
    if (!identityOf(from, sourceId)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileResult::failure(copy_texts::noLongerExists);
        return FileResult::failure(copy_texts::cannotRead(errorText(error)));
    }
    if (progress)
        progress->advance();

    // Opening follows links, so a link at the destination that leads to the source is caught.
    Identity destinationId;
    // A destination that does not exist yet cannot be opened, which simply means that there is
    // nothing to collide with. Hard links to the source are caught here too.
    if (identityOf(to, destinationId) && destinationId == sourceId)
        return FileResult::failure(copy_texts::ontoItself);
    // The attributes of the name itself: a link (reparse point) there is replaced by the copy,
    // never followed, so its target is neither written nor judged.
    const DWORD destinationAttributes = GetFileAttributesW(to.c_str());
    const bool exists = destinationAttributes != INVALID_FILE_ATTRIBUTES;
    const bool link = exists && (destinationAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // A link to a folder carries the directory attribute itself, so it is refused here as well;
    // only links to files go on to be replaced.
    if (exists && (destinationAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileResult::failure(copy_texts::folderInTheWay);
    // Tested before the copy starts, so a read-only destination costs no copying of a large file
    // first. A link's own read-only attribute is not tested.
    if (exists && !link && (destinationAttributes & FILE_ATTRIBUTE_READONLY))
        return FileResult::failure(copy_texts::readOnly);

    const std::wstring folder = folderOf(to);
    std::wstring temporary;
    // Starting with "exists" lets the loop run its first attempt; after that only a name collision
    // leads to another one.
    DWORD error = ERROR_FILE_EXISTS;
    // COPY_FILE_FAIL_IF_EXISTS makes the temporary name exclusively ours.
    for (int attempt = 0;
         attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
         ++attempt) {
        // The temporary file lies in the destination's own folder so that the final step is a
        // rename there and not a second copy across volumes.
        temporary = joined(folder, temporary_names::windowsCopy());
        error = CopyFileExW(from.c_str(), temporary.c_str(), reportProgress, progress, nullptr,
                            COPY_FILE_FAIL_IF_EXISTS)
                    ? ERROR_SUCCESS
                    : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        if (error == ERROR_FILE_NOT_FOUND)
            return FileResult::failure(copy_texts::noLongerExists);
        FileResult result = writeFailure(error);
        // A folder that has gone (a share disconnected under us) is gone for every file.
        if (error == ERROR_PATH_NOT_FOUND)
            result.destinationLost = true;
        return result;
    }
    // Drops the finished temporary file and reports why. DeleteFileW refuses read-only files,
    // hence the attribute reset first. Callers pass GetLastError() as the argument, so the code is
    // read before these calls can change it.
    auto discard = [&](DWORD why) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
        return writeFailure(why);
    };

    // An old file is only replaced once its successor is on disk; a new name needs no flush,
    // since the source is still there. A read-only source gives a read-only copy, which can be
    // opened for flushing only after lifting the attribute for a moment.
    if (exists && !link) {
        const DWORD copiedAttributes = GetFileAttributesW(temporary.c_str());
        if (copiedAttributes != INVALID_FILE_ATTRIBUTES &&
            (copiedAttributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(temporary.c_str(),
                               copiedAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return discard(GetLastError());
        const bool flushed = FlushFileBuffers(handle) != 0;
        // Read before CloseHandle, which may overwrite the thread's last error.
        const DWORD flushError = GetLastError();
        CloseHandle(handle);
        if (!flushed)
            return discard(flushError);
        // Puts back the read-only attribute lifted for the flush, so the copy ends with the
        // attributes CopyFileExW gave it.
        if (copiedAttributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(temporary.c_str(), copiedAttributes);
    }

    // The last point at which giving up leaves the old destination in place; after the move there
    // is no way back.
    if (progress && progress->abandoned())
        return discard(ERROR_OPERATION_ABORTED);
    // MOVEFILE_COPY_ALLOWED is not given, so the system fails the move rather than falling back to
    // copying bytes over the destination. Write-through makes the call wait until the move has
    // reached the disk.
    if (!MoveFileExW(temporary.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(GetLastError());
    return FileResult::success();
}

// Looks at the folder itself, not at its subfolders. A folder that cannot be searched and one
// without matches both give 0.
int removeCopyLeftovers(const std::string& folder, CopyProgress* progress) {
    if (hasNul(folder))
        return 0;
    const std::wstring where = wide(folder);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(
        joined(where, std::wstring(temporary_names::windowsCopyPrefix) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        if (progress)
            progress->advance();
        // The wildcard only narrows the search; the full name test decides. The continue still
        // runs FindNextFileW in the loop's condition, so the search moves on.
        if (!temporary_names::isWindowsCopy(found.cFileName) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        const std::wstring path = joined(where, found.cFileName);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); // a read-only source's copy
        if (DeleteFileW(path.c_str()))
            ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

// Decides by the form of the path first, as two leading separators need no system call. "C:\data"
// is taken to its volume root "C:\" and judged by the drive type.
bool isRemoteFolder(const std::string& folder) {
    const std::wstring path = wide(folder);
    if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
        (path[1] == L'\\' || path[1] == L'/'))
        return true; // \\server\share
    wchar_t root[MAX_PATH];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH))
        return true; // cannot tell: treat it as one that may hang
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}

namespace {

// Hands the session's calls to the functions of this namespace. It has no fields, so calls from
// different threads share nothing through it.
class WindowsCopyHooks final : public CopyHooks {
public:
    bool isRemoteFolder(const std::string& folder) override {
        // The namespace must be named: inside the class the plain name would find this method and
        // call itself without end. The same holds for copyFile below.
        return windows_files::isRemoteFolder(folder);
    }
    void removeLeftovers(const std::string& folder, CopyProgress& progress) override {
        removeCopyLeftovers(folder, &progress);
    }
    FileResult copyFile(const std::string& source, const std::string& destination,
                        CopyProgress* progress) override {
        return windows_files::copyFile(source, destination, progress);
    }
};

} // namespace

std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                       const std::string& destinationFolder,
                                       std::function<void()> whileWaiting) {
    return WatchedCopySession::begin(std::make_shared<WindowsCopyHooks>(), sourceFolder,
                                     destinationFolder, std::move(whileWaiting));
}

FileResult createFolder(const std::string& path) {
    if (hasNul(path))
        return FileResult::failure(copy_texts::folderNameNotValid);
    // CreateDirectoryW makes only the last folder of the path; a missing parent is a failure and
    // is not created.
    if (CreateDirectoryW(wide(path).c_str(), nullptr))
        return FileResult::success();
    const DWORD error = GetLastError();
    // The system gives the same answer whether a file or a folder holds the name.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return FileResult::failure(copy_texts::alreadyExists(nameOf(path)));
    return FileResult::failure(copy_texts::folderNotCreated(errorText(error)));
}

// The tests run from left to right, so identities are compared only after both have been filled.
bool sameFile(const std::string& a, const std::string& b) {
    Identity first, second;
    return !hasNul(a) && !hasNul(b) && identityOf(wide(a), first) && identityOf(wide(b), second) &&
           first == second;
}

} // namespace platform::windows_files
