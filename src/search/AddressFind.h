#pragma once
// Finding where a whole address lies: each part searched by name from the country down to
// the building, the streets and buildings confined to the places and streets found, every
// candidate scored, ranked by how well its kind suits the address, tested against the
// postcode and country asked for, sorted and cut. Free functions taking the map first,
// since the map itself knows nothing of the address search.

#include <cstdint>
#include <memory>
#include <vector>

#include "search/Address.h"

namespace OrvalisCore {

class CMap;
class MapObject;
class MString;

// The rank of a candidate of a geocode kind (0 to 45) when the given part is the most
// specific one asked for: lower is better, 64 to 127 orders it after the others of equal
// score, 128 or more excludes it. Kinds outside the table give 255.
uint8_t AddressRank(AddressPart mainPart, int32_t geoCodeKind);

// The most specific non-empty part (building first, country last); the postcode only when
// every other field is empty; the locality when all are.
AddressPart MainAddressPart(const Address& address);

// The objects that best match the address, best first, at most maxCount of them, each
// holding its match word in its user data. A street with a locality, sub-locality or
// postcode and no larger area takes the quicker street search of FindAddressInPlace,
// which the maximum does not limit. With fuzzy on, a search whose every candidate is
// excluded (say, all outside the postcode asked for) still returns them; with it off it
// returns nothing. Errors of the finds pass out as their Result.
std::vector<std::unique_ptr<MapObject>> FindAddress(const CMap& map, const Address& address, uint64_t maxCount,
                                                    bool fuzzy);

// The streets of that name in the place or postcode area, best first; with a house text,
// the buildings of those streets that it names (or, for a house number the map lacks, the
// point made between its numbered neighbours) instead, when there are any.
std::vector<std::unique_ptr<MapObject>> FindAddressInPlace(const CMap& map, const MString& street,
                                                           const MString& place, const MString& postcode,
                                                           const MString& house, bool fuzzy);

}  // namespace OrvalisCore
