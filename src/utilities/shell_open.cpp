#include "utilities/shell_open.h"

#include "platform/shell.h"

namespace utilities {

void ShellOpen(platform::Shell& shell, std::uintptr_t ownerWindow, const std::string& target) {
    // A shell that cannot open the link shows nothing and changes nothing.
    shell.openLink(ownerWindow, target, "c:\\");
}

} // namespace utilities
