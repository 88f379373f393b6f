#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The system's store of network passwords, for the terminal commands that fill and empty it:
// the desktop keyring on Linux (where GVfs looks before it asks), the credential store on
// Windows. Nothing here keeps a password anywhere else.
namespace platform::credentials {

struct Outcome {
    bool ok = false;
    std::string message; // what to tell the user; never holds the password
};

// Makes the terminal that started the program usable for prompts and messages (on Windows a
// GUI program has none of its own).
void attachTerminal();

// The longest line of input that the commands take, in bytes without its line end.
inline constexpr std::size_t LineLimit = 1024;

// One line from the terminal, typed without echo when hidden; from standard input, without a
// prompt, when that is not a terminal. Nothing at the end of the input. Of a line longer than
// LineLimit only enough is read to return more than LineLimit bytes: the caller refuses it.
std::optional<std::string> readLine(const char* prompt, bool hidden);

// Stores user (with domain when not empty) and password for every share of server.
Outcome save(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password);

// Removes what is stored for server.
Outcome forget(const std::string& server);

// Overwrites a password held in memory once it is no longer needed.
void wipe(std::string& secret);

} // namespace platform::credentials
