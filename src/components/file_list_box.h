#pragma once

#include <QListWidget>

// The file list: the ordinary files of one folder (hidden ones left out), with extended
// selection (click, Shift-click, Ctrl-click).
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // The folder whose files are listed; a root ends with a separator, other folders do not.
    QString Path() const { return path_; }
    void setPath(const QString& path);

    int ListCount() const { return count(); }
    QString List(int index) const;
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    void Refresh();

private:
    QString path_;
};
