// The map object store: gathering by layer name, region, level and style, lending the
// arena, the label order; objects per layer and rectangle against GDAL's ogrinfo.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ExternalTool.h"
#include "Ovm1RandomMap.h"
#include "StubMapView.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ViewTransform.h"
#include "graphics/mapdraw/MapStore.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"
#include "style/Icon.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;

namespace {

// One object the fake database gives: its layer, kind, level and condition number.
struct TFakeObject {
    // The defaults let a test write just {u"a"}: a point on level 0 with condition number -1. The
    // constructor also serves the emplace_back calls further down.
    TFakeObject(std::u16string aLayer, MapObjectType aType = MapObjectType::Point, int32_t aLevel = 0,
                int64_t aStyle = -1, Point aAt = Point())
        : layer(std::move(aLayer)), type(aType), level(aLevel), style(aStyle), at(aAt) {}

    std::u16string layer;
    MapObjectType type = MapObjectType::Point;
    int32_t level = 0;
    // Passed on as the object's user data. The filing test expects condition n to land in style n
    // + 1, and a negative or too large number in style 0, the layer's own.
    int64_t style = -1;
    Point at;
};

// Puts the low four bits of the level into bits 2 to 5 of the feature value. Level -1 becomes 15
// and is expected back from the store as -1, so the four bits act as a signed number and test
// levels must stay within -8 to 7.
FeatureInfo AtLevel(int32_t level) {
    return FeatureInfo::FromValue(FeatureInfo::DefaultValue | (uint32_t(level & 15) << 2));
}

// A database that records every query and gives the objects of the queried layer name.
class TFakeDataBase : public CMapDataBase {
public:
    struct TQueryRecord {
        std::u16string layer;
        Rect bounds;
        int32_t clipMode;
    };

    TFakeDataBase(std::vector<std::u16string> layers, Rect extent) {
        for (const auto& name : layers) AddLayer(Text(name.c_str()));
        SetExtent(extent);
    }

    // Read when a query starts, so a test must fill it before it builds the store.
    std::vector<TFakeObject> objects;
    std::vector<TQueryRecord> queries;
    std::vector<TArena*> arenasSeen;  // at each UseArena
    // Makes the first call to Next throw, even when no object matches the query.
    bool throwInNext = false;

    // Notes the arena in force at each call, null included, so that a test can tell an arena lent
    // and taken back from one that was not lent at all.
    void UseArena() override { arenasSeen.push_back(Arena()); }
    std::unique_ptr<CMapDataContext> CreateContext() override;
};

// Answers one query at a time: Start notes the query and collects the matching objects, then Next
// hands them out until it returns null. It keeps a reference to its database, which must outlive
// it.
class TFakeContext : public CMapDataContext {
public:
    explicit TFakeContext(TFakeDataBase& dataBase) : iDataBase(dataBase) {}

