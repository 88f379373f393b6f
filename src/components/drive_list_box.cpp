/*
 * Offers the drives in a combo box and tells users of the Change signal when another one is
 * selected. fill() rebuilds the entries with signals blocked and picks the selection, so its
 * callers decide whether a Change is due. Each entry carries its bare name and its root as item
 * data beside the shown text: lookups by drive go by the name, and finding the drive of a folder
 * goes by the root. An accessibility interface for the box is registered along with the first
 * instance.
 */
#include "components/drive_list_box.h"

#include "platform/files.h"
#include "platform/text_encoding.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDir>
#include <QSignalBlocker>
#include <QStyle>

namespace {

// Qt names a combo box after its current entry on Linux and leaves the box's own name to a
// label beside it. The drive lists have no label: they are named by their accessibleName ("Left
// drive") and give the selected drive as their value.
class AccessibleDriveList : public QAccessibleWidget {
public:
    explicit AccessibleDriveList(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // Without an accessible name the selected drive stands in as the name, so the box is not
        // left unnamed.
        if (kind == QAccessible::Name && !list()->accessibleName().isEmpty())
            return list()->accessibleName();
        if (kind == QAccessible::Value || kind == QAccessible::Name)
            return list()->currentText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        return state;
    }
    // The drop-down list, as Qt's own combo box gives it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// Qt offers this factory the class names of objects it needs an interface for. Returning null
// leaves all other classes to the remaining factories and to Qt's own handling.
QAccessibleInterface* accessibleDriveList(const QString& className, QObject* object) {
    if (className == QLatin1String("DriveListBox") && object && object->isWidgetType())
        return new AccessibleDriveList(static_cast<QComboBox*>(object));
    return nullptr;
}

constexpr int NameRole = Qt::UserRole;
constexpr int RootRole = Qt::UserRole + 1;

bool isDriveLetter(const QString& text) {
    return text.size() >= 2 && text[1] == u':' && text[0].isLetter() && text[0].unicode() < 128;
}

} // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    // A function-local static runs once per process, so further boxes do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleDriveList);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means that nothing is selected, which is not reported as a change of
        // drive.
        if (index >= 0)
            emit Change();
    });
    fill(QString(), QStringLiteral("/"));
}

void DriveListBox::setFiles(platform::Files* files) {
    files_ = files;
    fill(QString(), files_ ? platform::fromPath(files_->workingFolder()) : QStringLiteral("/"));
}

QString DriveListBox::Drive() const {
    return currentText();
}

QString DriveListBox::driveName() const {
    return currentData(NameRole).toString();
}

void DriveListBox::setDrive(const QString& drive) {
    int index = findText(drive);
    // Falls back to the name alone, so "c: [Old]" still selects drive C: after its description has
    // changed. An unknown drive leaves the selection as it is.
    if (index < 0)
        index = indexOfName(driveNameOf(drive));
    if (index >= 0)
        setCurrentIndex(index);
}

void DriveListBox::Refresh() {
    // Read before fill() clears the entries.
    const QString selected = driveName();
    const QString working =
        files_ ? platform::fromPath(files_->workingFolder()) : QStringLiteral("/");
    fill(selected, working);
    // Emitted by hand because fill() blocks signals. If "/media/usb" was selected and is gone, the
    // selection falls to the drive of the working folder and the names differ; if it is still
    // listed, nothing is emitted.
    if (!selected.isEmpty() && driveName() != selected)
        emit Change();
}

bool DriveListBox::showDriveOf(const QString& folder) {
    const int index = indexHolding(folder);
    if (index < 0)
        return false;
    // Selects without emitting Change, unlike setDrive().
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    return true;
}

// Reduces an entry to its drive's name: "c: [Data]" gives "C:", "/media/usb [USB]" gives
// "/media/usb", and text of neither form comes back unchanged.
QString DriveListBox::driveNameOf(const QString& entry) {
    if (isDriveLetter(entry))
        return entry.left(2).toUpper();
    if (entry.endsWith(u']')) {
        const qsizetype open = entry.indexOf(QStringLiteral(" ["));
        if (open >= 0)
            return entry.left(open);
    }
    return entry;
}

bool DriveListBox::holds(const QString& root, const QString& folder) {
    QString base = QDir::fromNativeSeparators(root);
    const QString path = QDir::fromNativeSeparators(folder);
    if (base.isEmpty() || path.isEmpty())
        return false;
    // Drive letters and network shares are compared without regard to case, other roots exactly.
    const Qt::CaseSensitivity cs = isDriveLetter(base) || base.startsWith(QStringLiteral("//"))
                                       ? Qt::CaseInsensitive
                                       : Qt::CaseSensitive;
    if (base.endsWith(u'/'))
        base.chop(1);
    // The root was "/" alone, which holds every absolute path.
    if (base.isEmpty())
        return path.startsWith(u'/');
    // The added slash keeps "/media/usb" from holding "/media/usb2", while "/media/usb/photos"
    // still matches.
    return path.compare(base, cs) == 0 || path.startsWith(base + u'/', cs);
}

void DriveListBox::fill(const QString& keepName, const QString& fallbackFolder) {
    const QSignalBlocker blocker(this);
    clear();
    if (!files_) {
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), QStringLiteral("/"));
        setItemData(0, QStringLiteral("/"), NameRole);
        setItemData(0, QStringLiteral("/"), RootRole);
    } else {
        for (const auto& drive : files_->listDrives()) {
            const QString name = platform::fromPath(drive.name);
            const QString description = platform::fromPath(drive.description);
            QString text = name;
            if (!description.isEmpty())
                text += QStringLiteral(" [") + description + u']';
            // A description that starts with two backslashes is a network share and gets the
            // network icon.
            const bool network = description.startsWith(QStringLiteral("\\\\"));
            addItem(
                style()->standardIcon(network ? QStyle::SP_DriveNetIcon : QStyle::SP_DriveHDIcon),
                text);
            setItemData(count() - 1, name, NameRole);
            setItemData(count() - 1, platform::fromPath(drive.root), RootRole);
        }
    }
    // The selection is tried in order: the drive named keepName, the drive holding fallbackFolder,
    // the first entry, and -1 for an empty list.
    int index = keepName.isEmpty() ? -1 : indexOfName(keepName);
    if (index < 0)
        index = indexHolding(fallbackFolder);
    setCurrentIndex(index >= 0 ? index : (count() > 0 ? 0 : -1));
}

int DriveListBox::indexOfName(const QString& name) const {
    for (int i = 0; i < count(); ++i) {
        const QString candidate = itemData(i, NameRole).toString();
        const Qt::CaseSensitivity cs =
            isDriveLetter(candidate) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (candidate.compare(name, cs) == 0)
            return i;
    }
    return -1;
}

int DriveListBox::indexHolding(const QString& folder) const {
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i, RootRole).toString();
        // Roots can nest, so the longest one wins: for "/media/usb/photos" both "/" (length 1) and
        // "/media/usb" (length 10) match, and the second is taken. Between equal lengths the
        // earlier entry stays.
        if (holds(root, folder) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}
