#pragma once
// Runs a Qt test on a private X server (x_server.h), optionally with a window manager.

#include "support/x_server.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <string>

namespace testsupport {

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
