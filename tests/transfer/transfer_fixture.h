#pragma once

#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "platform/factories.h"
#include "platform/files.h"
#include "support/fake_dialogs.h"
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
#include <sys/mount.h>
#include <unistd.h>

namespace transfertest {

// The real files service, with drives of the test's own choosing and a record of every copy.
class ScriptedFiles final : public platform::Files {
public:
    std::string programFolder() override { return real->programFolder(); }
    std::string configFolder() override { return real->configFolder(); }
    platform::FileResult setWorkingFolder(const std::string& folder) override {
        return real->setWorkingFolder(folder);
    }
    std::string workingFolder() override { return real->workingFolder(); }
    std::optional<std::string> readFile(const std::string& path, std::string* whyNot) override {
        return real->readFile(path, whyNot);
    }
    platform::FileResult writeFileAtomically(const std::string& path,
                                             const std::string& bytes) override {
        return real->writeFileAtomically(path, bytes);
    }
    platform::FileResult copyFile(const std::string& source,
                                  const std::string& destination) override {
        copies.push_back({source, destination});
        if (onCopy)
            onCopy();
        if (scriptedResult) {
            if (auto result = scriptedResult(source))
                return *result;
        }
        if (!copyForReal)
            return platform::FileResult::success();
        return real->copyFile(source, destination);
    }
    // The real copy session, with every copy recorded as copyFile records it.
    std::unique_ptr<platform::CopySession> beginCopy(const std::string& sourceFolder,
                                                     const std::string& destinationFolder,
                                                     std::function<void()> whileWaiting) override {
        if (!copyForReal)
            return Files::beginCopy(sourceFolder, destinationFolder, std::move(whileWaiting));
        struct Recording final : platform::CopySession {
            Recording(ScriptedFiles& files, std::unique_ptr<platform::CopySession> real)
                : files(files), real(std::move(real)) {}
            platform::FileResult copyFile(const std::string& source,
                                          const std::string& destination) override {
                files.copies.push_back({source, destination});
                if (files.onCopy)
                    files.onCopy();
                if (files.scriptedResult) {
                    if (auto result = files.scriptedResult(source))
                        return *result;
                }
                return real->copyFile(source, destination);
            }
            ScriptedFiles& files;
            std::unique_ptr<platform::CopySession> real;
        };
        return std::make_unique<Recording>(
            *this, real->beginCopy(sourceFolder, destinationFolder, std::move(whileWaiting)));
    }
    platform::FileResult createFolder(const std::string& path) override {
        return real->createFolder(path);
    }
    bool isNormalFile(const std::string& path) override { return real->isNormalFile(path); }
    bool sameFile(const std::string& a, const std::string& b) override {
        return real->sameFile(a, b);
    }
    platform::FolderListing listFolder(const std::string& folder) override {
        listed.push_back(folder);
        return real->listFolder(folder);
    }
    platform::FolderListing probeFolder(const std::string& folder) override {
        return real->probeFolder(folder);
    }
    std::vector<platform::DriveInfo> listDrives() override {
        if (drives.empty())
            return real->listDrives();
        return drives;
    }
    std::string currentFolderOfDrive(const std::string& drive) override {
        for (const auto& info : drives) {
            if (drive == info.name || drive.rfind(info.name + " [", 0) == 0)
                return info.root;
        }
        return real->currentFolderOfDrive(drive);
    }

    std::unique_ptr<platform::Files> real = platform::makeFiles();
    std::vector<platform::DriveInfo> drives; // empty: the machine's own
    bool copyForReal = true;
    std::function<void()> onCopy; // called as each copy starts
    // When it gives a result for a source, that copy ends so without copying.
    std::function<std::optional<platform::FileResult>(const std::string& source)> scriptedResult;
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::string> listed; // every folder listed, in order
};

// The six lists and four buttons of the transfer page, handed to a TransferPage.
struct Page {
    explicit Page(ScriptedFiles& files) {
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
    std::unique_ptr<transfer::TransferPage> page;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder.toLocal8Bit()) {
        if (::geteuid() == 0) {
            mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
            if (!mounted_)
                error_ = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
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

} // namespace transfertest
