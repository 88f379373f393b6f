#include "app/display.h"

#include "platform/qt/window_system.h"

#include <QList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace app {
namespace {

// What Qt says while the display is being opened, held until it is known to be open (Qt's
// message handler is a plain function for the whole process, so is what it holds).
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;

void holdWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt gives up here when no window system could be started: say it plainly and end
        // without the core dump of its abort.
        const QByteArray line =
            platform::noDisplayMessage(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"))
                .toLocal8Bit() +
            '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages.append(
        {type, context.file, context.line, context.function, context.category, text});
}

bool namesPlatform(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-')
            ++argument;
        if (std::strcmp(argument, "-platform") == 0 ||
            std::strncmp(argument, "-platform=", 10) == 0)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<QApplication> openDisplay(int argc, char* argv[]) {
    // QApplication keeps the count and the list, and the texts they point to.
    static int count = 0;
    static std::vector<char*> arguments;
    static char platformOption[] = "-platform";
    static QByteArray windowSystem;

    arguments.assign(argv, argv + argc);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !namesPlatform(argc, argv)) {
        windowSystem =
            platform::preferredWindowSystem(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
        if (!windowSystem.isEmpty())
            arguments.insert(arguments.begin() + 1, {platformOption, windowSystem.data()});
    }
    count = int(arguments.size());
    arguments.push_back(nullptr);

    const QtMessageHandler previous = qInstallMessageHandler(holdWhileOpening);
    auto application = std::make_unique<QApplication>(count, arguments.data());
    qInstallMessageHandler(previous);
    for (const HeldMessage& held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(held.file.constData(), held.line,
                                         held.function.constData(), held.category.constData());
        qt_message_output(held.type, context, held.text);
    }
    return application;
}

} // namespace app
