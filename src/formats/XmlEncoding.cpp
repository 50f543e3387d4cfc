/*
 * Turns the bytes of an XML document into checked UTF-8 and maps positions in that text back to
 * the source. XmlDocumentAsUtf8 first looks for the byte patterns of UTF-16, which it converts
 * before it can read the declaration. Otherwise it reads the declaration from the single bytes and
 * lets the named encoding choose the path, taking UTF-8 when none is named. Malformed input,
 * unknown names and a declaration at odds with the bytes end in Result Corrupt. The unit and mark
 * sizes stored with the text are what SourceOffset needs to count back.
 */
#include "formats/XmlEncoding.h"

#include <cstdint>
#include <utility>

#include "base/CodePages.h"
#include "base/Result.h"
#include "base/Utf.h"

namespace OrvalisCore {

namespace {

// UTF-16 as declared: either byte order, or the one named.
enum class TXmlEncoding { Utf8, Ascii, Latin1, CodePage, Utf16, Utf16Le, Utf16Be };

struct TNamedXmlEncoding {
    const char* name;  // upper case
    TXmlEncoding encoding;
    // Zero for the encodings that need no table.
    int32_t codePage;
};

// DeclaredXmlEncoding returns pointers into this table, whose static storage keeps them valid.
// Only the document's name is folded to upper case, so a lower-case entry here would never match.
constexpr TNamedXmlEncoding kXmlEncodingNames[] = {
    {"UTF-8", TXmlEncoding::Utf8, 0},           {"UTF8", TXmlEncoding::Utf8, 0},
    {"US-ASCII", TXmlEncoding::Ascii, 0},       {"ASCII", TXmlEncoding::Ascii, 0},
    {"ISO-8859-1", TXmlEncoding::Latin1, 0},    {"ISO8859-1", TXmlEncoding::Latin1, 0},
    {"ISO_8859-1", TXmlEncoding::Latin1, 0},    {"LATIN1", TXmlEncoding::Latin1, 0},
    {"WINDOWS-1251", TXmlEncoding::CodePage, 1251}, {"CP1251", TXmlEncoding::CodePage, 1251},
    {"WINDOWS-1252", TXmlEncoding::CodePage, 1252}, {"CP1252", TXmlEncoding::CodePage, 1252},
    {"WINDOWS-1256", TXmlEncoding::CodePage, 1256}, {"CP1256", TXmlEncoding::CodePage, 1256},
    {"UTF-16", TXmlEncoding::Utf16, 0},         {"UTF-16LE", TXmlEncoding::Utf16Le, 0},
    {"UTF-16BE", TXmlEncoding::Utf16Be, 0},
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named in the XML declaration at the start of the text; null when there is
// no declaration or it names none. Result 10 for an unknown name.
const TNamedXmlEncoding* DeclaredXmlEncoding(std::string_view text) {
    const TNamedXmlEncoding* const none = nullptr;
    // The space test keeps a processing instruction such as xml-stylesheet from passing as the
    // declaration.
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !IsXmlSpace(text[5])) return none;
    const size_t close = text.find("?>");
    if (close == std::string_view::npos) return none;  // the parser reports the fault
    const std::string_view declaration = text.substr(0, close);
    // The search stays within the declaration, so the same word further down the document is not
    // found. With version="1.0" and single spaces before it, the word starts at 20, the equals
    // sign is at 28 and the name begins at 30.
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return none;
    at += 8;
    while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
    if (at == declaration.size() || declaration[at] != '=') return none;
    ++at;
    while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
    if (at == declaration.size() || (declaration[at] != '\'' && declaration[at] != '"')) return none;
    const char quote = declaration[at++];
    const size_t end = declaration.find(quote, at);
    if (end == std::string_view::npos) return none;
    const std::string_view name = declaration.substr(at, end - at);
    for (const TNamedXmlEncoding& known : kXmlEncodingNames) {
        const std::string_view knownName = known.name;
        // Equal lengths keep the index below within both names and stop a name from matching one
        // it merely begins.
        if (knownName.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
            same = c == knownName[i];
        }
        if (same) return &known;
    }
    // An empty name ends here too, as no table entry is empty.
    throw Result(ErrorCode::Corrupt);
}

// Result 10 for a character that XML does not have, written as it is.
void RequireXmlCharacter(uint32_t c) {
    if (!IsXmlCharacter(c)) throw Result(ErrorCode::Corrupt);
}

void RequireValidUtf8(std::string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p != end) {
        if (*p < 0x80) {
            RequireXmlCharacter(*p++);
            continue;
        }
        int value = 0;
        const uint8_t* next = DecodeUtf8(p, end, value);
        // A replacement character stands for malformed bytes unless it was written as one.
        if (!next || (value == 0xFFFD && !(next - p == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD)))
            throw Result(ErrorCode::Corrupt);
        // Well-formed UTF-8 can still hold a character XML excludes, such as U+FFFE, written EF BF
        // BE.
        RequireXmlCharacter(uint32_t(value));
        p = next;
    }
}

std::string Utf16AsUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) throw Result(ErrorCode::Corrupt);
    std::string text;
    text.reserve(bytes.size());
    const size_t count = bytes.size() / 2;
    auto unit = [&](size_t i) {
        const uint8_t a = uint8_t(bytes[2 * i]);
        const uint8_t b = uint8_t(bytes[2 * i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) throw Result(ErrorCode::Corrupt);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate in the last unit gets 0 as its partner, which fails the range test
            // below without a read past the end.
            const uint32_t low = i + 1 < count ? unit(i + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) throw Result(ErrorCode::Corrupt);
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        RequireXmlCharacter(c);
        char encoded[4];
        text.append(encoded, EncodeUtf8(int32_t(c), encoded));
    }
    return text;
}

}  // namespace

