#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The desktop shell. Neither call waits for the program it starts.
class Shell {
public:
    virtual ~Shell() = default;

    // ShellExecuteA(owner, NULL, target, NULL, workingFolder, SW_SHOWNORMAL) on Windows;
    // xdg-open with the target as one argument on Linux. Returns the shell's answer (on
    // Windows a value above 32 means accepted), which callers may ignore.
    virtual std::intptr_t openLink(std::uintptr_t ownerWindow, const std::string& target,
                                   const std::string& workingFolder) = 0;
    // Starts the program file with its window shown normally. False when it cannot be started.
    virtual bool startProgram(const std::string& programPath) = 0;
};

} // namespace platform
