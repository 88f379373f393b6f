#pragma once

#include "drives/drive_table.h"
#include "shell/close_reason.h"
#include "shell/window_modes.h"

#include <QWidget>
#include <memory>

namespace Ui {
class Form1;
}
namespace platform {
struct Services;
}
namespace drives {
class DriveConfiguration;
class DriveButtons;
} // namespace drives
namespace transfer {
class TransferPage;
}
namespace netbrowse {
class PathInformation;
}
namespace utilities {
class AboutPage;
}
class TrayIcon;

namespace shell {

// The main window, which is the program: its start-up, its two sizes, hiding to and showing
// from the notification area, the close and what is stored then, and the refusal of a log-off.
// It builds the subsystems and hands each the controls and services it needs.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Runs the start-up: the window is ready to be shown when this returns.
    explicit Form1(platform::Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    // Decides a close: shows the log-off message and returns true (refused) when the logon is
    // ending, else returns false and the close goes on.
    bool QueryUnload(CloseReason reason);
    // Closes the window for this reason, as a close from the system would (used when the
    // program is ended by signal: the task manager's close).
    void closeAs(CloseReason reason);
    // Shows the window again, from the notification area or minimised, in front of the others.
    void bringToFront();

    // Whether the window has been closed for good (Unload ran).
    bool isUnloaded() const { return unloaded_; }

signals:
    // Unload has run: the states are stored and the notification-area icon is gone.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Centred across the screen by the outer frame; the frame is known once the window is
    // mapped, so the first showing centres again when the frame turns out wider.
    void centreHorizontally();
    void centreByFrame();
    int frameChecks_ = 0;
    void Load();
    void Unload();
    void setSizeMode(const SizeMode& mode);
    void tabClicked();
    void hideWindow();
    void showFromNotificationArea();
    void storeIndicators();

    std::unique_ptr<Ui::Form1> ui_;
    platform::Services& services_;
    drives::DriveButtonTable table_;
    std::unique_ptr<drives::DriveConfiguration> configuration_;
    drives::DriveButtons* driveButtons_ = nullptr;
    transfer::TransferPage* transferPage_ = nullptr;
    netbrowse::PathInformation* pathInformation_ = nullptr;
    utilities::AboutPage* aboutPage_ = nullptr;
    TrayIcon* trayIcon_ = nullptr;
    bool unloaded_ = false;
    CloseReason closeReason_ = CloseReason::UserOrProgram; // of the close under way
};

} // namespace shell
