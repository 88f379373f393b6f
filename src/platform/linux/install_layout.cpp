#include "platform/linux/install_layout.h"

#include <sys/stat.h>

// The install's data folder seen from its program folder; the build sets it from the
// install directories it was configured with.
#ifndef VARNEL_DATA_FROM_BINDIR
#define VARNEL_DATA_FROM_BINDIR "../share/varnel"
#endif

namespace platform::linux_fs {

std::string defaultsFolderFor(const std::string& programFolder) {
    const std::string installed = programFolder + "/" VARNEL_DATA_FROM_BINDIR;
    struct stat info {};
    if (::stat((installed + "/config1.ini").c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return installed;
    return programFolder;
}

} // namespace platform::linux_fs
