#pragma once

#include <QComboBox>

namespace platform {
class Files;
}

// The drive list: every drive of the machine (on Linux the root file system, mounted volumes and
// the mapped drives), each shown as its name and its label or network path.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Where the drives come from; without it the list shows only the root folder.
    void setFiles(platform::Files* files);

    // The selected drive as shown: its name, possibly followed by its label or network path.
    QString Drive() const;
    void setDrive(const QString& drive);
    // Re-reads the drives present and keeps the selected one when it is still there.
    void Refresh();

signals:
    // The user (or setDrive) selected another drive.
    void Change();

private:
    platform::Files* files_ = nullptr;
};
