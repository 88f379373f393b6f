#pragma once

#include <QListWidget>

namespace platform {
class Files;
}

// The file list: the ordinary files of one folder, sorted by name (hidden ones left out, and on
// Windows system files too), with extended selection (click, Shift-click, Ctrl-click).
//
// It starts on the process's current folder at construction.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // Decides which entries are ordinary files (Files::isNormalFile); without it every
    // non-hidden file is listed.
    void setFiles(platform::Files* files);

    // The folder whose files are listed; a root ends with a separator ("/", "C:\"), other
    // folders do not.
    QString Path() const { return path_; }
    // Lists the files of `folder` (a relative path is taken from the current Path). A folder
    // that cannot be read is still taken as the Path, so that nothing is ever copied into a
    // folder other than the one asked for, but lists nothing: then false and lastError().
    bool setPath(const QString& folder);

    int ListCount() const { return count(); }
    // Entry `index`'s file name (no folder), counted from 0; empty outside the list.
    QString List(int index) const;
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    // Re-reads the folder's files; the names that are still there stay selected.
    bool Refresh();

    // Why the folder could not be read at the last setPath or Refresh; empty after a success.
    QString lastError() const { return lastError_; }

private:
    bool fill();

    platform::Files* files_ = nullptr;
    QString path_;
    QString lastError_;
};
