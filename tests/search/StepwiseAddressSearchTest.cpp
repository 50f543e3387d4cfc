// The step-wise address search: match markers, the areas found and their combinations,
// the narrowing of each step, the postcode and country tests, and the result list.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "AddressMapFixture.h"
#include "SearchTestMap.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "mapdata/FeatureType.h"
#include "search/Address.h"
#include "search/StepwiseAddressSearch.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;
using OrvalisCore::RoadTypes::ResidentialRoad;

namespace {

constexpr FeatureType kVillage = FeatureTypeFromLetters('v', 'i', 'l');
constexpr FeatureType kTown = FeatureTypeFromLetters('t', 'o', 'w');
constexpr FeatureType kCity = FeatureTypeFromLetters('c', 'i', 't');
constexpr FeatureType kBoundary = FeatureTypeFromLetters('b', 'o', 'u');
constexpr FeatureType kBuilding = FeatureTypeFromLetters('b', 'u', 'i');

constexpr int32_t kCell = 10000;  // map units: 312.5 m

Outline Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return Outline(Rect(X0 + x0, Y0 + y0, X0 + x1, Y0 + y1)); }

std::string Attribute(const MapObject& o, const char* key) {
    return String(o.LocalizedStringAttribute(String(key), nullptr)).ToUtf8();
}

// The "cell" attribute of each result, in result order.
std::vector<std::string> Cells(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<std::string> cells;
    for (const auto& o : objects) cells.push_back(Attribute(*o, "cell"));
    std::sort(cells.begin(), cells.end());
    return cells;
}

// Runs every step and takes the results.
std::vector<std::unique_ptr<MapObject>> RunAll(const CMap& map, std::unique_ptr<TAddressSearchState>& state) {
    while (ContinueAddressSearch(map, state)) {
    }
    return state ? state->TakeResults() : std::vector<std::unique_ptr<MapObject>>();
}

Address Query(const char* street, const char* locality = "", const char* postcode = "", const char* country = "",
              const char* adminArea = "", const char* building = "") {
    Address a;
    a.Street = String(street);
    a.Locality = String(locality);
    a.PostCode = String(postcode);
    a.Country = String(country);
    a.AdminArea = String(adminArea);
    a.Building = String(building);
    return a;
}

// Two localities (rows "Springfield" and "Springfield Hills") over three postcode columns
// ("AB1 1" to "AB1 3"), and in each of the six cells a "High Street" that says which cell
// it is in ("locality row,postcode column").
struct GridMap : StreetMap {
    GridMap() {
        const char* localities[] = {"Springfield", "Springfield Hills"};
        for (int32_t i = 0; i < 2; ++i)
            Add(2, "place", Box(0, i * kCell, 3 * kCell, (i + 1) * kCell), Attributes(localities[i], {}),
                FeatureInfo(kTown));
        for (int32_t j = 0; j < 3; ++j) {
            const std::string pco = "pco=AB1 " + std::to_string(j + 1);
            Add(2, "postcode", Box(j * kCell, 0, (j + 1) * kCell, 2 * kCell), Attributes("", {pco.c_str()}));
        }
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                const std::string cell = "cell=" + std::to_string(i) + "," + std::to_string(j);
                const int32_t y = Y0 + i * kCell + kCell / 2;
                Add(1, "road", Line({{X0 + j * kCell + 3000, y}, {X0 + j * kCell + 7000, y}}),
                    Attributes("High Street", {cell.c_str()}), FeatureInfo(ResidentialRoad));
            }
    }
};

}  // namespace