    // Matches the layer name exactly and ignores the bounds, which are only recorded. Every object
    // of the layer is therefore delivered whatever the clip, and tests of the region must look at
    // the queries, not at the objects.
    bool Start() override {
        const std::u16string layer(Query().layer->View());
        iDataBase.queries.push_back({layer, Query().clip.bounds, Query().clipMode});
        iPending.clear();
        for (const TFakeObject& o : iDataBase.objects) {
            if (o.layer == layer) iPending.push_back(o);
        }
        // Next takes from the back of the vector, so reversing here keeps the order in which the
        // test listed the objects; the filing test relies on it.
        std::reverse(iPending.begin(), iPending.end());
        return true;
    }
    std::unique_ptr<MapObject> Next() override {
        if (iDataBase.throwInNext) throw Result(ErrorCode::Corrupt);
        if (iPending.empty()) return nullptr;
        // A copy, because pop_back destroys the element on the next line.
        const TFakeObject o = iPending.back();
        iPending.pop_back();
        auto name = std::make_shared<String>(Text(o.layer.c_str()));
        std::unique_ptr<CBasicMapObject> object;
        if (o.type == MapObjectType::Point) {
            object = std::make_unique<CBasicMapObject>(o.at, name, nullptr, 0, 0);
        } else {
            object = std::make_unique<CBasicMapObject>(name, o.type);
            Contour& c = object->AppendContour();
            // Three points on a curve, not on one line: from (2, 2) they are (2, 2), (3, 3) and
            // (4, 6). The first is the object's own position, which lets tests recognise the
            // object by its first x.
            for (int i = 0; i < 3; ++i) c.AppendPoint(OutlinePoint(o.at.x + i, o.at.y + i * i));
            c.SetClosed(o.type == MapObjectType::Polygon);
        }
        object->SetFeatureInfo(AtLevel(o.level));
        object->SetUserData(o.style);
        return object;
    }

private:
    TFakeDataBase& iDataBase;
    std::vector<TFakeObject> iPending;
};

// Defined down here because make_unique needs the complete TFakeContext, which in turn uses the
// members of TFakeDataBase.
std::unique_ptr<CMapDataContext> TFakeDataBase::CreateContext() { return std::make_unique<TFakeContext>(*this); }

// A style of named layers, each with the given number of plain conditions (never met).
std::shared_ptr<CMapStyle> MakeStyle(std::initializer_list<std::pair<const char16_t*, int>> layers) {
    auto style = std::make_shared<CMapStyle>();
    for (const auto& [name, conditions] : layers) {
        auto layer = std::make_unique<TLayerStyle>(String(Text(name)));
        // Each condition adds one style after the layer's own, so two conditions give styles 0, 1
        // and 2. The fake objects pick one by number through their user data, not by having the
        // condition evaluated.
        for (int i = 0; i < conditions; ++i) {
            auto condition = std::make_unique<TConditionalStyle>(0, layer->style);
            condition->SetCondition(Text(u"@ == 3"));
            layer->AddCondition(std::move(condition));
        }
        style->layers.push_back(std::move(layer));
    }
    return style;
}

// An icon that reaches radius pixels from its hot spot.
class TRoundIcon : public CIcon {
public:
    // Only the size matters to these tests, so drawing and overlap tests do nothing, and both
    // Bounds and MaxRadius follow from the radius.
    explicit TRoundIcon(int32_t radius) : iRadius(radius) {}
    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-iRadius, -iRadius, iRadius, iRadius); }
    double MaxRadius() override { return iRadius; }
    int32_t DrawTransformed(const TIconDrawParam&, const TAffineTransform&) override { return 0; }
    double PathStartOffset() override { return 0; }

private:
    int32_t iRadius;
};

TFakeDataBase& AddFake(CMapDataBaseArray& array, std::vector<std::u16string> layers,
                       Rect extent = Rect(0, 0, 1000, 1000)) {
    // The cast holds because the array hands back the very database just added. The array owns it,
    // so the reference is good only while the array lives.
    return static_cast<TFakeDataBase&>(array.Add(std::make_unique<TFakeDataBase>(std::move(layers), extent)));
}

// Keeps repeats and order, since a name read twice, once through "*" and once by itself, must show
// up twice.
std::vector<std::u16string> QueriedLayers(const TFakeDataBase& db) {
    std::vector<std::u16string> names;
    for (const auto& q : db.queries) names.push_back(q.layer);
    return names;
}

}  // namespace

