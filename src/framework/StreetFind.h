#pragma once
// Finding places, postcode areas and the streets inside them, over lists of map databases:
// the finds that the general street search of a database runs, and the street search by
// place and postcode names that the address search stands on.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/CompareFlags.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;
class MString;
class Outline;
class TAbbreviationDictionary;
class TClipRegion;
struct Rect;

using TDataBaseList = std::span<CMapDataBase* const>;
using TFoundObjects = std::vector<std::unique_ptr<MapObject>>;

// The settlements (FeatureTypeIsPlace) of the "place/" layers whose names match the text
// (a fuzzy match only with the FuzzyEdits flag; an empty text matches all), in the order
// found.
TFoundObjects FindPlaceObjects(TDataBaseList dataBases, TCompareFlags flags, const MString& text,
                               const TClipRegion& clip);
// The objects of the "postcode/" layers whose "pco" is exactly the postcode (all of them
// for an empty postcode).
TFoundObjects FindPostcodeObjects(TDataBaseList dataBases, const MString& postcode, const TClipRegion& clip);
// Where to look for the streets of a place or postcode object: the smallest boundary of
// "boundary/minor" (sub-type 6 to 99) named like a settlement point, else a polygon's own
// outline (notches bridged beyond 64 points) with radiusSquared 0, else a square around
// the object of 50 m (postcodes), 1, 5 or 10 km by its geocode kind, with the square of
// that radius in map units. The boundary is looked for only when dataBases is given.
void StreetSearchArea(const TDataBaseList* dataBases, const MapObject& area, Outline& outline, Rect& rect,
                      double& radiusSquared);
// The named roads (road types from 2 up) in the layers the databases accept for street
// search that lie inside the area of the object (StreetSearchArea, cut to the clip) and
// whose names match the street text (a fuzzy match only with the FuzzyEdits flag).
TFoundObjects FindStreetObjectsInArea(TDataBaseList dataBases, const MapObject& area, TCompareFlags flags,
                                      const MString& street, const TClipRegion& clip);
// The streets that each database's street search finds in the places and postcode areas
// named, each database's without repeats, scored by how well the area and the street
// match ((v x v + 2 x u) x 256 + the area's geocode kind; a higher score is better) and
// sorted best first.
TFoundObjects FindStreetObjects(TDataBaseList dataBases, const MString& street, const MString& place,
                                const MString& postcode, TCompareFlags flags, const TClipRegion& clip,
                                const TAbbreviationDictionary* dictionary);

// Makes the finds above the ones that the general street search of map databases
// (CMapDataBase::FindStreetsInPlaceOrPostcode) runs. Programs call it once at start-up.
void InstallStreetAreaFinder();

}  // namespace OrvalisCore
