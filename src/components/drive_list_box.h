#pragma once

#include <QComboBox>

namespace platform {
class Files;
}

// The drive list: every drive of the machine (on Linux the root file system, mounted volumes and
// the mapped drives), each shown as its name and its label or network path, "F: [\\host\share]".
//
// It starts on the drive that holds the files service's working folder when it is given one
// (setFiles). Without a files service it lists only the root folder "/". Reading the drives
// never enters a mounted share, so a hung mount cannot block it.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Where the drives come from. Re-reads them and selects the drive of the working folder.
    void setFiles(platform::Files* files);

    // The selected drive as shown: its name, possibly followed by its label or network path.
    QString Drive() const;
    // The selected drive's name alone ("F:", "/", "/media/usb").
    QString driveName() const;
    // Selects a drive given as an entry, its name, or a drive letter in either case ("c:").
    // Raises Change when another drive is selected; an unknown drive changes nothing.
    void setDrive(const QString& drive);
    // Re-reads the drives present and keeps the selected one when it is still there. When it has
    // gone, selects the drive that holds the working folder and raises Change.
    void Refresh();

    // Selects the drive that holds `folder` without raising Change, so the list can follow a
    // folder list that had to stay where it was. False when no listed drive holds it.
    bool showDriveOf(const QString& folder);

    // The name part of a drive list entry: "F: [\\host\share]" -> "F:", "c:" -> "C:",
    // "/media/usb [USB]" -> "/media/usb".
    static QString driveNameOf(const QString& entry);
    // Whether the folder `folder` lies on the drive whose root is `root` (letters and network
    // paths compared without regard to case).
    static bool holds(const QString& root, const QString& folder);

signals:
    // The user (or setDrive, or a Refresh that lost the selected drive) selected another drive.
    void Change();

private:
    void fill(const QString& keepName, const QString& fallbackFolder);
    int indexOfName(const QString& name) const;
    int indexHolding(const QString& folder) const;

    platform::Files* files_ = nullptr;
};