TEST(MapStore, LayerNamesFileUnderTheirStyleLayer) {
    // "*" is read under every style layer's name; "water" takes water and water/river,
    // not waterway; layers and maps switched off are not read.
    struct Case {
        const char* disabledLayer;
        bool mapDisabled;
        // Names in the order they are queried, style layer by style layer. With nothing disabled,
        // "water" comes once from "*" and once from the layer of that name, then water/river, and
        // last "land", which only "*" supplies.
        std::vector<std::u16string> expected;
    } cases[] = {
        {"", false, {u"water", u"water", u"water/river", u"land"}},
        {"water/river", false, {u"water", u"water", u"land"}},
        {"water", false, {u"water/river", u"land"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disabledLayer);
        CMapDataBaseArray array;
        TFakeDataBase& db = AddFake(array, {u"*", u"water", u"water/river", u"waterway"});
        // The handle that DisableMap(7) below refers to; the two numbers must agree.
        db.SetHandle(7);
        db.objects = {{u"water", MapObjectType::Polygon}, {u"water/river", MapObjectType::Line},
                      {u"waterway", MapObjectType::Line}, {u"land", MapObjectType::Polygon}};
        CMapDrawParam param;
        if (*c.disabledLayer) param.DisableLayer(String(c.disabledLayer));
        if (c.mapDisabled) param.DisableMap(7);
        CMapStore store(&array, &param, MakeStyle({{u"water", 0}, {u"land", 0}}), RectFP(0, 0, 100, 100), false);
        EXPECT_EQ(QueriedLayers(db), c.expected);
        size_t count = 0;
        for (const auto& level : store.Levels()) {
            for (const auto& layer : level.layers) {
                for (const auto& list : layer->lists) {
                    for (const auto& object : list) {
                        ++count;
                        // Nothing of waterway, everything under the style layer named by it.
                        const std::u16string name(object->LayerNameText().View());
                        EXPECT_EQ(layer->styleLayerIndex, name == u"land" ? 1u : 0u) << std::string(name.begin(), name.end());
                    }
                }
            }
        }
        // Each queried name has exactly one object in the fake, so there must be as many filed
        // objects as queries. In the first case that is 4, with the water polygon delivered twice.
        EXPECT_EQ(count, c.expected.size());
    }
}

TEST(MapStore, RegionPerDatabase) {
    // An empty clip with an excluded area in force reads "map-border" over the extended
    // bounds and other layers over the extent, clipped (mode 1); without one the clip
    // goes unchanged; a database whose extended bounds miss the clip is not read.
    const Rect extent(0, 0, 100, 50);
    Outline excluded(Rect(10, 10, 20, 20));
    struct Case {
        // Expected bounds are the clip rounded to whole units, halves away from zero: 0.4 gives 0,
        // -0.5 gives -1, 30.5 gives 31 and 40.49 gives 40.
        RectFP clip;
        bool excludedArea;
        Rect border, roads;
        int32_t clipMode;
        size_t queries;
    } cases[] = {
        {RectFP(), true, Rect(-100, -100, 200, 150), extent, 1, 2},
        {RectFP(), false, Rect(), Rect(), 0, 2},
        {RectFP(0.4, -0.5, 30.5, 40.49), true, Rect(0, -1, 31, 40), Rect(0, -1, 31, 40), 1, 2},
        {RectFP(0.4, -0.5, 30.5, 40.49), false, Rect(0, -1, 31, 40), Rect(0, -1, 31, 40), 0, 2},
        {RectFP(200, 150, 300, 300), false, Rect(), Rect(), 0, 0},  // touches the extended bounds only
        {RectFP(199, 149, 300, 300), false, Rect(199, 149, 300, 300), Rect(199, 149, 300, 300), 0, 2},
    };
    for (const Case& c : cases) {
        CMapDataBaseArray array;
        TFakeDataBase& db = AddFake(array, {u"map-border", u"roads"}, extent);
        if (c.excludedArea) {
            db.SetExcludedArea(excluded);
            db.SetExcludedAreaIgnored(false);
        }
        CMapStore store(&array, nullptr, MakeStyle({{u"map-border", 0}, {u"roads", 0}}), c.clip, false);
        // Must stop the test on a mismatch, because the checks below index the first two queries.
        ASSERT_EQ(db.queries.size(), c.queries);
        if (!c.queries) continue;
        // The border is query 0 and the roads query 1 because the style lists its layers in that
        // order.
        EXPECT_EQ(db.queries[0].bounds, c.border);
        EXPECT_EQ(db.queries[1].bounds, c.roads);
        EXPECT_EQ(db.queries[0].clipMode, c.clipMode);
    }

    // An excluded area covering the whole clip leaves nothing to read.
    CMapDataBaseArray array;
    TFakeDataBase& db = AddFake(array, {u"roads"}, extent);
    db.SetExcludedArea(Outline(Rect(-10, -10, 500, 500)));
    db.SetExcludedAreaIgnored(false);
    CMapStore store(&array, nullptr, MakeStyle({{u"roads", 0}}), RectFP(0, 0, 50, 50), false);
    EXPECT_TRUE(db.queries.empty());
}

TEST(MapStore, FilesByLevelStyleAndKind) {
    CMapDataBaseArray array;
    TFakeDataBase& db = AddFake(array, {u"a", u"b"});
    db.SetFileType(FileType::MapFile);
    db.SetFormatVersion(3, 2);
    // The x coordinates 1 to 7 serve as identities in the final comparison, so they must stay
    // distinct.
    db.objects = {
        {u"a", MapObjectType::Point, 2, -1, {1, 1}},   {u"a", MapObjectType::Line, 0, 0, {2, 2}},
        {u"a", MapObjectType::Polygon, -1, 1, {3, 3}}, {u"a", MapObjectType::Point, 2, 7, {4, 4}},  // no such style
        {u"b", MapObjectType::Point, 0, -1, {5, 5}},   {u"a", MapObjectType::Point, 2, -1, {6, 6}},
        {u"b", MapObjectType::Array, 0, -5, {7, 7}},
    };
    CMapStore store(&array, nullptr, MakeStyle({{u"a", 2}, {u"b", 0}}), RectFP(), false);
    // The major version fills the low 16 bits and the minor version the high ones: 3 + 2 * 65536 =
    // 131075.
    EXPECT_EQ(store.Version(), 3 | (2 << 16));

    // Levels -1, 0, 2 in order, each with its layers by index.
    std::vector<int32_t> levels;
    for (const auto& level : store.Levels()) {
        levels.push_back(level.level);
        // Strictly increasing, so a style layer may not appear twice within one level either.
        for (size_t i = 1; i < level.layers.size(); ++i)
            EXPECT_LT(level.layers[i - 1]->styleLayerIndex, level.layers[i]->styleLayerIndex);
        for (const auto& layer : level.layers) {
            EXPECT_EQ(layer->level, level.level);
            EXPECT_EQ(layer->styleCount, layer->styleLayerIndex == 0 ? 3u : 1u);
            // Each style has four lists, one per object kind, and an object's place is 4 * style +
            // kind, with points at 0, lines at 1, polygons at 2 and arrays at 3. A line under
            // condition 0 is in style 1 and so at place 4 * 1 + 1 = 5.
            EXPECT_EQ(layer->lists.size(), 4 * layer->styleCount);
        }
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{-1, 0, 2}));

    // The first point coordinate of each object, by (level, layer, list place).
    std::map<std::tuple<int32_t, uint64_t, size_t>, std::vector<int32_t>> filed;
    for (const auto& level : store.Levels()) {
        for (const auto& layer : level.layers) {
            for (size_t place = 0; place < layer->lists.size(); ++place) {
                // A key comes into being only when a list holds an object, so an object filed in
                // the wrong place shows up as an extra key in the comparison.
                for (const auto& object : layer->lists[place])
                    filed[{level.level, layer->styleLayerIndex, place}].push_back(object->Contour(0).Point(0).x);
            }
        }
    }
    // Object 4 names condition 7 where the layer has only two, and object 7 names -5; both fall
    // back to style 0. The polygon with condition 1 is in style 2, at place 4 * 2 + 2 = 10.
    const std::map<std::tuple<int32_t, uint64_t, size_t>, std::vector<int32_t>> expected = {
        {{2, 0, 0}, {1, 4, 6}},  // style 0 points, in the order delivered
        {{0, 0, 5}, {2}},        // style 1 lines
        {{-1, 0, 10}, {3}},      // style 2 polygons
        {{0, 1, 0}, {5}},
        {{0, 1, 3}, {7}},
    };
    EXPECT_EQ(filed, expected);
}

