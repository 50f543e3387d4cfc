/*
 * Tests the object search of the map database: by layer, clip, condition and distance from a
 * point, with or without an excluded area, and across all layers. Most tests fill a database with
 * the same six objects and compare the ids that reach a callback, so both the selection and its
 * order are checked. The callback's answer decides whether the current layer goes on. The last
 * test measures distances from a point to objects and compares them with a formula on the sphere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestMapDataBase.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Three layers; object ids 1 to 6 in insertion order.
void Fill(CTestMapDataBase& db) {
    using namespace std::string_view_literals;
    // The label comes first and the attributes follow as key=value, separated by NUL characters.
    // The sv suffix is needed because a plain literal would be cut at the first NUL.
    db.Add("roads", MapObjectType::Line, {{0, 0}, {10, 0}}, u"Main\0ref=A1"sv);         // 1
    db.Add("roads", MapObjectType::Line, {{100, 100}, {110, 100}}, u"Side\0ref=B2"sv);  // 2
    db.Add("water", MapObjectType::Polygon, {{0, 0}, {10, 0}, {10, 10}}, u"Lake");        // 3
    db.Add("roads", MapObjectType::Line, {{200, 0}, {210, 0}}, u"Long\0ref=A1"sv);       // 4
    db.Add("places", MapObjectType::Point, {{5, 5}}, u"Town");                    // 5
    db.Add("water", MapObjectType::Polygon, {{300, 300}, {310, 300}, {310, 310}}, u"Pond");  // 6
}

// The ids found, in order.
struct TCollector {
    std::vector<uint64_t> ids;
    // The callback answers false once this many ids are in, so 1 stops after the first object. The
    // default never stops a search.
    size_t stopAfter = SIZE_MAX;
    // The returned callback refers to this collector, which must stay in place until the search is
    // over. The found objects are destroyed as soon as their id is noted.
    MapObjectCallback Callback() {
        return [this](std::unique_ptr<MapObject> object) {
            ids.push_back(object->Id());
            return ids.size() < stopAfter;
        };
    }
};

// An empty rectangle means no limit, not an empty search area.
const TClipRegion kEverything{Rect()};

// A null condition passes no condition at all, whereas "" passes a pointer to an empty string. The
// tests need both forms, since they must find the same objects.
std::vector<uint64_t> Find(CTestMapDataBase& db, const char* layer, const TClipRegion& clip,
                           const char* condition = nullptr) {
    TCollector found;
    const String c(condition ? condition : "");
    db.FindObjects(String(layer), clip, found.Callback(), condition ? &c : nullptr);
    return found.ids;
}

}  // namespace

TEST(FindObjects, OneLayerByClipAndCondition) {
    CTestMapDataBase db;
    Fill(db);
    using Ids = std::vector<uint64_t>;
    EXPECT_EQ(Find(db, "roads", kEverything), (Ids{1, 2, 4}));
    // The clip ends at 105, so it takes in the start of road 2 at (100, 100) but not road 4, which
    // begins at x = 200. An object need not lie wholly inside.
    EXPECT_EQ(Find(db, "roads", TClipRegion(Rect(-5, -5, 105, 105))), (Ids{1, 2}));
    EXPECT_EQ(Find(db, "roads", TClipRegion(Rect(300, 300, 400, 400))), Ids{});
    EXPECT_EQ(Find(db, "rivers", kEverything), Ids{});
    EXPECT_EQ(Find(db, "Roads", kEverything), Ids{});
    EXPECT_EQ(Find(db, "roads", kEverything, "ref == 'A1'"), (Ids{1, 4}));
    EXPECT_EQ(Find(db, "roads", kEverything, ""), (Ids{1, 2, 4}));

    // Three roads would match, but the first false answer ends the search.
    TCollector firstOnly;
    firstOnly.stopAfter = 1;
    db.FindObjects(String("roads"), kEverything, firstOnly.Callback());
    EXPECT_EQ(firstOnly.ids, Ids{1});

    std::vector<std::unique_ptr<MapObject>> into;
    db.FindObjectsInto(String("water"), kEverything, into);
    db.FindObjectsInto(String("roads"), TClipRegion(Rect(0, 0, 20, 20)), into);
    ASSERT_EQ(into.size(), 3u);  // appended, never cleared
    EXPECT_EQ(into[0]->Id(), 3u);
    EXPECT_EQ(into[2]->Id(), 1u);
    EXPECT_EQ(into[2]->UserData(), -1);  // no condition matched it
}

// The condition is parsed before a context is made, so a syntax error costs no data access and
// leaves no search half done.
TEST(FindObjects, ABadConditionFailsBeforeAnyContext) {
    CTestMapDataBase db;
    Fill(db);
    EXPECT_EQ(CodeOf([&] { Find(db, "roads", kEverything, "ref == "); }), ErrorCode::Corrupt);
    EXPECT_EQ(db.contextsMade, 0);
}

TEST(FindObjects, NearAPoint) {
    CTestMapDataBase db;
    Fill(db);
    TCollector found;
    // Road 2 runs along y = 100, exactly 5 below the point, so touching the limit counts as near.
    db.FindObjectsNear(String("roads"), Point(105, 105), 5, found.Callback());
    EXPECT_EQ(found.ids, std::vector<uint64_t>{2});
    found.ids.clear();
    // The point lies on the slanting edge of polygon 3, and point object 5 is at the same place.
    // Road 1 at y = 0 is out of reach. Ids come in layer order, water before places.
    db.FindObjectsNearInAllLayers(Point(5, 5), 1, found.Callback());
    EXPECT_EQ(found.ids, (std::vector<uint64_t>{3, 5}));
    found.ids.clear();
    // x + INT32_MAX would overflow and is held at the limit. In y the search reaches from
    // INT32_MIN up to -1, so even the roads at y = 0 are outside; a wrapped rectangle could have
    // found them.
    db.FindObjectsNear(String("roads"), Point(INT32_MAX, INT32_MIN), INT32_MAX, found.Callback());  // saturates
    EXPECT_EQ(found.ids, std::vector<uint64_t>{});
}

TEST(FindObjects, ExcludedAreaIsLeftOut) {
    CTestMapDataBase db;
    Fill(db);
    db.SetExtent(Rect(-1000, -1000, 1000, 1000));
    // The area covers objects 1, 2, 3 and 5, leaving 4 and 6 outside. Setting it has no effect
    // until it is no longer ignored.
    db.SetExcludedArea(Outline(Rect(-50, -50, 150, 150)));
    using Ids = std::vector<uint64_t>;
    EXPECT_EQ(Find(db, "roads", kEverything), (Ids{1, 2, 4}));  // ignored by default
    db.SetExcludedAreaIgnored(false);

    // A clip wholly inside the excluded area searches nothing at all.
    db.contextsMade = 0;
    // The counter was reset just before because the earlier search made contexts. Zero now shows
    // that the empty remainder is noticed before the data is opened.
    EXPECT_EQ(Find(db, "roads", TClipRegion(Rect(0, 0, 20, 20))), Ids{});
    EXPECT_EQ(db.contextsMade, 0);
    // A clip reaching outside finds what lies outside.
    EXPECT_EQ(Find(db, "roads", TClipRegion(Rect(100, -10, 220, 10))), Ids{4});
    // So does the whole database.
    EXPECT_EQ(Find(db, "roads", kEverything), Ids{4});
    EXPECT_EQ(Find(db, "water", kEverything), Ids{6});
}

TEST(FindObjects, AllLayersInOrderEachStoppedAlone) {
    CTestMapDataBase db;
    Fill(db);
    TCollector all;
    db.FindObjectsInAllLayers(kEverything, all.Callback());
    // Layers come in the order of their first use (roads, water, places), and the objects of a
    // layer in insertion order. That is why 4 precedes 3.
    EXPECT_EQ(all.ids, (std::vector<uint64_t>{1, 2, 4, 3, 6, 5}));

    // A callback that always answers false gets at most one object per layer.
    std::vector<uint64_t> ids;
    db.FindObjectsInAllLayers(kEverything, [&](std::unique_ptr<MapObject> o) {
        ids.push_back(o->Id());
        return false;
    });
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 3, 5}));

    // Layers that appear during the search are searched too.
    CTestMapDataBase growing;
    // The number of layers has to be read again as the search goes on. A count taken at the start
    // would miss the layer added from inside the callback.
    growing.Add("roads", MapObjectType::Line, {{0, 0}, {1, 1}});
    std::vector<std::string> layers;
    growing.FindObjectsInAllLayers(kEverything, [&](std::unique_ptr<MapObject> o) {
        layers.push_back(o->LayerNameText().ToUtf8());
        if (layers.size() == 1) {
            // Another user of the data adds a layer with an object.
            auto rail = MakeOnCurveMapObject(std::make_shared<String>("rail"), MapObjectType::Line, nullptr, 9, 0);
            rail->AppendContour().AppendPoint(OutlinePoint(2, 2));
            // The object is stored before its layer is announced, so the layer already has content
            // when the search reaches it.
            growing.Store(std::move(rail));
            growing.pendingLayers = {String("rail")};
        }
        return true;
    });
    EXPECT_EQ(layers, (std::vector<std::string>{"roads", "rail"}));
}

namespace {

// The reference formula on the sphere, in degrees.
double Spherical(double lon1, double lat1, double lon2, double lat2) {
    // Turns degrees into radians.
    const double r = 0.017453292519943295;
    const double c = std::cos((lon2 - lon1) * r) * std::cos(lat1 * r) * std::cos(lat2 * r) +
                     std::sin(lat1 * r) * std::sin(lat2 * r);
    // For equal or nearly equal points rounding can push the cosine slightly above 1, where acos
    // gives NaN, so such pairs count as distance zero.
    return c >= 1 ? 0 : std::acos(c) * 6378137.0;
}

// A map object of a type no map source makes.
class CStrangeObject final : public MapObject {
public:
    // The value 7 is outside the handled types, so a distance query runs into its fallback and
    // must report Corrupt. The overrides below exist so that the class can be instantiated.
    CStrangeObject() : MapObject(nullptr, MapObjectType(7)) {}
    size_t ContourCount() const override { return 0; }
    ContourView Contour(size_t) const override { return ContourView(); }
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return Text(); }
    WritableContourView WritableContour(size_t) override { throw Result(ErrorCode::Unimplemented); }
};

}  // namespace

// The nearest point is found in map units, rounded to whole units and then measured on a sphere.
// Inside a polygon the distance is zero. With one map unit to the degree the rounding is large
// enough to see.
TEST(FindObjects, DistanceToObject) {
    CTestMapDataBase db;
    db.SetProjection(DegreeProjection());  // map units are degrees
    const MapObject& square = db.Add("water", MapObjectType::Polygon, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const MapObject& line = db.Add("roads", MapObjectType::Line, {{0, -1}, {0, 1}});
    const MapObject& diagonal = db.Add("roads", MapObjectType::Line, {{0, 0}, {10, 10}});
    const MapObject& places = db.Add("places", MapObjectType::Point, {{3, 0}});
    // Gives the places object a second point at (0, 5). It relies on that object being the last
    // one added, so no Add may come between.
    static_cast<COnCurveMapObject&>(*db.objects.back()).AppendContour().AppendPoint(OutlinePoint(0, 5));

    struct Case {
        Point point;
        const MapObject* object;
        double expected;
    };
    // For (10, 1) and the diagonal, the foot of the perpendicular is (5.5, 5.5), which rounds to
    // (6, 6). For (-1, 1) the nearest edge of the square runs from its last point back to its
    // first, an edge that is not stored as a point pair.
    const Case cases[] = {
        {{1, 1}, &square, 0},                                 // inside
        {{0, 1}, &square, 0},                                 // on the edge
        {{0, 1}, &line, 0},                                   // on the line
        {{1, 0}, &line, Spherical(1, 0, 0, 0)},               //
        {{-1, 1}, &square, Spherical(-1, 1, 0, 1)},           // to the closing edge
        {{4, 0}, &square, Spherical(4, 0, 2, 0)},             //
        {{10, 1}, &diagonal, Spherical(10, 1, 6, 6)},         // the nearest point (5.5, 5.5) is rounded
        {{0, 0}, &places, Spherical(0, 0, 3, 0)},             // the nearest of the points
        {{0, 4}, &places, Spherical(0, 4, 0, 5)},             //
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(db.DistanceToObject(c.point, *c.object), c.expected, 1e-6) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(CodeOf([&] { db.DistanceToObject(Point(0, 0), CStrangeObject()); }), ErrorCode::Corrupt);
}
