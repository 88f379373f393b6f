#pragma once

#include "platform/factories.h"
#include "platform/files.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The real files service of this system, with what a test sets in place of the machine's and a
// record of the calls a test watches. Whatever is left unset reaches the real files.
class FakeFiles final : public platform::Files {
public:
    FakeFiles() = default;
    // The program's folder and the configuration folder moved to `folder`.
    explicit FakeFiles(std::string folder) : program(folder), config(std::move(folder)) {}

    std::string programFolder() override { return program ? *program : real->programFolder(); }
    std::string configFolder() override { return config ? *config : real->configFolder(); }
    platform::FileResult setWorkingFolder(const std::string& folder) override {
        workingFolders.push_back(folder);
        if (!working)
            return real->setWorkingFolder(folder);
        working = folder;
        return platform::FileResult::success();
    }
    std::string workingFolder() override { return working ? *working : real->workingFolder(); }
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
            Recording(FakeFiles& files, std::unique_ptr<platform::CopySession> real)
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
            FakeFiles& files;
            std::unique_ptr<platform::CopySession> real;
        };
        return std::make_unique<Recording>(
            *this, real->beginCopy(sourceFolder, destinationFolder, std::move(whileWaiting)));
    }
    platform::FileResult createFolder(const std::string& path) override {
        return real->createFolder(path);
    }
    bool isNormalFile(const std::string& path) override {
        return !abnormal.count(path) && real->isNormalFile(path);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        return real->sameFile(a, b);
    }
    platform::FolderListing listFolder(const std::string& folder) override {
        listed.push_back(folder);
        ++listings;
        if (silent.count(folder))
            return notAnswering();
        platform::FolderListing listing = real->listFolder(folder);
        for (auto& entry : listing.entries) {
            if (abnormal.count(folder + "/" + entry.name))
                entry.type = platform::EntryType::Other;
        }
        return listing;
    }
    platform::FolderListing probeFolder(const std::string& folder) override {
        ++listings;
        if (silent.count(folder))
            return notAnswering();
        return real->probeFolder(folder);
    }
    std::vector<platform::DriveInfo> listDrives() override {
        ++listDrivesCalls;
        if (drivesFrom)
            return drivesFrom();
        return drives.empty() ? real->listDrives() : drives;
    }
    std::string currentFolderOfDrive(const std::string& drive) override {
        if (const auto found = currentFolders.find(drive); found != currentFolders.end())
            return found->second;
        for (const auto& info : drives) {
            if (drive == info.name || drive.rfind(info.name + " [", 0) == 0)
                return info.root;
        }
        return real->currentFolderOfDrive(drive);
    }

    // What a listing of a folder that does not answer (a hung mount) gives.
    static platform::FolderListing notAnswering() {
        platform::FolderListing listing;
        listing.status = platform::ListingStatus::NotAnswering;
        listing.error = ETIMEDOUT;
        listing.message = "It does not answer";
        return listing;
    }

    void setConfigFolder(std::string folder) { config = std::move(folder); }

    // Set by the test; unset or empty means the real thing.
    std::optional<std::string> program; // the program's folder
    std::optional<std::string> config;  // the configuration folder
    // When set, the working folder is kept here and the process's own stays where it is.
    std::optional<std::string> working;
    std::vector<platform::DriveInfo> drives;                      // the drives the lists show
    std::function<std::vector<platform::DriveInfo>()> drivesFrom; // when set, asked each time
    std::map<std::string, std::string> currentFolders; // drive name -> its current folder
    std::set<std::string> abnormal; // paths that are neither a normal file nor a folder
    std::set<std::string> silent;   // folders that do not answer, as on a hung mount
    bool copyForReal = true;        // false: copies are recorded and succeed without copying
    std::function<void()> onCopy;   // called as each copy starts
    // When it gives a result for a source, that copy ends so without copying.
    std::function<std::optional<platform::FileResult>(const std::string& source)> scriptedResult;

    // What the program asked for.
    std::vector<std::string> workingFolders; // every setWorkingFolder, in order
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::string> listed; // every folder listed, in order
    int listings = 0;                // listFolder and probeFolder calls
    int listDrivesCalls = 0;

    std::unique_ptr<platform::Files> real = platform::makeFiles();
};

} // namespace testsupport
