/*
 * Turns the bytes of a registry export into an in-memory Store of keys and typed values. parse
 * drives everything: it decodes the text to UTF-8, splits it into lines, checks the header, then
 * walks the lines once, with a pointer to the key that receives the values. Key lines pass through
 * canonicalKeyPath into addKey or removeKey; value lines pass through parseQuoted and parseData.
 * The helpers report bad input as an empty optional, which makes parse skip that line and read on.
 * Edits apply in file order, so a later line can override or delete what an earlier one stored.
 */
#include "platform/linux/reg_file_parser.h"

#include "platform/registry.h"

#include <algorithm>
#include <optional>

namespace platform::regfile {
namespace {

// Windows' own limits on key names; they also keep a hostile file from costing quadratic time.
constexpr std::size_t MaxComponentLength = 255;
// Counts the root as one component. addKey copies each ancestor path of a key, so the work for one
// key line grows with depth times length; canonicalKeyPath applies both limits before addKey sees
// the path.
constexpr std::size_t MaxDepth = 512;

// Folds ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged. Equality, map order and prefix tests all rest on this one function and must
// keep agreeing.
char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::string_view trim(std::string_view s) {
    return trimRight(trimLeft(s));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

// Nothing but blanks, optionally followed by a ";" comment.
bool isRestEmpty(std::string_view rest) {
    rest = trimLeft(rest);
    return rest.empty() || rest.front() == ';';
}

// Returns -1 for anything that is not a hex digit; callers test for that before using the value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = foldCase(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Expects a code point of at most 0x10FFFF and does not check it. For example 0x20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Accepts LF, CR LF and a lone CR as line ends. Blank lines are kept as empty views, but a final
// line end adds no extra line. The views point into text, which has to outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// A quoted text starting at s[0] == '"'. Returns the unescaped text and sets `end` just past the
// closing quote, or nothing when the quote is never closed.
std::optional<std::string> parseQuoted(std::string_view s, std::size_t& end) {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        // A backslash as the very last character has nothing to escape; it is taken literally, and
        // the text then ends unclosed and is rejected.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        char next = s[++i];
        switch (next) {
        case '\\':
        case '"':
            out += next;
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        default: // unknown escapes are kept as written, as regedit does
            out += '\\';
            out += next;
            break;
        }
    }
    return std::nullopt;
}

// Reads one or two hex digits per byte, with blanks allowed around the commas. An empty list gives
// zero bytes, and a trailing comma is accepted: "01,02," gives 01 02. Any other stray character
// rejects the whole list rather than keeping the bytes before it.
std::optional<std::vector<std::uint8_t>> parseByteList(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size() || s[i] == ';')
            return bytes;
        int value = 0;
        int digits = 0;
        // Up to three digits are read so that an overlong item such as "123" is seen and refused
        // below, instead of being split into two bytes.
        while (i < s.size() && digits < 3 && hexDigit(s[i]) >= 0) {
            value = value * 16 + hexDigit(s[i]);
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 2)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        if (i >= s.size() || s[i] == ';')
            return bytes;
        return std::nullopt;
    }
}

std::vector<std::uint8_t> textBytes(std::string_view text, bool terminate) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    if (terminate)
        out.push_back(0);
    return out;
}

struct ParsedValue {
    bool remove = false;
    Value value;
};

