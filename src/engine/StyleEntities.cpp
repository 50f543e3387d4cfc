// Style variables written as entity declarations.

#include "engine/StyleEntities.h"

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "framework/VariableDictionary.h"

namespace OrvalisCore {

namespace {

bool IsAsciiNameChar(uint16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

// Characters XML 1.0 documents cannot hold, not even as character references; lone
// surrogates too.
bool CarriesUnit(const MString& text, size_t i) {
    const uint16_t c = text[i];
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) return i + 1 < text.Length() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (c >= 0xDC00 && c <= 0xDFFF) return i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    return true;
}

// Appends the value so that its replacement text is the value itself as character data:
// '&', '<' and '>' doubly referenced (the declaration turns "&#38;#38;" into "&#38;", which a
// reference then reads as '&'), '"' ending the literal and '%' starting a parameter
// entity as plain references.
void AppendEscapedValue(std::string& out, const MString& value) {
    const std::string utf8 = value.ToUtf8();
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&#38;#38;";
                break;
            case '<':
                out += "&#38;#60;";
                break;
            case '>':
                out += "&#38;#62;";  // "]]>" may not stand in character data
                break;
            case '"':
                out += "&#34;";
                break;
            case '%':
                out += "&#37;";
                break;
            default:
                out += c;
        }
    }
}

bool ValueCarried(const MString& value) {
    for (size_t i = 0; i < value.Length(); i++)
        if (!CarriesUnit(value, i)) return false;
    return true;
}

}  // namespace

bool IsXmlName(const MString& name) {
    if (name.IsEmpty()) return false;
    bool ascii = true;
    for (size_t i = 0; i < name.Length(); i++) {
        const uint16_t c = name[i];
        if (c < 0x80) {
            // Nothing outside the name characters, so the name stays one token below.
            if (!IsAsciiNameChar(c)) return false;
        } else {
            if (!CarriesUnit(name, i)) return false;
            ascii = false;
        }
    }
    const uint16_t first = name[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
    if (ascii) return true;
    // Letters beyond ASCII are those of the parser's own tables: ask it.
    const std::string probe = "<!DOCTYPE d [<!ENTITY " + name.ToUtf8() + " \"\">]><d/>";
    MemoryInputStream stream(probe.data(), probe.size());
    Sax::CXmlReader reader;
    try {
        reader.Parse(stream);
    } catch (const Result&) {
        return false;
    }
    return true;
}

std::string StyleEntityText(const VariableDictionary& variables) {
    std::string text;
    for (const auto& [name, value] : variables.Variables()) {
        if (!IsXmlName(name) || !ValueCarried(value)) continue;
        text += "<!ENTITY ";
        text += name.ToUtf8();
        text += " \"";
        AppendEscapedValue(text, value);
        text += "\">";
    }
    return text;
}

}  // namespace OrvalisCore
