#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Reader for registry export files as regedit writes them: "Windows Registry Editor Version
// 5.00" (UTF-16LE with a byte-order mark, or UTF-8) and "REGEDIT4". Plain C++, no Qt.
//
// What a file means:
// - The first non-blank line must be one of the two headers; a file without it holds no keys.
// - "[ROOT\path]" starts a key; ROOT is one of the full root names (HKEY_LOCAL_MACHINE, ...).
//   Every parent of a key exists as well. Empty path components ("a\\b", a trailing "\") are
//   collapsed. "[-ROOT\path]" removes the key and everything below it from what was read so far.
// - "name"=... and @=... (the default value) set a value of the current key; "name"=- removes it.
//   "text" is REG_SZ with the escapes \\ \" \n \r \0 (any other backslash stays as written),
//   dword:XXXXXXXX is REG_DWORD, hex:... is REG_BINARY and hex(N):... type N (hexadecimal);
//   byte lists may continue on the next line after a trailing "\".
// - Lines beginning with ";" or "#" are comments; text after a value's data may be a ";" comment.
// - A line that cannot be understood is skipped and the rest of the file is still read. A
//   malformed key line skips the values that follow it up to the next key line.
//
// Value data is what RegQueryValueExA would hand back with UTF-8 as the 8-bit code page: REG_SZ
// is the text followed by one zero byte; hex(1), hex(2) and hex(7) data of a version 5.00 file
// is UTF-16LE and is converted to UTF-8 byte for character (a missing terminator stays missing);
// every other type keeps its bytes.
namespace platform::regfile {

// Orders names ignoring ASCII case, as registry key and value names compare.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

bool equalNoCase(std::string_view a, std::string_view b);

struct Value {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct Key {
    std::map<std::string, Value, NoCaseLess> values; // "" is the default value
};

struct Store {
    // By full path, components joined by one "\" and the root spelled as in
    // rootNames(): "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft".
    std::map<std::string, Key, NoCaseLess> keys;

    const Key* find(std::string_view path) const;
};

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG.
const std::vector<std::string>& rootNames();

// Never throws on any input; see above for what is kept of a damaged file.
Store parse(std::string_view fileBytes);

// UTF-16LE to UTF-8; an odd last byte is dropped, unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);

} // namespace platform::regfile
