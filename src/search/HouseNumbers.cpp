// Buildings of a street and interpolated house numbers.

#include "search/HouseNumbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/Abbreviation.h"
#include "base/Compare.h"
#include "base/CompareFlags.h"
#include "base/Rounding.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/NameMatch.h"
#include "geometry/Path.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObject.h"
#include "search/AddressScoring.h"
#include "search/SearchArea.h"

namespace OrvalisCore {

namespace {

// Map units: 32 to the metre.
constexpr int64_t kSearchMargin = 3200;         // 100 m around the street
// InterpolateHouseNumber applies this limit to buildings that name the street as well, because
// FindBuildingsNearStreet keeps those at any distance within the rectangle.
constexpr double kNearStreet = 1600;            // 50 m
// A building without "addr:street" is tied to the street by nearness alone, so its number counts
// for interpolation only within this tighter limit.
constexpr double kNearWithoutStreetName = 320;  // 10 m
constexpr double kSideOffset = 160;             // 5 m

// Works on a copy, so the caller's text stays unchanged. The result can be empty, which the street
// comparison below tests for before matching.
String WithoutDictionaryWords(const MString& text, const TAbbreviationDictionary& dictionary) {
    String s(text);
    s.Abbreviate(dictionary, true);
    return s;
}

Text Attribute(const MapObject& object, const char* key) {
    return object.LocalizedStringAttribute(String(key), nullptr);
}

// One numbered building along the street.
struct HouseNumberEntry {
    std::shared_ptr<String> layer;
    double position = 0;
    int32_t number = 0;
};

// The position of the number between the first neighbouring pair that brackets it strictly.
bool Bracket(std::vector<HouseNumberEntry>& list, int32_t number, double& position, std::shared_ptr<String>& layer) {
    // The list is sorted in place by distance along the contour, so that neighbours in the list
    // are neighbours along the street; entries at the same position keep the order of the find.
    std::stable_sort(list.begin(), list.end(),
                     [](const HouseNumberEntry& a, const HouseNumberEntry& b) { return a.position < b.position; });
    for (size_t i = 1; i < list.size(); ++i) {
        const HouseNumberEntry& prev = list[i - 1];
        const HouseNumberEntry& next = list[i];
        // Numbers may rise or fall along the street, hence the two cases. Both are strict, so a
        // pair with equal numbers never passes and the divisor below cannot be zero.
        if ((prev.number < number && number < next.number) || (prev.number > number && number > next.number)) {
            // With number 10 at position 3200 and 20 at 6400, number 14 gives t = 0.4 and position
            // 4480. The conversion to double comes before the subtraction, which therefore cannot
            // overflow int32.
            const double t = (double(number) - prev.number) / (double(next.number) - prev.number);
            position = prev.position + t * (next.position - prev.position);
            layer = prev.layer;
            return true;
        }
    }
    return false;
}

size_t SameParityCount(const std::vector<HouseNumberEntry>& list, int32_t number) {
    // The remainder is compared with 0 and not with 1, since a negative odd difference leaves -1.
    // For number 14 the entries 10, 12 and 15 count as 2.
    return size_t(std::count_if(list.begin(), list.end(),
                                [number](const HouseNumberEntry& e) { return (e.number - number) % 2 == 0; }));
}

}  // namespace

std::vector<std::unique_ptr<MapObject>> FindBuildingsNearStreet(const CMap& map, const MapObject& street,
                                                                uint16_t flags, const MString* text,
                                                                bool keepOtherStreets, bool buildingsOnly) {
    const TAbbreviationDictionary& dictionary = map.Engine()->AbbreviationDictionary();
    TFindParam param;
    param.clip = GrownBounds(street.Bounds(), kSearchMargin);
    param.layers = String(buildingsOnly ? "building/" : "building/,amenity/,tourism/,address/");
    std::vector<std::unique_ptr<MapObject>> found = map.Find(param);

    const bool fuzzy = (flags & TCompareFlags::FuzzyEdits) != 0;
    if (text) {
        // Reduced once here, since the same text serves for each candidate.
        const String reduced = WithoutDictionaryWords(*text, dictionary);
        std::erase_if(found, [&](const std::unique_ptr<MapObject>& candidate) {
            int32_t q = MatchObjectName(*candidate, *text, nullptr);
            // The second try also runs after a fuzzy grade (2) that the flags do not allow, so
            // that removing the dictionary words may still give a better match. The last line of
            // the lambda judges the grade of whichever try came last.
            if (q == 0 || (q == 2 && !fuzzy)) {
                q = MatchObjectName(*candidate, reduced, &dictionary);
                if (q == 0) return true;
            }
            return q == 2 && !fuzzy;
        });
    }

    // For anything but a road line the search ends here: no distance test is made, and the
    // candidates' user data is left as the find set it.
    if (street.Type() != MapObjectType::Line || !FeatureTypeIsRoad(street.GetFeatureInfo().Type())) return found;
    const String streetName = WithoutDictionaryWords(street.Label(), dictionary);
    std::erase_if(found, [&](const std::unique_ptr<MapObject>& candidate) {
        // Reset ahead of the returns below, so a candidate that stays carries either 0 or the
        // fuzzy bit.
        candidate->SetUserData(0);
        bool otherStreet = false;
        if (!streetName.IsEmpty()) {
            const String named = WithoutDictionaryWords(Attribute(*candidate, "addr:street"), dictionary);
            if (!named.IsEmpty()) {
                // One direction matching is enough; a candidate counts as naming another street
                // when both comparisons fail.
                if (MatchQuality(named, streetName) <= 0 && MatchQuality(streetName, named) <= 0) {
                    candidate->SetUserData(int64_t(AddressMatchWord::FuzzyBit));
                    otherStreet = true;
                } else {
                    return false;  // names this street: kept at any distance in the rectangle
                }
            }
        }
        // Reached by candidates that name no street or another one, and by all of them when the
        // street has no name left after reduction. A distance of exactly 1600 still passes.
        if (candidate->DistanceTo(street) > kNearStreet) return true;
        return otherStreet && !keepOtherStreets;
    });
    return found;
}

std::unique_ptr<CBasicMapObject> InterpolateHouseNumber(const CMap& map, const MapObject& street, int32_t number) {
    const Text streetName = street.Label();
    // Positions are distances along one contour, so several contours would give values that cannot
    // be compared. The name is needed for the comparison with "addr:street" below.
    if (street.ContourCount() != 1 || streetName.IsEmpty()) return nullptr;
    const ContourView contour = street.Contour(0);

    std::vector<HouseNumberEntry> listA, listB;
    // No text means no name filter. Buildings naming another street are let through here and
    // dropped below, where the full names are compared with case folded.
    for (const auto& candidate : FindBuildingsNearStreet(map, street, 0, nullptr, true, false)) {
        const Text numberText = Attribute(*candidate, "addr:housenumber");
        size_t used = 0;
        // Texts in which no number was read, and numbers below 1, add no entry.
        const int32_t n = numberText.ToInt32(&used, 10);
        if (used == 0 || n <= 0) continue;
        double along = 0;
        bool left = false;
        const double d = contour.DistanceFromPoint(candidate->Center(), nullptr, &along, &left);
        const Text named = Attribute(*candidate, "addr:street");
        if (!named.IsEmpty()) {
            if (named.Compare(streetName, TCompareFlags(TCompareFlags::FoldCase)) != 0 || d > kNearStreet) continue;
        } else if (d > kNearWithoutStreetName) {
            continue;
        }
        (left ? listA : listB).push_back({candidate->LayerName(), along, n});
    }

    bool useA = false, useB = false;
    // A side needs two buildings to bracket anything. If one side alone has them, it is used
    // whatever its parity.
    if (listA.size() >= 2 && listB.size() <= 1) {
        useA = true;
    } else if (listB.size() >= 2 && listA.size() <= 1) {
        useB = true;
    } else if (listA.size() >= 2 && listB.size() >= 2) {
        // With both sides populated, parity picks the side: for 14, a side with 11, 13, 15 counts
        // 0 and one with 10, 12, 16 counts 3. Both may qualify where the numbering is mixed.
        useA = SameParityCount(listA, number) >= 2;
        useB = SameParityCount(listB, number) >= 2;
    } else {
        return nullptr;
    }

    double position = 0, offset = 0;
    std::shared_ptr<String> layer;
    // When both sides qualify, the left one is tried first and the right one serves if the left
    // has no bracketing pair. A positive offset lies to the left of the contour, matching listA.
    if (useA && Bracket(listA, number, position, layer)) {
        offset = kSideOffset;
    } else if (useB && Bracket(listB, number, position, layer)) {
        offset = -kSideOffset;
    } else {
        return nullptr;
    }

    const PointFP p = contour.PointAtDistance(position, offset);
    // Rounded to the nearest map unit, then held inside the int32 range of Point.
    const Point at(SaturateInt32(std::llround(p.x)), SaturateInt32(std::llround(p.y)));
    // In the street's projection, so that the point can be measured and shown in degrees.
    auto point = std::make_unique<CBasicMapObject>(at, layer, street.Projection(), 0, 0);
    String attributes;
    attributes.Append(uint16_t(0));  // the empty label
    attributes.Append(std::string_view(fmt::format("addr:housenumber=[{}]", number)));
    point->SetStringAttributes(attributes);
    // The street's user data is read as its match word, so a caller that wants a score on the new
    // point must have set it on the street beforehand. Bits other than partial, fuzzy and score
    // are not passed on.
    const uint32_t word = uint32_t(street.UserData());
    point->SetUserData(int64_t((word & (AddressMatchWord::PartialBit | AddressMatchWord::FuzzyBit)) |
                               std::min<uint32_t>(word & AddressMatchWord::ScoreMask, AddressMatchWord::ScoreMask)));
    return point;
}

}  // namespace OrvalisCore
