#include "components/cached_icon_style.h"
#include "components/fonts.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "shell/program_end.h"

#include <QApplication>

int main(int argc, char* argv[]) {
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
