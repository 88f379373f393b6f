#pragma once
// A private X server for tests that need a real display, on a display number it picks itself,
// optionally with a window manager (icewm); both stopped by PID. runOnXDisplay() runs a test
// there.

#include <QApplication>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

inline pid_t spawnProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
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

    // Empty when the server runs; else why not.
    std::string start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        server_ = spawnProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp"});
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

// Runs the Qt Test object `Test` with a QApplication on a private display, with the window
// manager when `windowManager` is set; reports SKIP with the reason when it cannot be had.
template <class Test> int runOnXDisplay(int argc, char** argv, bool windowManager) {
    XDisplay display;
    std::string why = display.start();
    if (why.empty() && windowManager)
        why = display.startWindowManager();
    if (!why.empty()) {
        std::printf("SKIP   : %s %s\n", Test::staticMetaObject.className(), why.c_str());
        return 0;
    }
    ::setenv("DISPLAY", display.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    return result;
}

} // namespace testsupport
