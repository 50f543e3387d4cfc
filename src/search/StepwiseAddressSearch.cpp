// The step-wise address search.

#include "search/StepwiseAddressSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/CompareFlags.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/NameMatch.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapObject.h"
#include "search/Address.h"
#include "search/CountryNames.h"
#include "search/HouseNumbers.h"
#include "search/SearchArea.h"

namespace OrvalisCore {

namespace {

// Upper bound on the objects requested from one find, whatever larger maximum the caller gives.
constexpr uint64_t kFindLimit = 10000;
constexpr int64_t kPostcodeNeighbourhood = 512000;  // map units (16 km)
constexpr int64_t kMapUnitsPerMetre = 32;
constexpr int32_t kFuzzyNameMatch = 2;  // the MatchObjectName grade of a match within its edits

const char* const kNameAttributes = "$ name:* alt_name int_name";
const char* const kCandidateLayers = "road/ place/minor land/minor path/ building/ address/ tourism/ amenity/";
// The area name attributes plus ref, so the street text can match a candidate's ref too.
const char* const kCandidateAttributes = "$ name:* alt_name int_name ref";

// A field that places no condition on its part.
bool IsWildcard(const MString& field) { return field == "*" || field == "~"; }

// Empty and wildcard fields are alike for the area finds, but not for the building: there an empty
// field returns the candidates themselves, and a wildcard returns the addressed buildings near
// them.
bool IsGiven(const MString& field) { return !field.IsEmpty() && !IsWildcard(field); }

// One find for a field, the match marker taken from its text, the matches kept.
std::vector<std::unique_ptr<MapObject>> FindField(const CMap& map, TFindParam& param, const MString& text,
                                                  const char* layers, const char* condition, bool keepMatching) {
    // The caller's param is reused from field to field: layers, text and condition are replaced
    // here, while clip, attributes and maxCount stay as the caller set them.
    param.layers = String(layers);
    param.text = String(text);
    param.condition = String(condition);
    // Must follow the setting of the text it reads, and precede the find and KeepMatchingObjects,
    // which both work with the text and flags it leaves.
    param.TakeMatchMarker();
    std::vector<std::unique_ptr<MapObject>> found = map.Find(param);
    if (keepMatching) KeepMatchingObjects(param, found);
    return found;
}

// The object of one digit of the step index, the list's size its base; null for an
// empty list, which takes no digit.
const MapObject* TakeDigit(const std::vector<std::unique_ptr<MapObject>>& list, uint64_t& k) {
    // Leaving k untouched keeps the digits of the other lists right, and the return avoids a
    // remainder by zero.
    if (list.empty()) return nullptr;
    // With 3 postcodes and 2 localities, step 4 picks postcode 4 % 3 = 1 and leaves k = 1, which
    // picks locality 1 % 2 = 1 (both counted from 0).
    const MapObject* object = list[size_t(k % list.size())].get();
    k /= list.size();
    return object;
}

// The product of the non-empty lists' sizes, capped at the most steps a search makes.
uint64_t StepCount(const TAddressSearchState& s) {
    // Starting from 1 gives an address without any area field one step, which searches the
    // location or the whole map.
    uint64_t count = 1;
    for (const auto* list : {&s.countries, &s.adminAreas, &s.localities, &s.postcodes}) {
        if (list->empty()) continue;
        // Capped after each factor, so the product stays small. Lists of 200 and 100 would give
        // 20000 combinations; the steps stop at 10000 and the later combinations are not searched.
        count = std::min<uint64_t>(count * list->size(), TAddressSearchState::kMaxSteps);
    }
    return count;
}

// The search area of a step: the location narrowed by the step's polygons and by a square
// around a locality point. False when the narrowing leaves nothing, so that the step
// finds nothing rather than searching the whole map.
bool NarrowArea(Outline& area, const MapObject* const (&areas)[4], const MapObject* locality) {
    // An empty outline means "no limit" before the narrowing but "nothing left" after it; this
    // flag tells the two apart.
    bool limited = !area.IsEmpty();
    for (const MapObject* object : areas) {
        // Point areas do not narrow here: a locality point gets its square below, and a postcode
        // point is handled by TPostcodeNearnessTest after the find.
        if (!object || object->Type() != MapObjectType::Polygon) continue;
        // Without an earlier limit the first polygon becomes the area itself, as intersecting it
        // with the empty outline would leave nothing.
        area = limited ? area.Intersection(*object) : Outline(static_cast<const MPath&>(*object));
        limited = true;
        if (area.IsEmpty()) return false;
    }
    if (locality && locality->Type() == MapObjectType::Point) {
        const int32_t kind = locality->GeoCodeKind();
        // The margin on each side of the point depends on its kind: kind 34 gives 4000 m, that is
        // 128000 map units, so the square is 8 km wide.
        const int64_t metres = kind < 33 ? 1000 : kind <= 35 ? 4000 : 8000;
        const Rect square = GrownRect(locality->Bounds(), metres * kMapUnitsPerMetre);
        area = limited ? area.ClipToRect(square) : Outline(square);
        limited = true;
        if (area.IsEmpty()) return false;
    }
    // The area may still be empty here, which then means that nothing limited it; the caller sets
    // no clip in that case.
    return true;
}

bool HasAddressText(const MapObject& object) {
    return !object.FirstStringAttribute(String(";addr:housenumber;addr:housename"), String(), nullptr).IsEmpty();
}

}  // namespace

bool TAddressSearchState::AddResult(std::unique_ptr<MapObject> object) {
    // Once full is set, later objects are refused without another sort.
    if (full) return false;
    // Repeats are tolerated until the list reaches the maximum and are removed only then. With a
    // maximum of 3 and ids 5, 7, 5, a fourth object triggers the removal, finds two left and is
    // still added. A maximum of 0 refuses the first object.
    if (results.size() >= maxCount) {
        SortAndRemoveDuplicates();
        if (results.size() >= maxCount) {
            full = true;
            return false;
        }
    }
    results.push_back(std::move(object));
    return true;
}

void TAddressSearchState::SortAndRemoveDuplicates() {
    const auto byId = [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
        return a->Id() < b->Id();
    };
    // std::unique compares neighbours only, so equal ids must first be brought together. The
    // stable sort makes the object added first the one that survives.
    std::stable_sort(results.begin(), results.end(), byId);
    results.erase(std::unique(results.begin(), results.end(),
                              [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                                  return a->Id() == b->Id();
                              }),
                  results.end());
}

std::vector<std::unique_ptr<MapObject>> TAddressSearchState::TakeResults() {
    // Needed even after a search that never filled up, since AddResult leaves repeats in the list
    // until the maximum is reached.
    SortAndRemoveDuplicates();
    return std::move(results);
}

void KeepMatchingObjects(const TFindParam& param, std::vector<std::unique_ptr<MapObject>>& objects) {
    if (param.text.IsEmpty()) return;
    // The attribute match makes no edits: a name the find matched within its edits is
    // kept when its grade says fuzzy, or a fuzzy field could never find a misspelt name.
    const bool fuzzy = param.flags.HasAny(TCompareFlags::FuzzyEdits);
    std::erase_if(objects, [&](const std::unique_ptr<MapObject>& object) {
        if (!object) return true;
        if (object->FindMatchingAttribute(param.text, param.flags, &param.attributes, true).found) return false;
        // Without the fuzzy flag the attribute match alone decides. With it, grades below 2 are
        // still dropped.
        return !fuzzy || MatchObjectName(*object, param.text, nullptr) < kFuzzyNameMatch;
    });
}

TPostcodeNearnessTest::TPostcodeNearnessTest(const CMap& map, const MapObject& postcodePoint)
    : iNeighbourDistance(DBL_MAX) {
    const PointFP c = postcodePoint.Center();
    // Cut to whole map units once; the neighbours and later the candidates are all measured from
    // this same point, so their distances can be compared.
    iCentre = PointFP(std::trunc(c.x), std::trunc(c.y));
    const Point at(SaturateInt32(int64_t(iCentre.x)), SaturateInt32(int64_t(iCentre.y)));
    TFindParam param;
    // The margin applies along x and y, so a neighbour in a corner of the square may be up to
    // about 724,000 units away and still count.
    param.clip = GrownBounds(Rect(at.x, at.y, at.x, at.y), kPostcodeNeighbourhood);
    param.layers = String("postcode/");
    param.attributes = String("pco");
    param.condition = String("@=0");
    param.flags = TCompareFlags(TCompareFlags::Fold);
    for (const auto& neighbour : map.Find(param)) {
        // The postcode point itself, and any point at the same place, is no neighbour.
        const double d = neighbour->DistanceFromPoint(iCentre);
        if (d > 0) iNeighbourDistance = std::min(iNeighbourDistance, d);
    }
}

bool TPostcodeNearnessTest::operator()(const MapObject& candidate) const {
    // With the nearest neighbour 64000 units away, a candidate at 80000 is removed and one at
    // 48000 stays; an equal distance stays too. Without a neighbour the limit is DBL_MAX and
    // nothing is removed.
    return candidate.DistanceFromPoint(iCentre) > iNeighbourDistance;
}

bool TOtherCountryTest::operator()(const MapObject& candidate) const {
    // Costs up to two finds on the map for each candidate tested.
    TFindParam param;
    param.layers = String("postcode/");
    param.attributes = String("pco");
    const std::vector<std::unique_ptr<MapObject>> polygons =
        iMap.FindPolygonsInPath(TContourSet(candidate), nullptr, &param);
    if (polygons.empty()) return false;
    const std::vector<std::unique_ptr<MapObject>> points =
        iMap.FindPointsInPath(TContourSet(*polygons.front()), nullptr, &param);
    if (points.empty()) return false;
    const Text code = points.front()->LocalizedStringAttribute(String("_c"), nullptr);
    // A point without a code says nothing, so the candidate stays. The country text may be a name
    // or a code, since SameCountry takes either.
    return !code.IsEmpty() && !SameCountry(iCountry, code);
}

std::unique_ptr<TAddressSearchState> StartAddressSearch(const CMap& map, uint64_t maxCount,
                                                        const TContourSet* location, const Address& address,
                                                        GraphicsContext* perspective) {
    auto state = std::make_unique<TAddressSearchState>();
    state->maxCount = maxCount;
    if (location) state->location = map.ContourSetToOutline(*location, perspective, false);

    TFindParam param;
    param.attributes = String(kNameAttributes);
    // This limit and the clip below apply to all the area finds that follow.
    param.maxCount = int64_t(std::min(maxCount, kFindLimit));
    if (!state->location.IsEmpty()) param.clip = TContourSet(state->location, CoordinateType::MapUnits, true);

    if (IsGiven(address.Country)) {
        // A two-letter code is turned into a name before the search, because the find matches
        // names. An empty result does not end the search: the country text is kept in the state
        // and TOtherCountryTest filters the candidates by it.
        state->countries = FindField(map, param, CountryNameFromCode(address.Country), "boundary/major",
                                     "(@=2) and ((Type bitand #FFFF)=2)", true);
    }
    if (IsGiven(address.AdminArea)) {
        state->adminAreas = FindField(map, param, address.AdminArea, "boundary/minor", "@=2", true);
        if (state->adminAreas.empty()) return nullptr;
    }
    if (IsGiven(address.Locality)) {
        // Three finds in order of preference; each later one runs only while the list is still
        // empty, so results of different finds are never mixed.
        state->localities = FindField(map, param, address.Locality, "place/", "@=2", true);
        if (state->localities.empty())
            state->localities = FindField(map, param, address.Locality, "boundary/minor",
                                          "(@=2) and ((Type bitand #FFFF) ge 6)", true);
        if (state->localities.empty())
            state->localities = FindField(map, param, address.Locality, "place/", "@=0", true);
        if (state->localities.empty()) return nullptr;
    }
    if (IsGiven(address.PostCode)) {
        // Replaces the name attributes for the finds that follow, so a search by name must come
        // before this line.
        param.attributes = String("pco");
        // The matches are not filtered again by KeepMatchingObjects, unlike those of the other
        // fields.
        state->postcodes = FindField(map, param, address.PostCode, "postcode/", "@=2", false);
        if (state->postcodes.empty())
            state->postcodes = FindField(map, param, address.PostCode, "postcode/", "@=0", false);
        if (state->postcodes.empty()) return nullptr;
    }

    // The texts are stored with their final '*' or '~', which each step takes from its own copy.
    state->country.Set(address.Country);
    state->street.Set(address.Street);
    state->building.Set(address.Building);
    // Counted once the lists are complete. Their sizes and order must not change afterwards, or
    // the step index would point to other combinations.
    state->stepCount = StepCount(*state);
    return state;
}

bool ContinueAddressSearch(const CMap& map, std::unique_ptr<TAddressSearchState>& state) {
    if (!state || state->full || state->step >= state->stepCount) return false;
    TAddressSearchState& s = *state;

    // The postcode is the lowest digit of the step index, the country the highest.
    uint64_t k = s.step;
    // These calls must keep their order, as each divides k for the next one.
    const MapObject* postcode = TakeDigit(s.postcodes, k);
    const MapObject* locality = TakeDigit(s.localities, k);
    const MapObject* adminArea = TakeDigit(s.adminAreas, k);
    const MapObject* country = TakeDigit(s.countries, k);

    // A copy, so that the narrowing of one step does not carry over to the next.
    Outline area = s.location;
    const MapObject* const areas[4] = {country, adminArea, locality, postcode};
    if (NarrowArea(area, areas, locality)) {
        TFindParam param;
        if (!area.IsEmpty()) param.clip = TContourSet(area, CoordinateType::MapUnits, true);
        param.layers = String(kCandidateLayers);
        param.attributes = String(kCandidateAttributes);
        // Copied, so taking the marker below leaves s.street as it was for later steps.
        param.text = s.street;
        param.maxCount = int64_t(std::min(s.maxCount, kFindLimit));
        param.TakeMatchMarker();
        std::vector<std::unique_ptr<MapObject>> candidates = map.Find(param);

        // A postcode polygon has already narrowed the area; a point cannot, so its candidates are
        // thinned out by distance.
        if (postcode && postcode->Type() == MapObjectType::Point) {
            // The neighbours are looked up once, when the test is built, and not again for each
            // candidate.
            const TPostcodeNearnessTest tooFar(map, *postcode);
            std::erase_if(candidates, [&](const std::unique_ptr<MapObject>& c) { return tooFar(*c); });
        }
        // Runs only when the country was given but not found as an area; otherwise its polygon has
        // limited the find already. The test refers to s.country, which outlives it.
        if (IsGiven(s.country) && s.countries.empty()) {
            const TOtherCountryTest elsewhere(map, s.country);
            std::erase_if(candidates, [&](const std::unique_ptr<MapObject>& c) { return elsewhere(*c); });
        }

        if (!s.building.IsEmpty()) {
            if (IsWildcard(s.building)) {
                // Clears the street text still in param, which would otherwise filter the
                // buildings by the street's name. The empty text becomes a null pointer below,
                // meaning no filter.
                param.text.Clear();
            } else {
                param.text = s.building;
                // Also decides the flags passed on below, so a final '~' on the building allows
                // fuzzy matches of its name or number.
                param.TakeMatchMarker();
            }
            const MString* text = param.text.IsEmpty() ? nullptr : &param.text;
            for (const auto& candidate : candidates) {
                // Each candidate takes the role of the street, though it may be a place or a
                // building; for those that are not road lines the whole grown rectangle counts as
                // near.
                for (auto& building : FindBuildingsNearStreet(map, *candidate, param.flags.Value(), text, false, false)) {
                    const int32_t kind = building->GeoCodeKind();
                    if ((kind != 2 && kind != 3) || !HasAddressText(*building)) continue;
                    // This leaves the inner loop only; the check of full after it ends the outer
                    // one.
                    if (!s.AddResult(std::move(building))) break;
                }
                if (s.full) break;
            }
        } else {
            for (auto& candidate : candidates)
                if (!s.AddResult(std::move(candidate))) break;
        }
    }

    // Advances even when the area came out empty or nothing was found, so repeated calls come to
    // an end.
    ++s.step;
    return !s.full && s.step < s.stepCount;
}

}  // namespace OrvalisCore
