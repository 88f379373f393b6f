#pragma once

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Paths are UTF-8 on every platform (the Windows adapter converts to UTF-16 and uses the wide
// API); file contents are bytes, already in the platform's 8-bit encoding.
struct FileResult {
    bool ok = true;
    std::string message; // why it failed, in words a user understands; empty on success
    // The destination stopped answering (an I/O error, a time-out, a vanished mount): further
    // files into it would only fail the same way, after the same wait.
    bool destinationLost = false;
    static FileResult success() { return {}; }
    static FileResult failure(std::string why) { return {false, std::move(why)}; }
    static FileResult lost(std::string why) { return {false, std::move(why), true}; }
};

// The files of one copy, copied one after another into one folder.
class CopySession {
public:
    virtual ~CopySession() = default;
    // As Files::copyFile, with every wait bounded: an operation on a network folder that makes
    // no progress for about 15 s fails with destinationLost, and so does every later one.
    virtual FileResult copyFile(const std::string& source, const std::string& destination) = 0;
};

struct DriveInfo {
    std::string name;        // what the drive list shows first: "C:" on Windows, "/" or "F:"
    std::string root;        // the folder a drive's root is: "C:\", "/", "/media/usb", ...
    std::string description; // volume label or network path; may be empty
};

enum class EntryType { Folder, File, Other };

// One entry of a folder listing. The name is the file system's own bytes (on Linux not
// necessarily UTF-8); the type comes from the listing itself where the system gives it.
struct FolderEntry {
    std::string name;
    EntryType type = EntryType::Other;
    bool hidden = false; // a dot name on Linux, the hidden attribute on Windows
    bool system = false; // the system attribute (Windows only)
};

enum class ListingStatus {
    Listed,
    Failed,      // the folder cannot be read; error and message say why
    NotAnswering // no answer within the bound: a hung mount or a share that has gone quiet
};

struct FolderListing {
    ListingStatus status = ListingStatus::Listed;
    int error = 0;                    // errno on Linux, the Win32 code on Windows; 0 when listed
    std::string message;              // why it failed, in words a user understands
    std::vector<FolderEntry> entries; // in the order the system gave them, no "." or ".."
    bool listed() const { return status == ListingStatus::Listed; }
};

// How long a listing or probe made from the window may wait for a folder's next entry before it
// counts as not answering: a big folder that keeps answering is listed however long it takes.
inline constexpr std::chrono::milliseconds folderAnswerBound{2000};

class Files {
public:
    virtual ~Files() = default;

    // The folder that holds the program's executable.
    virtual std::string programFolder() = 0;
    // Where the five drive-button files live: the program's folder when it is writable,
    // otherwise a per-user folder seeded once from the program's folder.
    virtual std::string configFolder() = 0;
    virtual FileResult setWorkingFolder(const std::string& folder) = 0;
    virtual std::string workingFolder() = 0;

    virtual std::optional<std::string> readFile(const std::string& path,
                                                std::string* whyNot = nullptr) = 0;
    // Writes a temporary file in the same folder, flushes it and renames it over the target,
    // so a failure never leaves a half-written file.
    virtual FileResult writeFileAtomically(const std::string& path, const std::string& bytes) = 0;

    // Copies one file, replacing a file of the same name; the old destination survives any
    // failure and no partial file is left behind. A copy of a file onto itself is refused.
    virtual FileResult copyFile(const std::string& source, const std::string& destination) = 0;
    // Starts a copy from sourceFolder into destinationFolder: removes what an interrupted copy
    // left in destinationFolder (our own temporary names only) and decides how to reach both.
    // whileWaiting is called about every 50 ms while an operation waits on the file system, so
    // the caller can keep its windows painted. The default copies with copyFile, unbounded.
    virtual std::unique_ptr<CopySession> beginCopy(const std::string& sourceFolder,
                                                   const std::string& destinationFolder,
                                                   std::function<void()> whileWaiting);
    virtual FileResult createFolder(const std::string& path) = 0;
    // True when anything (a file, a folder, a device, a link, even a dangling one) has this
    // name: tells a missing file from one that is there but could not be read.
    virtual bool exists(const std::string& path) {
        std::error_code failure;
        const std::filesystem::path name(std::u8string(path.begin(), path.end()));
        return std::filesystem::exists(std::filesystem::symlink_status(name, failure));
    }
    // True for an ordinary file (not hidden, not system, not a folder) of exactly this name.
    virtual bool isNormalFile(const std::string& path) = 0;
    // Device and inode (volume serial and file index on Windows) equality.
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;

    // Every entry of a folder, with its type, in one pass. Waits as long as entries keep
    // coming: a call that reads nothing for folderAnswerBound (a hung mount) is abandoned and
    // answers NotAnswering; while an abandoned call on the same mount is still stuck, the next
    // ones answer so at once.
    virtual FolderListing listFolder(const std::string& folder) = 0;
    // Whether a folder can be listed (it is opened and its first entry read), with the same
    // bound; the listing has no entries.
    virtual FolderListing probeFolder(const std::string& folder) = 0;

    // Never touches a mounted share, so it answers at once even when a mount hangs.
    virtual std::vector<DriveInfo> listDrives() = 0;
    // How a message names the drive that holds `folder`: its drive list entry ("F:
    // [\\host\share]", "/media/usb [USB]"), the drive with the deepest root that holds it; a
    // share's folder that no drive holds is named by its network path ("\\host\share").
    // Never touches a mounted share. The Linux service also knows a mapped drive's folders by
    // the share's own path, where its link points.
    virtual std::string driveOf(const std::string& folder);
    // The folder that the platform keeps as current for the drive that `drive` names (a drive
    // list entry's name): the working folder when it lies on that drive, else the drive's root.
    virtual std::string currentFolderOfDrive(const std::string& drive) = 0;
};

// "F:" with "\\host\share" -> "F: [\\host\share]", as the drive list shows a drive.
inline std::string driveEntry(const DriveInfo& drive) {
    return drive.description.empty() ? drive.name : drive.name + " [" + drive.description + "]";
}

inline std::string Files::driveOf(const std::string& folder) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    const auto holds = [&](std::string root) {
        while (root.size() > 1 && separator(root.back()))
            root.pop_back();
        if (root.size() == 1 && separator(root[0]))
            return !folder.empty() && separator(folder[0]);
        if (folder.size() < root.size())
            return false;
        for (size_t i = 0; i < root.size(); ++i) {
            const auto a = static_cast<unsigned char>(folder[i]);
            const auto b = static_cast<unsigned char>(root[i]);
            if (!(separator(char(a)) && separator(char(b))) && std::tolower(a) != std::tolower(b))
                return false;
        }
        return folder.size() == root.size() || separator(folder[root.size()]);
    };
    const DriveInfo* best = nullptr;
    const std::vector<DriveInfo> drives = listDrives();
    for (const DriveInfo& drive : drives) {
        if (holds(drive.root) && (!best || drive.root.size() > best->root.size()))
            best = &drive;
    }
    const bool network = folder.size() > 2 && separator(folder[0]) && separator(folder[1]);
    if (best && !(network && best->root.size() <= 1))
        return driveEntry(*best);
    if (network) {
        // "\\host\share\folder" -> "\\host\share"
        size_t end = folder.find_first_of("/\\", 2);
        if (end != std::string::npos)
            end = folder.find_first_of("/\\", end + 1);
        std::string share = folder.substr(0, end);
        for (char& c : share)
            c = separator(c) ? '\\' : c;
        return share;
    }
    return folder;
}

inline std::unique_ptr<CopySession> Files::beginCopy(const std::string&, const std::string&,
                                                     std::function<void()>) {
    struct Direct final : CopySession {
        explicit Direct(Files& files) : files(files) {}
        FileResult copyFile(const std::string& source, const std::string& destination) override {
            return files.copyFile(source, destination);
        }
        Files& files;
    };
    return std::make_unique<Direct>(*this);
}

} // namespace platform
