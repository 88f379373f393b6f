#pragma once

#include <optional>
#include <string>

// The terminal commands that keep a share's password where the system's file-sharing client
// looks for it, as Windows' cmdkey does:
//   varnel --save-password '\\server\share'    asks for user, domain and password
//   varnel --forget-password '\\server\share'  removes what was stored for that server
// They run before any window exists and need no display; --help lists them (command_line.cpp).
namespace app {

// The exit status when the arguments ask for one of the commands, nothing otherwise.
std::optional<int> runPasswordCommand(int argc, char* argv[]);

// Why a line given for `what` ("the user name", ...) cannot be stored as it is: a NUL byte,
// which the keyring would take as the end of the text, or more than
// platform::credentials::LineLimit bytes. Nothing when it can.
std::optional<std::string> refusalOf(const std::string& line, const char* what);

} // namespace app