// Expects data without leading blanks. The first characters choose the form: "-", a quote,
// "dword:" or "hex". Nothing returned means the line is dropped and a value already stored under
// that name stays as it was.
std::optional<ParsedValue> parseData(std::string_view data, bool unicodeFile) {
    ParsedValue result;
    if (!data.empty() && data.front() == '-') {
        if (!isRestEmpty(data.substr(1)))
            return std::nullopt;
        result.remove = true;
        return result;
    }
    if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        auto text = parseQuoted(data, end);
        if (!text || !isRestEmpty(data.substr(end)))
            return std::nullopt;
        result.value = {reg::REG_SZ, textBytes(*text, true)};
        return result;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::string_view digits = data.substr(6);
        std::size_t n = 0;
        std::uint32_t number = 0;
        // Reading a ninth digit is what lets the check below refuse numbers too long for 32 bits.
        // Fewer than eight digits are fine: "dword:1f" is 31.
        while (n < digits.size() && n < 9 && hexDigit(digits[n]) >= 0) {
            number = number * 16 + static_cast<std::uint32_t>(hexDigit(digits[n]));
            ++n;
        }
        if (n == 0 || n > 8 || !isRestEmpty(digits.substr(n)))
            return std::nullopt;
        result.value.type = reg::REG_DWORD;
        // Stored little-endian whatever the host's byte order: 0x0000001f becomes 1f 00 00 00.
        for (int b = 0; b < 4; ++b)
            result.value.data.push_back(static_cast<std::uint8_t>(number >> (8 * b)));
        return result;
    }
    if (!startsWithNoCase(data, "hex"))
        return std::nullopt;
    std::string_view rest = data.substr(3);
    std::uint32_t type = reg::REG_BINARY;
    if (!rest.empty() && rest.front() == '(') {
        std::size_t close = rest.find(')');
        // close is the index of the bracket, so close - 1 is the number of digits. The limits 2
        // and 9 mean one to eight digits, which is what fits the 32-bit type.
        if (close == std::string_view::npos || close < 2 || close > 9)
            return std::nullopt;
        type = 0;
        for (std::size_t i = 1; i < close; ++i) {
            int d = hexDigit(rest[i]);
            if (d < 0)
                return std::nullopt;
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        rest = rest.substr(close + 1);
    }
    if (rest.empty() || rest.front() != ':')
        return std::nullopt;
    auto bytes = parseByteList(rest.substr(1));
    if (!bytes)
        return std::nullopt;
    result.value.type = type;
    // Only the text types of a version 5.00 file hold UTF-16 in their byte lists. A REGEDIT4
    // file's bytes are kept as they are, and no terminator is added in either case.
    if (unicodeFile &&
        (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ || type == reg::REG_MULTI_SZ)) {
        std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        result.value.data = textBytes(utf16leToUtf8(raw), false);
    } else {
        result.value.data = std::move(*bytes);
    }
    return result;
}

// "[ROOT\a\b]" or "[-ROOT\a\b]" with the brackets already removed. Returns the canonical path.
std::optional<std::string> canonicalKeyPath(std::string_view inner) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is closed like the others. With empty
    // components dropped, "hkey_users\\a\" gives "HKEY_USERS\a".
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] != '\\')
            continue;
        std::string_view part = inner.substr(start, i - start);
        start = i + 1;
        if (part.empty())
            continue;
        if (part.size() > MaxComponentLength || parts.size() >= MaxDepth)
            return std::nullopt;
        parts.push_back(part);
    }
    if (parts.empty())
        return std::nullopt;
    const std::string* root = nullptr;
    for (const auto& name : rootNames())
        if (equalNoCase(name, parts.front()))
            root = &name;
    if (!root)
        return std::nullopt;
    // The root takes its spelling from rootNames(), while the components below keep the file's
    // spelling; the map ignores ASCII case when it looks them up.
    std::string path = *root;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        path += '\\';
        path += parts[i];
    }
    return path;
}

// Returns the key at path, creating it if needed. A key listed twice is merged: try_emplace leaves
// an existing entry, its values and its first spelling alone. The pointer stays valid while other
// keys are added, since std::map does not move its nodes; only erasing the key ends it.
Key* addKey(Store& store, const std::string& path) {
    // Parents first, so that opening any ancestor of a listed key works.
    for (std::size_t pos = path.find('\\'); pos != std::string::npos;
         pos = path.find('\\', pos + 1))
        store.keys.try_emplace(path.substr(0, pos));
    return &store.keys.try_emplace(path).first->second;
}

void removeKey(Store& store, const std::string& path) {
    if (path.find('\\') == std::string::npos)
        return; // the roots themselves cannot be removed
    // The key and its descendants are erased separately because they need not be adjacent: "Foo
    // bar" sorts between "Foo" and "Foo\x", as a blank is lower than a backslash. Starting at the
    // prefix with its backslash makes the descendants one unbroken run and spares siblings such as
    // "Foo2".
    store.keys.erase(path);
    std::string prefix = path + '\\';
    auto it = store.keys.lower_bound(prefix);
    while (it != store.keys.end() && startsWithNoCase(it->first, prefix))
        it = store.keys.erase(it);
}

// Tries the byte-order marks first, then the guess from a zero second byte. Anything else is
// passed on unchanged as 8-bit text, without checking that it is valid UTF-8.
std::string decodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return utf16leToUtf8(bytes.substr(2));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    // UTF-16LE that lost its byte-order mark still starts with an ASCII letter and a zero.
    if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0)
        return utf16leToUtf8(bytes);
    return std::string(bytes);
}

} // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned, so that the order of non-ASCII bytes does not depend on whether
        // char is signed.
        return static_cast<unsigned char>(foldCase(x)) < static_cast<unsigned char>(foldCase(y));
    });
}

