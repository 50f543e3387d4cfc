#pragma once
// XML documents for parsers that take UTF-8 only (RapidXML): the document's own encoding
// found as an XML processor finds it, and the text decoded from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace OrvalisCore {

// A document as UTF-8, with what it takes to find a place of it in the document's own
// bytes.
struct TXmlUtf8Document {
    std::string text;
    size_t unitBytes = 0;  // 0 when text holds the bytes as they were; 1 one-byte code page, 2 UTF-16
    size_t markBytes = 0;  // a byte-order mark dropped from the front

    // The offset in the document's own bytes of the place at an offset into text.
    size_t SourceOffset(size_t offset) const;
};

// The document as UTF-8. The encoding comes from a byte-order mark, from the first bytes
// of UTF-16 without one ("<?" in two-byte units), or else from the encoding that the XML
// declaration names: UTF-8 (also when none is named), US-ASCII, ISO-8859-1, Windows-1251,
// Windows-1252, Windows-1256 or UTF-16, UTF-16LE, UTF-16BE (names compared without regard
// to case). UTF-8 text is returned as it is, a byte-order mark included; other encodings
// are converted, their mark dropped. Result 10 for any other encoding, for a declaration
// that names another encoding or byte order than the byte-order mark or the bytes show,
// for bytes that are not valid text in the encoding (malformed UTF-8, unpaired UTF-16
// surrogates, a byte above 0x7F in US-ASCII, also behind a UTF-8 mark, a byte that the
// code page leaves undefined), and for characters that XML does not have (IsXmlCharacter),
// so that no text is ever read as something else.
TXmlUtf8Document XmlDocumentAsUtf8(std::string_view bytes);

// Whether XML 1.0 has the character: tab, line feed, carriage return, and U+0020 to
// U+10FFFF without the surrogates, U+FFFE and U+FFFF.
bool IsXmlCharacter(uint32_t c);

}  // namespace OrvalisCore
