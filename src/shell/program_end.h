#pragma once

#include <QList>
#include <QObject>
#include <functional>

class QWidget;

namespace shell {

class Form1;

// Whether a top-level window keeps the program running: a visible ordinary window or dialog
// does; hidden windows (the copy-progress window between copies), tooltips and menus do not.
bool keepsProgramRunning(const QWidget* window);

// The program ends once the main window has been unloaded and none of the other windows keeps
// it running.
bool programShouldEnd(bool mainWindowUnloaded, const QList<QWidget*>& topLevelWindows);

// Watches the application's windows and ends the event loop when programShouldEnd says so.
// Closing the Path Information window while the main window sits hidden in the notification
// area therefore never ends the program, which QApplication::quitOnLastWindowClosed would do.
class ProgramEnd : public QObject {
    Q_OBJECT
public:
    // quit ends the event loop; QCoreApplication::quit when not given.
    explicit ProgramEnd(Form1& mainWindow, std::function<void()> quit = {},
                        QObject* parent = nullptr);
    ~ProgramEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleCheck();
    void check();

    bool mainUnloaded_ = false;
    bool checkPending_ = false;
    bool ended_ = false;
    std::function<void()> quit_;
};

} // namespace shell
