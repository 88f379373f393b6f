#pragma once

#include <QStringList>

#include <optional>

namespace app {

// The program's own description, shown in --help, --version and the desktop entry.
inline constexpr const char* description = "For easy file transfers over small networks.";

// Answers --help and --version (printed to standard output) before any window or display
// exists. Returns the exit code when the command line was answered, nothing when the program
// should start. Options of Qt itself (-platform, -style, ...) are left for QApplication.
std::optional<int> answerWithoutDisplay(int argc, char* argv[]);

// After QApplication has taken its own options: an unknown option or a stray argument is
// reported on standard error and gives the exit code 2; nothing means start.
std::optional<int> rejectUnknownArguments(const QStringList& arguments);

} // namespace app
