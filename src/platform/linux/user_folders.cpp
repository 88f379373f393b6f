/*
 * Each call looks its folder up afresh: an absolute environment variable wins, and the config and
 * data folders otherwise fall back to a place under home(), while the runtime folder has no
 * fallback and may be empty.
 */
#include "platform/linux/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform::user_folders {
namespace {

// Relative values are ignored, as the base-directory rules ask.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return value;
}

// The size test keeps the root: "/srv/me//" becomes "/srv/me", "///" becomes "/", and an empty
// text stays empty.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string home() {
    if (std::string value = absoluteVariable("HOME"); !value.empty())
        return withoutTrailingSlashes(value);
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return withoutTrailingSlashes(user->pw_dir);
    return "/";
}

std::string configHome() {
    if (std::string value = absoluteVariable("XDG_CONFIG_HOME"); !value.empty())
        return withoutTrailingSlashes(value);
    const std::string base = home();
    // A home of "/" is dropped first, which gives "/.config" and not "//.config".
    return (base == "/" ? "" : base) + "/.config";
}

std::string dataHome() {
    if (std::string value = absoluteVariable("XDG_DATA_HOME"); !value.empty())
        return withoutTrailingSlashes(value);
    const std::string base = home();
    return (base == "/" ? "" : base) + "/.local/share";
}

std::string runtimeFolder() {
    return withoutTrailingSlashes(absoluteVariable("XDG_RUNTIME_DIR"));
}

} // namespace platform::user_folders
