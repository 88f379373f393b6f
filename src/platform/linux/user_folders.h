#pragma once

#include <string>

// The per-user base folders, by the XDG base-directory rules: a variable that is unset, empty
// or not an absolute path is ignored, and the home folder comes from the password database
// when HOME is unset or not absolute. Every per-user file of the program is found through here.
namespace platform::user_folders {

// $HOME, or the home folder of this user's password entry; "/" when neither is known.
std::string home();
// $XDG_CONFIG_HOME, or home()/.config.
std::string configHome();
// $XDG_DATA_HOME, or home()/.local/share.
std::string dataHome();
// $XDG_RUNTIME_DIR, or an empty text when it is not set to an absolute path.
std::string runtimeFolder();

} // namespace platform::user_folders
