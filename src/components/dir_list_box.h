#pragma once

#include <QListWidget>

namespace platform {
class Files;
}

// The folder list: the open folder's ancestors from the root down to it (indented, with an
// open-folder icon), then its subfolders. Activating an entry (double click or Enter) opens
// that folder.
//
// It starts on the process's current folder at construction. A folder that cannot be read is
// never opened: the list stays on a folder it can show, lastError() tells why, and openFailed()
// is emitted so that the page holding the list can tell the user.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);

    // Where the drives and their current folders come from; without it the drive "/" is the only
    // one and its current folder is the process's.
    void setFiles(platform::Files* files);

    // The full path of the open folder, with the system's separators; a root ends with one
    // ("/", "C:\"), any other folder does not.
    QString Path() const { return path_; }
    // Opens a folder (a relative path is taken from the open folder). A drive list entry
    // ("F: [\\host\share]", "C:", "/", "/media/usb [USB]") opens the folder that the platform
    // keeps as current on that drive instead. Emits Change() when the open folder changed.
    // Returns false, with lastError() and openFailed(), when the folder cannot be read; the
    // list then stays where it was.
    bool setPath(const QString& path);
    // Like setPath, but `folder` is always a folder, never a drive: on Linux "/" and a mount
    // point open themselves rather than the current folder of their drive.
    bool openFolder(const QString& folder);
    // Re-reads the subfolders of the open folder, keeping the selected entry. When the open
    // folder cannot be read any more (a share gone, a medium taken out), opens its nearest
    // readable parent, or else the working folder, emits Change() and returns false.
    bool Refresh();

    // Why the last setPath, Refresh or activation failed; empty after a success.
    QString lastError() const { return lastError_; }

    // Entry i's folder, ancestors first (the root is entry 0), then the subfolders.
    QString folderAt(int row) const;
    // The row of the open folder (its last ancestor).
    int openRow() const { return openRow_; }

    // An absolute, cleaned path with the system's separators; a root keeps its separator.
    static QString cleanFolder(const QString& path, const QString& base = QString());

signals:
    // The open folder changed: the user opened another one, or Path was written.
    void Change();
    // A folder could not be opened; `why` is a sentence for the user.
    void openFailed(const QString& why);

private:
    bool open(const QString& folder);
    bool show(const QString& folder, QString* why);
    QString workingFolder() const;

    platform::Files* files_ = nullptr;
    QString path_;
    QString lastError_;
    int openRow_ = 0;
};
