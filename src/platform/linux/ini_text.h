#pragma once

#include <optional>
#include <string>

// The per-user settings file's text: "[section]" lines and "key=value" lines below them, as
// the settings store has always written it. Every other line is kept as it is, so a damaged
// file loses nothing when one value is set in it.
namespace platform::ini_text {

// The value of `key` in `section`, without surrounding blanks or one pair of double quotes.
std::optional<std::string> value(const std::string& text, const std::string& section,
                                 const std::string& key);

// The text with `key` in `section` set to `value`: its line replaced where it is, otherwise
// added at the end of the section, or a new section at the end of the text.
std::string withValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value);

} // namespace platform::ini_text
