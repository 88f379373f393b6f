#include "app/command_line.h"
#include "app/display.h"
#include "app/password_command.h"
#include "components/cached_icon_style.h"
#include "components/fonts.h"
#include "platform/font_setup.h"
#include "platform/qt/translations.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "shell/instance_guard.h"
#include "shell/program_end.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The password commands work on the terminal only: no display, no window.
    if (const std::optional<int> status = app::runPasswordCommand(argc, argv))
        return *status;
    // --help, --version and unknown options are answered before anything opens a display.
    if (const std::optional<int> answered = app::answerWithoutDisplay(argc, argv))
        return *answered;

    // X11: every flush through shared memory comes back as a completion event that wakes two
    // threads; the window is small, so sending its pixels on the connection costs less and the
    // scrolling banner wakes the program once a frame instead of three times. Ignored elsewhere.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // After the last change to the environment made here.
    platform::startReadingFonts();
    const std::unique_ptr<QApplication> application = app::openDisplay(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
    // The desktop entry's name: Wayland compositors match the window to varnel.desktop by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("varnel"));
    platform::loadQtTranslations();
    // ProgramEnd decides when the program ends; a start-up message box closing before the
    // main window is shown must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The drive and folder lists ask for their icons at every fill; look each one up once.
    QApplication::setStyle(new CachedIconStyle);
    Q_INIT_RESOURCE(varnel);
    platform::finishReadingFonts();
    registerClassicFonts();

    // One instance per user session: a second start brings the first one's window forward.
    shell::InstanceGuard instanceGuard;
    if (instanceGuard.anotherInstanceRuns())
        return 0;

    platform::RealServices services;
    // SIGTERM, SIGHUP and SIGINT end the program from here on, a start-up box open or not.
    instanceGuard.listenForEnd(services.services().dialogs);
    shell::Form1 form1(services.services());
    if (!instanceGuard.guard(form1)) // later starts reach the window
        return 0;
    shell::ProgramEnd programEnd(form1);
    form1.show();
    return QApplication::exec();
}
