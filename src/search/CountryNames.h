#pragma once
// Country names and their two-letter codes (ISO 3166-1 alpha-2), and the expansion of
// abbreviated street-type and direction words, as the address search meets them.

#include "base/String.h"

namespace OrvalisCore {

// The name of a two-letter code (the first name in byte order of its UTF-8 text when
// several share it); any other text, or a code the table lacks, comes back as it is. The
// result is in lower case.
String CountryNameFromCode(const MString& text);
// The code of a country name in any case; empty when the name is not known exactly.
String CountryCodeFromName(const MString& name);
// Whether two country texts (names or codes, in any case) mean the same country. A text
// of two UTF-16 units is taken as a code; an unknown name means no country.
bool SameCountry(const MString& a, const MString& b);
// The street name in lower case with each abbreviated word ("st", "rd", "str" ending a
// compound ...) replaced by its long form; the first entry of the table that fits wins.
String ExpandStreetAbbreviations(const MString& street);

}  // namespace OrvalisCore
