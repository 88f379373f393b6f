#pragma once

#include <QObject>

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

private:
    TransferControls controls_;
    platform::Files& files_;
    platform::Dialogs& dialogs_;
};

} // namespace transfer
