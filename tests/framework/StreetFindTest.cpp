// Places, postcode areas and the streets inside them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
#include "base/String.h"
#include "framework/StreetFind.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using namespace std::string_view_literals;

namespace {

// Despite its name this ignores case and accepts whole words inside a longer name. What it refuses
// is a misspelling.
const TCompareFlags kExact(TCompareFlags::Loose);  // 54
// Adds the bit 8 to the flags above: 54 + 8 = 62.
const TCompareFlags kFuzzy(TCompareFlags::Fuzzy);  // 62

// Reads exactly three characters, so the text must have at least three.
FeatureInfo Type(const char* letters, uint32_t subType = 0) {
    return FeatureInfo(FeatureTypeFromLetters(letters[0], letters[1], letters[2]), subType);
}
FeatureInfo Road(FeatureType roadType) { return FeatureInfo(roadType); }

// Sorting lets the tests compare sets of results without depending on the order in which they are
// found.
std::vector<uint64_t> SortedIds(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<uint64_t> ids;
    for (const auto& object : objects) ids.push_back(object->Id());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The members build on each other and must stay in this order: list takes the address of db, and
// dataBases is made from list. A copy of the struct would still point at the db of the original.
struct Streets {
    CTestMapDataBase db;
    CMapDataBase* list[1] = {&db};
    TDataBaseList dataBases{list};
};

}  // namespace

// The postcode is compared with the pco attribute character by character, so a change of case or a
// missing space finds nothing. Object 3 is left out because "postcodes" is another layer, not a
// sub-layer of "postcode". An empty postcode takes each object of the postcode layers.
TEST(StreetFind, PostcodesMatchExactly) {
    Streets s;
    s.db.Add("postcode", MapObjectType::Point, {{0, 0}}, u"AB1\0pco=AB1 2CD"sv, 1);
    s.db.Add("postcode/sector", MapObjectType::Polygon, {{0, 0}, {9, 0}, {9, 9}}, u"\0pco=AB1 2CD"sv, 2);
    s.db.Add("postcodes", MapObjectType::Point, {{0, 0}}, u"\0pco=AB1 2CD"sv, 3);
    s.db.Add("postcode", MapObjectType::Point, {{0, 0}}, u"\0pco=ZZ9"sv, 4);
    using V = std::vector<uint64_t>;
    EXPECT_EQ(SortedIds(FindPostcodeObjects(s.dataBases, String("AB1 2CD"), TClipRegion())), (V{1, 2}));
    EXPECT_EQ(SortedIds(FindPostcodeObjects(s.dataBases, String("ab1 2cd"), TClipRegion())), V{});
    EXPECT_EQ(SortedIds(FindPostcodeObjects(s.dataBases, String("AB12CD"), TClipRegion())), V{});
    EXPECT_EQ(SortedIds(FindPostcodeObjects(s.dataBases, String(""), TClipRegion())), (V{1, 2, 4}));
}

// A place needs both a layer at or below "place" and a settlement type. Object 3 fails on its type
// and object 4 on its layer, although both carry the right name. An empty name takes all
// settlements.
TEST(StreetFind, PlacesAreSettlementsMatchedByName) {
    Streets s;
    s.db.Add("place/city", MapObjectType::Point, {{0, 0}}, u"Springfield"sv, 1).SetFeatureInfo(Type("cit"));
    s.db.Add("place", MapObjectType::Point, {{0, 0}}, u"Springfield"sv, 2).SetFeatureInfo(Type("vil"));
    s.db.Add("place", MapObjectType::Point, {{0, 0}}, u"Springfield"sv, 3).SetFeatureInfo(Type("caf"));
    s.db.Add("places", MapObjectType::Point, {{0, 0}}, u"Springfield"sv, 4).SetFeatureInfo(Type("cit"));
    s.db.Add("place", MapObjectType::Point, {{0, 0}}, u"Shelbyville"sv, 5).SetFeatureInfo(Type("tow"));
    using V = std::vector<uint64_t>;
    EXPECT_EQ(SortedIds(FindPlaceObjects(s.dataBases, kExact, String("springfield"), TClipRegion())), (V{1, 2}));
    // One edit away: a fuzzy match, accepted only with the fuzzy flag.
    EXPECT_EQ(SortedIds(FindPlaceObjects(s.dataBases, kExact, String("Springfeld"), TClipRegion())), V{});
    EXPECT_EQ(SortedIds(FindPlaceObjects(s.dataBases, kFuzzy, String("Springfeld"), TClipRegion())), (V{1, 2}));
    EXPECT_EQ(SortedIds(FindPlaceObjects(s.dataBases, kExact, String(""), TClipRegion())), (V{1, 2, 5}));
}

TEST(StreetFind, SearchAreas) {
    Streets s;
    Outline outline;
    Rect rect;
    // Starts at a value no search area gives, so the checks below show that it was really written.
    double radiusSquared = -1;
    struct Case {
        const char* layer;
        const char* type;
        int32_t radius;
    };
    // The half side of the square depends on the feature type. The last row has a type without a
    // radius of its own and gets 32000, the same as a village.
    const Case cases[] = {
        {"place", "vil", 32000},   {"place", "tow", 160000}, {"place", "cit", 320000},
        {"postcode", "pco", 1600}, {"shops", "caf", 32000},
    };
    for (const Case& c : cases) {
        MapObject& area = s.db.Add(c.layer, MapObjectType::Point, {{1000, -1000}}, u"Nowhere"sv);
        area.SetFeatureInfo(Type(c.type));
        StreetSearchArea(&s.dataBases, area, outline, rect, radiusSquared);
        EXPECT_EQ(rect, Rect(1000 - c.radius, -1000 - c.radius, 1000 + c.radius, -1000 + c.radius)) << c.type;
        // The product is formed in double because 320000 * 320000 does not fit in 32 bits. A value
        // above 0 tells that the area is a circle inside the square.
        EXPECT_EQ(radiusSquared, double(c.radius) * c.radius);
        EXPECT_EQ(outline.Bounds(), rect);
    }
    // Near the end of the coordinate range the square is cut there.
    MapObject& edge = s.db.Add("place", MapObjectType::Point, {{INT32_MAX - 5, INT32_MIN + 5}}, u"Edge"sv);
    edge.SetFeatureInfo(Type("cit"));
    StreetSearchArea(&s.dataBases, edge, outline, rect, radiusSquared);
    EXPECT_EQ(rect, Rect(INT32_MAX - 5 - 320000, INT32_MIN, INT32_MAX, INT32_MIN + 5 + 320000));

    // The boundary of the smallest sub-type from 6 to 99 named like the settlement.
    MapObject& village = s.db.Add("place", MapObjectType::Point, {{50, 50}}, u"Ashby"sv);
    village.SetFeatureInfo(Type("vil"));
    // Adds a square boundary around the origin with half side d. Each call below uses a different
    // d, so the resulting rectangle tells which boundary was chosen.
    const auto boundary = [&](const char* layer, int32_t d, std::u16string_view name, uint32_t subType) {
        s.db.Add(layer, MapObjectType::Polygon, {{-d, -d}, {d, -d}, {d, d}, {-d, d}}, name)
            .SetFeatureInfo(Type("bou", subType));
    };
    // Only 800 and 700 tie for the smallest allowed sub-type. 1000 loses with sub-type 8, 600 and
    // 500 lie outside 6 to 99, 400 has another name, and 300 is in a layer that does not supply
    // the boundary.
    boundary("boundary/minor", 1000, u"Ashby", 8);
    boundary("boundary/minor", 800, u"Ashby", 6);
    boundary("boundary/minor", 700, u"Ashby", 6);
    boundary("boundary/minor", 600, u"Ashby", 5);
    boundary("boundary/minor", 500, u"Ashby", 100);
    boundary("boundary/minor", 400, u"Ashbury", 7);
    boundary("boundary/major", 300, u"Ashby", 6);
    StreetSearchArea(&s.dataBases, village, outline, rect, radiusSquared);
    EXPECT_EQ(rect, Rect(-800, -800, 800, 800));  // the first of the two of sub-type 6
    // 0 means that the outline alone bounds the area, with no circle to test against.
    EXPECT_EQ(radiusSquared, 0);
    // Without the list, no boundary is looked for.
    StreetSearchArea(nullptr, village, outline, rect, radiusSquared);
    EXPECT_EQ(rect, Rect(50 - 32000, 50 - 32000, 50 + 32000, 50 + 32000));

    // A polygon of more than 64 points gets its notches bridged: a comb of 40 teeth.
    std::vector<Point> comb;
    // Each tooth is 50 wide at y = 1000, followed by a notch 50 wide down to y = 700. That makes
    // 40 * 4 + 2 = 162 points with the two closing corners, well above 64.
    for (int i = 0; i < 40; ++i) {
        comb.push_back({i * 100, 1000});
        comb.push_back({i * 100 + 50, 1000});
        comb.push_back({i * 100 + 50, 700});
        comb.push_back({i * 100 + 100, 700});
    }
    comb.push_back({4000, 0});
    comb.push_back({0, 0});
    auto polygon = MakeOnCurveMapObject(nullptr, MapObjectType::Polygon, nullptr, 99, 0);
    polygon->AppendContour().SetClosed(true);
    for (const Point& p : comb) polygon->Contours().back().AppendPoint(OutlinePoint(p));
    StreetSearchArea(&s.dataBases, *polygon, outline, rect, radiusSquared);
    EXPECT_EQ(rect, Rect(0, 0, 4000, 1000));
    EXPECT_EQ(radiusSquared, 0);
    EXPECT_LT(outline.PointCount(), comb.size());
    // The first notch spans x = 50 to 100 above y = 700, so this point was outside the polygon as
    // drawn.
    EXPECT_TRUE(outline.Contains(75, 850));  // inside a notch, now bridged
}

TEST(StreetFind, StreetsInAnArea) {
    Streets s;
    MapObject& village = s.db.Add("place", MapObjectType::Point, {{0, 0}}, u"Ashby"sv, 1);
    village.SetFeatureInfo(Type("vil"));
    // The name is a plain terminated string, so these roads carry a label and no attributes.
    const auto road = [&](std::initializer_list<Point> points, const char16_t* name, FeatureType type, uint64_t id) {
        s.db.Add("roads", MapObjectType::Line, points, name, id).SetFeatureInfo(Road(type));
    };
    road({{-100, 0}, {100, 0}}, u"High Street", 4, 10);
    road({{-100, 10}, {100, 10}}, u"High Street", 0, 11);           // motorway
    road({{-100, 20}, {100, 20}}, u"High Street", 1, 12);           // motorway link
    road({{-100, 30}, {100, 30}}, u"", 4, 13);                      // unnamed
    road({{32000, 0}, {33000, 0}}, u"High Street", 4, 14);          // touches the square's edge
    // The nearest end is about 41000 from the village, beyond the radius of 32000, although both
    // of its coordinates are below that.
    road({{29000, 29000}, {31000, 31000}}, u"High Street", 4, 15);  // in the square, out of the circle
    road({{-100, 40}, {100, 40}}, u"Hihg Street", 4, 16);           // fuzzy
    road({{-100, 50}, {100, 50}}, u"High Street East", 12, 17);     // whole words
    road({{20000, 0}, {20000, 10}}, u"High Street", 22, 18);        // pedestrian, in the circle
    // Found in spite of its layer: the road type makes it a street, not the layer name.
    s.db.Add("shops", MapObjectType::Point, {{0, 0}}, u"High Street"sv, 19).SetFeatureInfo(Road(4));
    using V = std::vector<uint64_t>;
    const String street("high street");
    // Missing are 11 and 12 as motorway types, 13 without a name, 14 and 15 outside the circle,
    // and 16, which is misspelt and appears only with the fuzzy flag below.
    EXPECT_EQ(SortedIds(FindStreetObjectsInArea(s.dataBases, village, kExact, street, TClipRegion())),
              (V{10, 17, 18, 19}));
    EXPECT_EQ(SortedIds(FindStreetObjectsInArea(s.dataBases, village, kFuzzy, street, TClipRegion())),
              (V{10, 16, 17, 18, 19}));
    // Cut to the clip; a clip that leaves nothing finds nothing.
    EXPECT_EQ(SortedIds(FindStreetObjectsInArea(s.dataBases, village, kExact, street,
                                                TClipRegion(Rect(10000, -5, 30000, 5)))),
              (V{18}));
    EXPECT_EQ(SortedIds(FindStreetObjectsInArea(s.dataBases, village, kExact, street,
                                                TClipRegion(Rect(40000, 40000, 50000, 50000)))),
              V{});

    // In a polygon area a road counts only with a point inside it.
    MapObject& park =
        s.db.Add("parks", MapObjectType::Polygon, {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, u"Park"sv, 2);
    park.SetFeatureInfo(Type("par"));
    // Both ends are outside the square of half side 50, and crossing it is not enough. The next
    // road takes the same way but has a point at the centre.
    road({{-200, -5}, {200, 5}}, u"Cross Road", 4, 20);  // crosses it, no point inside
    road({{-200, -5}, {0, 0}, {200, 5}}, u"Cross Road", 4, 21);
    EXPECT_EQ(SortedIds(FindStreetObjectsInArea(s.dataBases, park, kExact, String("Cross Road"), TClipRegion())),
              (V{21}));
}

TEST(StreetFind, StreetsByPlaceAndPostcode) {
    // The finder is shared by the whole process, so the previous one is kept here and put back at
    // the end for the tests that follow.
    MStreetAreaFinder* const before = SetStreetAreaFinder(nullptr);
    Streets s;
    s.db.Add("place", MapObjectType::Point, {{0, 0}}, u"Ashby"sv, 1).SetFeatureInfo(Type("vil"));          // 31
    s.db.Add("place", MapObjectType::Point, {{100, 0}}, u"Ashby"sv, 2).SetFeatureInfo(Type("tow"));        // 35
    s.db.Add("place", MapObjectType::Point, {{200, 0}}, u"Ashby Parva"sv, 3).SetFeatureInfo(Type("ham"));  // 26
    s.db.Add("postcode", MapObjectType::Point, {{50, 0}}, u"\0pco=AB1"sv, 4).SetFeatureInfo(Type("pco"));  // 27
    s.db.Add("roads", MapObjectType::Line, {{0, 10}, {100, 10}}, u"High Street"sv, 10).SetFeatureInfo(Road(4));
    s.db.Add("roads", MapObjectType::Line, {{0, 20}, {100, 20}}, u"High Street East"sv, 11).SetFeatureInfo(Road(4));
    const String street("High Street");
    // Without the finder the general street search cannot run.
    EXPECT_EQ(CodeOf([&] {
                  FindStreetObjects(s.dataBases, street, String("Ashby"), Text(), kExact, TClipRegion(), nullptr);
              }),
              uint32_t(ErrorCode::Unimplemented));
    InstallStreetAreaFinder();
    const auto found =
        FindStreetObjects(s.dataBases, street, String("Ashby"), String("AB1"), kExact, TClipRegion(), nullptr);
    // Each street once, with its best score: the whole name in the town (v = 4, t = 35).
    ASSERT_EQ(found.size(), 2u);
    // The better score comes first. It is (4 * v + 2 * s) * 256 + t, with v the grade of the place
    // name, s that of the street name and t a number for the type of the area. Here (16 + 8) * 256
    // + 35 = 6179; the village would give 6175, so t settles which area counts.
    EXPECT_EQ(found[0]->Id(), 10u);
    EXPECT_EQ(found[0]->UserData(), (4 * 4 + 2 * 4) * 256 + 35);
    EXPECT_EQ(found[1]->Id(), 11u);
    // "High Street" is only part of this name, so s is 3 and the score is 22 * 256 + 35 = 5667.
    EXPECT_EQ(found[1]->UserData(), (4 * 4 + 2 * 3) * 256 + 35);
    // Nothing without a street, or without a place and a postcode.
    EXPECT_TRUE(
        FindStreetObjects(s.dataBases, Text(), String("Ashby"), Text(), kExact, TClipRegion(), nullptr).empty());
    EXPECT_TRUE(FindStreetObjects(s.dataBases, street, Text(), Text(), kExact, TClipRegion(), nullptr).empty());
    // A postcode area alone: the postcode object does not match the place text (v = 0).
    const auto byPostcode =
        FindStreetObjects(s.dataBases, street, Text(), String("AB1"), kExact, TClipRegion(), nullptr);
    ASSERT_EQ(byPostcode.size(), 2u);
    // Only the street name and the area type count: 8 * 256 + 27 = 2075.
    EXPECT_EQ(byPostcode[0]->UserData(), (2 * 4) * 256 + 27);
    SetStreetAreaFinder(before);
}

namespace {

// A database whose street search reports a street found in an area that is gone.
class CLostAreaDataBase final : public CMapDataBase {
public:
    // The code that LoadObject throws. The test changes it between two searches to tell a missing
    // area from a damaged one.
    uint32_t loadError = ErrorCode::NotFound;
    std::unique_ptr<CMapDataContext> CreateContext() override { return iInner.CreateContext(); }
    std::unique_ptr<MapObject> LoadObject(uint64_t) override { throw Result(loadError); }
    // Answers the street search itself, so the test works without an installed street area finder.
    std::vector<std::unique_ptr<MapObject>> FindStreetsInPlaceOrPostcode(const MString&, const MString&, const MString&,
                                                                         TCompareFlags, const TClipRegion&) override {
        std::vector<std::unique_ptr<MapObject>> streets;
        auto street = MakeOnCurveMapObject(nullptr, MapObjectType::Line, nullptr, 5, 999);
        street->SetLabel(Text(u"High Street"));
        streets.push_back(std::move(street));
        return streets;
    }

private:
    // Serves only to create the data context.
    CTestMapDataBase iInner;
};

}  // namespace

TEST(StreetFind, AnAreaThatCannotBeLoadedDoesNotMatch) {
    CLostAreaDataBase db;
    CMapDataBase* list[1] = {&db};
    const auto found =
        FindStreetObjects(list, String("High Street"), String("Ashby"), Text(), kExact, TClipRegion(), nullptr);
    ASSERT_EQ(found.size(), 1u);
    // A missing area is tolerated: the street stays in the result and scores 2048 by its own name
    // alone.
    EXPECT_EQ(found[0]->UserData(), 2 * 4 * 256);  // v = 0, t = 0
    // Any other load error is not taken for a missing area, here Corrupt: it ends the search and
    // reaches the caller.
    db.loadError = ErrorCode::Corrupt;
    EXPECT_EQ(CodeOf([&] {
                  FindStreetObjects(list, String("High Street"), String("Ashby"), Text(), kExact, TClipRegion(),
                                    nullptr);
              }),
              uint32_t(ErrorCode::Corrupt));
}
