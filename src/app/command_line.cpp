#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "0"
#endif

namespace app {
namespace {

struct Parser {
    QCommandLineParser parser;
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

    Parser() {
        parser.setApplicationDescription(QString::fromLatin1(description));
        parser.addOption(version);
        parser.addOption(savePassword);
        parser.addOption(forgetPassword);
    }
};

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
    Parser p;
    p.parser.parse(QCoreApplication::arguments()); // errors are reported once Qt has its own
    if (p.parser.isSet(p.help)) {
        print(stdout, p.parser.helpText());
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        print(stdout, QStringLiteral("Varnel %1\n%2\n")
                          .arg(QLatin1String(VARNEL_VERSION), QString::fromLatin1(description)));
        return 0;
    }
    return std::nullopt;
}

std::optional<int> rejectUnknownArguments(const QStringList& arguments) {
    Parser p;
    if (!p.parser.parse(arguments)) {
        print(stderr,
              QStringLiteral("varnel: %1\nTry 'varnel --help'.\n").arg(p.parser.errorText()));
        return 2;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("varnel: unexpected argument '%1'\nTry 'varnel --help'.\n")
                          .arg(p.parser.positionalArguments().constFirst()));
        return 2;
    }
    return std::nullopt;
}

} // namespace app
