#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small XML reader for the replies of devices on the LAN: it checks well-formedness (one root,
// matching tags, quoted and unique attributes, known entities, declared namespace prefixes) and
// builds a tree of elements with their namespace URIs resolved. Document type declarations are
// refused, so no entity can expand. Texts come out in UTF-8 as they were sent.
namespace platform::xml {

struct Element {
    std::string ns;    // namespace URI, empty when none
    std::string local; // name without its prefix
    std::string text;  // the character data directly inside, concatenated
    std::vector<std::pair<std::string, std::string>> attributes; // unprefixed name, value
    std::vector<Element> children;
    // Namespace declarations in scope at this element: prefix → URI (innermost last).
    std::vector<std::pair<std::string, std::string>> scope;

    const Element* child(std::string_view ns, std::string_view local) const;
    // The first element of that name at any depth below this one (this one excluded).
    const Element* find(std::string_view ns, std::string_view local) const;
    // The URI a prefix stands for here ("" for no prefix and no default namespace).
    std::optional<std::string> resolve(std::string_view prefix) const;
};

struct Limits {
    std::size_t maxBytes = 65536;
    std::size_t maxDepth = 32;
    std::size_t maxElements = 2000;
};

// The document's root element, or nothing (with a reason in error) when the text is not
// well-formed XML or goes beyond the limits.
// Appends the UTF-8 form of the code point c.
void appendUtf8(std::string& out, std::uint32_t c);

std::optional<Element> parse(std::string_view text, std::string* error = nullptr,
                             const Limits& limits = {});

} // namespace platform::xml