TEST(MapStore, ThrowingDatabaseResetsEveryArena) {
    CMapDataBaseArray array;
    TFakeDataBase& first = AddFake(array, {u"a"});
    TFakeDataBase& second = AddFake(array, {u"a"});
    first.objects = {{u"a"}};
    second.objects = {{u"a"}};
    // Only the second database fails, yet the first must lose its arena too: the arena belongs to
    // a store whose construction did not finish, and a pointer left behind would dangle.
    second.throwInNext = true;
    try {
        CMapStore store(&array, nullptr, MakeStyle({{u"a", 0}}), RectFP(), true);
        ADD_FAILURE() << "no throw";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
    }
    for (TFakeDataBase* db : {&first, &second}) {
        EXPECT_EQ(db->Arena(), nullptr);
        // Two calls are expected, one when the arena is lent and one when it is withdrawn. A null
        // arena at the end would prove little by itself, as a database that was lent nothing ends
        // the same way.
        ASSERT_EQ(db->arenasSeen.size(), 2u);
        EXPECT_NE(db->arenasSeen[0], nullptr);
        EXPECT_EQ(db->arenasSeen[1], nullptr);
    }
}

TEST(MapStore, DrawingFormConvertsToDisplayUnits) {
    class TView : public OrvalisTest::TStubMapView {
    public:
        CMapDataBaseArray array;
        TViewTransform view;
        std::shared_ptr<CMapStyle> style = MakeStyle({{u"a", 0}});
        // The interface asks for a changeable array from a const method, hence the cast; the view
        // object itself is not const.
        CMapDataBaseArray& DataSet() const override { return const_cast<CMapDataBaseArray&>(array); }
        const TViewTransform& ViewTransform() const override { return view; }
        std::shared_ptr<CMapStyle> MapStyle() const override { return style; }
    } map;
    // Halves, flips y and shifts, so that neither coordinate of the test point keeps its value:
    // (10, 20) goes to (105, 190). A store that skipped the conversion would fail.
    const TAffineTransform t(0.5, 0, 0, -0.5, 100, 200);
    map.view.Set(0, &t);
    TFakeDataBase& db = AddFake(map.array, {u"a"});
    db.objects = {{u"a", MapObjectType::Point, 0, -1, {10, 20}}};
    CMapStore store(map, nullptr, RectFP(), true, 1);
    // For an empty clip without an excluded area, the constructor that takes the array asks for
    // mode 0, as tested above; this form, given 1 as its last argument, must ask for mode 1.
    EXPECT_EQ(db.queries.at(0).clipMode, 1);
    // The at() calls turn a missing level, layer or object into an exception, which fails the test
    // instead of reading out of bounds.
    const MapObject& object = *store.Levels().at(0).layers.at(0)->lists.at(0).at(0);
    Point expected;
    map.view.MapPointToDisplay(Point(10, 20), expected, true);
    EXPECT_EQ(object.Contour(0).Point(0).x, expected.x);
    EXPECT_EQ(object.Contour(0).Point(0).y, expected.y);
    // Checked while the store is still alive, so the arena has to be given back by the end of
    // construction, not in the destructor.
    EXPECT_EQ(db.Arena(), nullptr);
}

