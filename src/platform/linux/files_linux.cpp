#include "platform/factories.h"
#include "platform/linux/file_copy.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

class LinuxFiles final : public Files {
public:
    std::string programFolder() override {
        std::error_code ec;
        return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
    }
    std::string configFolder() override { return programFolder(); }
    FileResult setWorkingFolder(const std::string& folder) override {
        if (::chdir(folder.c_str()) != 0)
            return FileResult::failure("The folder cannot be opened.");
        return FileResult::success();
    }
    std::string workingFolder() override {
        std::error_code ec;
        return fs::current_path(ec).string();
    }
    std::optional<std::string> readFile(const std::string& path, std::string*) override {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    FileResult writeFileAtomically(const std::string& path, const std::string& bytes) override {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return out ? FileResult::success() : FileResult::failure("The file cannot be written.");
    }
    FileResult copyFile(const std::string& source, const std::string& destination) override {
        return linux_files::copyFile(source, destination);
    }
    FileResult createFolder(const std::string& path) override {
        return linux_files::createFolder(path);
    }
    bool isNormalFile(const std::string& path) override {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        return linux_files::sameFile(a, b);
    }
    std::vector<DriveInfo> listDrives() override { return {{"/", "/", ""}}; }
    std::string currentFolderOfDrive(const std::string&) override { return workingFolder(); }
};

} // namespace

std::unique_ptr<Files> makeFiles() {
    return std::make_unique<LinuxFiles>();
}

} // namespace platform