TEST(StepwiseAddressSearch, TakeMatchMarker) {
    struct Case {
        const char* text;
        const char* left;
        uint16_t flags;
    } cases[] = {
        {"Spring", "Spring", 20}, {"Spring*", "Spring", 21}, {"Spring~", "Spring", 62}, {"Spr*ng", "Spr*ng", 20},
        {"*", "", 21},            {"~", "", 62},             {"", "", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFindParam param;
        param.text = String(c.text);
        param.flags = TCompareFlags(TCompareFlags::FuzzyEdits);  // replaced, not added to
        param.TakeMatchMarker();
        EXPECT_EQ(param.text.ToUtf8(), c.left);
        EXPECT_EQ(param.flags.Value(), c.flags);
    }
}

TEST(StepwiseAddressSearch, AddResultSortsDuplicatesAwayBeforeRefusing) {
    TAddressSearchState state;
    state.maxCount = 3;
    auto object = [](uint64_t id) {
        return std::make_unique<CBasicMapObject>(Point(0, 0), std::make_shared<String>("road"), nullptr, 0, id);
    };
    // The fourth object finds the list at the maximum; the repeated 5 is removed and there
    // is room again. The fifth finds three distinct ids and is refused.
    for (uint64_t id : {5, 3, 5, 1}) EXPECT_TRUE(state.AddResult(object(id))) << id;
    EXPECT_FALSE(state.full);
    EXPECT_FALSE(state.AddResult(object(7)));
    EXPECT_TRUE(state.full);
    EXPECT_FALSE(state.AddResult(object(0)));  // full stays full
    std::vector<uint64_t> ids;
    for (const auto& o : state.TakeResults()) ids.push_back(o->Id());
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 3, 5}));
    EXPECT_TRUE(state.results.empty());
}

