// The whole-address search on maps of the test writer, with and without the text and
// street indexes: the quick street search in a place, the rank table, the postcode and
// country areas, house numbers made between neighbours, and the cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddressMapFixture.h"
#include "search/AddressFind.h"
#include "search/AddressScoring.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;
using OrvalisTest::Ovm1AddressMap;
using Strings = std::vector<std::string>;

namespace {

// Springfield's map, built with both indexes (parameter true) or with neither.
class AddressFind : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        for (bool indexes : {false, true}) {
            layout[indexes] = new Ovm1AddressMap(OrvalisTest::SpringfieldMap());
            maps[indexes] = new OpenedAddressMap(layout[indexes]->Build(indexes));
        }
    }
    static void TearDownTestSuite() {
        for (bool indexes : {false, true}) {
            delete maps[indexes];
            delete layout[indexes];
        }
    }
    const CMap& Map() const { return *maps[GetParam()]->map; }
    uint64_t Id(Ovm1AddressMap::Layer layer, size_t object) const { return layout[GetParam()]->Position(layer, object); }
    Strings Find(const Address& a, uint64_t maxCount = 100, bool fuzzy = true) const {
        return Describe(FindAddress(Map(), a, maxCount, fuzzy));
    }

    static Ovm1AddressMap* layout[2];
    static OpenedAddressMap* maps[2];
};
Ovm1AddressMap* AddressFind::layout[2] = {};
OpenedAddressMap* AddressFind::maps[2] = {};

Address Make(const char* building, const char* street, const char* locality, const char* postcode = "") {
    Address a;
    a.Building = String(building);
    a.Street = String(street);
    a.Locality = String(locality);
    a.PostCode = String(postcode);
    return a;
}

uint32_t Word(const MapObject& object) { return uint32_t(uint64_t(object.UserData())); }
uint32_t Rank(const MapObject& object) { return (Word(object) >> AddressMatchWord::RankShift) & 0xFF; }

const std::string kMainStreet = "Main Street@road/residential";

}  // namespace

TEST(AddressRankTable, MainPartsAndKinds) {
    struct Case {
        Address address;
        AddressPart part;
    } cases[] = {{Make("", "", ""), AddressPart::Locality},          {Make("", "", "", "1"), AddressPart::PostCode},
                 {Make("1", "a", "b", "1"), AddressPart::Building}, {Make("", "a", "b", "1"), AddressPart::Street},
                 {Make("", "", "b", "1"), AddressPart::Locality}};
    for (const Case& c : cases) EXPECT_EQ(MainAddressPart(c.address), c.part) << c.address.ToKeyValueString().ToUtf8();
    Address country;
    country.Country = String("is");
    EXPECT_EQ(MainAddressPart(country), AddressPart::Country);
    // Corners and a few inner cells; kinds outside the table are excluded.
    EXPECT_EQ(AddressRank(AddressPart::Building, 0), 255);
    EXPECT_EQ(AddressRank(AddressPart::PostCode, 45), 169);
    EXPECT_EQ(AddressRank(AddressPart::Building, 3), 0);
    EXPECT_EQ(AddressRank(AddressPart::Street, 14), 0);
    EXPECT_EQ(AddressRank(AddressPart::Locality, 37), 0);
    EXPECT_EQ(AddressRank(AddressPart::Country, 43), 0);
    EXPECT_EQ(AddressRank(AddressPart::PostCode, 27), 0);
    EXPECT_EQ(AddressRank(AddressPart::Building, 14), 64);
    EXPECT_EQ(AddressRank(AddressPart::Street, 46), 255);
    EXPECT_EQ(AddressRank(AddressPart::Street, -1), 255);
}

TEST_P(AddressFind, StreetInAPlaceTakesTheQuickSearchWhateverTheMaximum) {
    Address bySubLocality = Make("", "Main Street", "");
    bySubLocality.SubLocality = String("Springfield");
    for (uint64_t maxCount : {uint64_t(0), uint64_t(100)}) {
        for (const Address& a : {Make("", "Main Street", "Springfield"), Make("", "Main Street", "", "12345"),
                                 bySubLocality}) {
            const auto found = FindAddress(Map(), a, maxCount, false);
            ASSERT_EQ(Describe(found), Strings{kMainStreet}) << a.ToKeyValueString().ToUtf8();
            EXPECT_EQ(found[0]->Id(), Id(Ovm1AddressMap::kRoads, 0));
            EXPECT_EQ(Rank(*found[0]), 0u);  // the street search's own score, no rank
        }
    }
    const auto shelbyville = FindAddress(Map(), Make("", "Main Street", "Shelbyville"), 100, true);
    ASSERT_EQ(shelbyville.size(), 1u);
    EXPECT_EQ(shelbyville[0]->Id(), Id(Ovm1AddressMap::kRoads, 2));
}

