/*
 * Opens links through the Windows shell and starts programs as new processes, behind the Shell
 * interface that makeShell hands out. The two calls share no state and report differently:
 * openLink passes on the raw ShellExecuteA number, startProgram a plain bool.
 */
#include "platform/factories.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {
namespace {

class WindowsShell final : public Shell {
public:
    std::intptr_t openLink(std::uintptr_t ownerWindow, const std::string& target,
                           const std::string& workingFolder) override {
        HINSTANCE rc = ::ShellExecuteA(reinterpret_cast<HWND>(ownerWindow), nullptr, target.c_str(),
                                       nullptr, workingFolder.c_str(), SW_SHOWNORMAL);
        // The handle is really a number: above 32 means success, anything lower is an error code.
        return reinterpret_cast<std::intptr_t>(rc);
    }

    bool startProgram(const std::string& programPath) override {
        // c_str() would end at an embedded NUL and name a shorter, different path, so such a path
        // is refused.
        if (programPath.empty() || programPath.find('\0') != std::string::npos)
            return false;
        // The program file is named exactly; the command line carries it quoted, so a path
        // with blanks never starts "C:\Program.exe" instead.
        std::string commandLine = "\"" + programPath + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessA(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &startup, &process))
            return false;
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return true;
    }
};

} // namespace

std::unique_ptr<Shell> makeShell() {
    return std::make_unique<WindowsShell>();
}

} // namespace platform
