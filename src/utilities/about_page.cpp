/*
 * Fills in the About page: its fixed text, and three buttons that each hand their work to a free
 * function. The links go through ShellOpen and the tool through StartSysInfo, both using the
 * services bundle held here by reference, which must outlive the page.
 */
#include "utilities/about_page.h"

#include "platform/services.h"
#include "utilities/shell_open.h"
#include "utilities/sys_info.h"

#include <QAbstractButton>

namespace utilities {

QString aboutText() {
    return QStringLiteral("This program was developed to try and make file transfer \r\n"
                          "over small networks easier for the general user. It is also \r\n"
                          "very handy for the more advanced user.\r\n"
                          "The mapping of network drives can be saved using the \r\n"
                          "configure page. To stay informed with updates to this \r\n"
                          "program and others I have created please visit my Home \r\n"
                          "Page on a regular basis.\r\n");
}

AboutPage::AboutPage(QAbstractButton* sysInfo, QAbstractButton* email, QAbstractButton* website,
                     std::function<std::uintptr_t()> ownerWindow, platform::Services& services,
                     QObject* parent)
    : QObject(parent), ownerWindow_(std::move(ownerWindow)), services_(services) {
    // Each button may be null; it is then left unconnected and the others still work.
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
    // The window handle is asked for at the click, not kept from construction. With no function
    // given, 0 goes to the shell as the owner.
    ShellOpen(services_.shell, ownerWindow_ ? ownerWindow_() : 0, SupportLink);
}

void AboutPage::cmdWebsite_Click() {
    ShellOpen(services_.shell, ownerWindow_ ? ownerWindow_() : 0, HomePageLink);
}

} // namespace utilities
