#pragma once

#include <optional>

namespace app {

// The program's own description, shown in --help, --version and the desktop entry.
inline constexpr const char* description = "For easy file transfers over small networks.";

// Answers the command line before any window or display exists: --help, --help-all and
// --version are printed to standard output (exit code 0); an unknown option, or an option
// without its value, is reported on standard error (exit code 2). Qt's own options
// (-platform, -style, ...) are accepted and left for QApplication; other arguments (a file
// that a file manager hands over, say) are ignored. Nothing means start.
std::optional<int> answerWithoutDisplay(int argc, char* argv[]);

} // namespace app
