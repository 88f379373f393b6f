#include "transfer/transfer_page.h"

#include "components/folder_access.h"

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/folder_names.h"
#include "platform/text_encoding.h"
#include "transfer/copy_progress_window.h"
#include "transfer/path_join.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QWindow>

namespace transfer {
namespace {

const QString createFolderTitle = QStringLiteral("Create Folder");
const QString programTitle = QStringLiteral("Varnel");
// More failed files than this are summed up in one line, so the box still fits on the screen.
constexpr int maxListedFailures = 15;

bool isReadableFolder(const QString& folder) {
    return unreadableReason(folder).isEmpty();
}

} // namespace

TransferPage::TransferPage(const TransferControls& controls, platform::Files& files,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), controls_(controls), files_(files),
      dialogs_(dialogs), panes_{controls.left, controls.right} {
    for (const Side side : {Left, Right}) {
        const Pane& pane = panes_[side];
        readable_[side] = {pane.drive->Drive(), pane.dir->Path()};
        connect(pane.drive, &DriveListBox::Change, this, [this, side] { driveChanged(side); });
        connect(pane.dir, &DirListBox::Change, this, [this, side] { folderChanged(side); });
        // The folder list refuses a folder it cannot read and stays where it was; say why.
        connect(pane.dir, &DirListBox::openFailed, this, [this, side](const QString& why) {
            if (!goingBack_[side])
                dialogs_.messageBox(why, programTitle, platform::MessageIcon::Exclamation);
        });
        connect(pane.createFolder, &QAbstractButton::clicked, this,
                [this, side] { createFolder(side); });
    }

    // The two copy directions differ only in which file list is the source.
    struct Direction {
        QAbstractButton* button;
        FileListBox* source;
        FileListBox* destination;
    };
    const Direction directions[] = {
        {controls.copyRight, controls.left.file, controls.right.file},
        {controls.copyLeft, controls.right.file, controls.left.file},
    };
    for (const Direction& direction : directions) {
        connect(direction.button, &QAbstractButton::clicked, this,
                [this, direction] { copyFiles(direction.source, direction.destination); });
    }
}

TransferPage::~TransferPage() = default;

void TransferPage::driveChanged(Side side) {
    const Pane& pane = panes_[side];
    const QString entry = pane.drive->Drive();
    // Checked before the folder list opens it, so a drive without medium or a vanished share
    // never leaves the pane on a folder that cannot be listed.
    const QString folder = platform::fromPath(
        files_.currentFolderOfDrive(platform::toPath(DriveListBox::driveNameOf(entry))));
    if (!isReadableFolder(folder)) {
        dialogs_.messageBox(QStringLiteral("The drive %1 cannot be read. Check that a disk is in "
                                           "the drive, or that the network share is still "
                                           "available.")
                                .arg(entry),
                            programTitle, platform::MessageIcon::Exclamation);
        goBack(side);
        return;
    }
    if (!pane.dir->setPath(entry))
        goBack(side);
}

void TransferPage::folderChanged(Side side) {
    const Pane& pane = panes_[side];
    const QString folder = pane.dir->Path();
    const bool readable = isReadableFolder(folder);
    if (!readable && !goingBack_[side]) {
        dialogs_.messageBox(QStringLiteral("The folder %1 cannot be opened.").arg(folder),
                            programTitle, platform::MessageIcon::Exclamation);
        goBack(side);
        return;
    }
    pane.file->setPath(folder);
    if (readable)
        readable_[side] = {pane.drive->Drive(), folder};
}

// Back to the last drive and folder that could be read, or the nearest folder that can.
void TransferPage::goBack(Side side) {
    const Pane& pane = panes_[side];
    goingBack_[side] = true;
    {
        const QSignalBlocker blocker(pane.drive);
        pane.drive->setDrive(readable_[side].drive);
    }
    QString folder = readable_[side].folder;
    if (!isReadableFolder(folder)) {
        folder = platform::fromPath(files_.workingFolder());
        if (!isReadableFolder(folder))
            folder = QDir::homePath();
        pane.drive->showDriveOf(folder);
    }
    pane.dir->openFolder(folder); // a folder, even where it is also a drive's root ("/")
    if (pane.file->Path() != pane.dir->Path())
        pane.file->setPath(pane.dir->Path());
    goingBack_[side] = false;
}

void TransferPage::createFolder(Side side) {
    const Pane& pane = panes_[side];
    const QString folder = pane.dir->Path();
    const QString name = dialogs_.inputBox(QStringLiteral("Please enter the new Folder name"),
                                           createFolderTitle, QString());
    if (name.isEmpty())
        return; // Cancel
    const std::string problem = platform::folderNameProblem(platform::toPath(name));
    if (!problem.empty()) {
        dialogs_.messageBox(platform::fromPath(problem), createFolderTitle,
                            platform::MessageIcon::Exclamation);
        return;
    }
    const platform::FileResult result =
        files_.createFolder(platform::toPath(joinPath(folder, name)));
    if (!result.ok) {
        dialogs_.messageBox(platform::fromPath(result.message), createFolderTitle,
                            platform::MessageIcon::Exclamation);
        return;
    }
    pane.dir->Refresh();
}

void TransferPage::copyFiles(FileListBox* source, FileListBox* destination) {
    if (!progressWindow_)
        progressWindow_ = std::make_unique<CopyProgressWindow>();
    CopyProgressWindow& window = *progressWindow_;
    window.show();
    // Lets the window appear and paint itself before the first file (a window system maps it
    // asynchronously); clicks and keys wait until the copy is over.
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
             waited.elapsed() < 500);

