// libFuzzer entry for the XML reader: any bytes must parse or be refused with a reason, without a
// crash, a sanitizer report or a hang; a tree stays within the limits, and written out again as
// XML it reads back as the same tree.
#include "platform/portable/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace xml = platform::xml;

namespace {

void escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

// Whether the element and those below it can be written with unprefixed attribute names: two
// attributes of different prefixes can share a local name, and a prefixed "xmlns" would become
// a declaration.
bool writable(const xml::Element& e) {
    std::set<std::string> names;
    for (const auto& [name, value] : e.attributes)
        if (name == "xmlns" || !names.insert(name).second)
            return false;
    for (const xml::Element& c : e.children)
        if (!writable(c))
            return false;
    return true;
}

// Each element declares its namespace as the default one; its text goes before its children,
// which reads back as the same text and children.
void write(std::string& out, const xml::Element& e) {
    out += '<' + e.local + " xmlns=\"";
    escaped(out, e.ns);
    out += '"';
    for (const auto& [name, value] : e.attributes) {
        out += ' ' + name + "=\"";
        escaped(out, value);
        out += '"';
    }
    out += '>';
    escaped(out, e.text);
    for (const xml::Element& c : e.children)
        write(out, c);
    out += "</" + e.local + '>';
}

bool same(const xml::Element& a, const xml::Element& b) {
    if (a.ns != b.ns || a.local != b.local || a.text != b.text || a.attributes != b.attributes ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same(a.children[i], b.children[i]))
            return false;
    return true;
}

std::size_t count(const xml::Element& e, std::size_t depth, std::size_t& deepest) {
    deepest = std::max(deepest, depth);
    if (e.local.empty() || e.local.find(':') != std::string::npos)
        __builtin_trap();
    std::size_t n = 1;
    for (const xml::Element& c : e.children)
        n += count(c, depth + 1, deepest);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const xml::Limits limits;
    const std::optional<xml::Element> root = xml::parse(text, &error, limits);
    if (!root) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    std::size_t deepest = 0;
    if (count(*root, 1, deepest) > limits.maxElements || deepest > limits.maxDepth)
        __builtin_trap();

    // Tight limits must refuse, never overrun.
    xml::Limits tight;
    tight.maxDepth = 3;
    tight.maxElements = 5;
    if (const std::optional<xml::Element> small = xml::parse(text, nullptr, tight)) {
        std::size_t smallDepth = 0;
        if (count(*small, 1, smallDepth) > tight.maxElements || smallDepth > tight.maxDepth ||
            !same(*small, *root))
            __builtin_trap();
    }

    if (!writable(*root))
        return 0;
    std::string again;
    write(again, *root);
    xml::Limits roomy = limits;
    roomy.maxBytes = again.size();
    const std::optional<xml::Element> reread = xml::parse(again, &error, roomy);
    if (!reread || !same(*root, *reread))
        __builtin_trap();
    return 0;
}
