/*
 * Checks what a map object dictionary answers for property names and ids, mostly by decoding the
 * packed 32-bit feature info word. The lowest two bits decide how the rest is read: 0 means a
 * non-route with a feature type and sub-type in the high bits, 1 to 3 a route with road flags
 * there. The first test runs one table of names against one object of each sort, so a flag leaking
 * from one layout into the other shows up. The others cover particular words, empty texts and a
 * dictionary built over a real map object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"

using namespace OrvalisCore;

namespace {

// The shift is unsigned, so n may be 31, the topmost bit of the word; n must lie in 0 to 31.
constexpr uint32_t Bit(int n) { return 1u << n; }

// A flat copy of one answer. The number and the text are kept side by side because a text property
// fills both: "42" reads as the text and as 42.
struct Lookup {
    bool found;
    double number;
    std::u16string text;
    bool hasText;
};

// The text is copied out of the expression value before that value goes out of scope, so the
// result stands alone. With no text the string is empty, and hasText tells that apart from a text
// that is empty.
Lookup Find(const CMapObjectDictionary& d, const char16_t* name) {
    TExpressionValue v;
    bool found = d.FindByName(Text(name), v, nullptr, 0);
    return {found, v.number, v.HasText() ? v.text->ToUtf16String() : u"", v.HasText()};
}

}  // namespace

TEST(MapObjectDictionary, EveryPropertyOnARouteAndANonRoute) {
    // A route of kind 3, road type 5, level -1, one-way backwards, drive on left,
    // roundabout, toll, 80 km/h, gradient 6, private (27-29), no emergency vehicles,
    // other access rules.
    const uint32_t route = 3 | (15u << 2) | (5u << 6) | Bit(11) | Bit(12) | Bit(13) | Bit(14) | (80u << 15) |
                           (6u << 23) | Bit(26) | Bit(27) | Bit(28) | Bit(29) | Bit(30) | Bit(31);
    // A non-route whose bits above 5 spell a feature type and sub-type 2047 (all ones),
    // level 3: none of its high bits may read as a route flag.
    const uint32_t nonRoute = (3u << 2) | (uint32_t(FeatureTypeFromLetters('c', 'i', 't')) << 6) | (2047u << 21);
    const String layer("road/primary");
    // The length is given because the NULs inside would end a counted literal early: 11 + 1 + 16 +
    // 1 + 6 = 35. The first segment is the bare label; key=value segments follow it.
    const String attributes(u"Main Street\0name=Main Street\0ref=42", 35);
    // This id needs more than 32 bits but stays below 2^53, so the double it is returned as holds
    // it exactly.
    CMapObjectDictionary r(12345678901234ull, 1, layer, route, attributes);
    CMapObjectDictionary n(7, 2, layer, nonRoute, attributes);

    // "Type" and "$Type" give the sub-type, unlike "@type", which gives the object type. 3380 is
    // the three letters at five bits each with a = 1: c = 3, i = 9, t = 20, so 3 * 1024 + 9 * 32 +
    // 20. On a non-route the access properties and driving on the right read 1, the other road
    // properties 0.
    struct Case {
        const char16_t* name;
        double onRoute;
        double onNonRoute;
    } cases[] = {
        {u"@", 1, 2},
        {u"@type", 1, 2},
        {u"@feature_type", 5, 3380},
        {u"@sub_type", 0, 2047},
        {u"@id", 12345678901234.0, 7},
        {u"@level", -1, 3},
        {u"@bridge", 0, 0},
        {u"@tunnel", 0, 0},
        {u"@speed_limit", 80, 0},
        {u"@one_way", 1, 0},
        {u"@one_way_forward", 0, 0},
        {u"@one_way_backward", 1, 0},
        {u"@drive_on_left", 1, 0},
        {u"@drive_on_right", 0, 1},
        {u"@roundabout", 1, 0},
        {u"@toll", 1, 0},
        {u"@gradient", 6, 0},
        {u"@private", 1, 0},
        {u"@pedestrian_access", 0, 1},
        {u"@cycle_access", 0, 1},
        {u"@motor_vehicle_access", 0, 1},
        {u"@emergency_vehicle_access", 0, 1},
        {u"@other_access", 1, 0},
        {u"@wrong_way", 1, 0},
        {u"OsmType", 5, 3380},
        {u"$OsmType", 5, 3380},
        {u"FeatureType", 5, 3380},
        {u"$FeatureType", 5, 3380},
        {u"RoadType", 5, 3380},
        {u"$RoadType", 5, 3380},
        {u"Type", 0, 2047},
        {u"$Type", 0, 2047},
    };
    for (const Case& c : cases) {
        Lookup a = Find(r, c.name), b = Find(n, c.name);
        SCOPED_TRACE(String(c.name).ToUtf8());
        EXPECT_TRUE(a.found && b.found);
        EXPECT_EQ(a.number, c.onRoute);
        EXPECT_EQ(b.number, c.onNonRoute);
        EXPECT_FALSE(a.hasText || b.hasText);
    }

    // By id: 0 the feature type, 1 the sub-type, nothing else.
    TExpressionValue v;
    EXPECT_TRUE(n.FindById(0, v, nullptr, 0));
    EXPECT_EQ(v.number, 3380);
    EXPECT_TRUE(n.FindById(1, v, nullptr, 0));
    EXPECT_EQ(v.number, 2047);
    EXPECT_FALSE(n.FindById(2, v, nullptr, 0));
    EXPECT_FALSE(n.FindById(-1, v, nullptr, 0));

    // Texts.
    Lookup l = Find(r, u"@layer");
    EXPECT_TRUE(l.found && l.hasText);
    EXPECT_EQ(l.text, u"road/primary");
    EXPECT_EQ(Find(r, u"@feature_type_name").text, u"primary road link");
    EXPECT_EQ(Find(n, u"@feature_type_name").text, u"city");
    Lookup name = Find(n, u"name");
    EXPECT_EQ(name.text, u"Main Street");
    // A text that is no number counts as 0, whereas "42" below is converted.
    EXPECT_EQ(name.number, 0);
    Lookup ref = Find(n, u"$ref");
    EXPECT_EQ(ref.text, u"42");
    EXPECT_EQ(ref.number, 42);

    for (const char16_t* missing : {u"", u"colour", u"@Type", u"@colour", u"@layer ", u"Name"})
        EXPECT_FALSE(Find(n, missing).found);
}

TEST(MapObjectDictionary, EdgeCasesOfTheFeatureInfo) {
    const String empty;
    // Road type 5, one-way (fi = 2371).
    CMapObjectDictionary oneWay(0, 1, empty, 2371, empty);
    // 2371 = 3 + (5 << 6) + 2048: route kind 3, road type 5, and bit 11 for one-way.
    EXPECT_EQ(Find(oneWay, u"@feature_type").number, 5);
    EXPECT_EQ(Find(oneWay, u"@sub_type").number, 0);
    EXPECT_EQ(Find(oneWay, u"@one_way").number, 1);
    EXPECT_EQ(Find(oneWay, u"@one_way_forward").number, 1);
    EXPECT_EQ(Find(oneWay, u"@one_way_backward").number, 0);
    EXPECT_EQ(Find(oneWay, u"@drive_on_right").number, 1);

    CMapObjectDictionary plain(0, 0, empty, 2048, empty);
    // 2048 sets the same bit 11, but with the lowest two bits 0 it belongs to the feature type, so
    // no route flag may come from it.
    EXPECT_EQ(Find(plain, u"@sub_type").number, 0);
    EXPECT_EQ(Find(plain, u"@toll").number, 0);
    EXPECT_EQ(Find(plain, u"@pedestrian_access").number, 1);
    EXPECT_EQ(Find(plain, u"@level").number, 0);
    Lookup layer = Find(plain, u"@layer");
    EXPECT_TRUE(layer.found);
    EXPECT_TRUE(std::isnan(layer.number));  // the empty text is no value

    // Bridges and tunnels are routes of kind 1 and 2.
    EXPECT_EQ(Find(CMapObjectDictionary(0, 1, empty, 1 | (4u << 6), empty), u"@bridge").number, 1);
    EXPECT_EQ(Find(CMapObjectDictionary(0, 1, empty, 2 | (4u << 6), empty), u"@tunnel").number, 1);
}

TEST(MapObjectDictionary, OverAMapObject) {
    CBasicMapObject o(std::make_shared<String>("poi"), MapObjectType::Point, nullptr, 9, 0);
    o.SetStringAttributes(String(u"Inn\0amenity=pub", 15));
    CMapObjectDictionary d(o);
    EXPECT_EQ(Find(d, u"@id").number, 9);
    // "@" is the object type, 0 for a point.
    EXPECT_EQ(Find(d, u"@").number, 0);
    EXPECT_EQ(Find(d, u"amenity").text, u"pub");
    EXPECT_EQ(Find(d, u"@layer").text, u"poi");

    CBasicMapObject noLayer(nullptr, MapObjectType::Line);
    // A null layer name must still be found as a property, not reported as unknown.
    EXPECT_TRUE(Find(CMapObjectDictionary(noLayer), u"@layer").found);
}
