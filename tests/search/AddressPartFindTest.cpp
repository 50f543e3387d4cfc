// One address part found by name: flags, layers, kind filters, the relevance cut and parents.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SearchTestMap.h"
#include "mapdata/FeatureType.h"
#include "search/AddressPartFind.h"
#include "search/AddressScoring.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;

namespace {

constexpr FeatureType kCity = FeatureTypeFromLetters('c', 'i', 't');
constexpr FeatureType kBoundary = FeatureTypeFromLetters('b', 'o', 'u');

// Sorting makes comparisons independent of the order in which a search returns its objects.
// Duplicates stay in the list, so an object found twice still fails an equality check. Entries
// before start are left out, for vectors that already held something before the search.
std::vector<std::string> Labels(const TAddressResults& objects, size_t start = 0) {
    std::vector<std::string> labels;
    for (size_t i = start; i < objects.size(); ++i) labels.push_back(String(objects[i]->Label()).ToUtf8());
    std::sort(labels.begin(), labels.end());
    return labels;
}

// The two zeros are the start and count of the parent range, so this searches without parents,
// into a vector that starts empty.
std::vector<std::string> Find(const CMap& map, const char* text, AddressPart part, bool fuzzy) {
    TAddressResults results;
    FindAddressPart(map, String(text), part, results, 100, fuzzy, false, 0, 0, false);
    return Labels(results);
}

// Takes the centre as an offset from (X0, Y0) and half the side, all in map units: Square(0, 0,
// 1000) is 2000 units wide.
Outline Square(int32_t dx, int32_t dy, int32_t half) {
    return Outline(Rect(X0 + dx - half, Y0 + dy - half, X0 + dx + half, Y0 + dy + half));
}

}  // namespace

TEST(AddressPartFind, NumbersShortTextsAndPostcodesAreNotFuzzy) {
    // The names and numbers are chosen as near misses: "Bike" and "Bikes" differ by one letter,
    // 1234 and 1235 by one digit, and so do 12346 and 12345. A search that matched numbers or
    // postcodes fuzzily would therefore return an object where the table expects none.
    StreetMap m;
    m.Add(0, "building", At(100, 100), Attributes("Bike", {}));
    m.Add(0, "building", At(200, 100), Attributes("Bikes", {}));
    m.Add(0, "building", At(300, 100), Attributes("Bak", {}));
    m.Add(0, "building", At(400, 100), Attributes("1235", {"addr:housenumber=1235"}));
    // The label is empty, so a hit on this object appears as one empty string: {""} in the table
    // means found, {} means nothing found.
    m.Add(0, "postcode", At(500, 100), Attributes("", {"pco=12345"}));
    const CMap& map = m.Map();
    struct Case {
        const char* text;
        AddressPart part;
        std::vector<std::string> fuzzy, exact;
    } cases[] = {
        {"Bak", AddressPart::Building, {"Bak"}, {"Bak"}},  // three units: never fuzzy
        {"1234", AddressPart::Building, {}, {}},           // a house number: never fuzzy
        {"1235", AddressPart::Building, {"1235"}, {"1235"}},
        {"12346", AddressPart::PostCode, {}, {}},  // postcodes: never fuzzy
        {"12345", AddressPart::PostCode, {""}, {""}},
    };
    // Each text is searched with fuzzy matching on and off; equal lists in both columns show that
    // asking for it made no difference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Find(map, c.text, c.part, true), c.fuzzy);
        EXPECT_EQ(Find(map, c.text, c.part, false), c.exact);
    }
    // A text of five units is matched fuzzily when asked; each object found carries the
    // flags of its name match.
    EXPECT_EQ(Find(map, "Bikes", AddressPart::Building, false), (std::vector<std::string>{"Bikes"}));
    TAddressResults results;
    FindAddressPart(map, String("Bikes"), AddressPart::Building, results, 100, true, true, 0, 0, false);
    ASSERT_EQ(Labels(results), (std::vector<std::string>{"Bike", "Bikes"}));
    // The label length tells the two hits apart without relying on their order: "Bike" has 4 units
    // and was reached fuzzily, "Bikes" has 5 and is exact, so its word is 0.
    for (const auto& o : results)
        EXPECT_EQ(o->UserData(), o->Label().Length() == 4 ? int64_t(AddressMatchWord::FuzzyBit) : 0);
    // An empty text adds nothing, whatever the part.
    for (int32_t part = 0; part < kAddressPartCount; ++part)
        EXPECT_TRUE(Find(map, "", AddressPart(part), true).empty()) << part;
}

