#pragma once

namespace shell {

// Why the main window is about to close.
enum class CloseReason {
    UserOrProgram, // Exit, the window's close button, a close from code
    TaskManager,   // another program asked the window to close
    LogonEnding,   // the system is logging the user off, restarting or shutting down
};

// Only the end of the user's logon is refused: the connections are remembered for the next
// logon, so the user is asked to close the program and decide about them first.
constexpr bool refusesClose(CloseReason reason) {
    return reason == CloseReason::LogonEnding;
}

} // namespace shell
