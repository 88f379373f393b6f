#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QAbstractButton;

namespace platform {
struct Services;
}

namespace utilities {

// The About page's buttons: cmdSysInfo starts the system-information tool, cmdEmail and
// cmdWebsite open the support links. ownerWindow gives the main window's native handle.
class AboutPage : public QObject {
    Q_OBJECT
public:
    AboutPage(QAbstractButton* sysInfo, QAbstractButton* email, QAbstractButton* website,
              std::function<std::uintptr_t()> ownerWindow, platform::Services& services,
              QObject* parent = nullptr);
};

} // namespace utilities
