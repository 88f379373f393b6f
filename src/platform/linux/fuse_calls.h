#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Calls that go through GVfs's FUSE folder (stat, opendir, readdir of a share's local path).
// One gvfsd-fuse serves the whole folder, and while it does not answer every such call waits in
// the kernel. Each call here runs on a worker thread and is waited for at most its bound. A call
// still waiting then is abandoned (its thread ends when the kernel lets it go), and until it has
// returned every later call answers "no answer" at once instead of queueing behind it.
namespace platform::fuse_calls {

// A stat or the first entries of a folder: gvfsd-fuse answers them in milliseconds.
inline constexpr std::chrono::milliseconds Bound{2000};

// What work answered, or nothing when gvfsd-fuse did not answer within bound. work must own
// what it uses (capture by value): it may outlive this call.
std::optional<bool> ask(std::function<bool()> work, std::chrono::milliseconds bound = Bound);

// Whether path is a folder; nothing when gvfsd-fuse does not answer. For about a second after a
// share is mounted again the kernel's cache of the FUSE folder still leads to the mount before
// it, which answers EIO: that answer is asked again until the cache has let it go.
std::optional<bool> isFolder(const std::string& path);

} // namespace platform::fuse_calls
