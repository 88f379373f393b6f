#pragma once

#include "platform/files.h"

#include <memory>
#include <string>

typedef struct _GFile GFile;

namespace platform {
class CopyProgress;
}

// Copies into a share that GVfs has mounted, written through GIO to the share itself rather than
// through its FUSE folder: each FUSE call is a round trip through gvfsd-fuse on top of GIO's own.
namespace platform::linux_files {

// The share folder (smb://...) that a local folder in GVfs's FUSE folder stands for, reached
// through links such as a mapped drive's; null for any other folder. May wait on the network.
std::shared_ptr<GFile> shareFolderOf(const std::string& folder);

// Copies source into folder under name with the same guarantees as copyFile: the data goes to
// a temporary name on the share, which is moved over name only once it is complete and carries
// the source's modification time, so the old file stays until then and a failure removes the
// temporary file wherever the share still answers. Gives up when progress is abandoned.
FileResult copyFileToShare(const std::string& source, GFile* folder, const std::string& name,
                           CopyProgress* progress);

} // namespace platform::linux_files
