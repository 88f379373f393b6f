#pragma once

#include "components/folder_access.h"
#include "platform/files.h"

#include <QListView>

#include <memory>
#include <string>

// The file list: the ordinary files of one folder, sorted by name (hidden ones left out, and on
// Windows system files too), with extended selection (click, Shift-click, Ctrl-click).
//
// The folder is read through the files service in one listing (bounded in time), and the list
// shows that listing as it is: an entry's text is made only when it is drawn or asked for, so a
// folder of many files costs its listing and one sort. Each entry keeps its name's exact bytes:
// a name that is not UTF-8 is shown with replacement marks (List) and copied or opened under its
// own bytes (nameBytes, pathOf).
//
// It starts on the files service's working folder when it is given one (setFiles); without one
// it uses a files service of its own and lists nothing until its Path is set.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // Where the folder's files come from. Lists the working folder, or shows it from `listed`
    // when that is a listing of the working folder just read (by the folder list beside it).
    void setFiles(platform::Files* files, const SharedListing& listed = {});

    // The folder whose files are listed, as shown; a root ends with a separator ("/", "C:\"),
    // other folders do not.
    QString Path() const;
    // The folder's exact bytes.
    std::string pathBytes() const;
    // Lists the files of `folder` (a relative path is taken from the current Path). A folder
    // that cannot be read is still taken as the Path, so that nothing is ever copied into a
    // folder other than the one asked for, but lists nothing: then false and lastError().
    bool setPath(const QString& folder);
    // The same for the folder of exactly these bytes; shown from `listed` when that is a
    // listing of this folder just read.
    bool setPathBytes(const std::string& folder, const SharedListing& listed = {});

    int ListCount() const;
    // Entry `index`'s file name as shown (no folder), counted from 0; empty outside the list.
    QString List(int index) const;
    // Entry `index`'s exact name bytes; empty outside the list.
    std::string nameBytes(int index) const;
    // The exact bytes of the file called `name` (exact bytes) in this list's folder, with one
    // separator between them.
    std::string pathOf(const std::string& name) const;
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    // Re-reads the folder's files (or takes them from `listed`, a listing of this folder just
    // read); the names that are still there stay selected.
    bool Refresh(const SharedListing& listed = {});

    // Why the folder could not be read at the last setPath or Refresh; empty after a success.
    QString lastError() const { return lastError_; }
    platform::ListingStatus lastStatus() const { return lastStatus_; }

private:
    class Entries;

    bool fill(const SharedListing& listed = {});
    platform::Files& files();
    const std::string* exactName(int index) const;

    platform::Files* files_ = nullptr;
    std::unique_ptr<platform::Files> ownFiles_; // only when no service was given
    QString path_;                              // exact-path form (platform/exact_path.h)
    QString lastError_;
    platform::ListingStatus lastStatus_ = platform::ListingStatus::Listed;
    Entries* entries_;
};