TEST(MapStore, LabelOrder) {
    // Layer 0 priority 5 with a condition of priority 3; layer 1 priority 3, at two
    // levels. Lower priority first, then layer, then style; equal ones by level.
    auto style = MakeStyle({{u"a", 1}, {u"b", 0}, {u"c", 0}});
    style->layers[0]->style.priority = 5;
    style->layers[0]->Conditions()[0]->style.priority = 3;
    style->layers[1]->style.priority = 3;
    style->layers[2]->style.priority = 1;
    CMapDataBaseArray array;
    TFakeDataBase& db = AddFake(array, {u"a", u"b", u"c"});
    db.objects = {{u"b", MapObjectType::Point, 1}, {u"a", MapObjectType::Point, 0}, {u"b", MapObjectType::Point, -2},
                  {u"c", MapObjectType::Point, 0}};
    CMapStore store(&array, nullptr, style, RectFP(), false);
    std::vector<TMapStoreLabelEntry> order;
    // Both layer numbers are inclusive. Layer 2 has priority 1 and would come first, but it lies
    // outside 0 to 1 and must not appear.
    store.GetLabelOrder(order, 0, 1, *style);
    std::vector<std::tuple<int32_t, uint64_t, uint64_t, int32_t>> got;
    for (const auto& e : order) got.emplace_back(e.priority, e.layer->styleLayerIndex, e.style, e.layer->level);
    // The condition of layer 0 gets an entry although its object is filed under style 0, so
    // entries do not depend on a style having objects. At priority 3, layer 0 goes before layer 1,
    // whose two entries then follow by level, -2 before 1.
    const std::vector<std::tuple<int32_t, uint64_t, uint64_t, int32_t>> expected = {
        {3, 0, 1, 0}, {3, 1, 0, -2}, {3, 1, 0, 1}, {5, 0, 0, 0}};
    EXPECT_EQ(got, expected);
    // Reuses the filled vector: a single entry afterwards shows that the earlier ones are
    // replaced, not added to. The largest number serves as an open upper end.
    store.GetLabelOrder(order, 2, UINT64_MAX, *style);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0].layer->styleLayerIndex, 2u);
}

