/*
 * Tests a proposed folder name against one rule after another and returns the message of the first
 * it breaks, or an empty string. Empty names, "." and "..", separators and NUL are refused in
 * every build; after that a Windows build applies its character, ending and device-name rules, any
 * other build a length limit. The emptiness test has to stay first, since a later one calls back()
 * on the name.
 */
#include "platform/folder_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace platform {
namespace {

#ifdef _WIN32
// Device names that Windows resolves in every folder, with or without an extension.
bool isReservedDeviceName(const std::string& name) {
    static constexpr std::array<std::string_view, 22> reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Only the part before the first dot counts: "con.tar.gz" gives "con". Without a dot, find
    // returns npos and substr keeps the whole name.
    std::string stem = name.substr(0, name.find('.'));
    // "NUL .txt" leaves "NUL " here, which matches the table only without its space.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return std::find(reserved.begin(), reserved.end(), stem) != reserved.end();
}
#endif

} // namespace

std::string folderNameProblem(const std::string& name) {
    if (name.empty())
        return "Please enter a name for the new folder.";
    if (name == "." || name == "..")
        return "\"" + name + "\" cannot be used as a folder name.";
    if (name.find_first_of("/\\") != std::string::npos)
        return "A folder name cannot contain \"/\" or \"\\\". Please enter the name of one "
               "folder only.";
    if (name.find('\0') != std::string::npos)
        return "A folder name cannot contain a NUL character.";
#ifdef _WIN32
    for (const char c : name) {
        // Without the cast, a signed char would make the bytes of a UTF-8 "é" negative and so
        // below 32.
        if ((unsigned char)c < 32)
            return "A folder name cannot contain control characters.";
    }
    if (name.find_first_of("<>:\"|?*") != std::string::npos)
        return "A folder name cannot contain any of the characters < > : \" | ? *";
    if (name.back() == '.' || name.back() == ' ')
        return "A folder name cannot end with a dot or a space.";
    if (isReservedDeviceName(name))
        return "\"" + name +
               "\" is a name reserved for a device and cannot be used as a folder "
               "name.";
#else
    // The limit is in bytes: 128 two-byte letters make 256 and are refused.
    if (name.size() > 255)
        return "The folder name is too long.";
#endif
    return {};
}

} // namespace platform
