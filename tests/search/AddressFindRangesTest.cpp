// The whole-address search where ranges grow beyond the usual limits: localities held
// beside many countries are cut to their best 100, and the quick street search in a place
// gives every street it finds, whatever the maximum.

#include <gtest/gtest.h>

#include <algorithm>

#include "SearchTestMap.h"
#include "framework/StreetFind.h"
#include "mapdata/FeatureType.h"
#include "search/AddressFind.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;

namespace {

constexpr FeatureType kBoundary = FeatureTypeFromLetters('b', 'o', 'u');
constexpr FeatureType kTown = FeatureTypeFromLetters('t', 'o', 'w');
constexpr int32_t kTownSpacing = 6000 * 32;  // 6 km: a town's street search reaches 5 km
constexpr int kTowns = 150;

Outline Square(int32_t x, int32_t y, int32_t half) { return Outline(Rect(x - half, y - half, x + half, y + half)); }

// 150 countries "Iceland" at one place west of 150 towns "Springfield" in a row eastwards,
// each town with a "Main Street" through it.
struct ManyTowns : StreetMap {
    ManyTowns() {
        InstallStreetAreaFinder();
        const FeatureInfo street(RoadTypes::ResidentialRoad);
        for (int i = 0; i < kTowns; ++i) {
            Add(2, "boundary", Square(X0 - 3200, Y0, 320), Attributes("Iceland", {}), FeatureInfo(kBoundary, 2));
            const int32_t x = X0 + i * kTownSpacing;
            Add(0, "place/town", Line({{x, Y0}}), Attributes("Springfield", {}), FeatureInfo(kTown));
            Add(1, "road/residential", Line({{x - 3200, Y0 + 320}, {x + 3200, Y0 + 320}}),
                Attributes("Main Street", {}), street);
        }
    }
};

// The index of the town (or of the town a street runs through) from its position.
int TownOf(const MapObject& object) { return int((object.Bounds().minX + 3200 - X0) / kTownSpacing); }

}  // namespace

TEST(AddressFindRanges, LocalitiesBesideManyCountriesAreCutToTheBest100) {
    ManyTowns m;
    // The country part holds 150 objects, so the locality part may add 16 + 150: all 150
    // towns. Sorted by their distance from the countries, the nearest 100 stay.
    Address towns;
    towns.Locality = String("Springfield");
    towns.Country = String("Iceland");
    const auto localities = FindAddress(m.Map(), towns, 1000, false);
    ASSERT_EQ(localities.size(), 100u);
    for (size_t i = 0; i < localities.size(); ++i) EXPECT_EQ(TownOf(*localities[i]), int(i));

    // The streets are looked for in those 100 towns only.
    Address streets = towns;
    streets.Street = String("Main Street");
    const auto found = FindAddress(m.Map(), streets, 1000, false);
    ASSERT_EQ(found.size(), 100u);
    for (const auto& street : found) EXPECT_LT(TownOf(*street), 100);
}

TEST(AddressFindRanges, StreetsInAPlaceAreNotCutToTheMaximum) {
    StreetMap m;
    InstallStreetAreaFinder();
    m.Add(0, "place/town", Line({{X0, Y0}}), Attributes("Springfield", {}), FeatureInfo(kTown));
    // 120 pieces of "Long Street" 20 m apart, none touching another.
    for (int32_t i = 0; i < 120; ++i)
        m.Add(1, "road/residential", Line({{X0 + i * 640, Y0}, {X0 + i * 640 + 320, Y0}}),
              Attributes("Long Street", {}), FeatureInfo(RoadTypes::ResidentialRoad));
    Address a;
    a.Street = String("Long Street");
    a.Locality = String("Springfield");
    EXPECT_EQ(FindAddress(m.Map(), a, 100, true).size(), 120u);
    // Off the quick path (a sub-admin area that names nothing), the maximum holds.
    a.SubAdminArea = String("Nowhere");
    EXPECT_EQ(FindAddress(m.Map(), a, 100, true).size(), 100u);
}