TEST(MapStore, ObjectsPerLayerAndRectangleAsOgrinfo) {
    // Random points of two layers in a memory database and as GeoJSON: the objects the
    // store gathers for a rectangle are those ogrinfo -spat selects.
    CMapDataBaseArray array;
    auto& db = static_cast<CMemoryMapDataBase&>(array.Add(std::make_unique<CMemoryMapDataBase>()));
    // With a fixed seed the standard prescribes this generator's output, and taking remainders
    // avoids the library's distributions, whose results may differ between implementations. The
    // same points come up on each run.
    std::mt19937 random(11);
    std::string json = R"({"type":"FeatureCollection","features":[)";
    const char16_t* layers[] = {u"water", u"water/river", u"roads"};
    const char* layerNames[] = {"water", "water/river", "roads"};
    for (int i = 0; i < 300; ++i) {
        const int layer = int(random() % 3);
        // Points at 1 modulo 4 and rectangle edges at 3: the database indexes a point one
        // unit wide, which must not reach an edge.
        const Point p{int32_t(random() % 1000) * 4 + 1, int32_t(random() % 1000) * 4 + 1};
        Outline outline;
        outline.AppendContour().AppendPoint(OutlinePoint(p));
        // The label carries the running number behind an "n", which is stripped again when the
        // objects are gathered, so that it can be compared with the property n in the JSON.
        db.AddObject(0, Text(layers[layer]), outline, String(fmt::format("n{}", i).c_str()), FeatureInfo());
        json += fmt::format(R"({}{{"type":"Feature","properties":{{"n":{},"layer":"{}"}},"geometry":{{"type":"Point","coordinates":[{},{}]}}}})",
                            i ? "," : "", i, layerNames[layer], p.x, p.y);
    }
    json += "]}";
    char name[] = "/tmp/orvalis-store-XXXXXX.geojson";
    // The 8 is the length of the suffix ".geojson", which must stay in place after the filled-in
    // letters. The name is a writable array because mkstemps changes it.
    const int fd = mkstemps(name, 8);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, json.data(), json.size()), ssize_t(json.size()));
    close(fd);

    // All edges are 3 modulo 4, for instance 203 = 4 * 50 + 3, with the nearest points at 201 and
    // 205. The second rectangle holds every point, since they run from 1 to 3997; the third has
    // room for only two positions, (1005, 1005) and (1005, 1009), and may well be empty on both
    // sides.
    const RectFP rects[] = {RectFP(203, 303, 903, 1503), RectFP(-1, -1, 4003, 4003), RectFP(1003, 1003, 1007, 1011)};
    for (const RectFP& r : rects) {
        CMapStore store(&array, nullptr, MakeStyle({{u"water", 0}, {u"roads", 0}}), r, false);
        std::map<uint64_t, std::set<std::string>> gathered;
        for (const auto& level : store.Levels()) {
            for (const auto& layer : level.layers) {
                for (const auto& object : layer->List(0, MapObjectType::Point))
                    gathered[layer->styleLayerIndex].insert(object->Label().ToUtf8().substr(1));
            }
        }
        for (uint64_t index : {0u, 1u}) {
            // Spells out the store's naming rule for the tool: a style layer takes its own name
            // and the names below it after a slash.
            const std::string where = index == 0 ? "layer = 'water' OR layer LIKE 'water/%'" : "layer = 'roads'";
            const std::string listing = OrvalisTest::RunTool(
                {"ogrinfo", "-ro", "-al", "-q", "-spat", fmt::format("{}", r.minX), fmt::format("{}", r.minY),
                 fmt::format("{}", r.maxX), fmt::format("{}", r.maxY), "-where", where, name},
                "");
            std::set<std::string> expected;
            // The form in which ogrinfo prints the property n, one line per feature; the number is
            // what stands between this text and the end of the line.
            const std::string key = "n (Integer) = ";
            for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
                const size_t end = listing.find('\n', at);
                expected.insert(listing.substr(at + key.size(), end - at - key.size()));
            }
            // Sets are compared, so the order of delivery does not matter, and indexing a layer
            // without objects yields an empty set instead of failing.
            EXPECT_EQ(gathered[index], expected) << index;
        }
    }
    unlink(name);
}

