#include "components/file_list_box.h"

#include <QDir>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent), path_(QDir::currentPath()) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    Refresh();
}

void FileListBox::setPath(const QString& path) {
    path_ = path;
    Refresh();
}

QString FileListBox::List(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

bool FileListBox::Selected(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->isSelected();
}

void FileListBox::setSelected(int index, bool selected) {
    if (QListWidgetItem* entry = item(index))
        entry->setSelected(selected);
}

void FileListBox::Refresh() {
    clear();
    addItems(QDir(path_).entryList(QDir::Files));
}
