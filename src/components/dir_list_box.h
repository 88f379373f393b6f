#pragma once

#include <QListWidget>

namespace platform {
class Files;
}

// The folder list: the open folder's ancestors down to it, then its subfolders. Activating an
// entry opens that folder.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);

    void setFiles(platform::Files* files);

    // The full path of the open folder.
    QString Path() const { return path_; }
    // Opens a folder. A drive list entry ("F: [\\host\share]", "/") opens the folder that the
    // platform keeps as current on that drive. Emits Change() when the open folder changed.
    void setPath(const QString& path);
    // Re-reads the subfolders of the open folder.
    void Refresh();

signals:
    void Change();

private:
    platform::Files* files_ = nullptr;
    QString path_;
};