TEST(MapStore, CombineIconsFilesClusters) {
    // Layers of combinable icons 5 pixels wide (cluster distance 10): a without
    // conditions files its cluster under its own style; b's condition never matches, so
    // its cluster goes with the icons it replaced; c's condition on "_combined" takes it;
    // d does not combine, e has no icon.
    auto style = MakeStyle({{u"a", 0}, {u"b", 1}, {u"c", 2}, {u"d", 0}, {u"e", 0}});
    for (size_t i = 0; i < 4; ++i) {
        TObjectStyle& s = style->layers[i]->style;
        s.icon = std::make_shared<TRoundIcon>(5);
        s.canCombine = i != 3;
        // Conditions get the whole style, icon and combine flag included, so what separates layers
        // b and c is only whether a condition matches.
        for (auto& condition : style->layers[i]->Conditions()) condition->style = s;
    }
    style->layers[4]->style.canCombine = true;
    // The second condition, hence style 2. The attribute holds the number of icons merged, as
    // text, so this takes clusters of exactly two.
    style->layers[2]->Conditions()[1]->SetCondition(Text(u"_combined == '2'"));

    CMapDataBaseArray array;
    TFakeDataBase& db = AddFake(array, {u"a", u"b", u"c", u"d", u"e"});
    for (const char16_t* layer : {u"a", u"b", u"c", u"d", u"e"}) {
        // Two icons in one cell, one far away, in display units of a view of one pixel to
        // the map unit.
        db.objects.emplace_back(layer, MapObjectType::Point, 0, -1, Point(64, 64));
        // In pixels the three stand at (1, 1), (2, 2) and (50, 50): the first two are about 1.4
        // apart, well within the cluster distance of 10, and the third is far beyond it.
        db.objects.emplace_back(layer, MapObjectType::Point, 0, -1, Point(128, 128));
        db.objects.emplace_back(layer, MapObjectType::Point, 0, -1, Point(64 * 50, 64 * 50));
    }
    CMapStore store(&array, nullptr, style, RectFP(), false);
    const TAffineTransform t(64, 0, 0, 64, 0, 0);
    TViewTransform view;
    view.Set(0, &t);
    // Rearranges the store's lists in place, so it has to run before the lists are looked at
    // below.
    store.CombineIcons(RectFP(0, 0, 100, 100), view);

    const auto& layers = store.Levels().at(0).layers;
    ASSERT_EQ(layers.size(), 5u);
    // Gives an empty string for an object without the attribute, that is, an icon left alone, so
    // the comparisons cover the length and order of a list as well as its clusters.
    auto combined = [](const TMapObjectList& list) {
        std::vector<std::string> values;
        for (const auto& object : list)
            values.push_back(object->LocalizedStringAttribute(Text(u"_combined"), nullptr).ToUtf8());
        return values;
    };
    using V = std::vector<std::string>;
    // The lone icon stays and the cluster is appended behind it, in place of the two icons it
    // stands for.
    EXPECT_EQ(combined(layers[0]->List(0, MapObjectType::Point)), (V{"", "2"}));
    // Only the far icon is left. The cluster is in neither this list nor the one of the condition,
    // checked next.
    EXPECT_EQ(combined(layers[1]->List(0, MapObjectType::Point)), (V{""}));
    EXPECT_EQ(combined(layers[1]->List(1, MapObjectType::Point)), (V{}));
    EXPECT_EQ(combined(layers[2]->List(0, MapObjectType::Point)), (V{""}));
    EXPECT_EQ(combined(layers[2]->List(2, MapObjectType::Point)), (V{"2"}));
    EXPECT_EQ(combined(layers[3]->List(0, MapObjectType::Point)), (V{"", "", ""}));
    EXPECT_EQ(combined(layers[4]->List(0, MapObjectType::Point)), (V{"", "", ""}));
}