bool IsXmlCharacter(uint32_t c) {
    return c >= 0x20 ? c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF)
                     : c == 0x9 || c == 0xA || c == 0xD;
}

size_t TXmlUtf8Document::SourceOffset(size_t offset) const {
    if (unitBytes == 0) return offset;
    // Each code point came from one byte of a code page, or from one UTF-16 unit (two for
    // those beyond U+FFFF, four-byte sequences in UTF-8).
    size_t source = markBytes;
    // A character counts as soon as its lead byte lies before offset, so an offset inside a
    // sequence maps to the end of that character, and one past the text to the end of the source.
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        if ((b & 0xC0) == 0x80) continue;
        // In UTF-16 with a mark, the text a, U+1F600, b has b at offset 5, and its source offset
        // is 2 + 2 + 4 = 8.
        source += unitBytes == 2 && b >= 0xF0 ? 4 : unitBytes;
    }
    return source;
}

TXmlUtf8Document XmlDocumentAsUtf8(std::string_view bytes) {
    const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    // The last two patterns find UTF-16 without a mark by its opening characters. The zero bytes
    // count because the literals are views with a length, and an input shorter than a pattern
    // simply compares unequal.
    if (starts("\xFE\xFF"sv) || starts("\xFF\xFE"sv) || starts("\0<\0?"sv) || starts("<\0?\0"sv)) {
        const bool bigEndian = bytes[0] == '\xFE' || bytes[0] == '\0';
        const bool mark = bytes[0] == '\xFE' || bytes[0] == '\xFF';
        TXmlUtf8Document document{Utf16AsUtf8(bytes.substr(mark ? 2 : 0), bigEndian), 2, mark ? 2u : 0u};
        // The declaration may name UTF-16 or the byte order the bytes have.
        const TNamedXmlEncoding* declared = DeclaredXmlEncoding(document.text);
        if (declared && declared->encoding != TXmlEncoding::Utf16 &&
            declared->encoding != (bigEndian ? TXmlEncoding::Utf16Be : TXmlEncoding::Utf16Le))
            throw Result(ErrorCode::Corrupt);
        return document;
    }
    const bool mark = starts("\xEF\xBB\xBF"sv);
    // The mark is passed over because the declaration is recognised only at the very start of the
    // view.
    const TNamedXmlEncoding* named = DeclaredXmlEncoding(bytes.substr(mark ? 3 : 0));
    const TNamedXmlEncoding declared = named ? *named : TNamedXmlEncoding{"UTF-8", TXmlEncoding::Utf8, 0};
    if (mark && declared.encoding != TXmlEncoding::Utf8 && declared.encoding != TXmlEncoding::Ascii)
        throw Result(ErrorCode::Corrupt);
    switch (declared.encoding) {
    case TXmlEncoding::Utf8:
        // A leading mark stays in both the check and the result: U+FEFF is a permitted character,
        // and keeping it leaves offsets equal to those in the source.
        RequireValidUtf8(bytes);
        return {std::string(bytes), 0, 0};
    case TXmlEncoding::Ascii:
        // ASCII also behind a UTF-8 mark, which the parser skips.
        for (char c : bytes.substr(mark ? 3 : 0)) {
            if (uint8_t(c) >= 0x80) throw Result(ErrorCode::Corrupt);
            RequireXmlCharacter(uint8_t(c));
        }
        return {std::string(bytes), 0, 0};
    case TXmlEncoding::Latin1:
    case TXmlEncoding::CodePage: {
        // Latin1 has no table, and its byte is the code point itself: E9 becomes U+00E9, the two
        // bytes C3 A9.
        const uint16_t* table = declared.codePage ? CodePageTable(declared.codePage) : nullptr;
        std::string text;
        text.reserve(bytes.size() + bytes.size() / 8);
        for (char c : bytes) {
            const uint8_t b = uint8_t(c);
            if (b < 0x80) {
                RequireXmlCharacter(b);
                text.push_back(c);
            } else {
                // A byte the code page leaves undefined is no character of the document's.
                if (table && !CodePageDefines(declared.codePage, b)) throw Result(ErrorCode::Corrupt);
                char encoded[4];
                text.append(encoded, EncodeUtf8(table ? table[b] : b, encoded));
            }
        }
        // Each byte gave one code point, and no mark has to be added back, since one was refused
        // above for these encodings.
        return {std::move(text), 1, 0};
    }
    case TXmlEncoding::Utf16:
    case TXmlEncoding::Utf16Le:
    case TXmlEncoding::Utf16Be:
        // A declaration of UTF-16 in single bytes.
        break;
    }
    throw Result(ErrorCode::Corrupt);
}

}  // namespace OrvalisCore
