#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Shell;
}

namespace utilities {

// Hands a link to the desktop shell once, to be opened with the program registered for its
// kind, from the drive root "c:\"; does not wait and does not look at the shell's answer.
void ShellOpen(platform::Shell& shell, std::uintptr_t ownerWindow, const std::string& target);

} // namespace utilities
