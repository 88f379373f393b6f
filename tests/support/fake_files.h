/*
 * Passes file operations through to the platform's real service, while the program and
 * configuration folders are whatever the test names. Paths are forwarded unchanged, so a test
 * stays inside its folder only by building its paths from there. Two extras serve the tests: a log
 * of working folder changes and a drive list that can be replaced.
 */
#pragma once

#include "platform/factories.h"
#include "platform/files.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The real files service of this system with the program's folder (and the configuration
// folder) moved to a folder of the test's choosing. Everything else reaches the real files.
class FolderFiles final : public platform::Files {
public:
    // Members are initialised in their declared order, real_, program_, config_, so folder is
    // copied into program_ before it is moved into config_. Declaring config_ first would leave
    // program_ with a moved-from string.
    explicit FolderFiles(std::string folder)
        : real_(platform::makeFiles()), program_(folder), config_(std::move(folder)) {}

    std::string programFolder() override { return program_; }
    std::string configFolder() override { return config_; }
    platform::FileResult setWorkingFolder(const std::string& folder) override {
        // Logged before the real call, so refused changes are in the list too.
        workingFolders.push_back(folder);
        return real_->setWorkingFolder(folder);
    }
    std::string workingFolder() override { return real_->workingFolder(); }
    std::optional<std::string> readFile(const std::string& path, std::string* whyNot) override {
        return real_->readFile(path, whyNot);
    }
    platform::FileResult writeFileAtomically(const std::string& path,
                                             const std::string& bytes) override {
        return real_->writeFileAtomically(path, bytes);
    }
    platform::FileResult copyFile(const std::string& source,
                                  const std::string& destination) override {
        return real_->copyFile(source, destination);
    }
    platform::FileResult createFolder(const std::string& path) override {
        return real_->createFolder(path);
    }
    bool isNormalFile(const std::string& path) override { return real_->isNormalFile(path); }
    bool sameFile(const std::string& a, const std::string& b) override {
        return real_->sameFile(a, b);
    }
    platform::FolderListing listFolder(const std::string& folder) override {
        return real_->listFolder(folder);
    }
    platform::FolderListing probeFolder(const std::string& folder) override {
        return real_->probeFolder(folder);
    }
    std::vector<platform::DriveInfo> listDrives() override {
        ++listDrivesCalls;
        // An unset function means the machine's drives; one that returns an empty list means no
        // drives at all.
        return drives ? drives() : real_->listDrives();
    }
    std::string currentFolderOfDrive(const std::string& drive) override {
        return real_->currentFolderOfDrive(drive);
    }

    // Leaves programFolder() as it was, which lets the two differ.
    void setConfigFolder(std::string folder) { config_ = std::move(folder); }

    std::vector<std::string> workingFolders; // every setWorkingFolder, in order
    int listDrivesCalls = 0;
    // When set, the drives the lists show instead of the machine's.
    std::function<std::vector<platform::DriveInfo>()> drives;

private:
    std::unique_ptr<platform::Files> real_;
    std::string program_;
    std::string config_;
};

} // namespace testsupport