// Ignores ASCII case but does not normalise the path: a doubled or trailing backslash finds
// nothing. Returns null when the key is absent; otherwise the pointer is into the Store and lasts
// no longer than that entry.
const Key* Store::find(std::string_view path) const {
    auto it = keys.find(path);
    return it == keys.end() ? nullptr : &it->second;
}

const std::vector<std::string>& rootNames() {
    static const std::vector<std::string> names = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                   "HKEY_CURRENT_CONFIG"};
    return names;
}

std::string utf16leToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t count = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // Each half of a surrogate pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The extra increment skips the second half.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// The root keys are created before the header is looked at, so even an empty or rejected file
// yields a Store in which they can be found.
Store parse(std::string_view fileBytes) {
    Store store;
    for (const auto& root : rootNames())
        store.keys.try_emplace(root);

    // The line views point into this string, so it has to stay alive and unchanged until the loop
    // below is done.
    const std::string text = decodeText(fileBytes);
    const std::vector<std::string_view> lines = splitLines(text);

    std::size_t i = 0;
    while (i < lines.size() && trim(lines[i]).empty())
        ++i;
    if (i >= lines.size())
        return store;
    const std::string_view header = trim(lines[i]);
    bool unicodeFile = false;
    if (header == "Windows Registry Editor Version 5.00")
        unicodeFile = true;
    else if (header != "REGEDIT4")
        return store;

    Key* current = nullptr;
    for (++i; i < lines.size(); ++i) {
        std::string_view line = trimLeft(lines[i]);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;

        if (line.front() == '[') {
            // Cleared before the line is examined. A malformed key line therefore cannot let its
            // values fall into the previous key, and removeKey cannot leave this pointer aimed at
            // an erased entry.
            current = nullptr;
            std::string_view section = trimRight(line);
            if (section.size() < 2 || section.back() != ']')
                continue;
            std::string_view inner = section.substr(1, section.size() - 2);
            bool remove = !inner.empty() && inner.front() == '-';
            auto path = canonicalKeyPath(remove ? inner.substr(1) : inner);
            if (!path)
                continue;
            if (remove)
                removeKey(store, *path);
            else
                current = addKey(store, *path);
            continue;
        }

        if (line.front() != '"' && line.front() != '@')
            continue;

        std::string name;
        // One past the "@", whose name stays empty and so denotes the default value. For a quoted
        // name parseQuoted moves this past the closing quote.
        std::size_t pos = 1;
        if (line.front() == '"') {
            auto quoted = parseQuoted(line, pos);
            if (!quoted)
                continue;
            name = std::move(*quoted);
        }
        std::string_view afterName = trimLeft(line.substr(pos));
        if (afterName.empty() || afterName.front() != '=')
            continue;
        std::string_view data = trimLeft(afterName.substr(1));

        // Byte lists may run over several lines, each but the last ending in a backslash;
        // comment lines in between are skipped.
        std::string joined;
        // Only byte lists are joined; a backslash at the end of other data has no such meaning.
        // joined is declared outside this block because data becomes a view into it and is still
        // read by parseData.
        if (startsWithNoCase(data, "hex")) {
            joined = std::string(trimRight(data));
            while (!joined.empty() && joined.back() == '\\' && i + 1 < lines.size()) {
                joined.pop_back();
                std::string_view next = trimLeft(lines[++i]);
                while (!next.empty() && next.front() == ';' && i + 1 < lines.size())
                    next = trimLeft(lines[++i]);
                // The file ended among comment lines, so there is nothing left to append.
                if (!next.empty() && next.front() == ';')
                    break;
                joined += trimRight(next);
            }
            // Reached when the last line of the file still asks for a continuation. Dropping the
            // backslash lets the bytes read so far be kept.
            if (!joined.empty() && joined.back() == '\\')
                joined.pop_back();
            data = joined;
        }

        // Checked only after the continuation lines have been consumed, so a byte list under a
        // skipped key is passed over as a whole.
        if (!current)
            continue;
        auto parsed = parseData(data, unicodeFile);
        if (!parsed)
            continue;
        // Removing a name that was never set does nothing. When a name occurs twice in a key the
        // later data wins, while the map keeps the spelling seen first.
        if (parsed->remove)
            current->values.erase(name);
        else
            current->values.insert_or_assign(std::move(name), std::move(parsed->value));
    }
    return store;
}

} // namespace platform::regfile
