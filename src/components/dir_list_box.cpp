#include "components/dir_list_box.h"

#include <QDir>

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent), path_(QDir::currentPath()) {
    Refresh();
}

void DirListBox::setFiles(platform::Files* files) {
    files_ = files;
}

void DirListBox::setPath(const QString& path) {
    if (path == path_)
        return;
    path_ = path;
    Refresh();
    emit Change();
}

void DirListBox::Refresh() {
    clear();
    addItem(path_);
    for (const QString& name : QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        addItem(name);
}
