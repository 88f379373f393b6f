#pragma once

#include "platform/files.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class CopyProgress;
}

// Copies into a share over one SMB connection of its own (libsmbclient), made with the
// credentials GVfs uses for the share's server. Each file costs a few requests on that connection
// instead of the round trips through gvfsd that a GIO copy pays per file.
namespace platform::linux_files {

class ShareConnection;

// Connects to the share folder at uri (smb://[user@]host[:port]/share/folder, as GIO names a
// GVfs location) as GVfs would: with the desktop keyring's password for the server, else as a
// guest when the location names no user. Null when no connection can be made this way; the
// caller then copies through GIO. May wait on the network; libsmbclient bounds each request.
// The connection is closed when the last reference goes, which may wait on the network too.
std::shared_ptr<ShareConnection> connectShare(const std::string& uri);

// Copies source into the connection's folder under name with the same guarantees as copyFile:
// the data goes to a temporary name, which takes the final name only once it is complete and
// carries the source's times; a failure removes the temporary file where the share still
// answers. nullopt when the connection may not create files there, where the GVfs mount (logged
// on otherwise) might: the caller copies that file through GIO.
std::optional<FileResult> copyFileToShare(const std::string& source, ShareConnection& share,
                                          const std::string& name, CopyProgress* progress);

} // namespace platform::linux_files
