// Finding a whole address.

#include "search/AddressFind.h"

#include <algorithm>
#include <unordered_map>

#include "base/CompareFlags.h"
#include "base/Rounding.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/FoundObjects.h"
#include "framework/MapDataBaseArray.h"
#include "framework/StreetFind.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapObject.h"
#include "search/AddressPartFind.h"
#include "search/AddressScoring.h"
#include "search/CountryNames.h"
#include "search/HouseNumbers.h"
#include "search/SearchArea.h"

namespace OrvalisCore {

using namespace AddressMatchWord;

namespace {

// Turns an address into ranked map objects. FindAddress appends the candidates of one part after
// another to a single shared vector and refers to them as ranges of start and count, so a part can
// only be trimmed while it still ends that vector. The user data of a candidate holds a 32-bit
// match word: scoring comes first, then the rank is written into one byte, a bit marks exclusion,
// and the closing sort and cut read the result. Addresses with a street and a nearby place but no
// larger area branch off to FindAddressInPlace, which uses neither the ranges nor the rank table.
constexpr int32_t kGeoCodeKinds = 46;

// Rows are geocode kinds, columns the main parts (building 0 ... postcode 9).
constexpr uint8_t kAddressRankTable[kGeoCodeKinds][kAddressPartCount] = {
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255},  // 0
    {128, 128, 128, 128, 128, 128, 128, 172, 172, 128},  // 1
    {1, 129, 15, 129, 129, 129, 129, 171, 171, 1},       // 2
    {0, 2, 16, 130, 130, 130, 130, 170, 170, 2},         // 3
    {2, 3, 17, 131, 131, 131, 131, 169, 169, 3},         // 4
    {76, 132, 9, 132, 132, 132, 132, 168, 168, 132},     // 5
    {77, 133, 10, 133, 133, 133, 133, 167, 167, 133},    // 6
    {77, 133, 15, 133, 133, 133, 133, 166, 166, 133},    // 7
    {78, 134, 7, 134, 134, 134, 134, 165, 165, 134},     // 8
    {134, 137, 134, 137, 137, 137, 135, 162, 162, 137},  // 9
    {135, 138, 135, 138, 138, 138, 136, 161, 161, 138},  // 10
    {67, 139, 3, 139, 139, 139, 139, 160, 160, 139},     // 11
    {69, 140, 8, 140, 140, 140, 140, 159, 159, 140},     // 12
    {66, 141, 2, 141, 141, 141, 141, 158, 158, 141},     // 13
    {64, 142, 0, 142, 142, 142, 142, 157, 157, 142},     // 14
    {65, 143, 1, 143, 143, 143, 143, 156, 156, 143},     // 15
    {68, 144, 4, 144, 144, 144, 144, 155, 155, 144},     // 16
    {72, 145, 11, 145, 145, 145, 145, 154, 154, 145},    // 17
    {73, 146, 12, 146, 146, 146, 146, 153, 153, 146},    // 18
    {74, 147, 13, 147, 147, 147, 147, 152, 152, 147},    // 19
    {75, 148, 14, 148, 148, 148, 148, 151, 151, 148},    // 20
    {79, 135, 5, 135, 135, 135, 137, 164, 164, 135},     // 21
    {80, 136, 6, 136, 136, 136, 138, 163, 163, 136},     // 22
    {81, 0, 146, 149, 149, 149, 149, 150, 150, 4},       // 23
    {82, 1, 147, 150, 150, 150, 150, 149, 149, 149},     // 24
    {148, 4, 68, 3, 151, 1, 151, 148, 148, 150},         // 25
    {83, 5, 69, 2, 3, 151, 152, 147, 147, 151},          // 26
    {150, 150, 150, 151, 152, 152, 4, 2, 146, 0},        // 27
    {151, 151, 151, 11, 9, 153, 153, 145, 145, 152},     // 28
    {152, 152, 152, 10, 8, 154, 154, 144, 144, 153},     // 29
    {153, 153, 73, 1, 5, 3, 155, 143, 143, 154},         // 30
    {154, 154, 74, 9, 2, 155, 156, 142, 142, 155},       // 31
    {155, 155, 75, 0, 4, 2, 157, 141, 141, 156},         // 32
    {156, 6, 156, 4, 156, 0, 158, 140, 140, 157},        // 33
    {157, 157, 157, 8, 7, 157, 2, 139, 139, 158},        // 34
    {158, 158, 158, 5, 1, 158, 159, 138, 138, 159},      // 35
    {159, 159, 159, 7, 6, 159, 1, 137, 137, 160},        // 36
    {160, 160, 160, 6, 0, 160, 160, 136, 136, 161},      // 37
    {161, 161, 161, 161, 161, 161, 0, 135, 135, 162},    // 38
    {162, 162, 162, 162, 162, 162, 3, 134, 134, 163},    // 39
    {163, 163, 163, 163, 163, 163, 163, 0, 133, 164},    // 40
    {164, 164, 164, 164, 164, 164, 164, 1, 132, 165},    // 41
    {165, 165, 165, 165, 165, 165, 165, 131, 1, 166},    // 42
    {166, 166, 166, 166, 166, 166, 166, 130, 0, 167},    // 43
    {167, 167, 167, 167, 167, 167, 167, 129, 130, 168},  // 44
    {168, 168, 168, 168, 168, 168, 168, 128, 128, 169},  // 45
};

constexpr uint16_t kFlags = TCompareFlags::Loose;       // white space, case, accents, punctuation
constexpr uint64_t kLargeLimit = 10000;                 // the least limit of the main part
constexpr uint64_t kPartLimit = 16;                     // the other parts
constexpr uint64_t kCountryLimit = 1000;
// Applied to localities and to streets separately. It bounds how many parents the search of the
// next part down has to work through.
constexpr int64_t kParentsKept = 100;                   // localities and streets kept as parents
// The largest int32_t, used in two roles: as a distance limit when scoring, and as the base score
// of candidates that cannot be reached.
constexpr int32_t kAnyDistance = 0x7FFFFFFF;
constexpr int32_t kNearStreet = 1000;                   // metres from a street found
constexpr int32_t kAddressKind = 2;                 // the geocode kind of address points
constexpr uint32_t kRankMask = 0xFFu << RankShift;

// Only the low 32 bits of the user data are read. SetWord widens from unsigned, so a word with its
// top bit set is stored as a positive number and comes back unchanged.
uint32_t WordOf(const MapObject& object) { return uint32_t(uint64_t(object.UserData())); }
void SetWord(MapObject& object, uint32_t word) { object.SetUserData(int64_t(word)); }

// Clears the old rank byte before setting the new one, so ranking a word again replaces the rank
// and leaves the other bits alone.
uint32_t WithRank(uint32_t word, uint8_t rank) { return (word & ~kRankMask) | (uint32_t(rank) << RankShift); }

// A house number: the whole text a decimal integer above 0; else 0.
int32_t HouseNumberOf(const MString& text) {
    size_t used = 0;
    const int32_t n = text.ToInt32(&used, 10);
    // Comparing the characters consumed with the length turns away "12a", where 2 of 3 are used.
    // The 0 it then gives switches off both the unreachable rule and the interpolation in
    // FindAddress.
    return used == text.Length() && n > 0 ? n : 0;
}

// One address part searched into the results, forming the range of what it added.
struct TPartSearch {
    const CMap& map;
    // Ranges index into this vector rather than hold iterators, so they stay usable when an append
    // makes it reallocate.
    TAddressResults& results;
    bool fuzzy;

