/*
 * Reads XML in one forward pass with a single cursor, pos_, building the tree by recursive
 * descent. parse() runs document(), which checks the size, skips what precedes the root and calls
 * element(); that reads a start tag and hands over to content(), which calls element() again for
 * child elements. On success a reading step leaves the cursor just past what it took; on failure
 * it returns false and its callers unwind at once. Cursor, element count and error are not reset,
 * so a Parser serves one document.
 */
#include "platform/portable/xml_reader.h"

#include <cstdint>

namespace platform::xml {

namespace {

constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Works on bytes, not code points: any byte from 0x80 up counts as a name character, so UTF-8
// letters pass undecoded. Colons pass too; goodQName() checks where they stand.
bool nameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool nameChar(unsigned char c) {
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Leaves out the surrogates 0xD800 to 0xDFFF, 0xFFFE, 0xFFFF and the control characters other than
// tab, line feed and carriage return, so "&#9;" is accepted and "&#0;" is not.
bool allowedCodePoint(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

class Parser {
public:
    Parser(std::string_view text, const Limits& limits) : s_(text), limits_(limits) {}

    std::optional<Element> document() {
        if (s_.size() > limits_.maxBytes)
            return fail("document too large");
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        // The declaration is passed over like any processing instruction: the encoding it names is
        // not looked at.
        if (s_.substr(pos_, 6) == "<?xml " || s_.substr(pos_, 6) == "<?xml?")
            if (!processingInstruction())
                return std::nullopt;
        if (!misc())
            return std::nullopt;
        // Tested before element() sees the '<', which gives the refusal its own reason instead of
        // "bad name".
        if (s_.substr(pos_, 9) == "<!DOCTYPE")
            return fail("document type declarations are not accepted");
        if (pos_ >= s_.size() || s_[pos_] != '<')
            return fail("no root element");
        // The root is level 1, so a maxDepth of 32 allows 31 levels below it. It starts with no
        // namespace declarations in scope.
        Element root;
        if (!element(root, {}, 1))
            return std::nullopt;
        if (!misc())
            return std::nullopt;
        if (pos_ != s_.size())
            return fail("content after the root element");
        return root;
    }

    std::string error;

private:
    // Keeps the first reason only. The offset is where the cursor stands at that moment, counted
    // from the start of the input, byte order mark included. Returning nullopt lets document()
    // fail in one statement; failed() does the same for the steps that return bool.
    std::nullopt_t fail(const char* why) {
        if (error.empty())
            error = std::string(why) + " at byte " + std::to_string(pos_);
        return std::nullopt;
    }
    bool failed(const char* why) {
        fail(why);
        return false;
    }

    // The cursor may stand at the end of the input, where substr() gives an empty view and the
    // comparison fails. Past the end substr() would throw, so pos_ must not exceed the size.
    bool startsWith(std::string_view prefix) const {
        return s_.substr(pos_, prefix.size()) == prefix;
    }

    void skipSpace() {
        while (pos_ < s_.size() && space(s_[pos_]))
            ++pos_;
    }

    // Comments, processing instructions and white space outside the root element.
    bool misc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<?")) {
                if (!processingInstruction())
                    return false;
            } else {
                return true;
            }
        }
    }

    bool comment() {
        pos_ += 4;
        // XML forbids "--" inside a comment, so the first one found must already belong to "-->":
        // "<!-- a -- b -->" is refused. The search starts after the opening four bytes so that
        // their own dashes are not taken for the end.
        const std::size_t end = s_.find("--", pos_);
        if (end == std::string_view::npos || s_.substr(end, 3) != "-->")
            return failed("bad comment");
        pos_ = end + 3;
        return true;
    }

    bool processingInstruction() {
        pos_ += 2;
        // The target must be a valid name, but it and the rest of the instruction are dropped.
        std::string target;
        if (!name(target))
            return false;
        const std::size_t end = s_.find("?>", pos_);
        if (end == std::string_view::npos)
            return failed("unterminated processing instruction");
        pos_ = end + 2;
        return true;
    }

