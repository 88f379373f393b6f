/*
 * Builds a transfer page from real list widgets over fake files and dialogs, with helpers that
 * prepare folders and read back what the disk and the lists hold. Page gives the TransferPage
 * pointers to its own widgets, so they share one lifetime, and the FakeFiles handed in must
 * outlive both. ReadOnlyFolder keeps a folder unwritable for as long as the object exists.
 */
#pragma once

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "platform/factories.h"
#include "platform/files.h"
#include "support/fake_dialogs.h"
#include "support/fake_files.h"
#include "transfer/transfer_page.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#ifndef Q_OS_WIN
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace transfertest {

// The six lists and four buttons of the transfer page, handed to a TransferPage.
struct Page {
    explicit Page(testsupport::FakeFiles& files) {
        for (DriveListBox* drive : {&drive1, &drive2})
            drive->setFiles(&files);
        for (DirListBox* dir : {&dir1, &dir2})
            dir->setFiles(&files);
        for (FileListBox* file : {&file1, &file2})
            file->setFiles(&files);
        transfer::TransferControls controls;
        controls.left = {&drive1, &dir1, &file1, &command20};
        controls.right = {&drive2, &dir2, &file2, &command21};
        controls.copyRight = &command16;
        controls.copyLeft = &command17;
        page = std::make_unique<transfer::TransferPage>(controls, files, dialogs);
    }

    // Declared before its child widgets, so it is destroyed after them. In the other order it
    // would delete children that are members and not on the heap.
    QWidget window;
    DriveListBox drive1{&window};
    DriveListBox drive2{&window};
    DirListBox dir1{&window};
    DirListBox dir2{&window};
    FileListBox file1{&window};
    FileListBox file2{&window};
    QPushButton command20{&window};
    QPushButton command21{&window};
    QPushButton command16{&window};
    QPushButton command17{&window};
    testsupport::FakeDialogs dialogs;
    // Declared last and so destroyed first, while the controls and dialogs it was given still
    // exist.
    std::unique_ptr<transfer::TransferPage> page;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // The marker text lets a comparison tell a file that cannot be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries count too, so a stray temporary file shows up in a comparison.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QStringList listed(const FileListBox& list) {
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    return names;
}

// A folder no one may write to: a read-only tmpfs as root (root ignores permission bits),
// permission bits otherwise. Undone when the object goes.
#ifndef Q_OS_WIN
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder.toLocal8Bit()) {
        if (::geteuid() == 0) {
            mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
            // errno is read right after mount(), before another call can change it.
            if (!mounted_)
                error_ = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    // MNT_DETACH unmounts even while something has the folder open. As root with a failed mount
    // there is nothing to undo, hence the second test.
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
        else if (::geteuid() != 0)
            QFile::setPermissions(QString::fromLocal8Bit(folder_),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty when the folder is read-only now.
    QString error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};
#endif

} // namespace transfertest