    TAddressResultRange Find(const MString& text, AddressPart part, uint64_t limit,
                             const TAddressResultRange* parents = nullptr, bool parentsAreStreets = false) {
        TAddressResultRange range{&results, int64_t(results.size()), 0};
        Append(range, text, part, limit, parents, parentsAreStreets);
        return range;
    }
    // Adds a second search to an existing range. The count is taken again as everything from the
    // start of the range to the end of the vector, so no other part may have been appended in
    // between.
    void Append(TAddressResultRange& range, const MString& text, AddressPart part, uint64_t limit,
                const TAddressResultRange* parents, bool parentsAreStreets) {
        // Parents are passed as a start and count within the same vector. A parent range that
        // found nothing passes a count of 0, just as a missing one does.
        FindAddressPart(map, text, part, results, limit, fuzzy, false, parents ? parents->start : 0,
                        parents ? parents->count : 0, parentsAreStreets);
        range.count = int64_t(results.size()) - range.start;
    }
};

// Sorts the range, which ends the results, and keeps its best objects.
void KeepBest(TAddressResultRange& range, int64_t count) {
    // A range that already fits is left in the order the search gave; only a longer one is sorted.
    // The match words must be filled in before this call, since the sort compares them.
    if (range.count <= count) return;
    TAddressResults& results = *range.results;
    std::stable_sort(results.begin() + range.start, results.end(), CompareAddressResults);
    // Shrinking the vector destroys the objects cut off, and it would cut another part's
    // candidates if the range were not the last one.
    results.resize(size_t(range.start + count));
    range.count = count;
}

// The postcode polygons at the postcode points of that postcode (with the country, only
// the points in that country).
std::vector<std::unique_ptr<MapObject>> PostcodeAreas(const CMap& map, const MString& postcode,
                                                      const MString* country) {
    TFindParam param;
    param.layers = String("postcode/");
    param.attributes = String("pco");
    param.text = String(postcode);
    param.condition = String("@=0");
    const std::vector<std::unique_ptr<MapObject>> points = map.Find(param);
    // The same parameters serve both searches: layer, attribute and text stay, while the condition
    // changes from points to polygons and a clip is added for each point.
    param.condition = String("@=2");
    std::vector<std::unique_ptr<MapObject>> areas;
    for (const auto& point : points) {
        if (country && !SameCountry(point->StringAttributes().Attribute(Text(u"_c")), *country)) continue;
        const Rect b = point->Bounds();
        // A point has bounds of no width or height, so one unit is added on each axis: a point at
        // 500, 700 gives the rectangle 500 to 501 by 700 to 701. The sum is made in 64 bits and
        // saturated, so the largest coordinate does not wrap round.
        param.clip = TContourSet(
            RectFP(b.minX, b.minY, SaturateInt32(int64_t(b.maxX) + 1), SaturateInt32(int64_t(b.maxY) + 1)),
            CoordinateType::MapUnits);
        // A polygon that covers several of the points is added once for each. FindAddress only
        // asks whether at least one area touches a candidate, so repeats do not change its answer.
        for (auto& area : map.Find(param)) areas.push_back(std::move(area));
    }
    return areas;
}

// Joins the lines that continue each other, keeping the match words that the join
// overwrites: a joined line takes the word of its first member, which lies first.
void MergeKeepingWords(TAddressResults& results) {
    // The pointers serve as keys only and are not dereferenced after the join, which may have
    // destroyed the objects behind them.
    std::unordered_map<const MapObject*, int64_t> byObject;
    std::unordered_map<uint64_t, int64_t> byId;
    for (const auto& object : results) {
        byObject.emplace(object.get(), object->UserData());
        // emplace leaves an existing entry alone, so of several objects with the same id the first
        // one, the best after sorting, supplies the word.
        byId.emplace(object->Id(), object->UserData());
    }
    MergeLineObjects(results, 0);
    for (const auto& object : results) {
        const auto own = byObject.find(object.get());
        // An object still found by its pointer gets its own word back. Otherwise the id decides,
        // and an id that was not recorded gives a word of 0.
        object->SetUserData(own != byObject.end() ? own->second : byId[object->Id()]);
    }
}

}  // namespace