TEST(MapStore, ArenaAndHeapGatherTheSameFromAMapFile) {
    // Objects decoded into the store's arena are those decoded on the heap, in the same
    // places and order; the arena goes back to the database either way.
    const OrvalisTest::Bytes bytes = OrvalisTest::RandomObjectMap(3000).Build();
    MemoryInputStream stream(bytes.data(), bytes.size());
    CMapDataBaseArray array;
    CMapDataBase& db = array.Add(std::make_unique<CType1MapDataBase>(stream, 6));
    const auto style = MakeStyle({{u"objects", 0}});
    // Builds a store, lists its contents as text and lets it go. The strings are copies, so the
    // two runs can be compared after their stores, and any arena, are gone.
    auto gather = [&](bool arena, const RectFP& clip) {
        CMapStore store(&array, nullptr, style, clip, arena);
        EXPECT_EQ(store.Version(), int32_t(db.MajorVersion() | (uint32_t(db.MinorVersion()) << 16)));
        std::vector<std::string> found;
        for (const auto& level : store.Levels()) {
            for (const auto& layer : level.layers) {
                for (size_t place = 0; place < layer->lists.size(); ++place) {
                    for (const auto& object : layer->lists[place])
                        found.push_back(fmt::format("{} {} {}", level.level, place, object->Label().ToUtf8()));
                }
            }
        }
        // Tested before the store is destroyed, and for both runs: construction itself must leave
        // the database without an arena.
        EXPECT_EQ(db.Arena(), nullptr);
        return found;
    };
    using OrvalisTest::kRandomMapSize, OrvalisTest::kRandomMapX0, OrvalisTest::kRandomMapY0;
    const RectFP quarter(kRandomMapX0, kRandomMapY0, kRandomMapX0 + kRandomMapSize / 2.0,
                         kRandomMapY0 + kRandomMapSize / 2.0);
    for (const RectFP& clip : {RectFP(), quarter}) {
        const std::vector<std::string> heap = gather(false, clip);
        // Comparing vectors makes the order count, along with level, place and label.
        EXPECT_EQ(gather(true, clip), heap);
        // Guards against two equally empty results: without a clip at least all 3000 objects must
        // arrive, and the quarter of the map must still give more than 100.
        EXPECT_GT(heap.size(), clip.IsEmpty() ? 2999u : 100u);
    }
}
