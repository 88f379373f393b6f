#pragma once

#include "transfer/copy_progress_window.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QAbstractButton;
class DriveListBox;
class DirListBox;
class FileListBox;

namespace platform {
class Files;
class Dialogs;
} // namespace platform

namespace transfer {

struct Pane {
    DriveListBox* drive = nullptr;
    DirListBox* dir = nullptr;
    FileListBox* file = nullptr;
    QAbstractButton* createFolder = nullptr; // Command20 (left), Command21 (right)
};

struct TransferControls {
    Pane left;
    Pane right;
    QAbstractButton* copyRight = nullptr; // Command16
    QAbstractButton* copyLeft = nullptr;  // Command17
};

// The transfer page: each pane's drive, folder and file lists kept in step, folder creation in
// either pane, and copying the selected files across with the copy-progress window Form3.
class TransferPage : public QObject {
    Q_OBJECT
public:
    TransferPage(const TransferControls& controls, platform::Files& files,
                 platform::Dialogs& dialogs, QObject* parent = nullptr);
    ~TransferPage() override;

    // Re-reads the six lists in the order Drive2, Drive1, Dir2, Dir1, File1, File2, each once
    // (a pane that a lost drive or folder moved meanwhile is not read again), and shows each
    // message about them once.
    void Refresh();

    // Form3, created by the first copy; null until then.
    CopyProgressWindow* progressWindow() const { return progressWindow_; }

private:
    enum Side { Left = 0, Right = 1 };
    // The last drive entry and folder a pane showed that could be read; where it goes back to.
    struct Readable {
        QString drive;
        QString folder;
    };

    void driveChanged(Side side);
    void folderFailed(Side side, const QString& why);
    void tell(const QString& text);
    static QString notAnswering(const QString& drive);
    void folderChanged(Side side);
    void goBack(Side side);
    void createFolder(Side side);
    void copyFiles(FileListBox* source, FileListBox* destination);
    void sweepProgressBar();

    TransferControls controls_;
    platform::Files& files_;
    platform::Dialogs& dialogs_;
    std::array<Pane, 2> panes_;
    std::array<Readable, 2> readable_;
    std::array<bool, 2> goingBack_{false, false};
    bool refreshing_ = false;
    std::array<bool, 2> refreshed_{false, false};
    QStringList shownThisRefresh_;
    // Owned by the copy buttons' window, which may go first.
    QPointer<CopyProgressWindow> progressWindow_;
};

} // namespace transfer
