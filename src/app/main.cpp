#include "components/cached_icon_style.h"
#include "components/fonts.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "shell/program_end.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // X11: every flush through shared memory comes back as a completion event that wakes two
    // threads; the window is small, so sending its pixels on the connection costs less and the
    // scrolling banner wakes the program once a frame instead of three times. Ignored elsewhere.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    // ProgramEnd decides when the program ends; a start-up message box closing before the
    // main window is shown must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The drive and folder lists ask for their icons at every fill; look each one up once.
    QApplication::setStyle(new CachedIconStyle);
    Q_INIT_RESOURCE(varnel);
    registerClassicFonts();

    platform::RealServices services;
    shell::Form1 form1(services.services());
    shell::ProgramEnd programEnd(form1);
    form1.show();
    return application.exec();
}
