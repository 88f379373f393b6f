/*
 * Lists one folder's files as text while keeping a way back to each name's exact bytes.
 * setFiles(), setPath(), setPathBytes() and Refresh() all end in fill(), which reads the folder,
 * or takes a listing already read, then sorts it, inserts the entries in one batch and restores
 * the selection. path_ has to be set before fill() runs, because both the reading and the check of
 * a shared listing go by it. Names are compared as bytes, since two different names can look alike
 * once shown.
 */
#include "components/file_list_box.h"

#include "components/dir_list_box.h"
#include "components/folder_access.h"
#include "platform/exact_path.h"
#include "platform/factories.h"
#include "platform/text_encoding.h"

#include <QDir>
#include <QItemSelection>
#include <QSet>

namespace {

// Set only on entries whose shown name does not give back their bytes.
constexpr int ExactNameRole = Qt::UserRole;

} // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every entry is one line of text: the view need not measure each of a big folder's files.
    setUniformItemSizes(true);
}

void FileListBox::setFiles(platform::Files* files, const SharedListing& listed) {
    files_ = files;
    // When `files` is null, the files() call below then makes a new service of the list's own.
    ownFiles_.reset();
    path_ = DirListBox::cleanFolder(platform::exactPathText(this->files().workingFolder()));
    fill(listed);
}

platform::Files& FileListBox::files() {
    if (files_)
        return *files_;
    if (!ownFiles_)
        ownFiles_ = platform::makeFiles();
    return *ownFiles_;
}

QString FileListBox::Path() const {
    return shownPath(path_);
}

std::string FileListBox::pathBytes() const {
    return platform::exactPathBytes(path_);
}

bool FileListBox::setPath(const QString& folder) {
    path_ = DirListBox::cleanFolder(folder, path_);
    // Emptied before fill(), which would otherwise carry the selection over to files of the same
    // name in the new folder.
    clear();
    return fill();
}

bool FileListBox::setPathBytes(const std::string& folder, const SharedListing& listed) {
    path_ = DirListBox::cleanFolder(platform::exactPathText(folder), path_);
    clear();
    return fill(listed);
}

QString FileListBox::List(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

std::string FileListBox::nameBytes(int index) const {
    const QListWidgetItem* entry = item(index);
    if (!entry)
        return {};
    // The role is present only where the text would give back other bytes; elsewhere the text
    // itself is converted.
    const QVariant exact = entry->data(ExactNameRole);
    if (exact.isValid())
        return exact.toByteArray().toStdString();
    return platform::toPath(entry->text());
}

std::string FileListBox::pathOf(const std::string& name) const {
    std::string folder = pathBytes();
    // A root already ends with its separator: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += platform::toPath(QString(QDir::separator()));
    return folder + name;
}

bool FileListBox::Selected(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->isSelected();
}

void FileListBox::setSelected(int index, bool selected) {
    if (QListWidgetItem* entry = item(index))
        entry->setSelected(selected);
}

bool FileListBox::Refresh(const SharedListing& listed) {
    return fill(listed);
}

// Lists the files of path_, keeping the selected names and the current entry where they remain.
bool FileListBox::fill(const SharedListing& listed) {
    // Collected as bytes before clear(), which deletes the entries they are read from.
    QSet<QByteArray> selected;
    for (const QListWidgetItem* entry : selectedItems())
        selected.insert(QByteArray::fromStdString(nameBytes(row(entry))));
    const QByteArray current =
        currentRow() >= 0 ? QByteArray::fromStdString(nameBytes(currentRow())) : QByteArray();

    clear();
    if (path_.isEmpty())
        return false;
    platform::FolderListing own;
    // A listing of another folder is ignored and the folder is read afresh, so a mismatched
    // argument costs time but never shows the wrong files.
    const bool given = listed && listed->folder == path_;
    if (!given)
        own = files().listFolder(pathBytes());
    const platform::FolderListing& listing = given ? listed->listing : own;
    lastStatus_ = listing.status;
    // The list is already empty here and path_ stays as asked; only the status and the message
    // tell why.
    if (!listing.listed()) {
        if (listing.status == platform::ListingStatus::NotAnswering)
            lastError_ = tr("The folder %1 does not answer.").arg(Path());
        else
            lastError_ = tr("Cannot open %1: %2").arg(Path(), platform::fromPath(listing.message));
        return false;
    }
    lastError_.clear();

    // The names point into `listing`, so it has to stay alive until the loop below is done.
    const std::vector<ListedName> names = sortedNames(listing, platform::EntryType::File);

    QStringList texts;
    texts.reserve(qsizetype(names.size()));
    for (const ListedName& name : names)
        texts << name.shown;
    addItems(texts); // one insertion for the whole folder

    QItemSelection selection;
    for (int row = 0; row < int(names.size()); ++row) {
        // A valid name may itself contain the replacement character; it converts back to the same
        // bytes and needs no role.
        const std::string& exact = *names[size_t(row)].exact;
        // Bytes that are not UTF-8 always show a replacement mark.
        if (names[size_t(row)].shown.contains(QChar::ReplacementCharacter) &&
            platform::toPath(names[size_t(row)].shown) != exact)
            item(row)->setData(ExactNameRole, QByteArray::fromStdString(exact));
        if (selected.isEmpty() && current.isEmpty())
            continue;
        const QByteArray bytes = QByteArray::fromStdString(exact);
        // NoUpdate moves the current entry without selecting it, as an entry can be current but
        // not selected.
        if (bytes == current)
            setCurrentItem(item(row), QItemSelectionModel::NoUpdate);
        if (selected.contains(bytes)) {
            const QModelIndex index = model()->index(row, 0);
            selection.select(index, index);
        }
    }
    // Applied as one selection rather than entry by entry, so the restoring is a single change to
    // the model.
    if (!selection.isEmpty())
        selectionModel()->select(selection, QItemSelectionModel::Select);
    return true;
}