uint8_t AddressRank(AddressPart mainPart, int32_t geoCodeKind) {
    const int32_t part = int32_t(mainPart);
    // Checked before the table is indexed. With a building asked for (column 0), kind 3 ranks 0
    // and kind 2 ranks 1, kind 14 ranks 64 and so comes later, and kind 9 ranks 134 and is
    // excluded.
    if (part < 0 || part >= kAddressPartCount || geoCodeKind < 0 || geoCodeKind >= kGeoCodeKinds) return 255;
    return kAddressRankTable[geoCodeKind][part];
}

AddressPart MainAddressPart(const Address& address) {
    // Relies on the enumerators being numbered from the most specific part upwards with the
    // postcode behind them all; renumbering them would change the main part and also misalign the
    // columns of the rank table.
    for (int32_t part = 0; part < int32_t(AddressPart::PostCode); ++part)
        if (!address.Field(AddressPart(part)).IsEmpty()) return AddressPart(part);
    return address.PostCode.IsEmpty() ? AddressPart::Locality : AddressPart::PostCode;
}

std::vector<std::unique_ptr<MapObject>> FindAddress(const CMap& map, const Address& address, uint64_t maxCount,
                                                    bool fuzzy) {
    const Address& a = address;
    // A street with a postcode takes this branch; a street alone does not, nor does a street with
    // a locality and a country.
    if (a.Island.IsEmpty() && a.SubAdminArea.IsEmpty() && a.AdminArea.IsEmpty() && a.Country.IsEmpty() &&
        !a.Street.IsEmpty() && !(a.Locality.IsEmpty() && a.SubLocality.IsEmpty() && a.PostCode.IsEmpty())) {
        // The locality wins over the sub-locality and the building over the feature. The one
        // passed over takes no part in this search.
        return FindAddressInPlace(map, a.Street, a.Locality.IsEmpty() ? a.SubLocality : a.Locality, a.PostCode,
                                  a.Building.IsEmpty() ? a.Feature : a.Building, fuzzy);
    }

    const AddressPart mainPart = MainAddressPart(a);
    // The main part is searched widely because sorting and exclusion come later: a maximum of 20
    // still searches up to 10000, while a maximum of 50000 raises the limit to 50000.
    const uint64_t largeLimit = std::max(maxCount, kLargeLimit);
    const auto limit = [&](AddressPart part) { return part == mainPart ? largeLimit : kPartLimit; };

    TAddressResults results;
    TPartSearch search{map, results, fuzzy};
    TAddressResultRange none{&results, 0, 0};
    const TAddressResultRange* parent = nullptr;  // the latest range that found anything

    // The areas from the country down: each scored by its name and its distance from the
    // best candidate of the area above.
    TAddressResultRange country = search.Find(a.Country, AddressPart::Country, kCountryLimit);
    if (country.count > 0) {
        ScoreAddressCandidates(country, nullptr, a.Country, int32_t(Unreachable), 0, nullptr);
        parent = &country;
    }
    TAddressResultRange areas[3];
    const AddressPart areaParts[3] = {AddressPart::AdminArea, AddressPart::SubAdminArea, AddressPart::Island};
    for (int i = 0; i < 3; ++i) {
        const String& text = a.Field(areaParts[i]);
        areas[i] = search.Find(text, areaParts[i], limit(areaParts[i]));
        // A level that finds nothing leaves the parent as it was, so the next level is scored
        // against the nearest larger area that was found, for instance a sub-admin area directly
        // against the country.
        if (areas[i].count == 0) continue;
        ScoreAddressCandidates(areas[i], parent, text, int32_t(Unreachable), 0, nullptr);
        parent = &areas[i];
    }
    TAddressResultRange locality = search.Find(a.Locality, AddressPart::Locality, limit(AddressPart::Locality));
    if (locality.count > 0) {
        ScoreAddressCandidates(locality, parent, a.Locality, int32_t(Unreachable), 0, nullptr);
        // Has to follow the scoring, whose words it sorts by, and precede the sub-locality search,
        // while the localities still end the vector.
        KeepBest(locality, kParentsKept);
        KeepExactMatches(results, locality);
        parent = &locality;
    }
    TAddressResultRange subLocality =
        search.Find(a.SubLocality, AddressPart::SubLocality, limit(AddressPart::SubLocality));
    if (subLocality.count > 0) {
        ScoreAddressCandidates(subLocality, parent, a.SubLocality, int32_t(Unreachable), 0, nullptr);
        parent = &subLocality;
    }

    // Streets inside the places found (the sub-localities follow the localities directly),
    // also by their name with abbreviated words written out.
    const TAddressResultRange places{&results, locality.start, locality.count + subLocality.count};
    TAddressResultRange street = search.Find(a.Street, AddressPart::Street, limit(AddressPart::Street), &places);
    const String expanded = a.Street.IsEmpty() ? String() : ExpandStreetAbbreviations(a.Street);
    // Only a change of length counts as an expansion. An empty street gives two empty texts, so no
    // second search is made.
    const bool expands = expanded.Length() != a.Street.Length();
    if (expands) search.Append(street, expanded, AddressPart::Street, limit(AddressPart::Street), &places, false);
    if (street.count > 0) {
        // The places confine the search, but the scoring uses the latest parent, which may be a
        // larger area when neither a locality nor a sub-locality was found. The expanded name goes
        // along so that candidates found by it can be scored on it.
        ScoreAddressCandidates(street, parent, a.Street, kAnyDistance, 0, expands ? &expanded : nullptr);
        KeepBest(street, kParentsKept);
        KeepExactMatches(results, street);
        parent = &street;
    }

    // Buildings along the streets found, else in the localities; features anywhere; the
    // postcode only when nothing else was found.
    TAddressResultRange building = street.count > 0
                                       ? search.Find(a.Building, AddressPart::Building, limit(AddressPart::Building),
                                                     &street, true)
                                       : search.Find(a.Building, AddressPart::Building, limit(AddressPart::Building),
                                                     &locality, false);
    TAddressResultRange feature = search.Find(a.Feature, AddressPart::Feature, limit(AddressPart::Feature));
    TAddressResultRange postcode = none;
    // Tests the whole vector, so a single country or locality candidate is enough to skip this
    // search; the postcode then acts only as a filter further down.
    if (results.empty()) postcode = search.Find(a.PostCode, AddressPart::PostCode, limit(AddressPart::PostCode));

    // A numbered building on a street asked for but not found cannot be reached.
    const int32_t houseNumber = HouseNumberOf(a.Building);
    const bool unreachable = houseNumber > 0 && !a.Street.IsEmpty() && street.count == 0;
    // The limit of 1000 metres holds only when streets were found and are the parent. Measured
    // from a locality or a larger area, the distance is left open.
    const int32_t maxDistance = parent == &street ? kNearStreet : kAnyDistance;
    // Applies to features and postcodes as well as buildings, since all three are scored with the
    // same parent and base score below.
    const TAddressResultRange* scoringParent = unreachable ? nullptr : parent;
    const int32_t baseScore = unreachable ? kAnyDistance : 0;
    const std::pair<TAddressResultRange*, const String*> lastParts[3] = {
        {&building, &a.Building}, {&feature, &a.Feature}, {&postcode, &a.PostCode}};
    for (auto [range, text] : lastParts)
        if (range->count > 0) ScoreAddressCandidates(*range, scoringParent, *text, maxDistance, baseScore, nullptr);

    if (!a.PostCode.IsEmpty()) {
        for (const TAddressResultRange* range : {&locality, &street, &building, &feature})
            MarkPostcodeMismatches(*range, a.PostCode);
    }

    // The postcode and country asked for as areas that acceptable candidates must touch.
    const bool withinPostcode = !a.PostCode.IsEmpty() && mainPart != AddressPart::PostCode;
    const bool withinCountry = !a.Country.IsEmpty() && mainPart != AddressPart::Country;
    std::vector<std::unique_ptr<MapObject>> outlines;
    // Stays empty when the map has no matching polygon. The outline test below is then skipped, as
    // it would otherwise exclude every candidate.
    if (withinPostcode || withinCountry) outlines = PostcodeAreas(map, a.PostCode, withinCountry ? &a.Country : nullptr);

    for (const auto& object : results) {
        const uint8_t rank = AddressRank(mainPart, object->GeoCodeKind());
        uint32_t word = WithRank(WordOf(*object), rank);
        // A rank of 128 or more already excludes the candidate, so the postcode and outline tests
        // are spent only on kinds that suit the main part.
        if (rank < 128) {
            if (withinPostcode && (word & PostcodeDiffersBit)) {
                word |= ExcludedBit;
            } else if ((withinPostcode || withinCountry) && !outlines.empty() &&
                       std::none_of(outlines.begin(), outlines.end(),
                                    [&](const std::unique_ptr<MapObject>& area) { return area->Intersects(*object); })) {
                word |= ExcludedBit;
            }
        }
        SetWord(*object, word);
    }

    // A house number the map lacks, made between its numbered neighbours on the streets.
    const auto isExcluded = [](const std::unique_ptr<MapObject>& o) { return (WordOf(*o) & ExcludedBit) != 0; };
    const auto buildingFirst = results.begin() + building.start;
    // all_of is true for an empty range, so this covers both no building found and only excluded
    // ones found. The iterator is used up here, before the push_back calls below can invalidate
    // it.
    if (street.count > 0 && houseNumber > 0 && std::all_of(buildingFirst, buildingFirst + building.count, isExcluded)) {
        // The end is fixed before points are appended, so the loop visits the streets only and not
        // the points it adds.
        const int64_t streetEnd = street.start + street.count;
        for (int64_t i = street.start; i < streetEnd; ++i) {
            std::unique_ptr<CBasicMapObject> point = InterpolateHouseNumber(map, *results[size_t(i)], houseNumber);
            if (!point) continue;
            // A point of no known kind ranks as the address point it stands for; as a kind
            // of its own it would be excluded behind the streets and never shown.
            const int32_t kind = point->GeoCodeKind();
            // The points come after the ranking loop and must be ranked here. With a building as
            // the main part, kind 2 gives rank 1 where kind 0 would give 255.
            SetWord(*point, WithRank(WordOf(*point), AddressRank(mainPart, kind != 0 ? kind : kAddressKind)));
            results.push_back(std::move(point));
        }
    }

    // From here on the ranges no longer describe their parts, because the sort mixes the
    // candidates of all of them.
    std::stable_sort(results.begin(), results.end(), CompareAddressResults);

    // Acceptable candidates first; the excluded ones only with fuzzy matching and when no
    // acceptable one came before; never the unreachable ones.
    uint64_t n = 0;
    bool acceptable = false;
    // Counts how many leading candidates to keep. With two acceptable and three excluded ones it
    // stops at 2 whether or not matching is fuzzy; with three excluded ones alone it keeps 3 when
    // fuzzy and none otherwise. It can break rather than skip because the sort has put the better
    // ones first.
    for (const auto& object : results) {
        const uint32_t word = WordOf(*object);
        if (!(word & ExcludedBit)) acceptable = true;
        if ((word & ExcludedBit) && (acceptable || !fuzzy)) break;
        if (Score(word) == Unreachable || n == maxCount) break;
        ++n;
    }
    results.resize(size_t(n));

    // Joining comes after the cut, so the caller may get fewer than the maximum even when more
    // candidates were available.
    MergeKeepingWords(results);
    return results;
}

