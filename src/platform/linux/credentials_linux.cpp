#include "platform/credentials.h"

#include "platform/linux/keyring.h"

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform::credentials {
namespace {

// Restores the terminal's echo however the read ends.
class EchoOff {
public:
    explicit EchoOff(bool active) : active_(active && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_;
};

} // namespace

bool available() {
    return true;
}

void attachTerminal() {}

std::optional<std::string> readLine(const char* prompt, bool hidden) {
    const bool terminal = ::isatty(STDIN_FILENO);
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    EchoOff echo(terminal && hidden);
    std::string line;
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF) {
            if (line.empty())
                return std::nullopt;
            break;
        }
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

Outcome save(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password) {
    const keyring::Status status = keyring::store(server, user, domain, password);
    if (status == keyring::Status::Done)
        return {true, "Stored the password of " + (domain.empty() ? "" : domain + "\\") + user +
                          " for the shares of " + server + " in the desktop keyring."};
    return {false, std::string("Could not store the password: ") + keyring::describe(status) + "."};
}

Outcome forget(const std::string& server) {
    int removed = 0;
    const keyring::Status status = keyring::forget(server, removed);
    if (status == keyring::Status::Done)
        return {true, "Removed " + std::to_string(removed) + " stored password" +
                          (removed == 1 ? "" : "s") + " for " + server + "."};
    if (status == keyring::Status::NotFound)
        return {false, "No password is stored for " + server + "."};
    return {false,
            std::string("Could not remove the password: ") + keyring::describe(status) + "."};
}

void wipe(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
    secret.clear();
}

} // namespace platform::credentials
