#include "platform/linux/drive_links.h"
#include "platform/linux/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform::linux_drives {
namespace {

// The network path of drive "F:" is kept in ".F.remote" beside its link.
std::string remoteFile(const std::string& name) {
    return drivesFolder() + "/." + name.substr(0, 1) + ".remote";
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool atOrBelow(const std::string& path, const std::string& root) {
    if (path.compare(0, root.size(), root) != 0)
        return false;
    return path.size() == root.size() || path[root.size()] == '/' || root.back() == '/';
}

bool writeAtomically(const std::string& path, const std::string& contents) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contents;
        out.flush();
        if (!out)
            return false;
    }
    std::error_code failure;
    fs::rename(temporary, path, failure);
    return !failure;
}

} // namespace

std::string drivesFolder() {
    return user_folders::dataHome() + "/varnel/drives";
}

std::optional<std::string> driveName(const std::string& localName) {
    if (localName.size() != 2 || localName[1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(localName[0])) ||
        static_cast<unsigned char>(localName[0]) > 0x7f)
        return std::nullopt;
    return std::string(1, char(std::toupper(static_cast<unsigned char>(localName[0])))) + ":";
}

std::optional<MappedDrive> findDrive(const std::string& name, bool checkMounted) {
    MappedDrive drive;
    drive.name = name;
    drive.linkPath = drivesFolder() + "/" + name;
    std::error_code failure;
    const fs::path target = fs::read_symlink(drive.linkPath, failure);
    if (failure)
        return std::nullopt;
    drive.target = target.string();
    std::ifstream in(remoteFile(name), std::ios::binary);
    std::getline(in, drive.remoteName);
    drive.mounted = checkMounted && isDirectory(drive.target);
    return drive;
}

std::vector<MappedDrive> mappedDrives(bool checkMounted) {
    std::vector<MappedDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (std::optional<MappedDrive> drive =
                findDrive(std::string(1, letter) + ":", checkMounted))
            drives.push_back(*drive);
    return drives;
}

bool createLink(const std::string& name, const std::string& target, const std::string& remoteName) {
    std::error_code failure;
    fs::create_directories(drivesFolder(), failure);
    if (failure)
        return false;
    if (!writeAtomically(remoteFile(name), remoteName + "\n"))
        return false;
    // A new link beside the old one, then renamed over it, so the name never dangles.
    const std::string link = drivesFolder() + "/" + name;
    const std::string temporary = link + ".new";
    fs::remove(temporary, failure);
    fs::create_directory_symlink(target, temporary, failure);
    if (failure)
        return false;
    fs::rename(temporary, link, failure);
    if (failure) {
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

void removeLink(const std::string& name) {
    std::error_code ignored;
    fs::remove(drivesFolder() + "/" + name, ignored);
    fs::remove(remoteFile(name), ignored);
}

bool inUse(const std::string& path) {
    if (path.empty())
        return false;
    const uid_t user = ::getuid();
    std::error_code failure;
    for (fs::directory_iterator process("/proc", failure), end; !failure && process != end;
         process.increment(failure)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        struct stat owner {};
        if (::stat(process->path().c_str(), &owner) != 0 || owner.st_uid != user)
            continue;
        std::error_code ignored;
        const fs::path cwd = fs::read_symlink(process->path() / "cwd", ignored);
        if (!ignored && atOrBelow(cwd.string(), path))
            return true;
        std::error_code listing;
        for (fs::directory_iterator fd(process->path() / "fd", listing), fdEnd;
             !listing && fd != fdEnd; fd.increment(listing)) {
            const fs::path open = fs::read_symlink(fd->path(), ignored);
            if (!ignored && atOrBelow(open.string(), path))
                return true;
        }
    }
    return false;
}

} // namespace platform::linux_drives
