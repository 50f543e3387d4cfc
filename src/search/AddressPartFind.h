#pragma once
// Finding the map objects that one part of an address names: the layers, name attributes
// and kind filter that suit the part, the good matches kept and each marked with its
// name-match flags. Free functions taking the map first, since the map itself knows
// nothing of the address search.

#include <cstdint>
#include <memory>
#include <vector>

#include "search/Address.h"

namespace OrvalisCore {

class CMap;
class MapObject;
class MPath;
class MString;

using TAddressResults = std::vector<std::unique_ptr<MapObject>>;

// Appends the objects found for one part to the results. The parents are parentCount
// objects of the results from parentStart; only the building part (streets or areas) and
// the street part (areas) use them. An empty text adds nothing.
void FindAddressPart(const CMap& map, const MString& text, AddressPart part, TAddressResults& results,
                     uint64_t maxCount, bool fuzzy, bool prefix, int64_t parentStart, int64_t parentCount,
                     bool parentsAreStreets);

// The named-object search of one part.
class TAddressPartFinder {
public:
    TAddressPartFinder(const CMap& map, uint16_t flags, uint64_t limit) : iMap(map), iFlags(flags), iLimit(limit) {}
    // Finds by name in the layers (attribute kind 3 the building names, 2 the street names
    // with "ref", 1 the plain names of polygons only, 0 the plain names), ranks by relevance,
    // keeps the good matches (at most the limit; all up to the limit when none is good)
    // beside the results already held, filters by sub-type and by the feature types (a
    // list ended by 32; null for none) and appends the rest with their name-match flags.
    // Short texts and positive numbers are never matched fuzzily.
    void Find(const MString& text, TAddressResults& results, const MString& layers, uint32_t minimumSubType,
              uint32_t maximumSubType, const uint16_t* featureTypes, int32_t attributeKind) const;

private:
    const CMap& iMap;
    uint16_t iFlags;
    uint64_t iLimit;
};

// Sorts the results from start by object id and removes each repeat of an id.
void RemoveDuplicateResults(TAddressResults& results, int64_t start);

// Appends the streets inside the area whose names match the text, line pieces joined,
// each marked exact (match word 0), fuzzy (partial and fuzzy bits) or else partial.
void AppendStreetsInArea(TAddressResults& results, const CMap& map, const MapObject& area, uint16_t flags,
                         const MString& text);

// Buildings, amenities, tourist sites and address points named or numbered by the text
// within the path's bounds grown by 50 km, fuzzy matching only for texts of 4 units or more.
std::vector<std::unique_ptr<MapObject>> FindNamedBuildingsNear(const CMap& map, const MPath& path, uint16_t flags,
                                                               const MString& text);

}  // namespace OrvalisCore
