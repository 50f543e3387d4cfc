// One address part found by name.

#include "search/AddressPartFind.h"

#include <algorithm>
#include <limits>

#include "base/CompareFlags.h"
#include "base/String.h"
#include "engine/Map.h"
#include "framework/FoundObjects.h"
#include "framework/MapDataBaseArray.h"
#include "framework/NameMatch.h"
#include "framework/StreetFind.h"
#include "geometry/ClipRegion.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObject.h"
#include "search/AddressScoring.h"
#include "search/HouseNumbers.h"
#include "search/SearchArea.h"

namespace OrvalisCore {

namespace {

// White space, case, accents and punctuation ignored.
constexpr uint16_t kLooseFlags = TCompareFlags::Loose;  // 54
// 50,000 m at 32 map units to the metre make 1,600,000.
constexpr int64_t kAroundLocality = 1600000;            // map units (50 km)
constexpr int32_t kGoodRelevance = 1024;                // match quality 2 or better

const char* const kBuildingLayers = "building/,amenity/,tourism/,address/";
const char* const kBuildingNames = "$,name:*,alt_name,int_name,addr:housename,addr:housenumber";
const char* const kStreetNames = "$,name:*,alt_name,int_name,ref";
const char* const kPlainNames = "$,name:*,alt_name,int_name";

// InTypeList reads on until it meets this value, so a list without it at the end would be read
// past its bounds.
constexpr uint16_t kEndOfTypes = 32;
constexpr uint16_t kSubLocalityTypes[] = {FeatureTypeFromLetters('s', 'u', 'b'), FeatureTypeFromLetters('n', 'e', 'i'),
                                          kEndOfTypes};
constexpr uint16_t kLocalityTypes[] = {FeatureTypeFromLetters('c', 'i', 't'), FeatureTypeFromLetters('t', 'o', 'w'),
                                       FeatureTypeFromLetters('v', 'i', 'l'), FeatureTypeFromLetters('h', 'a', 'm'),
                                       FeatureTypeFromLetters('l', 'o', 'c'), FeatureTypeFromLetters('m', 'u', 'n'),
                                       FeatureTypeFromLetters('b', 'o', 'r'), FeatureTypeFromLetters('s', 'u', 'b'),
                                       FeatureTypeFromLetters('n', 'e', 'i'), kEndOfTypes};
constexpr uint16_t kIslandTypes[] = {FeatureTypeFromLetters('i', 's', 'l'), kEndOfTypes};

// The named-object search of each part without parents (the postcode part has its own).
struct TPartSearch {
    const char* layers;
    uint32_t minimumSubType;
    uint32_t maximumSubType;
    const uint16_t* featureTypes;
    int32_t attributeKind;
};
// Indexed by the number of the AddressPart, so the rows must stand in the order of that
// enumeration.
const TPartSearch kPartSearches[kAddressPartCount] = {
    {"building/ amenity/ tourism/ address/", 0, 2047, nullptr, 3},
    {"building/ amenity/ tourism/ land/ waterway/ leisure/", 0, 2047, nullptr, 0},
    {"road/ path", 0, 2047, nullptr, 2},
    {"place/", 0, 2047, kSubLocalityTypes, 0},
    {"place/", 0, 2047, kLocalityTypes, 0},
    {"outline/", 0, 2047, kIslandTypes, 0},
    {"boundary/", 4, 2047, nullptr, 1},
    {"boundary/", 3, 2047, nullptr, 1},
    {"boundary", 2, 2, nullptr, 1},  // the layer alone, not its sub-layers
    {"", 0, 2047, nullptr, 0},
};

void AppendWithWord(TAddressResults& results, std::vector<std::unique_ptr<MapObject>>&& found, int64_t word) {
    for (auto& object : found) {
        object->SetUserData(word);
        results.push_back(std::move(object));
    }
}

bool InTypeList(const uint16_t* types, FeatureType type) {
    for (; *types != kEndOfTypes; ++types)
        if (*types == type) return true;
    return false;
}

}  // namespace

// Works in a fixed order: ask the map for plenty, rank, cut by relevance, filter by kind, then
// mark. Because the filter runs after the cut, fewer objects than the cut allowed may be appended.
void TAddressPartFinder::Find(const MString& text, TAddressResults& results, const MString& layers,
                              uint32_t minimumSubType, uint32_t maximumSubType, const uint16_t* featureTypes,
                              int32_t attributeKind) const {
    if (text.IsEmpty()) return;
    uint16_t flags = iFlags;
    size_t used = 0;
    // used tells how far the number reached: "10115" is a number to its end and loses fuzzy
    // matching, while "1234b" stops at the b and keeps it.
    const int32_t number = text.ToInt32(&used, 10);
    // House numbers and short texts would match far too much fuzzily.
    if (text.Length() < 4 || (used == text.Length() && number > 0)) flags &= uint16_t(~TCompareFlags::FuzzyEdits);

    TFindParam param;
    param.layers = String(layers);
    param.attributes = String(attributeKind == 3 ? kBuildingNames : attributeKind == 2 ? kStreetNames : kPlainNames);
    param.text = String(text);
    param.flags = TCompareFlags(flags);
    // The map's own limit applies before the ranking, so at least 10,000 are asked for even when
    // iLimit is 10; otherwise the ten returned need not be the ten most relevant.
    param.maxCount = int64_t(std::max<uint64_t>(iLimit, 10000));  // compared unsigned
    std::vector<std::unique_ptr<MapObject>> found = iMap.Find(param);
    SortObjectsByRelevance(found, &text, 0, nullptr, nullptr);

    // The sort has left each object's relevance in its user data, lower being better, so the good
    // matches form a leading run. Values 0, 500 and 1024 give k = 2, since 1024 itself no longer
    // counts as good.
    uint64_t k = 0;
    while (k < found.size() && k < iLimit && found[k]->UserData() < kGoodRelevance) ++k;
    if (k == 0) k = iLimit;
    // The objects already held count towards the cut; the sum saturates.
    const uint64_t held = results.size();
    // With no limit k can be the largest 64-bit value, and a plain sum with 1 object held would
    // wrap to 0 and throw away all that was found.
    k = k > std::numeric_limits<uint64_t>::max() - held ? std::numeric_limits<uint64_t>::max() : k + held;
    if (found.size() > k) found.resize(size_t(k));

    if (minimumSubType > 0 || maximumSubType < 2047 || featureTypes || attributeKind == 1) {
        std::erase_if(found, [&](const std::unique_ptr<MapObject>& o) {
            const FeatureInfo info = o->GetFeatureInfo();
            const uint32_t subType = info.SubType();
            if (subType < minimumSubType || subType > maximumSubType) return true;
            if (featureTypes && !InTypeList(featureTypes, info.Type())) return true;
            return attributeKind == 1 && o->Type() != MapObjectType::Polygon;
        });
    }

    for (auto& object : found) {
        bool partial = false, fuzzy = false;
        MatchFlagsFromQuality(MatchObjectName(*object, text, nullptr), partial, fuzzy);
        // Replaces the relevance, which is not needed after the cut, with a fresh match word:
        // score and rank bits start at 0 and just the two name flags may be set.
        object->SetUserData(
            int64_t((partial ? AddressMatchWord::PartialBit : 0u) | (fuzzy ? AddressMatchWord::FuzzyBit : 0u)));
        results.push_back(std::move(object));
    }
}

// Leaves everything before start in place, which keeps the parents' indexes valid. The stable sort
// puts equal ids side by side in their order of arrival, so the earliest of them is kept; the
// slice ends up in id order. A start that is negative or at the end changes nothing.
void RemoveDuplicateResults(TAddressResults& results, int64_t start) {
    if (start < 0 || uint64_t(start) >= results.size()) return;
    const auto first = results.begin() + start;
    std::stable_sort(
        first, results.end(),
        [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) { return a->Id() < b->Id(); });
    results.erase(std::unique(first, results.end(),
                              [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                                  return a->Id() == b->Id();
                              }),
                  results.end());
}

void AppendStreetsInArea(TAddressResults& results, const CMap& map, const MapObject& area, uint16_t flags,
                         const MString& text) {
    const std::vector<CMapDataBase*> dataBases = map.DataSet().Pointers();
    TFoundObjects found = FindStreetObjectsInArea(dataBases, area, TCompareFlags(flags), text, TClipRegion());
    // Joined before the names are matched, so that a street stored in several pieces is judged and
    // appended as joined lines instead of piece by piece.
    MergeLineObjects(found, 0);
    for (auto& object : found) {
        const int32_t q = MatchObjectName(*object, text, nullptr);
        // Coarser than MatchFlagsFromQuality: quality 2 gets the partial flag besides the fuzzy
        // one, and 3, 1 and 0 all get partial alone.
        const uint32_t word = q == 4   ? 0u
                              : q == 2 ? (AddressMatchWord::PartialBit | AddressMatchWord::FuzzyBit)
                                       : AddressMatchWord::PartialBit;
        object->SetUserData(int64_t(word));
        results.push_back(std::move(object));
    }
}

std::vector<std::unique_ptr<MapObject>> FindNamedBuildingsNear(const CMap& map, const MPath& path, uint16_t flags,
                                                               const MString& text) {
    TFindParam param;
    param.clip = GrownBounds(path.Bounds(), kAroundLocality);
    param.layers = String(kBuildingLayers);
    param.attributes = String(kBuildingNames);
    param.text = String(text);
    if (text.Length() < 4) flags &= uint16_t(~TCompareFlags::FuzzyEdits);
    param.flags = TCompareFlags(flags);
    return map.Find(param);
}

// Picks one of four routes: buildings around parents, streets inside parent areas, postcodes by
// attribute, and for the rest, or when no parent remains, a plain name search driven by
// kPartSearches.
void FindAddressPart(const CMap& map, const MString& text, AddressPart part, TAddressResults& results,
                     uint64_t maxCount, bool fuzzy, bool prefix, int64_t parentStart, int64_t parentCount,
                     bool parentsAreStreets) {
    if (text.IsEmpty() || int32_t(part) < 0 || int32_t(part) >= kAddressPartCount) return;
    // Marks where this search's own finds begin; the duplicate removal must not reach the earlier
    // entries, which include the parents.
    const int64_t start = int64_t(results.size());
    uint16_t flags = kLooseFlags;
    if (fuzzy) flags |= TCompareFlags::FuzzyEdits;
    if (prefix) flags |= TCompareFlags::Prefix;

    // The parents, clamped to the list as it was when the search began.
    const int64_t firstParent = std::clamp<int64_t>(parentStart, 0, start);
    // With 4 results held, parentStart 2 and parentCount 5 give the parents 2 and 3. A count of 0
    // or less gives an empty range, which sends buildings and streets to the name search below.
    const int64_t parentEnd = parentCount > 0 ? std::min<int64_t>(start, firstParent + parentCount) : firstParent;

    if (part == AddressPart::Building && parentEnd > firstParent) {
        for (int64_t i = firstParent; i < parentEnd; ++i) {
            // Refers to the object and not to its slot in the vector, so it stays valid when the
            // appending below makes the vector grow and move its pointers.
            const MapObject& parent = *results[size_t(i)];
            AppendWithWord(results,
                           parentsAreStreets ? FindBuildingsNearStreet(map, parent, flags, &text, true, false)
                                             : FindNamedBuildingsNear(map, parent, flags, text),
                           0);
        }
        // A building close to two parent streets is found once for each of them.
        RemoveDuplicateResults(results, start);
        return;
    }
    if (part == AddressPart::Street && parentEnd > firstParent) {
        for (int64_t i = firstParent; i < parentEnd; ++i)
            AppendStreetsInArea(results, map, *results[size_t(i)], flags, text);
        RemoveDuplicateResults(results, start);
        return;
    }
    if (part == AddressPart::PostCode) {
        TFindParam param;
        param.attributes = String("pco,pcol,pcor,addr:postcode");
        param.text = String(text);
        param.maxCount = int64_t(maxCount);  // compared unsigned: the largest is no limit
        // Built without the fuzzy flag even when fuzzy is set: a postcode with one digit changed
        // is a different postcode.
        param.flags = TCompareFlags(uint16_t(kLooseFlags | (prefix ? TCompareFlags::Prefix : 0)));
        AppendWithWord(results, map.Find(param), 0);
        return;
    }

    const TPartSearch& search = kPartSearches[size_t(part)];
    TAddressPartFinder(map, flags, maxCount)
        .Find(text, results, String(search.layers), search.minimumSubType, search.maximumSubType, search.featureTypes,
              search.attributeKind);
}

}  // namespace OrvalisCore