    // Keeps the windows painted while a file on a slow drive is waited for; input waits.
    const auto session = files_.beginCopy(
        platform::toPath(source->Path()), platform::toPath(destination->Path()),
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    int copied = 0;
    QStringList failures;
    bool stopped = false; // the destination stopped answering: the rest is not tried
    const int count = source->ListCount();
    for (int i = 0; i < count; ++i) {
        if (!source->Selected(i))
            continue;
        const QString name = source->List(i);
        if (stopped) {
            failures << name + QStringLiteral(": Not tried, as the destination stopped answering.");
            continue;
        }
        window.repaint();
        const platform::FileResult result =
            session->copyFile(platform::toPath(joinPath(source->Path(), name)),
                              platform::toPath(joinPath(destination->Path(), name)));
        if (!result.ok) {
            failures << name + QStringLiteral(": ") + platform::fromPath(result.message);
            stopped = result.destinationLost;
            continue;
        }
        ++copied;
        sweepProgressBar();
    }

    window.hide();
    QProgressBar* bar = window.progressBar();
    bar->setValue(bar->minimum());
    // A destination that stopped answering is not listed again: that would wait on it once more.
    if (!stopped)
        destination->Refresh();

    if (failures.isEmpty()) {
        dialogs_.messageBox(QStringLiteral("Your file has transfered successfully"),
                            QStringLiteral("Complete"), platform::MessageIcon::Exclamation);
        return;
    }
    const qsizetype failed = failures.size();
    if (failed > maxListedFailures) {
        failures = failures.mid(0, maxListedFailures);
        failures << QStringLiteral("... and %1 more.").arg(failed - maxListedFailures);
    }
    const QString summary = copied == 1 ? QStringLiteral("1 file was copied.")
                                        : QStringLiteral("%1 files were copied.").arg(copied);
    const QString notCopied = failed == 1
                                  ? QStringLiteral("This file was not copied:")
                                  : QStringLiteral("These %1 files were not copied:").arg(failed);
    dialogs_.messageBox(summary + QStringLiteral("\n\n") + notCopied + QStringLiteral("\n\n") +
                            failures.join(QLatin1Char('\n')),
                        QStringLiteral("Copy Failed"), platform::MessageIcon::Critical);
}

// One pass through 251 positions after each copied file.
void TransferPage::sweepProgressBar() {
    QProgressBar* bar = progressWindow_->progressBar();
    bar->setMinimum(0);
    bar->setMaximum(250);
    bar->setVisible(true);
    bar->setValue(bar->minimum());
    for (int position = 0; position <= 250; ++position)
        bar->setValue(position);
}

} // namespace transfer