TEST_P(AddressFind, HouseNumbersOnTheQuickSearch) {
    struct Case {
        const char* building;
        const char* street;
        Strings found;
    } cases[] = {
        {"8", "Main Street", {"#8@building"}},
        {"Town Hall", "Main Street", {"Town Hall@building"}},
        {"12", "Main Street", {"#[12]@building"}},  // between 10 and 14
        {"5", "Main Street", {kMainStreet}},        // the odd side has 1 and 3 only: the street
        {"12", "Nowhere Street", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(Make(c.building, c.street, "Springfield")), c.found) << c.building;
        EXPECT_EQ(Find(Make(c.building, c.street, "Springfield"), 100, false), c.found) << c.building;
    }
    // The made point lies half-way between 10 (500 m along) and 14 (700 m), 5 m to their
    // side, with an empty label.
    const auto made = FindAddress(Map(), Make("12", "Main Street", "Springfield"), 100, true);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->Type(), MapObjectType::Point);
    EXPECT_EQ(made[0]->Center().x, 990000 + 600 * 32);
    EXPECT_EQ(made[0]->Center().y, 1000000 + 5 * 32);
    EXPECT_TRUE(made[0]->Label().IsEmpty());
    EXPECT_NE(made[0]->Projection(), nullptr);  // the street's: it can be shown in degrees
    // Of no geocode kind, it ranks as the address point (kind 2) it stands for: as an
    // unknown kind (rank 255) it would be excluded behind the street and never shown.
    EXPECT_EQ(made[0]->GeoCodeKind(), 0);
}

TEST_P(AddressFind, PostcodeAloneSearchesWithTheLargeLimitAndItsColumn) {
    const auto found = FindAddress(Map(), Make("", "", "", "12345"), 100, false);
    // The point and polygon of 12345, then the 20 buildings of that postcode: more than the
    // 16 of a part that is not the main one.
    ASSERT_EQ(found.size(), 22u);
    for (size_t i = 0; i < found.size(); ++i) {
        const bool postcode = i < 2;
        EXPECT_EQ(found[i]->LayerNameText(), Text(postcode ? u"postcode" : u"building")) << i;
        EXPECT_EQ(Rank(*found[i]), postcode ? 0u : 2u) << i;  // kinds 27 and 3 in column 9
    }
    EXPECT_EQ(FindAddress(Map(), Make("", "", "", "12345"), 5, false).size(), 5u);
}

TEST_P(AddressFind, StreetsWithoutAPlace) {
    const auto found = FindAddress(Map(), Make("", "Main Street", ""), 100, false);
    ASSERT_EQ(Describe(found), (Strings{kMainStreet, kMainStreet}));
    for (const auto& street : found) EXPECT_EQ(Word(*street), 0u);  // exact, rank 0 for a street
    EXPECT_EQ(Find(Make("", "Main Street", ""), 1), Strings{kMainStreet});
    EXPECT_EQ(Find(Make("", "Main Street", ""), 0), Strings{});
    EXPECT_EQ(Find(Address()), Strings{});  // every field empty: nothing is searched
    // Found only through the abbreviations written out: "rd" is "road"; "rx" stands for
    // nothing, and neither is a fuzzy match of "road".
    EXPECT_EQ(Find(Make("", "Oak Rd", ""), 100, false), Strings{"Oak Road@road/residential"});
    EXPECT_EQ(Find(Make("", "Oak Rx", ""), 100, true), Strings{});
}

TEST_P(AddressFind, HouseNumbersOfStreetsFoundOrNot) {
    // No building 6: the point made between 4 and 8 on Springfield's street ranks as an
    // address point before the streets themselves; Shelbyville's has no numbers to use.
    const auto six = FindAddress(Map(), Make("6", "Main Street", ""), 100, false);
    ASSERT_EQ(Describe(six), (Strings{"#[6]@building", kMainStreet, kMainStreet}));
    EXPECT_EQ(six[0]->Center().x, 990000 + 300 * 32);
    EXPECT_EQ(Rank(*six[1]), 64u);  // a street when a building is asked for
    // Building 12 stands on Oak Road and on Shelbyville's Main Street; on a street the map
    // lacks it cannot be reached.
    EXPECT_EQ(Find(Make("12", "", "")), (Strings{"#12@building", "#12@building"}));
    EXPECT_EQ(Find(Make("12", "Nowhere Street", "")), Strings{});
}

TEST_P(AddressFind, CandidatesOutsideThePostcodeOrCountryAskedFor) {
    // A sub-admin area keeps the search off the quick path; none is found.
    const auto outside = [](const char* postcode) {
        Address a = Make("", "Main Street", "", postcode);
        a.SubAdminArea = String("Nowhere");
        return a;
    };
    const auto shelbyville = FindAddress(Map(), outside("54321"), 100, false);
    ASSERT_EQ(Describe(shelbyville), Strings{kMainStreet});
    EXPECT_EQ(shelbyville[0]->Id(), Id(Ovm1AddressMap::kRoads, 2));
    // 77777 lies away from both streets: nothing without fuzzy matching, both with it,
    // marked excluded.
    EXPECT_EQ(Find(outside("77777"), 100, false), Strings{});
    const auto excluded = FindAddress(Map(), outside("77777"), 100, true);
    ASSERT_EQ(Describe(excluded), (Strings{kMainStreet, kMainStreet}));
    for (const auto& street : excluded) EXPECT_NE(Word(*street) & AddressMatchWord::ExcludedBit, 0u);
    // The country: the postcode areas of its postcode points hold Springfield's street
    // only; the country boundary itself ranks as excluded behind it.
    Address country = Make("", "Main Street", "");
    country.Country = String("Iceland");
    const auto inIceland = FindAddress(Map(), country, 100, true);
    ASSERT_EQ(Describe(inIceland), Strings{kMainStreet});
    EXPECT_EQ(inIceland[0]->Id(), Id(Ovm1AddressMap::kRoads, 0));
}

INSTANTIATE_TEST_SUITE_P(Indexes, AddressFind, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Indexed" : "Plain"; });
