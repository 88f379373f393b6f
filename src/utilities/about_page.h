#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAbstractButton;

namespace platform {
struct Services;
}

namespace utilities {

// The maker's support mailbox and home page, opened by cmdEmail and cmdWebsite.
inline constexpr const char* SupportLink = "mailto:support@orlisk.example";
inline constexpr const char* HomePageLink = "http://www.orlisk.example/";

// The About page's text, seven lines each ended by CR LF.
QString aboutText();

// The About page's buttons: cmdSysInfo starts the system-information tool, cmdEmail and
// cmdWebsite open the support links. ownerWindow gives the main window's native handle.
class AboutPage : public QObject {
    Q_OBJECT
public:
    AboutPage(QAbstractButton* sysInfo, QAbstractButton* email, QAbstractButton* website,
              std::function<std::uintptr_t()> ownerWindow, platform::Services& services,
              QObject* parent = nullptr);

private:
    void cmdSysInfo_Click();
    void cmdEmail_Click();
    void cmdWebsite_Click();

    std::function<std::uintptr_t()> ownerWindow_;
    platform::Services& services_;
};

} // namespace utilities
