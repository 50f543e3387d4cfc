/*
 * Checks how address candidates are scored against possible parents, filtered and sorted. Each
 * object carries one word in its user data that holds a score, a rank and flags; scoring reads the
 * parents' words and writes the candidates', and the filters and the sort order work from the same
 * word. The helpers build small streets and cafes at known distances, so that every expected word
 * can be worked out by hand. Flags already in a word survive a new scoring, which is why the tests
 * clear it between calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "base/String.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObject.h"
#include "search/AddressScoring.h"

using namespace OrvalisCore;
using namespace AddressMatchWord;
using namespace std::string_view_literals;

namespace {

// Map units per metre. Outlines are in units while the distances and limits checked below are in
// metres.
constexpr int32_t kMetre = 32;

using Objects = std::vector<std::unique_ptr<MapObject>>;

// The attribute text is the label followed by key=value fields, separated by null characters. It
// has to be a view made with the sv suffix: a plain literal would end at the first null and lose
// the fields. The last argument becomes the user data that Word reads back.
std::unique_ptr<MapObject> Object(MapObjectType type, std::initializer_list<Point> points,
                                  std::u16string_view attributes, FeatureInfo info, uint32_t word = 0) {
    auto object = MakeOnCurveMapObject(std::make_shared<String>("layer"), type, nullptr, 0, int64_t(word));
    OnCurveContour& contour = object->AppendContour();
    for (const Point& p : points) contour.AppendPoint(OutlinePoint(p));
    object->SetStringAttributes(Text(attributes));
    object->SetFeatureInfo(info);
    return object;
}

FeatureInfo Cafe() { return FeatureInfo(FeatureTypeFromLetters('c', 'a', 'f')); }  // geocode kind 3
FeatureInfo Road() { return FeatureInfo(FeatureType(4)); }                         // geocode kind 18

// A street along the x axis, 1 km long.
std::unique_ptr<MapObject> Street(std::u16string_view name, uint32_t word = 0) {
    return Object(MapObjectType::Line, {{0, 0}, {1000 * kMetre, 0}}, name, Road(), word);
}
// The cafe stands 100 m along the street, well between its ends, so its distance to the street is
// simply the metres given.
std::unique_ptr<MapObject> CafeAt(double metres, std::u16string_view attributes, uint32_t word = 0) {
    return Object(MapObjectType::Point, {{100 * kMetre, int32_t(metres * kMetre)}}, attributes, Cafe(), word);
}

uint32_t Word(const MapObject& object) { return uint32_t(object.UserData()); }

// A range refers to the vector and to indexes, not to objects. It stays usable when the vector
// grows or its elements are swapped, but its count does not follow by itself.
TAddressResultRange Range(Objects& objects, int64_t start, int64_t count) { return {&objects, start, count}; }

}  // namespace

TEST(AddressScoring, MatchFlags) {
    const struct {
        int32_t quality;
        bool partial, fuzzy;
    } cases[] = {{4, false, false}, {3, true, false}, {2, false, true}, {1, true, false}, {0, true, true}};
    for (const auto& c : cases) {
        // Both flags start as the opposite of what is expected, so a flag that the function failed
        // to write would be noticed.
        bool partial = !c.partial, fuzzy = !c.fuzzy;
        MatchFlagsFromQuality(c.quality, partial, fuzzy);
        EXPECT_EQ(partial, c.partial) << c.quality;
        EXPECT_EQ(fuzzy, c.fuzzy) << c.quality;
    }
}

TEST(AddressScoring, PartDistance) {
    const auto street = Street(u"High Street"sv);
    EXPECT_EQ(AddressPartDistance(*CafeAt(15, u"Cafe"sv), *street), 0);
    // A place that is not a road pays 500 on top of its metres once it is too far off: 35 + 500 =
    // 535, while at 15 m the result is 0.
    EXPECT_EQ(AddressPartDistance(*CafeAt(35, u"Cafe"sv), *street), 535);
    // Naming the parent in an address field waives the distance at 35 m, ignoring case. A field
    // such as note does not count, and at 60 m the name no longer helps: 60 + 500 = 560.
    EXPECT_EQ(AddressPartDistance(*CafeAt(35, u"Cafe\0addr:street=HIGH STREET"sv), *street), 0);
    EXPECT_EQ(AddressPartDistance(*CafeAt(35, u"Cafe\0is_in:town=high street"sv), *street), 0);
    EXPECT_EQ(AddressPartDistance(*CafeAt(35, u"Cafe\0note=high street"sv), *street), 535);
    EXPECT_EQ(AddressPartDistance(*CafeAt(60, u"Cafe\0addr:street=high street"sv), *street), 560);
    // The label "B1" does not match the cafe's street, so the 0 comes from the parent's name in
    // another language.
    const auto named = Street(u"B1\0name:de=Hauptstraße"sv);
    EXPECT_EQ(AddressPartDistance(*CafeAt(35, u"Cafe\0addr:street=hauptstraße"sv), *named), 0);
    // Roads get their plain distance.
    const auto side = Object(MapObjectType::Line, {{0, 40 * kMetre}, {10, 40 * kMetre}}, u"Side"sv, Road());
    EXPECT_EQ(AddressPartDistance(*side, *street), 40);
    // A crossing road is at distance 0.
    const auto cross = Object(MapObjectType::Line, {{5, -kMetre}, {5, kMetre}}, u"Cross"sv, Road());
    EXPECT_EQ(AddressPartDistance(*cross, *street), 0);
}

TEST(AddressScoring, ScoresAddParentsAndPenalties) {
    Objects objects;
    objects.push_back(Street(u"High Street"sv, 100));            // exact parent, score 100
    objects.push_back(Street(u"High Street"sv, FuzzyBit | 50));  // fuzzy parent, score 50
    objects.push_back(CafeAt(100, u"Rose Cafe"sv));              // 100 m: 600 from a kind-3 candidate
    objects.push_back(CafeAt(10, u"Rose Cafe"sv));
    objects.push_back(CafeAt(10, u"Rose Cafe Annex"sv));  // partial
    TAddressResultRange exactParent = Range(objects, 0, 1);
    TAddressResultRange candidates = Range(objects, 2, 3);
    ScoreAddressCandidates(candidates, &exactParent, String("Rose Cafe"), 1000, 0, nullptr);
    // Distance plus the parent's score: 100 m costs 100 + 500 = 600, and the parent adds 100. The
    // cafe at 10 m costs nothing and gets 100 alone; a partial name adds 5,000.
    EXPECT_EQ(Word(*objects[2]), 600u + 100);
    EXPECT_EQ(Word(*objects[3]), 100u);
    EXPECT_EQ(Word(*objects[4]), PartialBit | (100 + 5000));

    // A fuzzy parent passes on its flag, not the candidate's penalty; its own 200,000 counts.
    for (size_t i = 2; i < 5; ++i) objects[i]->SetUserData(0);
    TAddressResultRange fuzzyParent = Range(objects, 1, 1);
    ScoreAddressCandidates(candidates, &fuzzyParent, String("Rose Cafe"), 1000, 0, nullptr);
    EXPECT_EQ(Word(*objects[3]), FuzzyBit | (50 + 200000));

    // Beyond the maximum distance a parent is unreachable; scores stop at 0xFFFFF.
    for (size_t i = 2; i < 5; ++i) objects[i]->SetUserData(0);
    // With the limit at 50 the cafe 100 m away has no parent left, while the one at 10 m scores as
    // before.
    ScoreAddressCandidates(candidates, &exactParent, String("Rose Cafe"), 50, 0, nullptr);
    EXPECT_EQ(Word(*objects[2]), Unreachable);
    EXPECT_EQ(Word(*objects[3]), 100u);
    // No parent range: the base score; an empty one: unreachable.
    for (size_t i = 2; i < 5; ++i) objects[i]->SetUserData(0);
    // The base lies far above the highest score that can be stored, so it ends as Unreachable
    // instead of spilling into the flags.
    ScoreAddressCandidates(candidates, nullptr, String("Rose Cafe"), 1000, 0x7FFFFFFF, nullptr);
    EXPECT_EQ(Word(*objects[3]), Unreachable);
    objects[3]->SetUserData(0);
    TAddressResultRange none = Range(objects, 0, 0);
    ScoreAddressCandidates(candidates, &none, String("Rose Cafe"), 1000, 0, nullptr);
    EXPECT_EQ(Word(*objects[3]), Unreachable);
}

TEST(AddressScoring, FirstOfEqualParentsWinsAndFlagsCombine) {
    Objects objects;
    objects.push_back(Street(u"High Street"sv, PartialBit | 0));  // t = 0 + 200,000
    objects.push_back(Street(u"High Street"sv, 200000));          // t = 200,000
    objects.push_back(CafeAt(10, u"Rose Cafe"sv));
    TAddressResultRange parents = Range(objects, 0, 2);
    TAddressResultRange candidate = Range(objects, 2, 1);
    ScoreAddressCandidates(candidate, &parents, String("Rose Cafe"), 1000, 0, nullptr);
    EXPECT_EQ(Word(*objects[2]), PartialBit | 200000);  // the first parent, with its flag
    // The ranges hold indexes, so after the swap the unflagged street is the first parent. The
    // totals still tie at 200,000, and now no flag is passed on.
    std::swap(objects[0], objects[1]);
    objects[2]->SetUserData(0);
    ScoreAddressCandidates(candidate, &parents, String("Rose Cafe"), 1000, 0, nullptr);
    EXPECT_EQ(Word(*objects[2]), 200000u);

    // A flag counts only when both texts set it; flags already in the word stay, with
    // their penalty.
    Objects streets;
    streets.push_back(Street(u"High Street"sv));
    streets.push_back(Street(u"High Street"sv, FuzzyBit));
    TAddressResultRange range = Range(streets, 0, 2);
    // "high" matches only part of the street's name but the expanded text matches all of it, so no
    // partial flag is set. Scored again without the expanded text, the same street gets the flag
    // and its 5,000.
    const String expanded("high street");
    ScoreAddressCandidates(range, nullptr, String("high"), 0x7FFFFFFF, 0, &expanded);
    EXPECT_EQ(Word(*streets[0]), 0u);
    EXPECT_EQ(Word(*streets[1]), FuzzyBit | 10000);
    streets[0]->SetUserData(0);
    ScoreAddressCandidates(range, nullptr, String("high"), 0x7FFFFFFF, 0, nullptr);
    EXPECT_EQ(Word(*streets[0]), PartialBit | 5000);
}

TEST(AddressScoring, KeepExactMatchesAndPostcodes) {
    Objects objects;
    objects.push_back(Street(u"A"sv, FuzzyBit));  // before the range: kept
    objects.push_back(Street(u"B"sv, PartialBit));
    objects.push_back(Street(u"C"sv, FuzzyBit));
    TAddressResultRange range = Range(objects, 1, 2);
    KeepExactMatches(objects, range);  // no exact candidate: unchanged
    EXPECT_EQ(objects.size(), 3u);
    EXPECT_EQ(range.count, 2);
    // Excluded and differing postcode do not make a match inexact; only the partial and fuzzy
    // flags do. D is thus the one exact candidate, and B, C and E go.
    objects.push_back(Street(u"D"sv, 1234 | ExcludedBit | PostcodeDiffersBit));
    objects.push_back(Street(u"E"sv, PartialBit | FuzzyBit));
    // Adding to the vector does not widen the range, so the count is set by hand. KeepExactMatches
    // then lowers it to the number left.
    range.count = 4;
    KeepExactMatches(objects, range);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(String(objects[1]->Label()).ToUtf8(), "D");
    EXPECT_EQ(range.count, 1);

    Objects coded;
    // Case and spaces are ignored, so "AB1 2CD" agrees with "ab12cd" and the old flag is cleared.
    // An object without a postcode is cleared too and keeps its score of 7; postal_code is not a
    // key that is read, so the last one counts as having none.
    coded.push_back(CafeAt(0, u"X\0pco=AB1 2CD"sv, PostcodeDiffersBit));
    coded.push_back(CafeAt(0, u"X\0addr:postcode=XY9"sv));
    coded.push_back(CafeAt(0, u"X"sv, PostcodeDiffersBit | 7));
    coded.push_back(CafeAt(0, u"X\0postal_code=XY9"sv));
    MarkPostcodeMismatches(Range(coded, 0, 4), String("ab12cd"));
    EXPECT_EQ(Word(*coded[0]), 0u);
    EXPECT_EQ(Word(*coded[1]), PostcodeDiffersBit);
    EXPECT_EQ(Word(*coded[2]), 7u);
    EXPECT_EQ(Word(*coded[3]), 0u);
}

TEST(AddressScoring, ResultOrder) {
    // In the expected order.
    const uint32_t words[] = {
        10 | FuzzyBit | PartialBit,  // flags do not order
        11,
        20,
        15000 | (3u << RankShift),
        15000 | (4u << RankShift),  // equal scores: the lower rank first
        5000 | (70u << RankShift),  // rank 70 costs 10,000
        0 | PostcodeDiffersBit,     // postcode differs after every agreeing one
        Unreachable,                // unreachable after any reachable score
        Unreachable | PostcodeDiffersBit,
        0 | ExcludedBit,  // excluded after everything else
    };
    Objects objects;
    // Filled back to front, so the expected order can only come from the sort. The rank 70 entry
    // ties with the two before it, 5,000 + 10,000 = 15,000, and comes last of the three by its
    // rank.
    for (auto it = std::rbegin(words); it != std::rend(words); ++it) objects.push_back(Street(u"S"sv, *it));
    std::sort(objects.begin(), objects.end(), CompareAddressResults);
    for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(Word(*objects[i]), words[i]) << i;
    // std::sort needs a strict order: an element must never come before itself.
    EXPECT_FALSE(CompareAddressResults(objects[0], objects[0]));
}

TEST(AddressScoring, PackedChars) {
    // Each character takes 16 bits and the last one is lowest: 'A' is 0x41 and 'B' 0x42, giving
    // 0x00410042. Four characters fill all 64 bits, which is why "abcd" is the longest text tried.
    EXPECT_EQ(PackedCharsFromString(String("AB")), 0x00410042);
    EXPECT_EQ(PackedCharsFromString(String("")), 0);
    for (const char* text : {"a", "ab", "abc", "abcd", "é€"})
        EXPECT_EQ(StringFromPackedChars(uint64_t(PackedCharsFromString(String(text)))).ToUtf8(), text);
}
