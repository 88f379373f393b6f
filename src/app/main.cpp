#include "app/password_command.h"
#include "components/fonts.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "shell/program_end.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The password commands work on the terminal only: no display, no window.
    if (const std::optional<int> status = app::runPasswordCommand(argc, argv))
        return *status;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    // ProgramEnd decides when the program ends; a start-up message box closing before the
    // main window is shown must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(varnel);
    registerClassicFonts();

    platform::RealServices services;
    shell::Form1 form1(services.services());
    shell::ProgramEnd programEnd(form1);
    form1.show();
    return application.exec();
}
