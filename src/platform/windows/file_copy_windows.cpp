#include "platform/windows/file_copy.h"

#include "platform/windows/files_wide.h"

#include <windows.h>

#include <cstdint>
#include <random>

namespace platform::windows_files {
namespace {

using windows_fs::errorText;

std::wstring wide(const std::string& text) {
    return windows_fs::widen(text);
}

std::string nameOf(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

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

bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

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

FileResult writeFailure(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return FileResult::failure("There is not enough space on the destination drive.");
    return FileResult::failure("The file could not be copied: " + errorText(error) + ".");
}

} // namespace

FileResult copyFile(const std::string& source, const std::string& destination) {
    if (hasNul(source) || hasNul(destination))
        return FileResult::failure("The file name is not valid.");
    const std::wstring from = wide(source);
    const std::wstring to = wide(destination);

    Identity sourceId;
    if (!identityOf(from, sourceId)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileResult::failure("The file no longer exists.");
        return FileResult::failure("The file cannot be read: " + errorText(error) + ".");
    }
    const DWORD sourceAttributes = GetFileAttributesW(from.c_str());
    if (sourceAttributes != INVALID_FILE_ATTRIBUTES &&
        (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileResult::failure("Only ordinary files can be copied.");

    // Opening follows links, so a link at the destination that leads to the source is caught.
    Identity destinationId;
    if (identityOf(to, destinationId) && destinationId == sourceId)
        return FileResult::failure("The file cannot be copied onto itself.");
    const DWORD destinationAttributes = GetFileAttributesW(to.c_str());
    if (destinationAttributes != INVALID_FILE_ATTRIBUTES &&
        (destinationAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileResult::failure("A folder of the same name is in the way.");
    if (destinationAttributes != INVALID_FILE_ATTRIBUTES &&
        (destinationAttributes & FILE_ATTRIBUTE_READONLY))
        return FileResult::failure("The file at the destination is read-only.");

    const std::wstring folder = folderOf(to);
    const bool root = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
    std::random_device seed;
    std::mt19937 random(seed());
    std::wstring temporary;
    DWORD error = ERROR_FILE_EXISTS;
    // COPY_FILE_FAIL_IF_EXISTS makes the temporary name exclusively ours.
    for (int attempt = 0;
         attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
         ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%08x", unsigned(random()));
        temporary = folder + (root ? L"" : L"\\") + L"~varnel-copy-" + suffix + L".tmp";
        error = CopyFileExW(from.c_str(), temporary.c_str(), nullptr, nullptr, nullptr,
                            COPY_FILE_FAIL_IF_EXISTS)
                    ? ERROR_SUCCESS
                    : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        if (error == ERROR_FILE_NOT_FOUND)
            return FileResult::failure("The file no longer exists.");
        return writeFailure(error);
    }
    auto discard = [&](DWORD why) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
        return writeFailure(why);
    };

    // An old file is only replaced once its successor is on disk; a new name needs no flush,
    // since the source is still there. A read-only source gives a read-only copy, which can be
    // opened for flushing only after lifting the attribute for a moment.
    if (destinationAttributes != INVALID_FILE_ATTRIBUTES) {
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
        const DWORD flushError = GetLastError();
        CloseHandle(handle);
        if (!flushed)
            return discard(flushError);
        if (copiedAttributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(temporary.c_str(), copiedAttributes);
    }

    if (!MoveFileExW(temporary.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(GetLastError());
    return FileResult::success();
}

FileResult createFolder(const std::string& path) {
    if (hasNul(path))
        return FileResult::failure("The folder name is not valid.");
    if (CreateDirectoryW(wide(path).c_str(), nullptr))
        return FileResult::success();
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return FileResult::failure("A folder or file named \"" + nameOf(path) +
                                   "\" already exists.");
    return FileResult::failure("The folder could not be created: " + errorText(error) + ".");
}

bool sameFile(const std::string& a, const std::string& b) {
    Identity first, second;
    return !hasNul(a) && !hasNul(b) && identityOf(wide(a), first) && identityOf(wide(b), second) &&
           first == second;
}

} // namespace platform::windows_files
