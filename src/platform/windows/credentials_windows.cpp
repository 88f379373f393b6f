#include "platform/credentials.h"

#include <windows.h>

#include <cstdio>

namespace platform::credentials {

bool available() {
    return false;
}

void attachTerminal() {
    // A GUI program started from a console window writes to that console.
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

std::optional<std::string> readLine(const char*, bool) {
    return std::nullopt;
}

// Windows keeps network passwords in its own credential store, which its file-sharing client
// reads at connect time; cmdkey is the system's own tool for it.
Outcome save(const std::string& server, const std::string&, const std::string&,
             const std::string&) {
    return {false, "On Windows, store the password in the Windows credential store: cmdkey "
                   "/add:" +
                       server +
                       " /user:DOMAIN\\NAME /pass (or Control Panel, Credential "
                       "Manager, Windows Credentials)."};
}

Outcome forget(const std::string& server) {
    return {false, "On Windows, remove the password from the Windows credential store: cmdkey "
                   "/delete:" +
                       server + "."};
}

void wipe(std::string& secret) {
    ::SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

} // namespace platform::credentials