std::vector<std::unique_ptr<MapObject>> FindAddressInPlace(const CMap& map, const MString& street,
                                                           const MString& place, const MString& postcode,
                                                           const MString& house, bool fuzzy) {
    const uint16_t flags = fuzzy ? uint16_t(kFlags | TCompareFlags::FuzzyEdits) : kFlags;
    const std::vector<CMapDataBase*> dataBases = map.DataSet().Pointers();
    TAddressResults streets = FindStreetObjects(dataBases, street, place, postcode, TCompareFlags(flags),
                                                TClipRegion(), &map.Engine()->AbbreviationDictionary());
    if (house.IsEmpty()) return streets;

    const int32_t number = HouseNumberOf(house);
    TAddressResults houses;
    for (const auto& s : streets) {
        // Each street is handled by itself: one without a matching building may still give an
        // interpolated point while another street gives real buildings.
        TAddressResults found = FindBuildingsNearStreet(map, *s, flags, &house, false, false);
        if (!found.empty()) {
            for (auto& object : found) houses.push_back(std::move(object));
        } else if (number > 0) {
            if (auto point = InterpolateHouseNumber(map, *s, number)) houses.push_back(std::move(point));
        }
    }
    // The streets are the fallback, so a house that cannot be placed still leads to its street.
    if (houses.empty()) return streets;
    // A building close to two of the streets is found once for each, so repeats are removed before
    // sorting by the house text.
    RemoveDuplicateResults(houses, 0);
    SortObjectsByRelevance(houses, &house, 0, nullptr, nullptr);
    return houses;
}

}  // namespace OrvalisCore
