#pragma once
// A private X server on a display number it picks itself, optionally with a window manager
// (icewm); both stopped by PID, and ended by the kernel when the test dies. Plain C++, for tests
// and benchmarks alike; x_display.h runs a Qt test on it.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Starts a program in this process's environment; with `quiet` its output goes to /dev/null.
// The child gets SIGTERM when the test dies (a failed QApplication aborts): otherwise Xvfb and
// icewm would live on holding CTest's output pipe, and a quick failure would show as a timeout.
inline pid_t spawnProgram(const std::vector<std::string>& argv, bool quiet = false) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
                ::_exit(127);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to `seconds` for the child `pid`; a child still running then is killed. True when
// it exited with 0.
inline bool waitForEnd(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (got < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

// Runs a program to its end; true when it exits with 0. One that has not ended within `seconds`
// (xdotool's --sync waits for ever for a window that never becomes active) is killed, and the
// test's log says which it was.
inline bool runToEnd(const std::vector<std::string>& argv, int seconds = 30) {
    const pid_t pid = spawnProgram(argv);
    if (pid <= 0)
        return false;
    const auto started = std::chrono::steady_clock::now();
    const bool ok = waitForEnd(pid, seconds);
    if (!ok && std::chrono::steady_clock::now() - started >= std::chrono::seconds(seconds)) {
        std::string line;
        for (const auto& arg : argv)
            line += (line.empty() ? "" : " ") + arg;
        std::fprintf(stderr, "runToEnd: '%s' did not end within %d s and was killed\n",
                     line.c_str(), seconds);
    }
    return ok;
}

class XDisplay {
public:
    ~XDisplay() { stop(); }

    // Empty when the server runs; else why not. With `quiet` the server's messages are dropped.
    std::string start(bool quiet = false) {
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        // Only the abstract socket: its name is private to the network namespace, where Xvfb
        // picks a free number. The socket file in /tmp/.X11-unix is shared by all namespaces, so
        // a server of another namespace with the same number would replace ours, and our
        // clients could reach that server instead. No reset when the last client leaves: the
        // first xprop below can come and go before icewm connects, and the reset would then
        // run while icewm and the QApplication open their connections.
        server_ =
            spawnProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp", "-nolisten", "unix", "-noreset"},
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
            // "window id #": xprop's answer while the property is missing ends in "window" too.
            if (runToEnd(
                    {"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id #'"}))
                return {};
            ::usleep(50000);
        }
        return "icewm did not take the screen";
    }

    void stop() {
        for (pid_t* pid : {&manager_, &server_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                waitForEnd(*pid, 10);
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
