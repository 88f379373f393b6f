/*
 * Keeps a flat list of rows that stands for a path: the chain from the root to the open folder,
 * then that folder's subfolders. Activation, setPath() and openFolder() work out a full path and
 * hand it to open(), which calls show(); Refresh() and start() call show() directly. The rows are
 * replaced only in show(), together with chain_, subfolders_ and openRow_, because exactFolderAt()
 * and the delegate derive a row's folder and depth from these. An empty path_ means that start()
 * still has to pick a first folder, which setPath(), openFolder() and Refresh() see to first.
 */
#include "components/dir_list_box.h"

#include "components/drive_list_box.h"
#include "components/folder_access.h"
#include "platform/exact_path.h"
#include "platform/factories.h"
#include "platform/text_encoding.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws each entry shifted right by its depth below the root, as a tree would, in a flat list,
// with an open-folder icon for the open folder and its ancestors. Depth and icon follow from the
// row, so the entries themselves carry nothing but their text and a list of many subfolders is
// filled in one batch.
class IndentDelegate : public QStyledItemDelegate {
public:
    IndentDelegate(const DirListBox* list, QObject* parent)
        : QStyledItemDelegate(parent), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(indent(option, index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(option, index);
        return size;
    }

protected:
    // The base class calls this from both paint() and sizeHint(), so the icon set here is measured
    // as well as drawn.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool open = index.row() <= list_->openRow();
        option->icon =
            list_->style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    // With /, /home and /home/ann as the chain, openRow() is 2: rows 0 to 2 get levels 0 to 2, and
    // each later row, being a subfolder, gets level 3.
    int level(const QModelIndex& index) const {
        return std::min(index.row(), list_->openRow() + 1);
    }
    // An icon 16 pixels wide gives 16 / 2 + 4 = 12 pixels a level, so a row at level 3 moves 36
    // pixels to the right.
    int indent(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        return level(index) * (option.decorationSize.width() / 2 + 4);
    }

    const DirListBox* list_;
};

bool isRootPath(const QString& qtPath) {
    return QDir(qtPath).isRoot();
}

// Decides by shape alone: "C:" and "F: [\\host\share]" pass, while "C:\Users" does not, since what
// follows the colon is no bracketed label.
bool isDriveLetterEntry(const QString& text) {
    if (text.size() < 2 || text[1] != u':' || !text[0].isLetter() || text[0].unicode() >= 128)
        return false;
    return text.size() == 2 ||
           (text.mid(2).startsWith(QStringLiteral(" [")) && text.endsWith(u']'));
}

// A root already ends with its separator, so "/" and "home" give "/home" and not "//home".
QString joined(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The folder is worked out before open() runs, because show() clears the list and that deletes
    // the activated item.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { open(exactFolderAt(row(item))); });
}

// The service is not owned and must outlive its use here; with null, files() makes one of its own
// again. Clearing path_ is what lets start() run a second time.
void DirListBox::setFiles(platform::Files* files, SharedListing start) {
    files_ = files;
    ownFiles_.reset();
    path_.clear();
    this->start(start);
}

platform::Files& DirListBox::files() {
    if (files_)
        return *files_;
    if (!ownFiles_)
        ownFiles_ = platform::makeFiles();
    return *ownFiles_;
}

// The first folder shown: the working folder, or the root when that cannot be read.
void DirListBox::start(const SharedListing& given) {
    // Later calls return here at once. If neither folder below can be shown, path_ stays empty and
    // the next call tries again; no signal is emitted for it.
    if (!path_.isEmpty())
        return;
    QString why;
    if (!show(cleanFolder(workingFolder()), &why, given))
        show(cleanFolder(QDir::rootPath()), &why);
}

QString DirListBox::Path() const {
    return shownPath(path_);
}

std::string DirListBox::pathBytes() const {
    return platform::exactPathBytes(path_);
}

bool DirListBox::openFolderBytes(const std::string& folder) {
    return openFolder(platform::exactPathText(folder));
}

bool DirListBox::setPath(const QString& path) {
    start();
    // Without this check an empty path would resolve to the open folder itself and seem to
    // succeed.
    if (path.trimmed().isEmpty()) {
        lastStatus_ = platform::ListingStatus::Failed;
        fail(tr("No folder was given."));
        return false;
    }

    // Drive letters are known by their shape, so the drives are read only for other texts, which
    // must equal a drive's name or its name with the description in brackets.
    bool isDrive = isDriveLetterEntry(path);
    if (!isDrive) {
        for (const auto& drive : files().listDrives()) {
            const QString name = platform::fromPath(drive.name);
            const QString description = platform::fromPath(drive.description);
            if (path == name || path == name + QStringLiteral(" [") + description + u']')
                isDrive = true;
        }
    }
    if (!isDrive)
        return openFolder(path);

    const QString name = DriveListBox::driveNameOf(path);
    const QString folder =
        platform::exactPathText(files().currentFolderOfDrive(platform::exactPathBytes(name)));
    if (folder.isEmpty()) {
        // show() is not reached on this way out, so the status has to be set by hand.
        lastStatus_ = platform::ListingStatus::Failed;
        fail(tr("The drive %1 is not available.").arg(name));
        return false;
    }
    return open(cleanFolder(folder));
}

bool DirListBox::openFolder(const QString& folder) {
    start();
    if (folder.trimmed().isEmpty()) {
        lastStatus_ = platform::ListingStatus::Failed;
        fail(tr("No folder was given."));
        return false;
    }
    return open(cleanFolder(folder, path_));
}

bool DirListBox::Refresh(const SharedListing& listed) {
    if (path_.isEmpty()) {
        start(listed);
        return !path_.isEmpty();
    }
    // Taken as a full path before show() rebuilds the rows, since a row number may mean another
    // folder afterwards.
    const QString keep = currentRow() >= 0 ? exactFolderAt(currentRow()) : QString();
    QString why;
    if (show(path_, &why, listed)) {
        // If the kept entry is not among the subfolders, the current row stays on the open folder,
        // where show() put it.
        for (int row = openRow_ + 1; row < count(); ++row) {
            if (exactFolderAt(row) == keep)
                setCurrentRow(row);
        }
        lastError_.clear();
        return true;
    }
    // A mount that does not answer is left alone: climbing would only wait on it again.
    if (lastStatus_ == platform::ListingStatus::NotAnswering) {
        fail(why);
        return false;
    }

    // The open folder is gone or closed to us: climb to the nearest folder that can be shown.
    const platform::ListingStatus status = lastStatus_;
    // Each step tries the parent: from /media/usb/a first /media/usb, then /media, then /. A root
    // is its own parent, which ends the loop.
    QString ignored;
    bool shown = false;
    for (QString folder = path_; !shown;) {
        const QString up = cleanFolder(QFileInfo(QDir::fromNativeSeparators(folder)).path());
        if (up == folder)
            break;
        folder = up;
        shown = show(folder, &ignored);
    }
    if (!shown)
        shown = show(cleanFolder(workingFolder()), &ignored);
    // The show() calls above overwrote the status, perhaps with Listed; callers must see why the
    // open folder itself failed.
    lastStatus_ = status;
    fail(why);
    if (shown)
        emit Change();
    return false;
}

// The text is stored before the signal goes out, so that a slot can already read lastError().
void DirListBox::fail(const QString& why) {
    lastError_ = why;
    emit openFailed(why);
}

QString DirListBox::folderAt(int row) const {
    return row >= 0 && row < count() ? shownPath(exactFolderAt(row)) : QString();
}

QString DirListBox::exactFolderAt(int row) const {
    if (row < 0 || row >= count())
        return {};
    // Rows past the chain index subfolders_ from 0: with three chain entries, row 4 is
    // subfolders_[1].
    if (row < chain_.size())
        return cleanFolder(chain_[row]);
    return joined(path_, subfolders_.value(row - chain_.size()));
}

// Paths are compared as plain strings in show(), open() and Refresh(), and in the file list, so
// they all have to be brought to this one spelling first.
QString DirListBox::cleanFolder(const QString& path, const QString& base) {
    QString folder = QDir::fromNativeSeparators(path);
    if (QDir::isRelativePath(folder))
        folder = QDir(base.isEmpty() ? QDir::currentPath() : QDir::fromNativeSeparators(base))
                     .absoluteFilePath(folder);
    folder = QDir::cleanPath(folder);
    if (isRootPath(folder) && !folder.endsWith(u'/'))
        folder += u'/';
    return QDir::toNativeSeparators(folder);
}

bool DirListBox::open(const QString& folder) {
    const QString previous = path_;
    QString why;
    if (!show(folder, &why)) {
        fail(why);
        return false;
    }
    lastError_.clear();
    // Opening the folder that is already open reads it again and succeeds, but emits nothing.
    if (path_ != previous)
        emit Change();
    return true;
}

// Lists `folder` (exact-path form) when it can be read; otherwise leaves the list as it was.
bool DirListBox::show(const QString& folder, QString* why, const SharedListing& given) {
    SharedListing read = given;
    // A given listing counts only if it is of this very folder; otherwise the folder is read now.
    if (!read || read->folder != cleanFolder(folder))
        read = std::make_shared<const ReadFolder>(
            cleanFolder(folder), files().listFolder(platform::exactPathBytes(folder)));
    const platform::FolderListing& listing = read->listing;
    if (!listing.listed()) {
        failedFolder_ = folder;
        lastStatus_ = listing.status;
        if (listing.status == platform::ListingStatus::NotAnswering)
            *why = tr("The folder %1 does not answer.").arg(shownPath(folder));
        else
            *why = tr("Cannot open %1: %2")
                       .arg(shownPath(folder), platform::fromPath(listing.message));
        return false;
    }
    lastStatus_ = platform::ListingStatus::Listed;

    // Built upwards by prepending: /home/ann gives /, /home, /home/ann. The second break stops the
    // loop for a path whose parent no longer changes before a root is met.
    QStringList chain; // the root first, the open folder last
    for (QString at = QDir::fromNativeSeparators(folder);;) {
        chain.prepend(at);
        if (isRootPath(at))
            break;
        const QString up = QFileInfo(at).path();
        if (up == at || up.isEmpty() || up == QStringLiteral("."))
            break;
        at = up;
    }

    const std::vector<std::uint32_t> subfolders =
        sortedEntries(listing, platform::EntryType::Folder);

    QStringList texts;
    texts.reserve(chain.size() + qsizetype(subfolders.size()));
    for (int level = 0; level < chain.size(); ++level) {
        const QString& at = chain[level];
        // A root has no file name, so the first entry shows its whole path.
        texts << shownPath(level == 0 ? QDir::toNativeSeparators(at) : QFileInfo(at).fileName());
    }
    for (const std::uint32_t subfolder : subfolders)
        texts << platform::fromPath(listing.entries[subfolder].name);

    clear();
    chain_ = chain;
    subfolders_.clear();
    for (const std::uint32_t subfolder : subfolders)
        subfolders_ << platform::exactPathText(listing.entries[subfolder].name);
    // The chain holds at least the folder itself, so this is never negative. The delegate reads it
    // for each row.
    openRow_ = int(chain.size()) - 1;
    addItems(texts); // one insertion for the whole folder
    // Refresh() passes path_ itself as `folder`, so `folder` must not be used below this line as
    // the old path.
    path_ = cleanFolder(folder);
    listing_ = std::move(read);
    setCurrentRow(openRow_);
    return true;
}

QString DirListBox::workingFolder() {
    return platform::exactPathText(files().workingFolder());
}
