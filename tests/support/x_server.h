#pragma once
// A private X server on a display number it picks itself, optionally with a window manager
// (icewm); both stopped by PID. Plain C++, for tests and benchmarks alike; x_display.h runs a Qt
// test on it.

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

// Starts a program in this process's environment; with `quiet` its output goes to /dev/null.
inline pid_t spawnProgram(const std::vector<std::string>& argv, bool quiet = false) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (quiet) {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Runs a program to its end; true when it exits with 0.
inline bool runToEnd(const std::vector<std::string>& argv) {
    const pid_t pid = spawnProgram(argv);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class XDisplay {
public:
    ~XDisplay() { stop(); }

    // Empty when the server runs; else why not. With `quiet` the server's messages are dropped.
    std::string start(bool quiet = false) {
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        server_ = spawnProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp"},
                               quiet);
        ::close(fds[1]);
        if (server_ <= 0) {
            ::close(fds[0]);
            return "Xvfb cannot be started";
        }
        std::string display;
        pollfd wait{fds[0], POLLIN, 0};
        char buffer[32];
        while (display.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            display.append(buffer, size_t(got));
        }
        ::close(fds[0]);
        if (display.find('\n') == std::string::npos)
            return "Xvfb did not report its display";
        display.resize(display.find('\n'));
        display.insert(display.begin(), ':');
        display_ = std::move(display);
        return {};
    }

    // Starts icewm on the display and waits until it manages the screen; empty when it does.
    std::string startWindowManager() {
        ::setenv("DISPLAY", display_.c_str(), 1);
        manager_ = spawnProgram({"icewm"});
        if (manager_ <= 0)
            return "icewm cannot be started";
        for (int i = 0; i < 100; ++i) {
            if (runToEnd({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"}))
                return {};
            ::usleep(50000);
        }
        return "icewm did not take the screen";
    }

    void stop() {
        for (pid_t* pid : {&manager_, &server_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                ::waitpid(*pid, nullptr, 0);
                *pid = 0;
            }
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t server_ = 0;
    pid_t manager_ = 0;
    std::string display_;
};

} // namespace testsupport
