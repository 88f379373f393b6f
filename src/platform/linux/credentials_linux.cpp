/*
 * Reads a line from standard input, with the echo off on request, and hands passwords to the
 * desktop keyring, turning its status into a sentence for the user. A hidden read holds an EchoOff
 * for as long as it lasts; this changes the terminal settings and three signal handlers and puts
 * both back when it goes out of scope. A second copy of the settings at namespace level serves the
 * signal handler, which has no access to the object.
 */
#include "platform/credentials.h"

#include "platform/linux/keyring.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform::credentials {
namespace {

// The terminal settings to put back if the user interrupts a hidden read.
termios savedTerminal;

void restoreAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // With the default action back in place, the raised signal ends the process, and its parent
    // sees that signal as the cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Turns the terminal's echo off for one read and back on however the read ends, Ctrl+C too.
class EchoOff {
public:
    // When tcgetattr fails, active_ stays false and the destructor leaves terminal and handlers
    // alone.
    explicit EchoOff(bool active) : active_(active && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_)
            return;
        // Filled before the handlers are installed, because a signal may arrive right after and
        // would restore whatever is here.
        savedTerminal = saved_;
        previousInt_ = std::signal(SIGINT, restoreAndStop);
        previousTerm_ = std::signal(SIGTERM, restoreAndStop);
        previousHup_ = std::signal(SIGHUP, restoreAndStop);
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still shows the newline, so output after the hidden entry starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
        std::signal(SIGHUP, previousHup_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    // Must stay declared before active_: members are initialised in this order, and active_'s
    // initialiser fills saved_, which a later {} would zero again.
    termios saved_{};
    bool active_;
    void (*previousInt_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
    void (*previousHup_)(int) = SIG_DFL;
};

} // namespace

void attachTerminal() {}

std::optional<std::string> readLine(const char* prompt, bool hidden) {
    const bool terminal = ::isatty(STDIN_FILENO);
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    EchoOff echo(terminal && hidden);
    if (terminal) {
        // The prompt goes to stderr, so it stays visible and out of the data when stdout is
        // redirected.
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    std::string line;
    // Room for the longest line and its '\r': a typed password is not left behind in freed,
    // regrown buffers.
    line.reserve(LineLimit + 2);
    while (line.size() < LineLimit + 2) {
        const int c = std::fgetc(stdin);
        if (c == EOF) {
            // End of input counts as "no line" only when nothing was read; an unterminated last
            // line is returned, and an empty line gives "".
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

// The volatile writes cannot be optimised away as writes to a dying string could. They come before
// clear(), which sets the size that bounds the loop to 0.
void wipe(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
    secret.clear();
}

} // namespace platform::credentials
