#include "platform/linux/ini_text.h"

#include <vector>

namespace platform::ini_text {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct Line {
    std::string raw;     // as in the file, without its '\n'
    std::string section; // the section it lies in
    std::string key;     // for a "key=value" line
    std::string value;
    bool header = false;
};

std::vector<Line> linesOf(const std::string& text) {
    std::vector<Line> lines;
    std::string section;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        Line line;
        line.raw = text.substr(position, end - position);
        position = end + 1;
        const std::string content = trimmed(line.raw);
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            section = content.substr(1, content.size() - 2);
            line.header = true;
        } else if (const auto equals = content.find('=');
                   equals != std::string::npos && content[0] != ';' && content[0] != '#') {
            line.key = trimmed(content.substr(0, equals));
            line.value = trimmed(content.substr(equals + 1));
        }
        line.section = section;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::optional<std::string> value(const std::string& text, const std::string& section,
                                 const std::string& key) {
    std::optional<std::string> found;
    for (const Line& line : linesOf(text)) {
        if (!line.header && line.section == section && !line.key.empty() && line.key == key)
            found = line.value; // the last one wins, as a reader of such a file expects
    }
    if (found && found->size() >= 2 && found->front() == '"' && found->back() == '"')
        *found = found->substr(1, found->size() - 2);
    return found;
}

std::string withValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
    std::vector<Line> lines = linesOf(text);
    const std::string entry = key + "=" + value;
    bool replaced = false;
    size_t endOfSection = lines.size() + 1; // past the last line of the section, when found
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        if (line.section != section)
            continue;
        if (!line.header && line.key == key && !line.key.empty()) {
            line.raw = entry;
            replaced = true;
        }
        if (line.header || !trimmed(line.raw).empty())
            endOfSection = i + 1;
    }
    std::string result;
    for (size_t i = 0; i < lines.size(); ++i) {
        result += lines[i].raw + "\n";
        if (!replaced && i + 1 == endOfSection)
            result += entry + "\n";
    }
    if (!replaced && endOfSection > lines.size()) {
        if (!result.empty() && result != "\n")
            result += "\n";
        result += "[" + section + "]\n" + entry + "\n";
    }
    return result;
}

} // namespace platform::ini_text
