#include "components/dir_list_box.h"

#include "components/drive_list_box.h"
#include "components/folder_access.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int FolderRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;

// Shifts each entry right by its depth below the root, as a tree would, in a flat list.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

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

private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
        return index.data(LevelRole).toInt() * (option.decorationSize.width() / 2 + 4);
    }
};

bool isRootPath(const QString& qtPath) {
    return QDir(qtPath).isRoot();
}

bool isDriveLetterEntry(const QString& text) {
    if (text.size() < 2 || text[1] != u':' || !text[0].isLetter() || text[0].unicode() >= 128)
        return false;
    return text.size() == 2 ||
           (text.mid(2).startsWith(QStringLiteral(" [")) && text.endsWith(u']'));
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString folder = item->data(FolderRole).toString();
        open(folder);
    });
    QString why;
    if (!show(cleanFolder(QDir::currentPath()), &why))
        show(cleanFolder(QDir::rootPath()), &why);
}

void DirListBox::setFiles(platform::Files* files) {
    files_ = files;
}

bool DirListBox::setPath(const QString& path) {
    if (path.trimmed().isEmpty()) {
        lastError_ = tr("No folder was given.");
        emit openFailed(lastError_);
        return false;
    }

    bool isDrive = isDriveLetterEntry(path);
    if (!isDrive) {
        if (files_) {
            for (const auto& drive : files_->listDrives()) {
                const QString name = platform::fromPath(drive.name);
                const QString description = platform::fromPath(drive.description);
                if (path == name || path == name + QStringLiteral(" [") + description + u']')
                    isDrive = true;
            }
        } else {
            isDrive = path == QStringLiteral("/");
        }
    }
    if (!isDrive)
        return openFolder(path);

    const QString name = DriveListBox::driveNameOf(path);
    QString folder;
    if (files_) {
        folder = platform::fromPath(files_->currentFolderOfDrive(platform::toPath(name)));
    } else {
        const QString working = QDir::currentPath();
        folder = DriveListBox::holds(name, working) ? working : name + u'/';
    }
    if (folder.isEmpty()) {
        lastError_ = tr("The drive %1 is not available.").arg(name);
        emit openFailed(lastError_);
        return false;
    }
    return open(cleanFolder(folder));
}

bool DirListBox::openFolder(const QString& folder) {
    if (folder.trimmed().isEmpty()) {
        lastError_ = tr("No folder was given.");
        emit openFailed(lastError_);
        return false;
    }
    return open(cleanFolder(folder, path_));
}

bool DirListBox::Refresh() {
    const QListWidgetItem* selected = currentItem();
    const QString keep = selected ? selected->data(FolderRole).toString() : QString();
    QString why;
    if (show(path_, &why)) {
        for (int row = 0; row < count(); ++row) {
            if (item(row)->data(FolderRole).toString() == keep)
                setCurrentRow(row);
        }
        lastError_.clear();
        return true;
    }

    // The open folder is gone or closed to us: climb to the nearest folder that can be shown.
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
    lastError_ = why;
    emit openFailed(why);
    if (shown)
        emit Change();
    return false;
}

QString DirListBox::folderAt(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(FolderRole).toString() : QString();
}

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
        lastError_ = why;
        emit openFailed(why);
        return false;
    }
    lastError_.clear();
    if (path_ != previous)
        emit Change();
    return true;
}

// Lists `folder` when it can be read; otherwise leaves the list as it was.
bool DirListBox::show(const QString& folder, QString* why) {
    if (const QString reason = unreadableReason(folder); !reason.isEmpty()) {
        *why = tr("Cannot open %1: %2").arg(folder, reason);
        return false;
    }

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
    const QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                QDir::Name | QDir::IgnoreCase);

    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int level = 0; level < chain.size(); ++level) {
        const QString& at = chain[level];
        const QString text = level == 0 ? QDir::toNativeSeparators(at) : QFileInfo(at).fileName();
        auto* entry = new QListWidgetItem(openIcon, text, this);
        entry->setData(FolderRole, cleanFolder(at));
        entry->setData(LevelRole, level);
    }
    for (const QFileInfo& subfolder : subfolders) {
        auto* entry = new QListWidgetItem(closedIcon, subfolder.fileName(), this);
        entry->setData(FolderRole, cleanFolder(subfolder.absoluteFilePath()));
        entry->setData(LevelRole, int(chain.size()));
    }
    path_ = cleanFolder(folder);
    openRow_ = int(chain.size()) - 1;
    setCurrentRow(openRow_);
    return true;
}

QString DirListBox::workingFolder() const {
    return files_ ? platform::fromPath(files_->workingFolder()) : QDir::currentPath();
}
