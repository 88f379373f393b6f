#pragma once

#include "platform/bounded_listing.h"
#include "platform/files.h"
#include "platform/linux/files_mounts.h"

#include <chrono>
#include <string>
#include <vector>

// Folder listings and readability probes, each bounded in time.
namespace platform::linux_fs {

// One readdir pass; the type from d_type, with a stat only for entries whose type the file
// system does not give. With firstOnly it stops after the first entry (a readability probe).
// Each entry read advances progress, when given.
FolderListing readFolder(const std::string& folder, bool firstOnly,
                         ListingProgress* progress = nullptr);

// A folder of a GVfs share seen through its FUSE path, listed by GIO in one enumeration of the
// share itself (names and types together), so no file is looked up on its own; with firstOnly
// the folder is only looked up. Nothing when GIO does not map the path to a share.
std::optional<FolderListing> enumerateShareFolder(const std::string& folder, bool firstOnly,
                                                  ListingProgress* progress = nullptr);

// Whether a mount may stop answering (FUSE, network file systems): calls into it run where they
// can be abandoned.
bool mayHang(const MountEntry& mount);

// `path` with its links followed and "." and ".." resolved, without touching anything inside
// a mount that may hang (the rest of the path is then taken as written), and the mount it lies
// on (the deepest mount point that holds it).
struct Place {
    std::string path;
    const MountEntry* mount = nullptr;
};
Place placeOf(const std::string& path, const std::vector<MountEntry>& mounts);

// Runs listings on worker threads and waits for each as long as entries keep coming. A call
// that has read nothing for `bound` is abandoned (its thread ends whenever the system lets it)
// and its mount is remembered as not answering until that call has returned.
class BoundedLister {
public:
    explicit BoundedLister(std::chrono::milliseconds bound) : calls_(bound) {}
    FolderListing list(const std::string& folder, bool firstOnly);

private:
    BoundedListings calls_; // by mount point
};

} // namespace platform::linux_fs
