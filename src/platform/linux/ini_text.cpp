#include "platform/linux/ini_text.h"

#include <string_view>

namespace platform::ini_text {
namespace {

constexpr std::string_view blanks = " \t\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One line, seen through: nothing is copied, so a file of many short lines costs no more
// than its bytes.
struct Line {
    std::string_view raw;     // as in the file, without its '\n'
    std::string_view section; // the section it lies in
    std::string_view key;     // for a "key=value" line
    std::string_view value;
    bool header = false;

    bool isKey(std::string_view inSection, std::string_view name) const {
        return !header && !key.empty() && section == inSection && key == name;
    }
};

// Calls visit(line) for every line of text, in order.
template <typename Visit> void forEachLine(std::string_view text, Visit&& visit) {
    std::string_view section;
    size_t position = 0;
    while (position < text.size()) {
        if (text[position] == '\n') { // the common blank line, without a search
            Line blank;
            blank.section = section;
            visit(blank);
            ++position;
            continue;
        }
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        Line line;
        line.raw = text.substr(position, end - position);
        position = end + 1;
        const std::string_view content = trimmed(line.raw);
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            section = content.substr(1, content.size() - 2);
            line.header = true;
        } else if (const auto equals = content.find('=');
                   equals != std::string_view::npos && content[0] != ';' && content[0] != '#') {
            line.key = trimmed(content.substr(0, equals));
            line.value = trimmed(content.substr(equals + 1));
        }
        line.section = section;
        visit(line);
    }
}

} // namespace

std::optional<std::string> value(const std::string& text, const std::string& section,
                                 const std::string& key) {
    std::optional<std::string_view> found;
    forEachLine(text, [&](const Line& line) {
        if (line.isKey(section, key))
            found = line.value; // the last one wins, as a reader of such a file expects
    });
    if (!found)
        return std::nullopt;
    if (found->size() >= 2 && found->front() == '"' && found->back() == '"')
        found = found->substr(1, found->size() - 2);
    return std::string(*found);
}

std::string withValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
    // First where the key is and where the section ends, then the text written out once.
    bool present = false;
    size_t endOfSection = 0; // the number of lines up to the section's last non-blank one
    size_t lines = 0;
    forEachLine(text, [&](const Line& line) {
        ++lines;
        present |= line.isKey(section, key);
        if (line.section == section && (line.header || !trimmed(line.raw).empty()))
            endOfSection = lines;
    });

    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    auto addEntry = [&] { result.append(key).append(1, '=').append(value).append(1, '\n'); };
    size_t number = 0;
    forEachLine(text, [&](const Line& line) {
        ++number;
        if (line.isKey(section, key))
            addEntry();
        else
            result.append(line.raw).append(1, '\n');
        if (!present && number == endOfSection)
            addEntry();
    });
    if (!present && endOfSection == 0) {
        if (!result.empty() && result != "\n")
            result += '\n';
        result.append(1, '[').append(section).append("]\n");
        addEntry();
    }
    return result;
}

} // namespace platform::ini_text
