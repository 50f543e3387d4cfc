#pragma once
// Buildings that belong to a street, and points made for house numbers the map does not
// hold, by interpolating between the numbered buildings along the street. Free functions
// taking the map first, since the map itself knows nothing of the address search.

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {

class CBasicMapObject;
class CMap;
class MapObject;
class MString;

// The buildings (and, unless buildingsOnly, amenities, tourist sites and address points)
// within the street's bounds grown by 100 m, in the order the find gives them. With a text
// (a house number or name) only those whose names match it: a fuzzy match only when the
// flags hold the fuzzy bit, and a second try with the abbreviation dictionary's words
// removed. For a road line each candidate's user data is reset, and only those naming the
// street in "addr:street" or lying within 50 m of it stay; those naming another street stay
// only with keepOtherStreets, carrying the fuzzy bit of the match word.
std::vector<std::unique_ptr<MapObject>> FindBuildingsNearStreet(const CMap& map, const MapObject& street,
                                                                uint16_t flags, const MString* text,
                                                                bool keepOtherStreets, bool buildingsOnly);

// A point for the house number between the two numbered buildings along a street of one
// contour that bracket it, 5 m to their side of the street, labelled with an empty label and
// "addr:housenumber=[number]" (the brackets mark it as interpolated), carrying the street's
// partial and fuzzy bits and score. Null when no such pair exists.
std::unique_ptr<CBasicMapObject> InterpolateHouseNumber(const CMap& map, const MapObject& street, int32_t number);

}  // namespace OrvalisCore
