#include "components/file_list_box.h"

#include "components/dir_list_box.h"
#include "components/folder_access.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

#include <QDir>
#include <QSet>

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent), path_(DirListBox::cleanFolder(QDir::currentPath())) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    fill();
}

void FileListBox::setFiles(platform::Files* files) {
    files_ = files;
    fill();
}

bool FileListBox::setPath(const QString& folder) {
    path_ = DirListBox::cleanFolder(folder, path_);
    clear();
    return fill();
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

bool FileListBox::Refresh() {
    return fill();
}

// Lists the files of path_, keeping the selected names and the current entry where they remain.
bool FileListBox::fill() {
    QSet<QString> selected;
    for (const QListWidgetItem* entry : selectedItems())
        selected.insert(entry->text());
    const QString current = currentItem() ? currentItem()->text() : QString();

    clear();
    if (const QString reason = unreadableReason(path_); !reason.isEmpty()) {
        lastError_ = tr("Cannot open %1: %2").arg(path_, reason);
        return false;
    }
    lastError_.clear();

    const QDir folder(path_);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (files_ && !files_->isNormalFile(platform::toPath(
                          QDir::toNativeSeparators(folder.absoluteFilePath(name)))))
            continue;
        auto* entry = new QListWidgetItem(name, this);
        if (name == current)
            setCurrentItem(entry, QItemSelectionModel::NoUpdate);
        entry->setSelected(selected.contains(name));
    }
    return true;
}
