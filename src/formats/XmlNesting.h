#pragma once
// A bound on the element nesting of XML text, checked before a recursive DOM parser
// (RapidXML, which recurses once per level) is let loose on outside text.

#include <cstdint>
#include <string_view>

namespace OrvalisCore {

// False when the text may nest elements deeper than the limit: start tags that are not
// empty-element tags count up, end tags down. Comments, CDATA sections, processing
// instructions and the document type are passed over the way the parser passes them, and
// quoted attribute values are skipped, so no '>' or '/>' inside them is taken for the end
// of a tag.
bool XmlNestingWithin(std::string_view text, int32_t limit);

}  // namespace OrvalisCore
