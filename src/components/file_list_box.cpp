/*
 * Shows the sorted files of one folder through a small model that reads names straight from a
 * shared listing. setFiles(), setPath(), setPathBytes() and Refresh() all end in fill(), which
 * takes the listing it is given or reads one, hands it to the model and then restores the
 * selection by name. Resetting the model drops the selection, so fill() has to note the names
 * beforehand. Callers that move to another folder empty the model first, so that nothing is
 * carried over.
 */
#include "components/file_list_box.h"

#include "components/dir_list_box.h"
#include "components/folder_access.h"
#include "platform/exact_path.h"
#include "platform/factories.h"
#include "platform/text_encoding.h"

#include <QAbstractListModel>
#include <QDir>
#include <QItemSelection>

#include <unordered_set>

// The files of one listing in list order. The listing is kept as read; texts are made on demand.
class FileListBox::Entries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void show(SharedListing listing) {
        beginResetModel();
        listing_ = std::move(listing);
        // Points into the listing that listing_ keeps alive, so the two must change together,
        // inside one model reset.
        order_ = listing_ ? &listing_->sortedFiles() : nullptr;
        endResetModel();
    }

    // Maps a row through the sorted order: if order_ starts with 4, row 0 is entries[4]. The
    // pointer holds only until show() replaces the listing, and null stands for a row outside the
    // list.
    const std::string* exactName(int row) const {
        if (!order_ || row < 0 || row >= rowCount())
            return nullptr;
        return &listing_->listing.entries[(*order_)[size_t(row)]].name;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A valid parent has no rows, as the list is flat.
        return parent.isValid() || !order_ ? 0 : int(order_->size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const std::string* name = exactName(index.row());
        if (!name || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return platform::fromPath(*name);
    }

private:
    SharedListing listing_;
    const std::vector<std::uint32_t>* order_ = nullptr; // in listing_
};

FileListBox::FileListBox(QWidget* parent) : QListView(parent), entries_(new Entries(this)) {
    // This also gives the view the selection model that fill(), Selected() and setSelected() use.
    setModel(entries_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every entry is one line of text: the view need not measure each of a big folder's files.
    setUniformItemSizes(true);
}

void FileListBox::setFiles(platform::Files* files, const SharedListing& listed) {
    files_ = files;
    ownFiles_.reset();
    // The parameter hides the method of the same name, hence this->; files() also covers a null
    // argument by making a service.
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
    // Emptied before fill() so that it finds no selected names: a.txt selected in the old folder
    // must not select an a.txt in the new one.
    entries_->show(nullptr);
    return fill();
}

bool FileListBox::setPathBytes(const std::string& folder, const SharedListing& listed) {
    path_ = DirListBox::cleanFolder(platform::exactPathText(folder), path_);
    entries_->show(nullptr);
    return fill(listed);
}

int FileListBox::ListCount() const {
    return entries_->rowCount();
}

const std::string* FileListBox::exactName(int index) const {
    return entries_->exactName(index);
}

QString FileListBox::List(int index) const {
    const std::string* name = exactName(index);
    return name ? platform::fromPath(*name) : QString();
}

std::string FileListBox::nameBytes(int index) const {
    const std::string* name = exactName(index);
    return name ? *name : std::string();
}

// Joins bytes rather than text, so a name that is not UTF-8 comes through unchanged. "/" and "a"
// give "/a"; with no folder set the name is returned alone.
std::string FileListBox::pathOf(const std::string& name) const {
    std::string folder = pathBytes();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += platform::toPath(QString(QDir::separator()));
    return folder + name;
}

bool FileListBox::Selected(int index) const {
    return exactName(index) && selectionModel()->isSelected(entries_->index(index));
}

void FileListBox::setSelected(int index, bool selected) {
    // An index outside the list is ignored. The other entries keep their state, since neither flag
    // clears the selection.
    if (exactName(index))
        selectionModel()->select(entries_->index(index), selected ? QItemSelectionModel::Select
                                                                  : QItemSelectionModel::Deselect);
}

bool FileListBox::Refresh(const SharedListing& listed) {
    return fill(listed);
}

// Lists the files of path_, keeping the selected names and the current entry where they remain.
bool FileListBox::fill(const SharedListing& listed) {
    // Names are copied, not pointed to, because the listing they lie in may be freed when the
    // model is emptied below.
    std::unordered_set<std::string> selected;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (const std::string* name = exactName(row))
                selected.insert(*name);
        }
    }
    const std::string* currentName = exactName(currentIndex().row());
    const std::string current = currentName ? *currentName : std::string();

    // From here on each failure leaves the list empty rather than showing files of an earlier
    // reading.
    entries_->show(nullptr);
    if (path_.isEmpty())
        return false;
    SharedListing shown = listed;
    // A listing of another folder is not used; the test relies on both paths having been through
    // cleanFolder().
    if (!shown || shown->folder != path_)
        shown = std::make_shared<const ReadFolder>(path_, files().listFolder(pathBytes()));
    const platform::FolderListing& listing = shown->listing;
    lastStatus_ = listing.status;
    if (!listing.listed()) {
        if (listing.status == platform::ListingStatus::NotAnswering)
            lastError_ = tr("The folder %1 does not answer.").arg(Path());
        else
            lastError_ = tr("Cannot open %1: %2").arg(Path(), platform::fromPath(listing.message));
        return false;
    }
    lastError_.clear();
    entries_->show(std::move(shown));

    if (selected.empty() && current.empty())
        return true;
    // Neighbouring selected rows make one range, so that a big selection stays small.
    QItemSelection selection;
    int firstSelected = -1; // of the run of selected rows that goes on to the row before
    const int count = ListCount();
    // Goes one row past the end so that a run reaching the last row is closed too: with rows 2 to
    // 4 of 5 selected, row 5 has no name and adds the range 2 to 4.
    for (int row = 0; row <= count; ++row) {
        const std::string* name = exactName(row); // none past the last row
        // NoUpdate moves the current entry without selecting it.
        if (name && *name == current)
            selectionModel()->setCurrentIndex(entries_->index(row), QItemSelectionModel::NoUpdate);
        const bool isSelected = name && selected.count(*name) > 0;
        if (isSelected && firstSelected < 0)
            firstSelected = row;
        if (!isSelected && firstSelected >= 0) {
            selection.select(entries_->index(firstSelected), entries_->index(row - 1));
            firstSelected = -1;
        }
    }
    if (!selection.isEmpty())
        selectionModel()->select(selection, QItemSelectionModel::Select);
    return true;
}
