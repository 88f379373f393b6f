#include "platform/factories.h"
#include "platform/windows/file_copy.h"
#include "platform/windows/files_wide.h"

#include <windows.h>

#include <shlobj.h>

namespace platform {
namespace {

using windows_fs::errorText;
using windows_fs::narrow;
using windows_fs::widen;

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close() { reset(INVALID_HANDLE_VALUE); }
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

std::wstring folderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L".";
    // A root keeps its separator: "C:\".
    if (separator == 2 && path[1] == L':')
        return path.substr(0, 3);
    return path.substr(0, separator);
}

std::wstring nameOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && isSeparator(folder.back()))
        return folder + name;
    return folder + L"\\" + name;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileResult cannotWrite(const std::string& path, DWORD error) {
    return FileResult::failure("Cannot write " + path + ": " + errorText(error));
}

std::wstring temporaryNameFor(const std::wstring& folder, const std::wstring& name) {
    static unsigned counter = 0;
    return joined(folder, L"." + name + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + L"-" +
                              std::to_wstring(GetTickCount64() % 1000000));
}

// Probes with a file that vanishes when closed: the folder's permissions alone do not say
// whether this user may create files there.
bool canWriteIn(const std::wstring& folder) {
    const std::wstring probe = temporaryNameFor(folder, L"varnel-write-test");
    Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

std::wstring localAppData() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return buffer;
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer) ==
        S_OK)
        return buffer;
    return {};
}

// "c:" and "C: [label]" -> L"C:"; anything else is not a drive letter.
std::wstring driveLetterOf(const std::string& drive) {
    if (drive.size() < 2 || drive[1] != ':')
        return {};
    const char letter = drive[0];
    if (letter >= 'a' && letter <= 'z')
        return {wchar_t(letter - 'a' + 'A'), L':'};
    if (letter >= 'A' && letter <= 'Z')
        return {wchar_t(letter), L':'};
    return {};
}

class WindowsFiles final : public Files {
public:
    std::string programFolder() override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
            if (length == 0)
                return workingFolder();
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
        return narrow(folderOf(buffer));
    }

    std::string configFolder() override {
        const std::string program = programFolder();
        const std::wstring programWide = widen(program);
        if (canWriteIn(programWide))
            return program;
        const std::wstring base = localAppData();
        if (base.empty())
            return program;
        const std::wstring user = joined(base, L"Varnel");
        if (!CreateDirectoryW(user.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return program;
        for (int n = 1; n <= 5; ++n) {
            const std::wstring name = L"config" + std::to_wstring(n) + L".ini";
            if (exists(joined(user, name)))
                continue;
            if (const auto bytes = readFile(narrow(joined(programWide, name)), nullptr))
                writeFileAtomically(narrow(joined(user, name)), *bytes);
        }
        return narrow(user);
    }

    FileResult setWorkingFolder(const std::string& folder) override {
        if (!SetCurrentDirectoryW(widen(folder).c_str()))
            return FileResult::failure("Cannot open " + folder + ": " + errorText(GetLastError()));
        return FileResult::success();
    }

    std::string workingFolder() override {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        std::wstring buffer(size, L'\0');
        const DWORD length = GetCurrentDirectoryW(size, buffer.data());
        buffer.resize(length < size ? length : 0);
        return narrow(buffer);
    }

    std::optional<std::string> readFile(const std::string& path, std::string* whyNot) override {
        Handle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (whyNot)
                *whyNot = errorText(GetLastError());
            return std::nullopt;
        }
        std::string bytes;
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
                if (whyNot)
                    *whyNot = errorText(GetLastError());
                return std::nullopt;
            }
            if (got == 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }

    FileResult writeFileAtomically(const std::string& path, const std::string& bytes) override {
        const std::wstring target = widen(path);
        if (target.empty() || isSeparator(target.back()))
            return FileResult::failure("Cannot write \"" + path + "\": not a file name");
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
        if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FileResult::failure("Cannot write " + path + ": it is a folder");

        // A file held open by another program, or one marked read-only, cannot be replaced:
        // found out before anything is written, so no temporary file is ever left behind.
        if (replacing) {
            Handle old(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!old.valid())
                return cannotWrite(path, GetLastError());
        }

        const std::wstring folder = folderOf(target);
        std::wstring temporary;
        Handle file;
        for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
            temporary = temporaryNameFor(folder, nameOf(target));
            file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS)
                return cannotWrite(path, GetLastError());
        }
        if (!file.valid())
            return cannotWrite(path, ERROR_FILE_EXISTS);

        auto fail = [&](DWORD error) {
            file.close();
            DeleteFileW(temporary.c_str());
            return cannotWrite(path, error);
        };
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
            DWORD written = 0;
            if (!WriteFile(file.get(), data, chunk, &written, nullptr))
                return fail(GetLastError());
            data += written;
            left -= written;
        }
        if (!FlushFileBuffers(file.get()))
            return fail(GetLastError());
        file.close();

        // ReplaceFileW keeps the old file's attributes and permissions; some file systems do
        // not offer it, and a plain move then does the replacing.
        if (replacing && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return FileResult::success();
        const DWORD replaceError = replacing ? GetLastError() : ERROR_SUCCESS;
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return FileResult::success();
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

    bool isNormalFile(const std::string& path) override {
        const std::wstring wide = widen(path);
        const std::wstring name = nameOf(wide);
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

    std::vector<DriveInfo> listDrives() override {
        std::vector<DriveInfo> drives;
        const DWORD size = GetLogicalDriveStringsW(0, nullptr);
        std::wstring roots(size, L'\0');
        const DWORD length = GetLogicalDriveStringsW(size, roots.data());
        roots.resize(length < size ? length : 0);

        // An empty card reader must not raise the system's "insert a disk" box.
        DWORD oldMode = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
        for (size_t at = 0; at < roots.size();) {
            const std::wstring root = roots.c_str() + at;
            at += root.size() + 1;
            if (root.size() < 2 || root[1] != L':')
                continue;
            const std::wstring name = root.substr(0, 2);
            std::wstring description;
            if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
                wchar_t remote[MAX_PATH] = {};
                DWORD remoteSize = MAX_PATH;
                const DWORD result = WNetGetConnectionW(name.c_str(), remote, &remoteSize);
                if (result == NO_ERROR || result == ERROR_CONNECTION_UNAVAIL)
                    description = remote;
            } else {
                wchar_t label[MAX_PATH + 1] = {};
                if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                          nullptr, nullptr, 0))
                    description = label;
            }
            drives.push_back({narrow(name), narrow(root), narrow(description)});
        }
        SetThreadErrorMode(oldMode, nullptr);
        return drives;
    }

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
        buffer.resize(length < size ? length : 0);
        if (buffer.empty())
            return narrow(letter + L"\\");
        if (buffer.size() > 3 && isSeparator(buffer.back()))
            buffer.pop_back(); // only a root ends with a separator
        return narrow(buffer);
    }
};

} // namespace

std::unique_ptr<Files> makeFiles() {
    return std::make_unique<WindowsFiles>();
}

} // namespace platform
