#include "platform/factories.h"

#include "platform/error_codes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// The answers of ShellExecuteA, so callers read them the same on every platform.
constexpr std::intptr_t Accepted = 42; // above 32
constexpr std::intptr_t NotStarted = 0;
constexpr std::intptr_t FileNotFound = error::FileNotFound;
constexpr std::intptr_t PathNotFound = error::PathNotFound;

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Searches PATH the way a shell would, except that empty entries (the current folder) are
// skipped: a link must never run a program that happens to lie in the working folder.
std::string findOnPath(const std::string& program) {
    const char* env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        std::string candidate = dir + '/' + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// Callers written for Windows name a drive root ("c:\"); here that is the file system's root.
std::string workingFolderFor(const std::string& folder) {
    if (folder.empty())
        return "/";
    bool driveLetter =
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
        folder.size() >= 2 && folder[1] == ':';
    if (driveLetter &&
        (folder.size() == 2 || (folder.size() == 3 && (folder[2] == '\\' || folder[2] == '/'))))
        return "/";
    return folder;
}

// The started program is nobody's to wait for; a detached thread collects its exit status so
// that it never lingers as a zombie.
void reapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts `program` with exactly the arguments given (argv[0] included), never through a shell,
// in its own session with default signal handling. Returns 0 or the errno of the failure.
int spawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc == 0)
        reapInBackground(pid);
    return rc;
}

bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

class LinuxShell final : public Shell {
public:
    std::intptr_t openLink(std::uintptr_t, const std::string& target,
                           const std::string& workingFolder) override {
        // A target that xdg-open would read as an option, or one cut short by a zero byte, is
        // not a link.
        if (target.empty() || target.front() == '-' || hasNul(target) || hasNul(workingFolder))
            return FileNotFound;
        std::string opener = findOnPath("xdg-open");
        if (opener.empty())
            return FileNotFound;
        int rc = spawnDetached(opener, {"xdg-open", target}, workingFolderFor(workingFolder));
        if (rc == 0)
            return Accepted;
        return (rc == ENOENT || rc == ENOTDIR) ? PathNotFound : NotStarted;
    }

    bool startProgram(const std::string& programPath) override {
        if (programPath.empty() || hasNul(programPath))
            return false;
        return spawnDetached(programPath, {programPath}, {}) == 0;
    }
};

} // namespace

std::unique_ptr<Shell> makeShell() {
    return std::make_unique<LinuxShell>();
}

} // namespace platform
