#pragma once
// How well a map object's names match a sought text, as finds and the address search
// grade what they find.

#include <cstdint>

namespace OrvalisCore {

class MapObject;
class MString;
class TAbbreviationDictionary;

// The best MatchQuality (4 whole name, 3 whole words or a house number in a range, 2
// fuzzy, 1 part, 0 none) of the object's label and its "ref", "int_name", "alt_name",
// "addr:housename", "addr:housenumber" and "name:..." attributes. With a dictionary its
// known words are removed from each value before grading. An empty text gives 0, and an
// empty value is not graded.
int32_t MatchObjectName(const MapObject& object, const MString& text, const TAbbreviationDictionary* dictionary);

}  // namespace OrvalisCore
