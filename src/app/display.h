#pragma once

#include <QApplication>

#include <memory>

namespace app {

// The application, on the window system that platform::preferredWindowSystem picks unless
// QT_QPA_PLATFORM or -platform names one. When no display can be opened it says so in one line
// on standard error and ends the process with exit code 1, where Qt itself would abort. The
// arguments are copied: the application keeps its copy for its life, as QApplication needs.
std::unique_ptr<QApplication> openDisplay(int argc, char* argv[]);

} // namespace app