    bool name(std::string& out) {
        const std::size_t start = pos_;
        if (pos_ >= s_.size() || !nameStart(static_cast<unsigned char>(s_[pos_])))
            return failed("bad name");
        while (pos_ < s_.size() && nameChar(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // A reference after '&': the five predefined entities and character references.
    bool reference(std::string& out) {
        ++pos_;
        // At most 12 bytes may stand between '&' and ';', which is ample for "#x10FFFF" and stops
        // a stray '&' from pairing with a distant semicolon.
        const std::size_t end = s_.find(';', pos_);
        if (end == std::string_view::npos || end - pos_ > 12)
            return failed("bad reference");
        const std::string_view ref = s_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a small 'x' marks hexadecimal; "&#X41;" fails below because 'X' is not a
            // decimal digit.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty())
                return failed("bad character reference");
            std::uint32_t value = 0;
            for (char c : digits) {
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    return failed("bad character reference");
                // "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A. The limit is tested after
                // each digit, not once at the end, so the next multiplication cannot overflow 32
                // bits.
                value = value * (hex ? 16 : 10) + std::uint32_t(digit);
                if (value > 0x10FFFF)
                    return failed("bad character reference");
            }
            if (!allowedCodePoint(value))
                return failed("character reference to a character XML does not allow");
            appendUtf8(out, value);
        } else {
            return failed("unknown entity");
        }
        return true;
    }

    bool plainByte(char c) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would be
        // taken for control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    }

    // Appends to out, so the caller passes an empty string. Either quote may delimit the value,
    // and the other one may then occur inside it.
    bool attributeValue(std::string& out) {
        if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
            return failed("attribute value not quoted");
        const char quote = s_[pos_++];
        while (pos_ < s_.size() && s_[pos_] != quote) {
            const char c = s_[pos_];
            if (c == '<')
                return failed("'<' in an attribute value");
            if (!plainByte(c))
                return failed("control character");
            if (c == '&') {
                if (!reference(out))
                    return false;
            } else {
                out += c;
                ++pos_;
            }
        }
        if (pos_ >= s_.size())
            return failed("unterminated attribute value");
        ++pos_;
        return true;
    }

    // "a:b" gives "a" and "b", while "b" gives an empty prefix and "b". Both parts are views into
    // qname and must not outlive it.
    static std::pair<std::string_view, std::string_view> split(std::string_view qname) {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos)
            return {{}, qname};
        return {qname.substr(0, colon), qname.substr(colon + 1)};
    }

    // No colon, or exactly one with a valid name start after it: "a:b" passes; ":a", "a:", "a:b:c"
    // and "a:1" do not.
    static bool goodQName(std::string_view qname) {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos)
            return true;
        return colon > 0 && colon + 1 < qname.size() &&
               qname.find(':', colon + 1) == std::string_view::npos &&
               nameStart(static_cast<unsigned char>(qname[colon + 1])) && qname[colon + 1] != ':';
    }

    // Expects the cursor on '<' and leaves it after the whole element, end tag included. scope
    // holds the parent's declarations.
    bool element(Element& out, const std::vector<std::pair<std::string, std::string>>& scope,
                 std::size_t depth) {
        // The depth limit bounds the recursion and with it the stack; elements_ counts over the
        // whole document, not per level.
        if (depth > limits_.maxDepth)
            return failed("elements nested too deeply");
        if (++elements_ > limits_.maxElements)
            return failed("too many elements");
        ++pos_; // '<'
        std::string qname;
        if (!name(qname))
            return false;
        if (!goodQName(qname))
            return failed("bad qualified name");
        // A copy, so declarations made here do not reach the siblings, and resolve() later works
        // on this element without its parents.
        out.scope = scope;
        std::vector<std::pair<std::string, std::string>> raw;
        for (;;) {
            // Remembered to see whether any white space was skipped: a="1"b="2" is refused, while
            // '>' and "/>" may follow directly.
            const std::size_t before = pos_;
            skipSpace();
            if (pos_ >= s_.size())
                return failed("unterminated start tag");
            if (s_[pos_] == '>' || startsWith("/>"))
                break;
            if (pos_ == before)
                return failed("attributes must be separated by white space");
            std::string attribute;
            if (!name(attribute))
                return false;
            if (!goodQName(attribute))
                return failed("bad qualified name");
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '=')
                return failed("attribute without '='");
            ++pos_;
            skipSpace();
            std::string value;
            if (!attributeValue(value))
                return false;
            for (const auto& [seen, v] : raw) {
                if (seen == attribute)
                    return failed("attribute given twice");
            }
            raw.emplace_back(attribute, value);
        }
        // Declarations are gathered before any prefix is resolved, since they may come after their
        // first use in the same tag, as in <p:a p:x="1" xmlns:p="u">. An empty URI is accepted
        // only for the default namespace, where it cancels an outer one.
        for (const auto& [attribute, value] : raw) {
            if (attribute == "xmlns")
                out.scope.emplace_back(std::string(), value);
            else if (attribute.rfind("xmlns:", 0) == 0) {
                if (value.empty())
                    return failed("empty namespace for a prefix");
                out.scope.emplace_back(attribute.substr(6), value);
            }
        }
        for (const auto& [attribute, value] : raw) {
            if (attribute == "xmlns" || attribute.rfind("xmlns:", 0) == 0)
                continue;
            // Unprefixed attributes are not resolved, because the default namespace does not apply
            // to attributes.
            const auto [prefix, local] = split(attribute);
            if (!prefix.empty() && !out.resolve(prefix))
                return failed("undeclared namespace prefix");
            out.attributes.emplace_back(std::string(local), value);
        }
        const auto [prefix, local] = split(qname);
        // Without a prefix this always yields a value, if only an empty one, so failure means an
        // undeclared prefix.
        const std::optional<std::string> ns = out.resolve(prefix);
        if (!ns)
            return failed("undeclared namespace prefix");
        out.ns = *ns;
        out.local = std::string(local);

