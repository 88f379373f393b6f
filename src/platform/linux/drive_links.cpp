#include "platform/linux/drive_links.h"

#include <cstdlib>

namespace platform::linux_drives {

std::string drivesFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/varnel/drives";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/varnel/drives";
}

std::vector<MappedDrive> mappedDrives() {
    return {};
}

} // namespace platform::linux_drives
