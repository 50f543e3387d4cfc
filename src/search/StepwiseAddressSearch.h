#pragma once
// The address search cut into short steps. StartAddressSearch finds the areas an address
// names (country, admin area, locality, postcode); each ContinueAddressSearch then searches
// the streets, places and buildings inside one combination of those areas, so that a caller
// can spread the work over time. A field that is exactly "*" or "~" places no condition on
// its part; a final '*' asks for a prefix match and a final '~' for a fuzzy one.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "geometry/Path.h"

namespace OrvalisCore {

class Address;
class CMap;
class GraphicsContext;
class MapObject;
struct TContourSet;
struct TFindParam;

// The areas found, the texts still to search and the results of a step-wise search. The
// state holds no reference to the map: the same map must be passed to every step.
struct TAddressSearchState {
    Outline location;  // map units; empty when none was given
    std::vector<std::unique_ptr<MapObject>> countries;
    std::vector<std::unique_ptr<MapObject>> adminAreas;
    std::vector<std::unique_ptr<MapObject>> localities;
    std::vector<std::unique_ptr<MapObject>> postcodes;
    String country;
    String street;
    String building;
    uint64_t step = 0;       // the next step, from 0
    uint64_t stepCount = 0;  // the combinations of the areas found, at most kMaxSteps
    uint64_t maxCount = 0;
    std::vector<std::unique_ptr<MapObject>> results;
    bool full = false;  // a result was refused because the maximum was reached

    static constexpr uint64_t kMaxSteps = 10000;

    // Appends the object; false, deleting it, when the maximum count is reached even after
    // repeats are removed (which sets full) or the state was already full.
    bool AddResult(std::unique_ptr<MapObject> object);
    // Sorts the results by object id and removes each object whose id repeats the one before.
    void SortAndRemoveDuplicates();
    // The results in object-id order without repeated ids; the state's list is left empty.
    std::vector<std::unique_ptr<MapObject>> TakeResults();
};

// Finds the areas the address names, inside the location when one is given (converted
// through the perspective context when one is given). Null when an admin area, locality or
// postcode that the address gives is not found; a country not found is allowed.
std::unique_ptr<TAddressSearchState> StartAddressSearch(const CMap& map, uint64_t maxCount,
                                                        const TContourSet* location, const Address& address,
                                                        GraphicsContext* perspective);
// Makes the next step: true when more steps remain; false without a state, once the state
// is full and after the last step.
bool ContinueAddressSearch(const CMap& map, std::unique_ptr<TAddressSearchState>& state);

// Keeps, in order, the objects whose label or listed attributes hold the param's text as
// whole words under the param's flags; with the fuzzy flag also those whose names match
// the text within its edits. An empty text keeps every object.
void KeepMatchingObjects(const TFindParam& param, std::vector<std::unique_ptr<MapObject>>& objects);

// Whether a candidate lies farther from a postcode point than the nearest neighbouring
// postcode point (within 512,000 map units in x and y) does: such a candidate more
// likely belongs to the neighbour's postcode.
class TPostcodeNearnessTest {
public:
    TPostcodeNearnessTest(const CMap& map, const MapObject& postcodePoint);
    // True when the candidate is to be removed.
    bool operator()(const MapObject& candidate) const;

private:
    PointFP iCentre;
    double iNeighbourDistance;  // DBL_MAX without a neighbour
};

// Whether a candidate lies in another country than the one asked for, as the first
// postcode point inside the first postcode polygon over it says through its "_c"
// attribute. Without such a point nothing is known, and the candidate is kept.
class TOtherCountryTest {
public:
    TOtherCountryTest(const CMap& map, const MString& country) : iMap(map), iCountry(country) {}
    bool operator()(const MapObject& candidate) const;

private:
    const CMap& iMap;
    const MString& iCountry;
};

}  // namespace OrvalisCore
