#include "utilities/about_page.h"

#include "platform/services.h"
#include "utilities/shell_open.h"
#include "utilities/sys_info.h"

#include <QAbstractButton>

namespace utilities {

AboutPage::AboutPage(QAbstractButton* sysInfo, QAbstractButton* email, QAbstractButton* website,
                     std::function<std::uintptr_t()> ownerWindow, platform::Services& services,
                     QObject* parent)
    : QObject(parent), ownerWindow_(std::move(ownerWindow)), services_(services) {
    if (sysInfo)
        connect(sysInfo, &QAbstractButton::clicked, this, &AboutPage::cmdSysInfo_Click);
    if (email)
        connect(email, &QAbstractButton::clicked, this, &AboutPage::cmdEmail_Click);
    if (website)
        connect(website, &QAbstractButton::clicked, this, &AboutPage::cmdWebsite_Click);
}

void AboutPage::cmdSysInfo_Click() {
    StartSysInfo(services_.registry, services_.files, services_.shell, services_.dialogs);
}

void AboutPage::cmdEmail_Click() {
    ShellOpen(services_.shell, ownerWindow_ ? ownerWindow_() : 0, SupportLink);
}

void AboutPage::cmdWebsite_Click() {
    ShellOpen(services_.shell, ownerWindow_ ? ownerWindow_() : 0, HomePageLink);
}

} // namespace utilities