        if (startsWith("/>")) {
            pos_ += 2;
            return true;
        }
        ++pos_; // '>'
        return content(out, qname, depth);
    }

    // Starts just after the start tag and returns after the matching end tag. Character data from
    // around the children is joined: <a>x<b/>y</a> gives a the text "xy".
    bool content(Element& out, const std::string& qname, std::size_t depth) {
        for (;;) {
            if (pos_ >= s_.size())
                return failed("unterminated element");
            const char c = s_[pos_];
            if (c == '<') {
                if (startsWith("</")) {
                    pos_ += 2;
                    std::string end;
                    if (!name(end))
                        return false;
                    // Compared as written, so the prefix must match too, even if another one
                    // stands for the same URI.
                    if (end != qname)
                        return failed("end tag does not match");
                    skipSpace();
                    if (pos_ >= s_.size() || s_[pos_] != '>')
                        return failed("bad end tag");
                    ++pos_;
                    return true;
                }
                if (startsWith("<!--")) {
                    if (!comment())
                        return false;
                } else if (startsWith("<![CDATA[")) {
                    // Taken literally, with no references decoded: "a&amp;b" in here stays as it
                    // is.
                    pos_ += 9;
                    const std::size_t end = s_.find("]]>", pos_);
                    if (end == std::string_view::npos)
                        return failed("unterminated CDATA section");
                    for (const char b : s_.substr(pos_, end - pos_))
                        if (!plainByte(b))
                            return failed("control character");
                    out.text.append(s_.substr(pos_, end - pos_));
                    pos_ = end + 3;
                } else if (startsWith("<?")) {
                    if (startsWith("<?xml ") || startsWith("<?xml?"))
                        return failed("XML declaration inside the document");
                    if (!processingInstruction())
                        return false;
                } else if (startsWith("<!")) {
                    return failed("markup declaration inside an element");
                } else {
                    // The child is parsed in place. The reference to it stays valid because the
                    // next child is added only after this one is finished.
                    out.children.emplace_back();
                    if (!element(out.children.back(), out.scope, depth + 1))
                        return false;
                }
            } else if (c == '&') {
                if (!reference(out.text))
                    return false;
            } else {
                if (!plainByte(c))
                    return failed("control character");
                if (startsWith("]]>"))
                    return failed("']]>' in text");
                out.text += c;
                ++pos_;
            }
        }
    }

    // A view, so the input must outlive the parser; the tree holds its own strings.
    std::string_view s_;
    Limits limits_;
    std::size_t pos_ = 0;
    std::size_t elements_ = 0;
};

} // namespace

// Does not check c; reference() tests it with allowedCodePoint() first. The leading byte tells the
// length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Looks at direct children only. The pointer leads into this element's children and is valid only
// while they stay unchanged.
const Element* Element::child(std::string_view wantedNs, std::string_view wantedLocal) const {
    for (const Element& c : children) {
        if (c.ns == wantedNs && c.local == wantedLocal)
            return &c;
    }
    return nullptr;
}

// Depth first in document order: in <r><a><x/></a><x/></r> the x inside a is found before its
// later namesake.
const Element* Element::find(std::string_view wantedNs, std::string_view wantedLocal) const {
    for (const Element& c : children) {
        if (c.ns == wantedNs && c.local == wantedLocal)
            return &c;
        if (const Element* below = c.find(wantedNs, wantedLocal))
            return below;
    }
    return nullptr;
}

std::optional<std::string> Element::resolve(std::string_view prefix) const {
    if (prefix == "xml")
        return std::string(XmlNamespace);
    // Searched backwards because inner declarations are appended after outer ones, so the
    // innermost wins.
    for (auto it = scope.crbegin(); it != scope.crend(); ++it) {
        if (it->first == prefix)
            return it->second;
    }
    if (prefix.empty())
        return std::string();
    return std::nullopt;
}

std::optional<Element> parse(std::string_view text, std::string* error, const Limits& limits) {
    Parser parser(text, limits);
    std::optional<Element> root = parser.document();
    // error may be null, and is left untouched when parsing succeeds.
    if (!root && error)
        *error = parser.error;
    return root;
}

} // namespace platform::xml
