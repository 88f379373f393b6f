/*
 * Answers help, version and faulty options on the console and lets other starts go on.
 * answerWithoutDisplay builds a short-lived core application and then a Parser, whose construction
 * registers the program's options together with Qt's own from the table. The result of the parse
 * is tested in a fixed order: error, full help, help, version. The caller gets an exit code to end
 * with, or nothing; by then the core application is destroyed, so a QApplication can be created.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "0"
#endif

namespace app {
namespace {

// The options that QApplication takes for itself; listed by --help-all only.
struct QtOption {
    // Written without dashes; the parser takes -platform and --platform alike.
    const char* name;
    const char* valueName; // nullptr: takes no value
    const char* description;
};
constexpr QtOption qtOptions[] = {
    {"platform", "name[:options]", "The window system: xcb (X11) or wayland."},
    {"platformpluginpath", "path", "A folder with more window-system plugins."},
    {"platformtheme", "theme", "The desktop theme plugin."},
    {"plugin", "plugin", "Loads an input plugin."},
    {"display", "hostname:screen", "The X display (instead of DISPLAY)."},
    {"qwindowgeometry", "geometry", "The main window's place and size, as X11 writes them."},
    {"geometry", "geometry", "The same as -qwindowgeometry (X11)."},
    {"qwindowtitle", "title", "The main window's title."},
    {"title", "title", "The same as -qwindowtitle (X11)."},
    {"qwindowicon", "icon", "The main window's icon."},
    {"icon", "icon", "The same as -qwindowicon (X11)."},
    {"name", "name", "The name the X resources are looked up by."},
    {"session", "session", "Restores the desktop session of that name."},
    {"style", "style", "The widget style."},
    {"stylesheet", "file", "A Qt style sheet for every window."},
    {"reverse", nullptr, "Lays the windows out from right to left."},
    {"widgetcount", nullptr, "Reports the number of widgets at the end."},
};

struct Parser {
    QCommandLineParser parser;
    // Has to stay below parser: members are initialised in the order of their declaration, and
    // this one calls it. The call registers --help-all too, and both come ahead of the options
    // that the constructor adds.
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Displays version information.")};

    // Answered before this parser runs (app/password_command.h); listed for --help.
    QCommandLineOption savePassword{
        QStringLiteral("save-password"),
        QStringLiteral("Asks for user, domain and password and stores them in the desktop keyring "
                       "for the shares of that computer (the password from standard input when "
                       "that is no terminal)."),
        QStringLiteral("\\\\server\\share")};
    QCommandLineOption forgetPassword{
        QStringLiteral("forget-password"),
        QStringLiteral("Removes the passwords stored for that computer."),
        QStringLiteral("\\\\server\\share")};

    // listQtOptions: Qt's own options are shown in the help text, not only accepted.
    explicit Parser(bool listQtOptions) {
        // As Qt reads its own: -platform is one option, not -p -l -a ...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QString::fromLatin1(description));
        parser.addOption(version);
        parser.addOption(savePassword);
        parser.addOption(forgetPassword);
        for (const QtOption& qt : qtOptions) {
            // A null valueName becomes an empty string, by which Qt knows an option without a
            // value: -reverse stands alone, -style needs a value after it.
            QCommandLineOption option(QString::fromLatin1(qt.name),
                                      QString::fromLatin1(qt.description),
                                      QString::fromLatin1(qt.valueName));
            // A hidden option is parsed like the others; the flag changes the help text only.
            if (!listQtOptions)
                option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

// Converts to the locale's encoding and writes by length, so a percent sign in the text is never
// read as a format.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> answerWithoutDisplay(int argc, char* argv[]) {
    if (argc < 2)
        return std::nullopt; // the usual start: no parser, nothing in the way
    // A core application only: it opens no display, and the help text takes the program's
    // name from it.
    QCoreApplication core(argc, argv);
    Parser p(false);
    // parse() only reports a failure, where process() would print and end the program itself.
    // Errors are tested first: --help beside an unknown option gives the error and code 2.
    if (!p.parser.parse(QCoreApplication::arguments())) {
        print(stderr,
              QStringLiteral("varnel: %1\nTry 'varnel --help'.\n").arg(p.parser.errorText()));
        return 2;
    }
    if (p.parser.isSet(QStringLiteral("help-all"))) {
        // This second parser never parses anything; helpText() needs only the registered options,
        // here with Qt's own left visible.
        print(stdout, Parser(true).parser.helpText());
        return 0;
    }
    if (p.parser.isSet(p.help)) {
        print(stdout, p.parser.helpText());
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        print(stdout, QStringLiteral("Varnel %1\n%2\n")
                          .arg(QLatin1String(VARNEL_VERSION), QString::fromLatin1(description)));
        return 0;
    }
    // Qt's options and plain arguments arrive here with nothing printed, and the start continues.
    return std::nullopt;
}

} // namespace app
