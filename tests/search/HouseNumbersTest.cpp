// Buildings of a street and interpolated house numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SearchTestMap.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "search/AddressScoring.h"
#include "search/HouseNumbers.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;
using OrvalisCore::RoadTypes::ResidentialRoad;

namespace {

// The street as a map object of the given kind and feature type.
std::unique_ptr<CBasicMapObject> Street(MapObjectType type, FeatureType feature, const Outline& geometry,
                                        const char* name = "Main Street") {
    auto street = std::make_unique<CBasicMapObject>(std::make_shared<String>("road"), type);
    Outline copy = geometry;
    street->TakeContours(std::move(copy));
    street->SetLabel(String(name));
    street->SetFeatureInfo(FeatureInfo(feature));
    return street;
}

std::vector<std::string> Labels(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<std::string> labels;
    for (const auto& o : objects) labels.push_back(String(o->Label()).ToUtf8());
    std::sort(labels.begin(), labels.end());
    return labels;
}

const MapObject* Named(const std::vector<std::unique_ptr<MapObject>>& objects, const char* label) {
    for (const auto& o : objects)
        if (String(o->Label()).ToUtf8() == label) return o.get();
    return nullptr;
}

}  // namespace

TEST(HouseNumbers, BuildingsNearAStreet) {
    StreetMap m;
    const Outline line = Line({{X0, Y0}, {X0 + 32000, Y0}});
    m.Add(1, "road", line, String("Main Street"), FeatureInfo(ResidentialRoad));
    m.Add(0, "building", At(1000, 320), Attributes("near", {}));                                 // 10 m
    m.Add(0, "building", At(2000, 320), Attributes("other", {"addr:street=Side Road"}));         // 10 m
    m.Add(0, "building", At(3000, 2560), Attributes("named far", {"addr:street=main street"}));  // 80 m
    m.Add(0, "amenity", At(4000, 2560), Attributes("far", {}));                                  // 80 m
    m.Add(0, "tourism", At(5000, 6400), Attributes("outside", {"addr:street=Main Street"}));     // 200 m
    m.Add(0, "shop", At(6000, 0), Attributes("wrong layer", {}));
    CMap& map = m.Map();
    auto road = Street(MapObjectType::Line, ResidentialRoad, line);

    // Naming the street keeps a building at any distance in the rectangle; others must lie
    // within 50 m, and one naming another street stays only when asked, marked fuzzy.
    auto found = FindBuildingsNearStreet(map, *road, 0, nullptr, false, false);
    EXPECT_EQ(Labels(found), (std::vector<std::string>{"named far", "near"}));
    found = FindBuildingsNearStreet(map, *road, 0, nullptr, true, false);
    EXPECT_EQ(Labels(found), (std::vector<std::string>{"named far", "near", "other"}));
    ASSERT_NE(Named(found, "other"), nullptr);
    EXPECT_EQ(Named(found, "other")->UserData(), int64_t(AddressMatchWord::FuzzyBit));
    EXPECT_EQ(Named(found, "near")->UserData(), 0);

    // Buildings only: the amenity layer is not searched.
    EXPECT_EQ(Labels(FindBuildingsNearStreet(map, *road, 0, nullptr, true, true)),
              (std::vector<std::string>{"named far", "near", "other"}));

    // A street that is not a road line gets no street and no distance test.
    for (const auto& other :
         {Street(MapObjectType::Line, FeatureType(200), line),
          Street(MapObjectType::Polygon, ResidentialRoad, Outline(Rect(X0, Y0 - 10, X0 + 32000, Y0))),
          Street(MapObjectType::Line, ResidentialRoad, line, "")}) {
        const bool unnamedRoad = other->Label().IsEmpty();
        auto all = FindBuildingsNearStreet(map, *other, 0, nullptr, false, false);
        // A road without a name still gets the distance test, and no building names it.
        EXPECT_EQ(Labels(all), unnamedRoad ? (std::vector<std::string>{"near", "other"})
                                           : (std::vector<std::string>{"far", "named far", "near", "other"}));
    }
}

TEST(HouseNumbers, BuildingsMatchingAText) {
    StreetMap m;
    const Outline line = Line({{X0, Y0}, {X0 + 32000, Y0}});
    const char* numbers[] = {"12", "10-14", "13", "120"};
    for (int i = 0; i < 4; ++i) {
        const std::string item = std::string("addr:housenumber=") + numbers[i];
        m.Add(0, "building", At(1000 * (i + 1), 320), Attributes(numbers[i], {item.c_str()}));
    }
    CMap& map = m.Map();
    auto road = Street(MapObjectType::Line, ResidentialRoad, line);
    const String twelve("12");
    EXPECT_EQ(Labels(FindBuildingsNearStreet(map, *road, 0, &twelve, false, true)),
              (std::vector<std::string>{"10-14", "12"}));
}

TEST(HouseNumbers, Interpolation) {
    StreetMap m;
    const Outline line = Line({{X0, Y0}, {X0 + 32000, Y0}});
    // Even numbers north (left), odd ones south, increasing eastwards.
    struct House {
        int32_t dx, dy;
        const char* number;
    };
    for (const House& h : {House{1000, 200, "2"}, House{2000, 200, "4"}, House{4000, 200, "8"}, House{1500, -200, "1"},
                           House{2500, -200, "3"}}) {
        const std::string item = std::string("addr:housenumber=") + h.number;
        m.Add(0, "building", At(h.dx, h.dy), Attributes("", {item.c_str()}));
    }
    CMap& map = m.Map();
    auto road = Street(MapObjectType::Line, ResidentialRoad, line);
    road->SetUserData(int64_t(AddressMatchWord::PartialBit | (5u << AddressMatchWord::RankShift) | 1234u));

    auto six = InterpolateHouseNumber(map, *road, 6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->Type(), MapObjectType::Point);
    const Rect at = six->Bounds();
    EXPECT_EQ(at.minX, X0 + 3000);  // half-way between 4 and 8
    EXPECT_EQ(at.minY, Y0 + 160);   // 5 m to their side
    EXPECT_EQ(String(six->LayerNameText()).ToUtf8(), "building");
    EXPECT_TRUE(six->Label().IsEmpty());
    EXPECT_EQ(String(six->LocalizedStringAttribute(String("addr:housenumber"), nullptr)).ToUtf8(), "[6]");
    EXPECT_EQ(six->UserData(), int64_t(AddressMatchWord::PartialBit | 1234u));

    // 5: the odd side holds 1 and 3 only; 4 is held already and so bracketed by no pair.
    EXPECT_EQ(InterpolateHouseNumber(map, *road, 5), nullptr);
    EXPECT_EQ(InterpolateHouseNumber(map, *road, 4), nullptr);
    EXPECT_EQ(InterpolateHouseNumber(map, *road, 10), nullptr);

    // Two contours, or no name: nothing.
    Outline twice = line;
    auto& second = twice.AppendContour();
    second.AppendPoint(OutlinePoint(X0, Y0 + 10));
    second.AppendPoint(OutlinePoint(X0 + 100, Y0 + 10));
    EXPECT_EQ(InterpolateHouseNumber(map, *Street(MapObjectType::Line, ResidentialRoad, twice), 6), nullptr);
    EXPECT_EQ(InterpolateHouseNumber(map, *Street(MapObjectType::Line, ResidentialRoad, line, ""), 6), nullptr);
}