TEST(StepwiseAddressSearch, StreetAloneIsOneStepOverTheMapOrTheLocation) {
    GridMap m;
    const CMap& map = m.Map();
    auto state = StartAddressSearch(map, 100, nullptr, Query("High Street"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->stepCount, 1u);
    EXPECT_FALSE(ContinueAddressSearch(map, state));
    EXPECT_EQ(Cells(state->TakeResults()), (std::vector<std::string>{"0,0", "0,1", "0,2", "1,0", "1,1", "1,2"}));
    EXPECT_FALSE(ContinueAddressSearch(map, state));  // no step left

    // A location in map units around cell 1,2 only.
    const TContourSet location(RectFP(X0 + 2 * kCell + 1000, Y0 + kCell + 1000, X0 + 3 * kCell - 1000,
                                      Y0 + 2 * kCell - 1000),
                               CoordinateType::MapUnits);
    state = StartAddressSearch(map, 100, &location, Query("High Street"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(Cells(RunAll(map, state)), (std::vector<std::string>{"1,2"}));

    // A location of two squares, in cells 0,0 and 1,2: the locality of row 1 and the
    // postcode of column 0 both meet it, but their common part lies outside it. The step
    // finds nothing there rather than searching the whole map.
    Outline squares;
    for (auto [x, y] : {std::pair{1000, 1000}, std::pair{2 * kCell + 1000, kCell + 1000}}) {
        auto& contour = squares.AppendContour();
        for (auto [dx, dy] : {std::pair{0, 0}, {0, 8000}, {8000, 8000}, {8000, 0}})
            contour.AppendPoint(OutlinePoint(X0 + x + dx, Y0 + y + dy));
    }
    const TContourSet two(squares, CoordinateType::MapUnits, true);
    state = StartAddressSearch(map, 100, &two, Query("High Street", "Hills", "AB1 1"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->stepCount, 1u);
    EXPECT_TRUE(RunAll(map, state).empty());
    state = StartAddressSearch(map, 100, &two, Query("High Street", "Hills", "AB1 3"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(Cells(RunAll(map, state)), (std::vector<std::string>{"1,2"}));
}

TEST(StepwiseAddressSearch, StepsCombineLocalitiesAndPostcodes) {
    GridMap m;
    const CMap& map = m.Map();
    auto state = StartAddressSearch(map, 100, nullptr, Query("High Street", "Springfield", "AB1*"), nullptr);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->localities.size(), 2u);
    ASSERT_EQ(state->postcodes.size(), 3u);
    EXPECT_EQ(state->stepCount, 6u);
    // Row of each locality and column of each postcode, in the order the state holds them.
    auto row = [&](size_t i) { return String(state->localities[i]->Label()) == "Springfield" ? 0 : 1; };
    auto column = [&](size_t j) { return Attribute(*state->postcodes[j], "pco").back() - '1'; };
    // Step k takes locality k div 3 and postcode k mod 3: step 4 the second of each.
    for (uint64_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ContinueAddressSearch(map, state), k < 5);
        const std::string expected = std::to_string(row(k / 3)) + "," + std::to_string(column(k % 3));
        EXPECT_EQ(Cells(state->TakeResults()), (std::vector<std::string>{expected}));
    }
    EXPECT_FALSE(ContinueAddressSearch(map, state));
}

TEST(StepwiseAddressSearch, WildcardsPrefixesAndFuzzyFields) {
    GridMap m;
    const CMap& map = m.Map();
    struct Case {
        const char* locality;
        const char* postcode;
        bool state;
        uint64_t steps;
        std::vector<std::string> cells;
    } cases[] = {
        // "*" and "~" neither search nor limit.
        {"*", "AB1 2", true, 1, {"0,1", "1,1"}},
        {"~", "", true, 1, {"0,0", "0,1", "0,2", "1,0", "1,1", "1,2"}},
        {"", "*", true, 1, {"0,0", "0,1", "0,2", "1,0", "1,1", "1,2"}},
        // Whole words only: "Springf" is found inside the names but matches no word.
        {"Springf", "", false, 0, {}},
        {"Springf*", "AB1 3", true, 2, {"0,2", "1,2"}},
        // '~' asks for the loose match as well (the memory database's text search makes no
        // edits, so only ignored spaces and punctuation show here).
        {"spring-field~", "AB1 1", true, 2, {"0,0", "1,0"}},
        {"spring-field", "AB1 1", false, 0, {}},
        {"Hills", "", true, 1, {"1,0", "1,1", "1,2"}},
        {"Springfield", "AB9*", false, 0, {}},
        {"Atlantis", "", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locality) + " / " + c.postcode);
        auto state = StartAddressSearch(map, 100, nullptr, Query("High Street", c.locality, c.postcode), nullptr);
        ASSERT_EQ(bool(state), c.state);
        if (!state) {
            EXPECT_FALSE(ContinueAddressSearch(map, state));
            continue;
        }
        EXPECT_EQ(state->stepCount, c.steps);
        EXPECT_EQ(Cells(RunAll(map, state)), c.cells);
    }
    // An admin area that matches nothing gives no state.
    EXPECT_FALSE(StartAddressSearch(map, 100, nullptr, Query("High Street", "", "", "", "Atlantis"), nullptr));
    // A street marked as a prefix.
    auto state = StartAddressSearch(map, 100, nullptr, Query("high*", "Hills", "AB1 1"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(Cells(RunAll(map, state)), (std::vector<std::string>{"1,0"}));
}

TEST(StepwiseAddressSearch, BuildingsFillTheStateUpToTheMaximum) {
    StreetMap m;
    m.Add(1, "road", Line({{X0, Y0}, {X0 + 32000, Y0}}), Attributes("Main Street", {}), FeatureInfo(ResidentialRoad));
    for (int32_t i = 1; i <= 15; ++i) {
        const std::string number = "addr:housenumber=" + std::to_string(i);
        m.Add(0, "building", At(i * 2000, 320), Attributes("", {number.c_str()}), FeatureInfo(kBuilding));
    }
    m.Add(0, "building", At(40000, 320), Attributes("", {}), FeatureInfo(kBuilding));  // nothing to name it by
    m.Add(0, "amenity", At(1000, 320), Attributes("Cafe", {}));                          // not a building
    const CMap& map = m.Map();

    auto state = StartAddressSearch(map, 10, nullptr, Query("Main Street", "", "", "", "", "*"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->stepCount, 1u);
    EXPECT_FALSE(ContinueAddressSearch(map, state));
    EXPECT_TRUE(state->full);
    EXPECT_FALSE(ContinueAddressSearch(map, state));
    auto results = state->TakeResults();
    ASSERT_EQ(results.size(), 10u);
    for (size_t i = 1; i < results.size(); ++i) EXPECT_LT(results[i - 1]->Id(), results[i]->Id());

    // A house number, or any building with "*" or "~".
    struct Case {
        const char* building;
        size_t count;
    } cases[] = {{"12", 1}, {"~", 15}, {"*", 15}, {"99", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.building);
        state = StartAddressSearch(map, 100, nullptr, Query("Main Street", "", "", "", "", c.building), nullptr);
        ASSERT_TRUE(state);
        EXPECT_EQ(RunAll(map, state).size(), c.count);
        EXPECT_FALSE(state->full);
    }
}

TEST(StepwiseAddressSearch, LocalityPointLimitsByItsKind) {
    // A street 900 m and one 3000 m east of each locality point: a village reaches 1000 m,
    // a town 4000 m.
    StreetMap m;
    struct Place {
        const char* name;
        FeatureType type;
        int32_t y;
    } places[] = {{"Oakham", kVillage, 0}, {"Elmtown", kTown, 400000}, {"Ashcity", kCity, 800000}};
    for (const Place& p : places) {
        m.Add(0, "place", At(0, p.y), Attributes(p.name, {}), FeatureInfo(p.type));
        for (int32_t metres : {900, 3000, 6000, 9000}) {
            const std::string cell = "cell=" + std::to_string(metres);
            m.Add(1, "road", Line({{X0 + metres * 32, Y0 + p.y}, {X0 + metres * 32 + 100, Y0 + p.y}}),
                  Attributes("Mill Lane", {cell.c_str()}), FeatureInfo(ResidentialRoad));
        }
    }
    const CMap& map = m.Map();
    const std::vector<std::string> expected[] = {{"900"}, {"3000", "900"}, {"3000", "6000", "900"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(places[i].name);
        auto state = StartAddressSearch(map, 100, nullptr, Query("Mill Lane", places[i].name), nullptr);
        ASSERT_TRUE(state);
        EXPECT_EQ(Cells(RunAll(map, state)), expected[i]);
    }
}

TEST(StepwiseAddressSearch, SquaresNearTheEdgeOfTheRangeSaturate) {
    StreetMap m;
    const int32_t edge = INT32_MAX - 1000;
    m.Add(0, "place", Line({{edge, edge}}), Attributes("Farpoint", {}), FeatureInfo(kVillage));
    m.Add(0, "postcode", Line({{edge, edge}}), Attributes("", {"pco=ZZ9"}));
    m.Add(0, "postcode", Line({{edge - 30000, edge}}), Attributes("", {"pco=ZZ8"}));
    m.Add(1, "road", Line({{edge - 600, edge - 600}, {edge - 500, edge - 500}}), Attributes("Rim Road", {}),
          FeatureInfo(ResidentialRoad));
    const CMap& map = m.Map();
    auto state = StartAddressSearch(map, 100, nullptr, Query("Rim Road", "Farpoint", "ZZ9"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(RunAll(map, state).size(), 1u);
}

TEST(StepwiseAddressSearch, PostcodePointKeepsCandidatesNearerThanItsNeighbours) {
    // The postcode point at the origin; its nearest neighbouring postcode point lies 3000
    // units east, so candidates up to 3000 units away stay. A third point lies 600,000
    // units west, outside the square of 512,000 units in which neighbours are sought.
    StreetMap m;
    m.Add(0, "postcode", At(0, 0), Attributes("", {"pco=XY1 1"}));
    m.Add(0, "postcode", At(3000, 0), Attributes("", {"pco=XY1 2"}));
    m.Add(0, "postcode", At(-600000, 0), Attributes("", {"pco=XY1 3"}));
    m.Add(0, "place", At(0, 0), Attributes("Smalltown", {}), FeatureInfo(kCity));
    for (int32_t d : {1000, -2900, 3100, 5000}) {
        const std::string cell = "cell=" + std::to_string(d);
        m.Add(0, "amenity", At(d, 0), Attributes("Post Office", {cell.c_str()}));
    }
    const CMap& map = m.Map();
    auto state = StartAddressSearch(map, 100, nullptr, Query("Post Office", "", "XY1 1"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(Cells(RunAll(map, state)), (std::vector<std::string>{"-2900", "1000"}));

    // Alone in its square, a postcode point keeps every candidate.
    TPostcodeNearnessTest alone(map, *StartAddressSearch(map, 100, nullptr, Query("", "", "XY1 3"), nullptr)
                                             ->postcodes.front());
    auto far = std::make_unique<CBasicMapObject>(Point(X0 + 1000000, Y0), std::make_shared<String>("amenity"), nullptr,
                                                 0, 0);
    EXPECT_FALSE(alone(*far));
}

TEST(StepwiseAddressSearch, CountryBoundaryOrPostcodePointsSayWhereACandidateIs) {
    StreetMap m;
    // Two postcode areas, each with a point that names its country; a third street lies in
    // no postcode area.
    m.Add(2, "postcode", Box(0, 0, kCell, kCell), Attributes("", {"pco=10115"}));
    m.Add(0, "postcode", At(kCell / 2, kCell / 2), Attributes("", {"pco=10115", "_c=DE"}));
    m.Add(2, "postcode", Box(2 * kCell, 0, 3 * kCell, kCell), Attributes("", {"pco=CT16"}));
    m.Add(0, "postcode", At(2 * kCell + kCell / 2, kCell / 2), Attributes("", {"pco=CT16", "_c=GB"}));
    const char* cells[] = {"de", "none", "gb"};
    for (int32_t j = 0; j < 3; ++j) {
        const std::string cell = std::string("cell=") + cells[j];
        m.Add(0, "amenity", At(j * kCell + 1000, 1000), Attributes("Harbour", {cell.c_str()}));
    }
    const CMap& map = m.Map();

    struct Case {
        const char* country;
        std::vector<std::string> cells;
    } cases[] = {
        {"DE", {"de", "none"}},
        {"germany", {"de", "none"}},
        {"GB", {"gb", "none"}},
        {"*", {"de", "gb", "none"}},
        {"", {"de", "gb", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        auto state = StartAddressSearch(map, 100, nullptr, Query("Harbour", "", "", c.country), nullptr);
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->countries.empty());
        EXPECT_EQ(Cells(RunAll(map, state)), c.cells);
    }

    // A country boundary found limits the search to itself, and the postcode test is off.
    m.Add(2, "boundary/major", Box(-kCell, -kCell, kCell / 2, 2 * kCell), Attributes("Germany", {}),
          FeatureInfo(kBoundary, 2));
    m.Add(2, "boundary/major", Box(-kCell, -kCell, 4 * kCell, 2 * kCell), Attributes("Germany", {"level 4"}),
          FeatureInfo(kBoundary, 4));
    auto state = StartAddressSearch(map, 100, nullptr, Query("Harbour", "", "", "de"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->countries.size(), 1u);
    EXPECT_EQ(Cells(RunAll(map, state)), (std::vector<std::string>{"de"}));
}

TEST(StepwiseAddressSearch, StepCountIsCapped) {
    StreetMap m;
    for (int32_t i = 0; i < 101; ++i) {
        m.Add(0, "place", At(i * 100, 0), Attributes("Twin Peaks", {}), FeatureInfo(kVillage));
        m.Add(0, "postcode", At(i * 100, 50), Attributes("", {"pco=TP1"}));
    }
    const CMap& map = m.Map();
    auto state = StartAddressSearch(map, 1000, nullptr, Query("x", "Twin Peaks", "TP1"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->localities.size(), 101u);
    EXPECT_EQ(state->stepCount, TAddressSearchState::kMaxSteps);
    state->step = TAddressSearchState::kMaxSteps - 1;
    EXPECT_FALSE(ContinueAddressSearch(map, state));
    EXPECT_EQ(state->step, TAddressSearchState::kMaxSteps);
    EXPECT_FALSE(ContinueAddressSearch(map, state));
}

TEST(StepwiseAddressSearch, KeepMatchingObjectsLooksAtTheListedAttributes) {
    StreetMap m;
    m.Add(0, "place", At(0, 0), Attributes("Newport", {"alt_name=Port Nouveau"}));
    m.Add(0, "place", At(100, 0), Attributes("Portsmouth", {"ref=Port"}));
    m.Add(0, "place", At(200, 0), Attributes("Bridgeport", {"name:de=Brückenhafen"}));
    const CMap& map = m.Map();
    struct Case {
        const char* text;
        const char* attributes;
        std::vector<std::string> kept;
    } cases[] = {
        {"port", "$ name:* alt_name int_name", {"Newport"}},  // a whole word of the alternative name
        {"port*", "$ name:* alt_name int_name", {"Newport", "Portsmouth"}},
        {"port", "$ ref", {"Portsmouth"}},
        {"bruckenhafen", "$ name:*", {"Bridgeport"}},  // accents folded
        {"", "$", {"Bridgeport", "Newport", "Portsmouth"}},
        {"newprot", "$", {}},
        {"newprot~", "$", {"Newport"}},  // one transposition away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFindParam param;
        param.layers = String("place");
        auto objects = map.Find(param);
        param.attributes = String(c.attributes);
        param.text = String(c.text);
        param.TakeMatchMarker();
        KeepMatchingObjects(param, objects);
        std::vector<std::string> kept;
        for (const auto& o : objects) kept.push_back(String(o->Label()).ToUtf8());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(StepwiseAddressSearch, OnAWrittenMapWithItsIndexes) {
    // Springfield and Shelbyville each have a Main Street in a postcode area whose point
    // names the country ("is" and "no"); the country boundary lies in no "boundary/major"
    // layer, so the postcode points decide. The text index matches within two edits.
    OrvalisTest::Ovm1AddressMap layout = OrvalisTest::SpringfieldMap();
    OpenedAddressMap opened(layout.Build(true));
    const CMap& map = *opened.map;
    const uint64_t springfield = layout.Position(OrvalisTest::Ovm1AddressMap::kRoads, 0);
    const uint64_t shelbyville = layout.Position(OrvalisTest::Ovm1AddressMap::kRoads, 2);
    struct Case {
        Address address;
        bool state;
        std::vector<uint64_t> ids;
    } cases[] = {
        {Query("Main Street", "Sprinfield~"), true, {springfield}},
        {Query("Main Street", "Sprinfield"), false, {}},
        {Query("Main Street", "Shelby*"), true, {shelbyville}},
        {Query("Main Street", "", "", "IS"), true, {springfield}},
        {Query("Main Street", "", "", "norway"), true, {shelbyville}},
        {Query("Main Street", "", "543*"), true, {shelbyville}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.address.ToKeyValueString().ToUtf8());
        auto state = StartAddressSearch(map, 100, nullptr, c.address, nullptr);
        ASSERT_EQ(bool(state), c.state);
        if (!state) continue;
        std::vector<uint64_t> ids;
        for (const auto& o : RunAll(map, state)) ids.push_back(o->Id());
        EXPECT_EQ(ids, c.ids);
    }
    // The numbered buildings of Oak Road in postcode 12345, found through the street.
    auto state = StartAddressSearch(map, 100, nullptr, Query("Oak Road", "", "12345", "", "", "1*"), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(Describe(RunAll(map, state)), (std::vector<std::string>{"#1@building"}));
}