TEST(AddressPartFind, BoundaryLayersAndLevels) {
    // All six objects share one name, so only layer, geometry and feature info can decide which of
    // them a part finds. The subtype acts as the marker by which the checks below recognise them.
    StreetMap m;
    m.Add(2, "boundary", Square(0, 0, 1000), Attributes("Freedonia", {}), FeatureInfo(kBoundary, 2));
    // Same subtype as the object in "boundary" but in another layer. Country must return a single
    // 2, and AdminArea must not return this one although it reads the same layer for level 3.
    m.Add(2, "boundary/major", Square(0, 0, 900), Attributes("Freedonia", {"level=2"}), FeatureInfo(kBoundary, 2));
    m.Add(2, "boundary/major", Square(0, 0, 800), Attributes("Freedonia", {"level=3"}), FeatureInfo(kBoundary, 3));
    m.Add(2, "boundary/minor", Square(0, 0, 700), Attributes("Freedonia", {"level=6"}), FeatureInfo(kBoundary, 6));
    // A line with the name and level of the minor area above. If lines were accepted, AdminArea
    // and SubAdminArea would each list a second 6.
    m.Add(1, "boundary/minor", Line({{X0, Y0}, {X0 + 100, Y0}}), Attributes("Freedonia", {"level=6 line"}),
          FeatureInfo(kBoundary, 6));
    m.Add(0, "place", At(0, 0), Attributes("Freedonia", {"place=city"}), FeatureInfo(kCity));
    const CMap& map = m.Map();
    // Returns the sorted subtypes of the objects found, repeats included, so the expected lists
    // also fix how many objects match.
    auto levels = [&](AddressPart part) {
        TAddressResults results;
        FindAddressPart(map, String("Freedonia"), part, results, 100, false, false, 0, 0, false);
        std::vector<uint32_t> found;
        for (const auto& o : results) found.push_back(o->GetFeatureInfo().SubType());
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(levels(AddressPart::Country), (std::vector<uint32_t>{2}));  // "boundary" alone
    EXPECT_EQ(levels(AddressPart::AdminArea), (std::vector<uint32_t>{3, 6}));
    EXPECT_EQ(levels(AddressPart::SubAdminArea), (std::vector<uint32_t>{6}));
    // The city's FeatureInfo is built without a subtype, which reads back as 0; the 0 here stands
    // for the one "place" object.
    EXPECT_EQ(levels(AddressPart::Locality), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(levels(AddressPart::SubLocality).empty());
    EXPECT_TRUE(levels(AddressPart::Island).empty());
}

TEST(AddressPartFind, RelevanceCutCountsTheResultsHeld) {
    // 60 objects match the text: 40 by their whole name and 20 by a whole word of a longer name.
    // That is more than the search may add, so the cut has to choose.
    StreetMap m;
    for (int32_t i = 0; i < 40; ++i)
        m.Add(0, "place", At(i * 100, 0), Attributes("Springfield", {}), FeatureInfo(kCity));
    for (int32_t i = 0; i < 20; ++i)
        m.Add(0, "place", At(i * 100, 500), Attributes("Springfield Heights", {}), FeatureInfo(kCity));
    const CMap& map = m.Map();
    TAddressResults results;
    // These objects are there only to take up room. The finder appends behind them, so they keep
    // indexes 0 to 29 and the new results begin at 30.
    for (int32_t i = 0; i < 30; ++i)
        results.push_back(std::make_unique<CBasicMapObject>(std::make_shared<String>("held"), MapObjectType::Point));
    TAddressPartFinder(map, TCompareFlags::Loose, 16)
        .Find(String("Springfield"), results, String("place/"), 0, 2047, nullptr, 0);
    // 30 held and the best 46 of the 60 in relevance order: every whole name, then 6 of the
    // whole-word matches, each with the partial flag of its quality.
    ASSERT_EQ(results.size(), 76u);
    // The 40 whole names fill indexes 30 to 69, which gives the limit of 70; indexes 70 to 75 hold
    // the 6 partial matches.
    for (size_t i = 30; i < results.size(); ++i) {
        const bool whole = i < 70;
        EXPECT_EQ(String(results[i]->Label()).ToUtf8(), whole ? "Springfield" : "Springfield Heights");
        EXPECT_EQ(results[i]->UserData(), whole ? 0 : int64_t(AddressMatchWord::PartialBit));
    }
}

TEST(AddressPartFind, PartsWithParents) {
    StreetMap m;
    // Distances here follow from about 32 units to the metre: the street is 100 m long, Mill Lane
    // runs 200 m from it, and the first two buildings stand about 6 m off it.
    const Outline line = Line({{X0, Y0}, {X0 + 3200, Y0}});
    m.Add(1, "road", line, Attributes("Main Street", {}), FeatureInfo(RoadTypes::ResidentialRoad));
    m.Add(1, "road", Line({{X0, Y0 + 6400}, {X0 + 3200, Y0 + 6400}}), Attributes("Mill Lane", {}),
          FeatureInfo(RoadTypes::ResidentialRoad));
    m.Add(0, "building", At(1000, 200), Attributes("", {"addr:housenumber=12", "addr:street=Main Street"}));
    m.Add(0, "building", At(2000, 200), Attributes("", {"addr:housenumber=14"}));
    m.Add(0, "building", At(900000, 200), Attributes("", {"addr:housenumber=12"}));   // 28 km away
    m.Add(0, "building", At(2000000, 200), Attributes("", {"addr:housenumber=12"}));  // 62 km away
    const CMap& map = m.Map();

    // Two overlapping town areas: each street is found once.
    TAddressResults results;
    // One vector serves as input and output: parents sit in it at the given start and count, and
    // what is found is appended behind them. This polygon and its copy are the parents 0 and 1.
    results.push_back(std::make_unique<CBasicMapObject>(std::make_shared<String>("place"), MapObjectType::Polygon));
    // The vector's elements have to be cast back to the class they were created as to set the
    // outline. The square reaches 1 km each way from its centre, so both streets lie inside it.
    static_cast<CBasicMapObject&>(*results[0]).TakeContours(Square(1600, 0, 32000));
    results.push_back(std::make_unique<CBasicMapObject>(*results[0]));
    FindAddressPart(map, String("Main Street"), AddressPart::Street, results, 100, false, false, 0, 2, false);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(String(results[2]->Label()).ToUtf8(), "Main Street");
    EXPECT_EQ(results[2]->UserData(), 0);  // an exact match

    // Buildings of the street (twice a parent: once each), then around the areas (50 km).
    const size_t before = results.size();
    // With this copy the street is at indexes 2 and 3, the range passed next. The size goes from 3
    // to 4 here and to 5 with the one building found, hence before + 2; number 14 is also by the
    // street but does not match.
    results.push_back(std::make_unique<CBasicMapObject>(*results[2]));
    results[3]->SetFeatureInfo(FeatureInfo(RoadTypes::ResidentialRoad));
    FindAddressPart(map, String("12"), AddressPart::Building, results, 100, false, false, 2, 2, true);
    ASSERT_EQ(results.size(), before + 2);
    EXPECT_EQ(String(results[4]->LocalizedStringAttribute(String("addr:housenumber"), nullptr)).ToUtf8(), "12");
    // Only the two areas remain, to be parents again. Of the three buildings numbered 12, the last
    // is some 61 km from their edge and stays out of reach, so two are added.
    results.resize(2);
    FindAddressPart(map, String("12"), AddressPart::Building, results, 100, false, false, 0, 2, false);
    EXPECT_EQ(results.size(), 4u);  // the one by the street and the one 28 km away

    // Duplicates by id go, the rest sorted by id.
    for (uint64_t id : {5u, 3u, 5u, 1u, 3u}) {
        results.push_back(std::make_unique<CBasicMapObject>(std::make_shared<String>("x"), MapObjectType::Point));
        results.back()->SetId(id);
    }
    // Works from index 4 on: the ids 5, 3, 5, 1, 3 become 1, 3, 5, so nine results shrink to seven
    // and the four in front are not counted as duplicates.
    RemoveDuplicateResults(results, 4);
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[4]->Id(), 1u);
    EXPECT_EQ(results[5]->Id(), 3u);
    EXPECT_EQ(results[6]->Id(), 5u);
}
