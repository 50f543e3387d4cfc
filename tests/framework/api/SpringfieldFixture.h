#pragma once
// A framework over Springfield (see Ovm1AddressMap.h) with its text and street indexes and
// the A* routing tables of its streets, plus "Elm Lane" joining the west ends of Main Street
// and Oak Road, so that one map finds, describes and routes; and "Pine Way", a one-way
// street 400 m south of Main Street, stored east to west but driven west to east.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "Ovm1AddressMap.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"

namespace OrvalisTest {

// Main Street runs 1 km east from (kWest, kSouth), Oak Road 600 m from (kWest, kNorth).
inline constexpr int32_t kWest = 990000, kSouth = 1000000, kNorth = 1012000, kMetre = 32;
inline constexpr int32_t kPine = kSouth - 400 * kMetre;

inline std::unique_ptr<TempFile> WriteSpringfield() {
    Ovm1AddressMap map = SpringfieldMap();
    map.Add(Ovm1AddressMap::kRoads, Ovm1Object::Line({{kWest, kSouth}, {kWest, kNorth}})
                                        .WithLabel(u"Elm Lane")
                                        .WithFeature(Ovm1RoadWord(Ovm1AddressMap::kResidential)));
    constexpr uint32_t kOneWay = 1u << 11, kWrongWay = 1u << 26;
    map.Add(Ovm1AddressMap::kRoads, Ovm1Object::Line({{kWest + 300 * kMetre, kPine}, {kWest, kPine}})
                                        .WithLabel(u"Pine Way")
                                        .WithFeature(Ovm1RoadWord(Ovm1AddressMap::kResidential) | kOneWay | kWrongWay));
    return std::make_unique<TempFile>(map.Build(true, true));
}

struct SpringfieldTest : ::testing::Test {
    std::unique_ptr<TempFile> file = WriteSpringfield();
    std::unique_ptr<OrvalisCore::Framework> framework;
    std::shared_ptr<TChangeRecorder> recorder = std::make_shared<TChangeRecorder>();

    void SetUp() override {
        uint32_t code = 0;
        framework = OrvalisCore::Framework::New(code, TestParam(*file));
        ASSERT_EQ(code, 0u);
        framework->AddObserver(recorder);
    }

    // The objects of the layer in the framework's own in-memory database.
    std::vector<std::unique_ptr<OrvalisCore::MapObject>> DisplayObjects(const char16_t* layer) const {
        OrvalisCore::TFindParam param;
        param.layers = OrvalisCore::String(layer);
        param.timeOut = 10;
        std::vector<std::unique_ptr<OrvalisCore::MapObject>> found;
        EXPECT_EQ(framework->Find(found, param), 0u);
        return found;
    }
};

inline std::string Utf8(const OrvalisCore::MString& text) { return OrvalisCore::String(text).ToUtf8(); }

// The value of an attribute of the object, in UTF-8.
inline std::string Attribute(const OrvalisCore::MapObject& object, const char16_t* key) {
    return Utf8(object.LocalizedStringAttribute(OrvalisCore::Text(key), nullptr));
}

}  // namespace OrvalisTest
