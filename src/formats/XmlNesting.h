#pragma once
// A bound on the element nesting of XML text, checked before a recursive DOM parser
// (RapidXML, which recurses once per level) is let loose on outside text.

#include <cstdint>
#include <string_view>

namespace OrvalisCore {

// False when the parser, in its default mode, would build elements nested more than limit
// deep (the root at depth 1, an empty element a level like any other). The text is walked
// by the parser's own grammar, so that nothing it takes for elements can hide as something
// else: comments, CDATA sections and processing instructions end where the parser ends
// them; only the document type has a bracketed internal subset, any other declaration
// ends at its first '>'; names end at the parser's delimiters (quotes are name
// characters), and only attribute values are quoted. Where the parser would fail the walk
// stops, since the parser goes no deeper.
bool XmlNestingWithin(std::string_view text, int32_t limit);

}  // namespace OrvalisCore
