#include "transfer/transfer_page.h"

#include "components/folder_access.h"

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "components/progress_bar.h"
#include "platform/dialogs.h"
#include "platform/exact_path.h"
#include "platform/files.h"
#include "platform/folder_names.h"
#include "platform/text_encoding.h"
#include "transfer/copy_progress_window.h"
#include "transfer/held_input.h"
#include "transfer/path_join.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QStringList>
#include <QWindow>

namespace transfer {
namespace {

const QString createFolderTitle = QStringLiteral("Create Folder");
const QString programTitle = QStringLiteral("Varnel");
// More files than this are summed up in one line, so the box still fits on the screen.
constexpr int maxListedFiles = 15;

QStringList listed(const QStringList& lines) {
    if (lines.size() <= maxListedFiles)
        return lines;
    return lines.mid(0, maxListedFiles)
           << QStringLiteral("... and %1 more.").arg(lines.size() - maxListedFiles);
}

} // namespace

TransferPage::TransferPage(const TransferControls& controls, platform::Files& files,
                           platform::Dialogs& dialogs, QObject* parent)
    : QObject(parent), controls_(controls), files_(files),
      dialogs_(dialogs), panes_{controls.left, controls.right} {
    for (const Side side : {Left, Right}) {
        const Pane& pane = panes_[side];
        readable_[side] = {pane.drive->Drive(), platform::exactPathText(pane.dir->pathBytes())};
        connect(pane.drive, &DriveListBox::Change, this, [this, side] { driveChanged(side); });
        connect(pane.dir, &DirListBox::Change, this, [this, side] { folderChanged(side); });
        // The folder list refuses a folder it cannot read and stays where it was; say why.
        connect(pane.dir, &DirListBox::openFailed, this,
                [this, side](const QString& why) { folderFailed(side, why); });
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

TransferPage::~TransferPage() {
    delete progressWindow_;
}

void TransferPage::Refresh() {
    refreshing_ = true;
    shownThisRefresh_.clear();
    refreshed_ = {false, false};
    const std::array<SharedListing, 2> before{panes_[Left].dir->listing(),
                                              panes_[Right].dir->listing()};
    panes_[Right].drive->Refresh();
    panes_[Left].drive->Refresh();
    // A pane that a lost drive or a vanished folder has just moved was read anew already.
    // With both panes on one folder the left takes the right's listing, and each file list
    // takes its files from the listing its folder list has just read: a folder is read once.
    std::array<SharedListing, 2> read;
    for (const Side side : {Right, Left}) {
        const Pane& pane = panes_[side];
        if (refreshed_[side]) {
            if (pane.dir->listing() != before[side]) // moved to a folder it has just read
                read[side] = pane.dir->listing();
        } else if (pane.dir->Refresh(side == Left ? read[Right] : nullptr)) {
            read[side] = pane.dir->listing();
        }
    }
    for (const Side side : {Left, Right}) {
        if (!refreshed_[side])
            panes_[side].file->Refresh(read[side]);
    }
    refreshing_ = false;
    shownThisRefresh_.clear();
}

// During Refresh both panes may meet the same trouble (a folder deleted that both showed, a
// hung share): each message is shown once.
void TransferPage::tell(const QString& text) {
    if (refreshing_) {
        if (shownThisRefresh_.contains(text))
            return;
        shownThisRefresh_ << text;
    }
    dialogs_.messageBox(text, programTitle, platform::MessageIcon::Exclamation);
}

QString TransferPage::notAnswering(const QString& drive) {
    return QStringLiteral("The drive %1 does not answer. Check that the network share is still "
                          "available.")
        .arg(drive);
}

void TransferPage::folderFailed(Side side, const QString& why) {
    if (goingBack_[side])
        return;
    const Pane& pane = panes_[side];
    if (pane.dir->lastStatus() == platform::ListingStatus::NotAnswering) {
        // The drive list may show another drive than the folder's (a share's folder opened by
        // its own path): name the drive of the folder.
        const std::string folder = platform::exactPathBytes(pane.dir->failedFolder());
        tell(notAnswering(platform::fromPath(files_.driveOf(folder))));
        goBack(side);
        return;
    }
    tell(why);
}

void TransferPage::driveChanged(Side side) {
    const Pane& pane = panes_[side];
    const QString entry = pane.drive->Drive();
    // Checked before the folder list opens it, so a drive without medium or a vanished share
    // never leaves the pane on a folder that cannot be listed.
    const QString folder = platform::exactPathText(
        files_.currentFolderOfDrive(platform::toPath(DriveListBox::driveNameOf(entry))));
    const FolderAccess access = folderAccess(files_, folder);
    if (!access.readable()) {
        if (access.status == platform::ListingStatus::NotAnswering)
            tell(notAnswering(entry));
        else
            tell(QStringLiteral("The drive %1 cannot be read. Check that a disk is in the drive, "
                                "or that the network share is still available.")
                     .arg(entry));
        goBack(side);
        return;
    }
    goingBack_[side] = true; // a failure here is told as the drive's, below
    const bool opened = pane.dir->setPath(entry);
    goingBack_[side] = false;
    if (!opened) {
        if (pane.dir->lastStatus() == platform::ListingStatus::NotAnswering)
            tell(notAnswering(entry));
        else
            tell(pane.dir->lastError());
        goBack(side);
    }
}

// The folder list has just read the folder it opened: the file list follows it.
void TransferPage::folderChanged(Side side) {
    const Pane& pane = panes_[side];
    pane.file->setPathBytes(pane.dir->pathBytes(), pane.dir->listing());
    if (refreshing_)
        refreshed_[side] = true;
    if (pane.file->lastStatus() == platform::ListingStatus::Listed)
        readable_[side] = {pane.drive->Drive(), platform::exactPathText(pane.dir->pathBytes())};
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
    if (!folderAccess(files_, folder).readable()) {
        folder = platform::exactPathText(files_.workingFolder());
        if (!folderAccess(files_, folder).readable())
            folder = QDir::homePath();
        pane.drive->showDriveOf(folder);
    }
    pane.dir->openFolder(folder); // a folder, even where it is also a drive's root ("/")
    if (pane.file->pathBytes() != pane.dir->pathBytes())
        pane.file->setPathBytes(pane.dir->pathBytes());
    if (refreshing_)
        refreshed_[side] = true;
    goingBack_[side] = false;
}

void TransferPage::createFolder(Side side) {
    const Pane& pane = panes_[side];
    const QString folder = platform::exactPathText(pane.dir->pathBytes());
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
        files_.createFolder(platform::exactPathBytes(joinPath(folder, name)));
    if (!result.ok) {
        dialogs_.messageBox(platform::fromPath(result.message), createFolderTitle,
                            platform::MessageIcon::Exclamation);
        return;
    }
    pane.dir->Refresh();
}

void TransferPage::copyFiles(FileListBox* source, FileListBox* destination) {
    if (!progressWindow_)
        progressWindow_ = new CopyProgressWindow(controls_.copyRight->window());
    CopyProgressWindow& window = *progressWindow_;
    window.clearStop();
    window.show();
    window.activateWindow(); // so that Escape reaches it
    // Lets the window appear and paint itself before the first file (a window system maps it
    // asynchronously); clicks and keys wait until the copy is over.
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
             waited.elapsed() < 500);

    // Keeps the windows painted while a file on a slow drive is waited for; input waits.
    const auto session = files_.beginCopy(source->pathBytes(), destination->pathBytes(), [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    int copied = 0;
    QStringList copiedNames;
    QStringList failures;
    bool stopped = false; // the destination stopped answering: the rest is not tried
    // Only the progress window takes input meanwhile; a click elsewhere waits for the end.
    HeldInput heldInput(&window);
    // Escape or the close button on the progress window, looked for once a frame: a pass of the
    // event loop per file would cost more than copying a small file.
    const int frame = window.progressBar()->frameInterval();
    QElapsedTimer sinceEvents;
    // Each path is a folder's bytes and a name's; the folders are converted once.
    const std::string sourcePrefix = source->pathOf(std::string());
    const std::string destinationPrefix = destination->pathOf(std::string());
    const int count = source->ListCount();
    for (int i = 0; i < count; ++i) {
        if (!source->Selected(i))
            continue;
        const QString name = source->List(i);
        if (!sinceEvents.isValid() || sinceEvents.elapsed() >= frame) {
            QCoreApplication::processEvents();
            sinceEvents.start();
        }
        if (window.stopRequested()) {
            failures << name + QStringLiteral(": Not copied, as the copy was stopped.");
            continue;
        }
        if (stopped) {
            failures << name + QStringLiteral(": Not tried, as the destination stopped answering.");
            continue;
        }
        // Under the names' exact bytes, which need not be UTF-8.
        const std::string nameBytes = source->nameBytes(i);
        const platform::FileResult result =
            session->copyFile(sourcePrefix + nameBytes, destinationPrefix + nameBytes);
        if (!result.ok) {
            failures << name + QStringLiteral(": ") + platform::fromPath(result.message);
            stopped = result.destinationLost;
            continue;
        }
        ++copied;
        copiedNames << name;
        sweepProgressBar();
    }
    heldInput.release();

    window.hide();
    ProgressBar* bar = window.progressBar();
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
    failures = listed(failures);
    QString summary = copied == 1 ? QStringLiteral("1 file was copied.")
                                  : QStringLiteral("%1 files were copied.").arg(copied);
    const bool stoppedByUser = window.stopRequested();
    if (stoppedByUser && copied > 0) {
        summary.chop(1);
        summary += QStringLiteral(":\n\n") + listed(copiedNames).join(QLatin1Char('\n'));
    }
    const QString notCopied = failed == 1
                                  ? QStringLiteral("This file was not copied:")
                                  : QStringLiteral("These %1 files were not copied:").arg(failed);
    dialogs_.messageBox(
        summary + QStringLiteral("\n\n") + notCopied + QStringLiteral("\n\n") +
            failures.join(QLatin1Char('\n')),
        stoppedByUser ? QStringLiteral("Copy Stopped") : QStringLiteral("Copy Failed"),
        stoppedByUser ? platform::MessageIcon::Exclamation : platform::MessageIcon::Critical);
}

// One pass through 251 positions after each copied file. The bar draws at most once a frame;
// the run's last position is drawn as soon as a frame allows.
void TransferPage::sweepProgressBar() {
    ProgressBar* bar = progressWindow_->progressBar();
    bar->hold();
    bar->setMinimum(0);
    bar->setMaximum(250);
    bar->setVisible(true);
    bar->setValue(bar->minimum());
    for (int position = 0; position <= 250; ++position)
        bar->setValue(position);
    bar->release();
}

} // namespace transfer
