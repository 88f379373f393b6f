#pragma once

#include "components/folder_access.h"
#include "platform/files.h"

#include <QListWidget>

#include <memory>
#include <string>

// The folder list: the open folder's ancestors from the root down to it (indented, with an
// open-folder icon), then its subfolders. Activating an entry (double click or Enter) opens
// that folder.
//
// Folders are read through the files service, each in one listing (bounded in time). The list
// keeps every folder's exact name bytes: a name that is not UTF-8 is shown with replacement
// marks and still opened under its own bytes (pathBytes()).
//
// It starts on the files service's working folder when it is given one (setFiles); without one
// it uses a files service of its own and starts on the process's current folder at its first
// use. A folder that cannot be read is never opened: the list stays on a folder it can show,
// lastError() tells why, and openFailed() is emitted so that the page holding the list can tell
// the user.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);

    // Where folders, drives and their current folders come from. Lists the working folder, or
    // shows it from `start` when that is a listing of the working folder just read.
    void setFiles(platform::Files* files, SharedListing start = {});

    // The full path of the open folder as shown, with the system's separators; a root ends with
    // one ("/", "C:\"), any other folder does not.
    QString Path() const;
    // The open folder's exact bytes, as the files service takes them.
    std::string pathBytes() const;
    // Opens the folder of exactly these bytes (see openFolder).
    bool openFolderBytes(const std::string& folder);
    // Opens a folder (a relative path is taken from the open folder). A drive list entry
    // ("F: [\\host\share]", "C:", "/", "/media/usb [USB]") opens the folder that the platform
    // keeps as current on that drive instead. Emits Change() when the open folder changed.
    // Returns false, with lastError() and openFailed(), when the folder cannot be read; the
    // list then stays where it was.
    bool setPath(const QString& path);
    // Like setPath, but `folder` is always a folder, never a drive: on Linux "/" and a mount
    // point open themselves rather than the current folder of their drive.
    bool openFolder(const QString& folder);
    // Re-reads the subfolders of the open folder (or takes them from `listed`, a listing of
    // that folder just read), keeping the selected entry. When the open folder cannot be read
    // any more (a share gone, a medium taken out), opens its nearest readable parent, or else
    // the working folder, emits Change() and returns false.
    bool Refresh(const SharedListing& listed = {});

    // Why the last setPath, Refresh or activation failed; empty after a success.
    QString lastError() const { return lastError_; }
    // How it failed: Failed (cannot be read) or NotAnswering (no answer within the bound; the
    // list then stays where it was, even in Refresh). Listed after a success.
    platform::ListingStatus lastStatus() const { return lastStatus_; }

    // Entry i's folder as shown, ancestors first (the root is entry 0), then the subfolders.
    QString folderAt(int row) const;
    // The row of the open folder (its last ancestor).
    int openRow() const { return openRow_; }
    // The listing the open folder was last shown from, for the file list beside it.
    SharedListing listing() const { return listing_; }
    // The folder (exact-path form) that the last failed listing was of.
    QString failedFolder() const { return failedFolder_; }

    // An absolute, cleaned path with the system's separators; a root keeps its separator.
    static QString cleanFolder(const QString& path, const QString& base = QString());

signals:
    // The open folder changed: the user opened another one, or Path was written.
    void Change();
    // A folder could not be opened; `why` is a sentence for the user.
    void openFailed(const QString& why);

private:
    bool open(const QString& folder);
    bool show(const QString& folder, QString* why, const SharedListing& given = {});
    void fail(const QString& why);
    QString exactFolderAt(int row) const;
    QString workingFolder();
    platform::Files& files();
    void start(const SharedListing& given = {});

    platform::Files* files_ = nullptr;
    std::unique_ptr<platform::Files> ownFiles_; // only when no service was given
    QString path_;                              // exact-path form (platform/exact_path.h)
    QStringList chain_;                         // the open folder's ancestors, root first
    QStringList subfolders_;                    // the exact names of the rows after them
    SharedListing listing_;
    QString lastError_;
    QString failedFolder_;
    platform::ListingStatus lastStatus_ = platform::ListingStatus::Listed;
    int openRow_ = 0;
};
