#include "platform/credentials.h"

#include <windows.h>

#include <wincred.h> // after windows.h, whose types it uses

#include <cstdio>
#include <vector>

// The Windows credential store's domain passwords, the entries that `cmdkey /add:SERVER` writes
// and that the file-sharing client uses when a connect passes no password.
namespace platform::credentials {
namespace {

// Turns the console's echo off for one read and back on however the read ends.
class EchoOff {
public:
    EchoOff(HANDLE input, bool active)
        : input_(input), active_(active && ::GetConsoleMode(input, &saved_)) {
        if (active_)
            ::SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (active_)
            ::SetConsoleMode(input_, saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_;
};

} // namespace

void attachTerminal() {
    // A GUI program started from a console window writes to that console.
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

std::optional<std::string> readLine(const char* prompt, bool hidden) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::nullopt;
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(input, &mode);
    EchoOff echo(input, console && hidden);
    if (console) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    std::string line;
    // Room for the longest line and its '\r': a typed password is not left behind in freed,
    // regrown buffers.
    line.reserve(LineLimit + 2);
    bool any = false;
    while (line.size() < LineLimit + 2) {
        char c = 0;
        DWORD read = 0;
        if (!::ReadFile(input, &c, 1, &read, nullptr) || read == 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (console && hidden)
        std::fputs("\n", stderr);
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

Outcome save(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password) {
    // Domain passwords are kept as UTF-16 text.
    std::vector<wchar_t> wide(password.size() + 1);
    const int length =
        password.empty()
            ? 0
            : ::MultiByteToWideChar(CP_ACP, 0, password.data(), static_cast<int>(password.size()),
                                    wide.data(), static_cast<int>(wide.size()));
    // Domain passwords name their account DOMAIN\user; without a domain the account is one of
    // the server's own.
    std::string account = (domain.empty() ? server : domain) + "\\" + user;
    CREDENTIALA credential{};
    credential.Type = CRED_TYPE_DOMAIN_PASSWORD;
    credential.TargetName = const_cast<char*>(server.c_str());
    credential.UserName = account.data();
    credential.CredentialBlob = reinterpret_cast<BYTE*>(wide.data());
    credential.CredentialBlobSize = static_cast<DWORD>(length * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    const bool stored = ::CredWriteA(&credential, 0);
    const DWORD failure = ::GetLastError();
    ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    if (stored)
        return {true, "Stored the password of " + account + " for the shares of " + server +
                          " in the Windows credential store."};
    return {false, "Could not store the password in the Windows credential store (error " +
                       std::to_string(failure) + ")."};
}

Outcome forget(const std::string& server) {
    if (::CredDeleteA(server.c_str(), CRED_TYPE_DOMAIN_PASSWORD, 0))
        return {true, "Removed the stored password for " + server + "."};
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_NOT_FOUND)
        return {false, "No password is stored for " + server + "."};
    return {false, "Could not remove the password from the Windows credential store (error " +
                       std::to_string(failure) + ")."};
}

void wipe(std::string& secret) {
    ::SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

} // namespace platform::credentials
