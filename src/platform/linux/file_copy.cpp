#include "platform/linux/file_copy.h"

#include <sys/stat.h>

namespace platform::linux_files {

FileResult copyFile(const std::string&, const std::string&) {
    return FileResult::failure("Copying is not available yet.");
}

FileResult createFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0)
        return FileResult::failure("The folder could not be created.");
    return FileResult::success();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace platform::linux_files
