// The in-memory map database: identifiers, replacing, the extent kept exact through
// insertions and deletions, queries, deletions by range and condition, and database
// objects made by Copy used on two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "../support/ContentHashCollisions.h"
#include "../support/ResultCode.h"
#include "../support/SerializedStore.h"
#include "base/InputStream.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/ObjectContentIndex.h"

using namespace OrvalisCore;

namespace {

constexpr uint64_t kFirst = uint64_t(1) << 32;
const Text kPoi(u"poi");
const Text kRoads(u"roads");
const Text kRoute(u"route");

Outline Path(std::initializer_list<Point> points, bool closed = false) {
    Outline outline;
    Contour& c = outline.AppendContour();
    c.SetClosed(closed);
    for (Point p : points) c.AppendPoint(OutlinePoint(p));
    return outline;
}

uint64_t InsertPoint(CMemoryMapDataBase& db, Point p, uint64_t id = 0, bool replace = true, const MString& layer = kPoi,
                     const MString& attributes = Text()) {
    db.InsertMapObject(0, layer, Path({p}), attributes, FeatureInfo(), id, replace);
    return id;
}

// The objects of a layer in a clip rectangle (empty: everything), as found.
std::vector<std::unique_ptr<MapObject>> Find(CMemoryMapDataBase& db, const MString& layer, const Rect& clip = Rect(),
                                             const TAttributeTestTree* tree = nullptr, int32_t clipMode = 0) {
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = TClipRegion(clip);
    query.conditionTree = tree;
    query.clipMode = clipMode;
    std::vector<std::unique_ptr<MapObject>> found;
    auto context = db.CreateContext();
    if (context->StartQuery(query))
        while (auto object = context->Next()) found.push_back(std::move(object));
    return found;
}

std::vector<uint64_t> Ids(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<uint64_t> ids;
    for (const auto& o : objects) ids.push_back(o->Id());
    return ids;
}

using OrvalisTest::CodeOf;

Rect ExtentOf(CMemoryMapDataBase& db) {
    db.UpdateExtent();
    return db.Extent();
}

TEST(MemoryMapDataBase, Identifiers) {
    struct Case {
        std::vector<uint64_t> explicitIds;  // inserted first
        std::vector<uint64_t> expected;     // for the following inserts with id 0
    } cases[] = {
        {{}, {kFirst, kFirst + 1}},
        {{kFirst + 1}, {kFirst, kFirst + 2, kFirst + 3}},
        {{kFirst, kFirst + 5}, {kFirst + 6, kFirst + 1}},  // taken: above the largest
        {{kFirst, UINT64_MAX}, {1, kFirst + 1}},           // the largest is 2^64 - 1: the first gap
        {{1, 2, 4, kFirst, UINT64_MAX}, {3}},
    };
    for (const Case& c : cases) {
        CMemoryMapDataBase db;
        for (uint64_t id : c.explicitIds) InsertPoint(db, {0, 0}, id);
        std::vector<uint64_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(InsertPoint(db, {0, 0}));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MemoryMapDataBase, ReplaceAndLoadObject) {
    CMemoryMapDataBase db;
    InsertPoint(db, {1, 1}, 7, false, kPoi, Text(u"old"));
    InsertPoint(db, {2, 2}, 7, false, kPoi, Text(u"new"));
    EXPECT_EQ(db.LoadObject(7)->StringAttributes(), Text(u"old"));
    InsertPoint(db, {2, 2}, 7, true, kPoi, Text(u"new"));
    auto loaded = db.LoadObject(7);
    EXPECT_EQ(loaded->StringAttributes(), Text(u"new"));
    EXPECT_EQ(loaded->Contour(0).Point(0), OutlinePoint(2, 2));
    EXPECT_EQ(loaded->UserData(), -1);
    EXPECT_EQ(db.ObjectCount(), 1u);
    EXPECT_EQ(ExtentOf(db), Rect(2, 2, 3, 3));  // the replaced object's edge went with it

    EXPECT_EQ(CodeOf([&] { db.LoadObject(8); }), ErrorCode::NotFound);
    uint64_t id = 0;
    EXPECT_EQ(CodeOf([&] {
                  db.InsertMapObject(3, kPoi, Path({{0, 0}}), Text(), FeatureInfo(), id, true);
              }),
              ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { db.InsertMapObject(1, kPoi, Outline(), Text(), FeatureInfo(), id, true); }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(id, 0u);

    // Curves keep their control points; plain geometry is stored as plain points.
    Outline curve = Path({{0, 0}, {10, 10}});
    curve.Contours()[0].AppendPoint(OutlinePoint(5, 20, PointType::Quadratic));
    curve.Contours()[0].AppendPoint(OutlinePoint(30, 0));
    id = 0;
    db.InsertMapObject(1, kRoads, curve, Text(), FeatureInfo(), id, true);
    EXPECT_EQ(*db.LoadObject(id), curve);
    EXPECT_TRUE(db.LoadObject(id)->HasCurves());
}

// The database reads KML through the reader that the program installs; without one it says
// so, and not that it cannot read KML (7 stays for the kinds it cannot read).
TEST(MemoryMapDataBase, KmlWithoutItsReaderNamesTheReader) {
    CMemoryMapDataBase::SetKmlReader(nullptr);  // as in any program that has not installed it
    CMemoryMapDataBase db;
    const char kml[] = "<kml/>";
    MemoryInputStream stream(kml, sizeof kml - 1);
    const uint32_t code = CodeOf([&] { db.ReadStream(stream, FileType::Kml); });
    EXPECT_EQ(code, ErrorCode::KmlReaderNotInstalled);
    EXPECT_NE(ErrorString(code).find("InstallKmlReader"), std::string::npos) << ErrorString(code);
    EXPECT_EQ(CodeOf([&] { db.ReadStream(stream, FileType::MapFile); }), ErrorCode::Unimplemented);
}

TEST(MemoryMapDataBase, ExtentStaysExact) {
    CMemoryMapDataBase db;
    EXPECT_EQ(ExtentOf(db), Rect());
    InsertPoint(db, {10, 20}, 1);
    EXPECT_EQ(ExtentOf(db), Rect(10, 20, 11, 21));
    InsertPoint(db, {INT32_MAX, INT32_MAX}, 2);  // widening saturates
    EXPECT_EQ(ExtentOf(db), Rect(10, 20, INT32_MAX, INT32_MAX));

    // Random lines and points inserted and deleted: the extent is always the combined
    // (widened) bounds of what is left.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-1000, 1000);
    std::map<uint64_t, Rect> bounds;
    for (int step = 0; step < 600; ++step) {
        if (step % 3 == 2 && !bounds.empty()) {
            auto victim = std::next(bounds.begin(), random() % bounds.size());
            uint64_t count = 0;
            db.DeleteMapObjects(victim->first, victim->first, count, Text());
            EXPECT_EQ(count, 1u);
            bounds.erase(victim);
        } else {
            Point a{coordinate(random), coordinate(random)};
            Point b = step % 2 ? a : Point{coordinate(random), a.y};  // points and horizontal lines
            uint64_t id = 0;
            db.InsertMapObject(1, kRoads, Path({a, b}), Text(), FeatureInfo(), id, true);
            bounds[id] = Rect(std::min(a.x, b.x), a.y, std::max(a.x, b.x) + (a.x == b.x), a.y + 1);
        }
        Rect expected(10, 20, INT32_MAX, INT32_MAX);
        for (const auto& [id, r] : bounds) expected.Combine(r);
        ASSERT_EQ(ExtentOf(db), expected) << "step " << step;
    }

    uint64_t count = 0;
    db.DeleteMapObjects(0, UINT64_MAX, count, Text());
    EXPECT_EQ(count, bounds.size() + 2);
    EXPECT_TRUE(db.HasNoObjects());
    EXPECT_EQ(ExtentOf(db), Rect());
}

TEST(MemoryMapDataBase, DeletingByRangeConditionAndLayer) {
    CMemoryMapDataBase db;
    for (uint64_t id = 1; id <= 10; ++id)
        InsertPoint(db, {int32_t(id), 0}, id, true, id % 2 ? kPoi : kRoads,
                    id % 3 ? Text(u"x\0kind=a", 8) : Text(u"x\0kind=b", 8));
    uint64_t count = 99;
    EXPECT_EQ(CodeOf([&] { db.DeleteMapObjects(1, 10, count, Text(u"@ ==")); }), ErrorCode::Corrupt);
    EXPECT_EQ(db.ObjectCount(), 10u);
    db.DeleteMapObjects(2, 9, count, Text(u"kind == 'b'"));  // 3, 6, 9
    EXPECT_EQ(count, 3u);
    db.DeleteMapObjects(9, 2, count, Text());  // an empty range
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.DeleteObjectsOfLayer(kRoads), 4u);  // 2, 4, 8, 10
    EXPECT_EQ(Ids(Find(db, kPoi)), (std::vector<uint64_t>{1, 5, 7}));
    EXPECT_EQ(ExtentOf(db), Rect(1, 0, 8, 1));
    EXPECT_EQ(db.DeleteAllObjects(), 3u);
    EXPECT_EQ(ExtentOf(db), Rect());
}

TEST(MemoryMapDataBase, Queries) {
    CMemoryMapDataBase db;
    EXPECT_TRUE(Find(db, kPoi).empty());  // empty clip, empty database: no overlap with the extent
    for (uint64_t id : {50, 10, 40, 20, 30}) InsertPoint(db, {int32_t(id), int32_t(id)}, id);
    InsertPoint(db, {35, 35}, 35, true, kRoads);
    EXPECT_EQ(Ids(Find(db, kPoi)), (std::vector<uint64_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Ids(Find(db, kPoi, Rect(20, 20, 40, 40))), (std::vector<uint64_t>{20, 30, 40}));
    EXPECT_EQ(Ids(Find(db, kPoi, Rect(0, 0, 9, 9))), (std::vector<uint64_t>{}));
    EXPECT_EQ(Ids(Find(db, kRoads)), (std::vector<uint64_t>{35}));
    EXPECT_TRUE(Find(db, Text(u"Poi")).empty());

    // A condition tree: only matches come, with the matching test's user value.
    CMapAttributeTest test(77);
    test.SetCondition(Text(u"@id >= 30"));
    TAttributeTestTree tree(test);
    auto found = Find(db, kPoi, Rect(), &tree);
    EXPECT_EQ(Ids(found), (std::vector<uint64_t>{30, 40, 50}));
    for (const auto& o : found) EXPECT_EQ(o->UserData(), 77);
    for (const auto& o : Find(db, kPoi)) EXPECT_EQ(o->UserData(), -1);

    // Clip modes 1 and 2 cut lines to the region; objects outside it are left out.
    uint64_t id = 0;
    db.InsertMapObject(1, kRoads, Path({{0, 300}, {1000, 300}}), Text(), FeatureInfo(), id, true);
    for (int32_t mode : {0, 1, 2}) {
        auto lines = Find(db, kRoads, Rect(400, 200, 600, 400), nullptr, mode);
        ASSERT_EQ(Ids(lines), (std::vector<uint64_t>{id})) << mode;
        EXPECT_EQ(lines[0]->Bounds(), mode ? Rect(400, 300, 600, 300) : Rect(0, 300, 1000, 300)) << mode;
    }
    EXPECT_EQ(Ids(Find(db, kRoads, Rect(30, 30, 40, 40), nullptr, 1)), (std::vector<uint64_t>{35}));

    // Results are copies: they outlive the objects they were made from.
    found = Find(db, kPoi);
    db.DeleteAllObjects();
    EXPECT_EQ(found[0]->Contour(0).Point(0), OutlinePoint(10, 10));
}

// Whatever a caller does to an object a query or LoadObject gave it leaves the stored
// object as it was: the copy shares no points and no text with it.
// Results are copies (in the arena lent for the query, when there is one): editing them
// changes nothing stored.
TEST(MemoryMapDataBase, ChangingAResultLeavesTheStoreAlone) {
    CMemoryMapDataBase db;
    uint64_t id = 0;
    const Outline road = Path({{0, 0}, {50, 10}, {100, 0}});
    db.InsertMapObject(1, kRoads, road, Text(u"Mill Lane\0ref=B2", 17), FeatureInfo(), id, true);
    const std::function<void(MapObject&)> edits[] = {
        [](MapObject& o) { o.WritableContour(0).SetPoint(1, OutlinePoint(7, 7)); },
        [](MapObject& o) { o.WritableContour(0).SetSize(1); },
        [](MapObject& o) {
            for (int32_t i = 1; i < 50; ++i) o.WritableContour(0).AppendPoint(OutlinePoint(200 + i, i));
        },
        [](MapObject& o) { o.WritableContour(0).SetClosed(true); },
        [](MapObject& o) { o.Offset(1000, 1000); },
        [](MapObject& o) { o.Simplify(100); },
        [](MapObject& o) {
            o.WritableContour(0).ReduceSize(1);
            o.Normalize();
        },
        [](MapObject& o) {
            if (MString* text = o.WritableStringAttributes()) text->Set(u"Other");
            o.SetId(5);
            o.SetUserData(9);
        },
    };
    // Also with an arena lent, in which the results are made.
    TArena arena(4096);
    for (const bool lent : {false, true}) {
        std::optional<TArenaUse> use;
        if (lent) use.emplace(db, arena);
        for (const auto& edit : edits) {
            auto found = Find(db, kRoads);
            ASSERT_EQ(found.size(), 1u);
            edit(*found[0]);
            edit(*db.LoadObject(id));
            found.clear();
            arena.Reset();
        }
    }
    auto stored = db.LoadObject(id);
    EXPECT_TRUE(*stored == road);
    EXPECT_FALSE(stored->Contour(0).Closed());
    EXPECT_EQ(stored->StringAttributes().View(), std::u16string_view(u"Mill Lane\0ref=B2", 17));
    EXPECT_EQ(stored->Id(), id);
    EXPECT_EQ(Ids(Find(db, kRoads, Rect(0, 0, 100, 10))), (std::vector<uint64_t>{id}));
    EXPECT_TRUE(Find(db, kRoads, Rect(1000, 1000, 1100, 1010)).empty());
}

// Results come in identifier order however many a query finds and however far apart the
// identifiers lie.
TEST(MemoryMapDataBase, ManyResultsInIdentifierOrder) {
    struct Case {
        size_t count;
        uint64_t spread;  // identifiers are drawn from kFirst + [0, spread)
    } cases[] = {{10, 1000},
                 {65, 70},
                 {300, 1u << 20},
                 {300, uint64_t(1) << 31},
                 {300, uint64_t(1) << 40},
                 {300, UINT64_MAX - kFirst}};
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        CMemoryMapDataBase db;
        std::vector<uint64_t> ids;
        while (ids.size() < c.count) {
            const uint64_t id = kFirst + random() % c.spread;
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
            ids.push_back(id);
            InsertPoint(db, {int32_t(ids.size() % 17), int32_t(ids.size() / 17)}, id);  // the index shuffles them
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(Ids(Find(db, kPoi)), ids) << c.count << " " << c.spread;
    }
}

// Queries keep finding exactly the objects stored, of the layer asked for, through long
// runs of insertions, replacements that move an object to another layer or place,
// deletions, duplicate-dropping additions and queries in between (so that what a query
// searches is rebuilt now and then and changed between rebuilds); stored objects read
// back whole, and the extent stays exact.
TEST(MemoryMapDataBase, QueriesFollowEveryChange) {
    struct TStored {
        const Text* layer;
        Point at;
    };
    const Text* const layers[] = {&kPoi, &kRoads, &kRoute};
    CMemoryMapDataBase db;
    std::map<uint64_t, TStored> model;
    std::mt19937 random(11);
    auto place = [&] { return Point{int32_t(random() % 2000), int32_t(random() % 2000)}; };
    const Text labels[] = {Text(u"a"), Text(u"bb"), Text(u"c\0k=v", 5), Text(u"dddd")};
    auto attributes = [&labels](uint64_t id) { return labels[id % 4]; };
    auto expected = [&](const Text& layer, const Rect& window) {
        Rect extent;
        bool first = true;
        for (const auto& [id, o] : model) {
            const Rect r(o.at.x, o.at.y, o.at.x + 1, o.at.y + 1);
            if (first) extent = r;
            extent.Combine(r);
            first = false;
        }
        std::vector<uint64_t> ids;
        if (model.empty() || !extent.Intersects(window)) return ids;
        for (const auto& [id, o] : model)
            if (o.layer->View() == layer.View() && o.at.x <= window.maxX && window.minX <= o.at.x + 1 &&
                o.at.y <= window.maxY && window.minY <= o.at.y + 1)
                ids.push_back(id);
        return ids;
    };
    TArena arena(4096);
    for (int32_t step = 0; step < 3000; ++step) {
        const uint32_t what = random() % 100;
        if (what < 45 || model.size() < 20) {  // a new object, or one replacing another
            uint64_t id = 0;
            if (what % 3 == 0 && !model.empty()) id = std::next(model.begin(), random() % model.size())->first;
            const Text* layer = layers[random() % 3];
            const Point at = place();
            if (id == 0) id = kFirst + 10 * uint64_t(step);
            db.InsertMapObject(0, *layer, Path({at}), attributes(id), FeatureInfo(), id, true);
            model[id] = {layer, at};
        } else if (what < 65) {  // a deletion
            const uint64_t id = std::next(model.begin(), random() % model.size())->first;
            uint64_t count = 0;
            db.DeleteMapObjects(id, id, count, Text());
            EXPECT_EQ(count, 1u);
            model.erase(id);
        } else if (what < 70) {  // an addition that is a duplicate of a stored object
            const auto& [id, o] = *std::next(model.begin(), random() % model.size());
            const size_t before = db.ObjectCount();
            db.AddObject(0, *o.layer, Path({o.at}), attributes(id), FeatureInfo());
            EXPECT_EQ(db.ObjectCount(), before) << step;
        } else {  // a query, in an arena half of the time
            const Point corner = place();
            const int32_t side = int32_t(random() % 800);
            const Rect window = what < 73 ? Rect() : Rect(corner.x, corner.y, corner.x + side, corner.y + side);
            const Text& layer = *layers[random() % 3];
            {
                std::optional<TArenaUse> use;
                if (what % 2) use.emplace(db, arena);
                const auto found = Find(db, layer, window);
                ASSERT_EQ(Ids(found),
                          expected(layer, window.IsEmpty() ? Rect(-1, -1, 3000, 3000) : window))
                    << step;
                for (const auto& o : found) EXPECT_EQ(o->StringAttributes(), attributes(o->Id()));
            }
            arena.Reset();  // after the results that live in it are gone
        }
        if (step % 500 == 0) {
            for (const auto& [id, o] : model) {
                const auto stored = db.LoadObject(id);
                ASSERT_EQ(stored->Contour(0).Point(0), OutlinePoint(o.at)) << id;
                ASSERT_EQ(stored->LayerName()->View(), o.layer->View()) << id;
            }
            Rect extent(model.begin()->second.at.x, model.begin()->second.at.y, 0, 0);
            extent.maxX = extent.minX + 1;
            extent.maxY = extent.minY + 1;
            for (const auto& [id, o] : model) extent.Combine(Rect(o.at.x, o.at.y, o.at.x + 1, o.at.y + 1));
            EXPECT_EQ(ExtentOf(db), extent) << step;
        }
    }
    EXPECT_EQ(db.ObjectCount(), model.size());
}

// AddObject drops only a copy of a stored object: the same layer, kind, feature info,
// contours point for point and label and attributes. Each case adds a line of a label,
// attributes and contours and then another object; they are one object only when the
// second is the same.
TEST(MemoryMapDataBase, AddObjectDropsOnlyCopies) {
    const Text attributes(u"Mill\0ref=1\0lanes=2", 18);
    const Outline line = Path({{0, 0}, {100, 100}, {200, 0}});
    Outline curve = line;
    curve.Contours()[0].SetPoint(1, OutlinePoint(100, 100, PointType::Quadratic));
    Outline twoParts = line;
    twoParts.AppendContour().AppendPoint(OutlinePoint(50, 50));
    struct Case {
        const char* what;
        int32_t kind;
        const Text* layer;
        Outline geometry;
        Text attributes;
        FeatureInfo info;
        size_t stored;
    } cases[] = {
        {"the same", 1, &kRoads, line, attributes, FeatureInfo(), 1},
        {"another layer", 1, &kPoi, line, attributes, FeatureInfo(), 2},
        {"another kind", 2, &kRoads, line, attributes, FeatureInfo(), 2},
        {"another feature info", 1, &kRoads, line, attributes, FeatureInfo::FromValue(4), 2},
        {"one point a unit off", 1, &kRoads, Path({{0, 0}, {100, 101}, {200, 0}}), attributes, FeatureInfo(), 2},
        {"moved by 10 units", 1, &kRoads, Path({{10, 10}, {110, 110}, {210, 10}}), attributes, FeatureInfo(), 2},
        {"the other direction", 1, &kRoads, Path({{200, 0}, {100, 100}, {0, 0}}), attributes, FeatureInfo(), 2},
        {"closed", 1, &kRoads, Path({{0, 0}, {100, 100}, {200, 0}}, true), attributes, FeatureInfo(), 2},
        {"a control point", 1, &kRoads, curve, attributes, FeatureInfo(), 2},
        {"a second contour", 1, &kRoads, twoParts, attributes, FeatureInfo(), 2},
        {"another attribute value", 1, &kRoads, line, Text(u"Mill\0ref=2\0lanes=2", 18), FeatureInfo(), 2},
        {"the attributes in another order", 1, &kRoads, line, Text(u"Mill\0lanes=2\0ref=1", 18), FeatureInfo(), 2},
        {"the label alone", 1, &kRoads, line, Text(u"Mill"), FeatureInfo(), 2},
        {"another label", 1, &kRoads, line, Text(u"Mill Lane\0ref=1\0lanes=2", 23), FeatureInfo(), 2},
    };
    for (const Case& c : cases) {
        CMemoryMapDataBase db;
        db.AddObject(1, kRoads, line, attributes, FeatureInfo());
        db.AddObject(c.kind, *c.layer, c.geometry, c.attributes, c.info);
        EXPECT_EQ(db.ObjectCount(), c.stored) << c.what;
    }
}

// AddObject finds the copies of what is stored at each moment, through long runs of
// insertions (copies of one another among them), replacements, deletions by identifier,
// by layer and of everything, and additions through a copy of the database. Many objects
// share a label and lie within a few units of one another; a content is stored at most
// once by AddObject, and as often as it is inserted by InsertMapObject.
TEST(MemoryMapDataBase, AddObjectFollowsEveryChange) {
    struct TContent {
        int32_t kind;
        const Text* layer;
        Outline geometry;
        Text attributes;
    };
    const Text* const layers[] = {&kPoi, &kRoads};
    const Text labels[] = {Text(u"Mill"), Text(u"Mill\0desc=old", 13), Text(u"")};
    std::vector<TContent> contents;
    for (int32_t i = 0; i < 24; ++i) {
        const int32_t kind = i % 2;
        const Point at{(i / 2) % 3 * 20, (i / 6) % 2 * 30};  // within 64 units of one another
        const Outline geometry = kind == 0 ? Path({at}) : Path({at, {at.x + 40, at.y}});
        contents.push_back({kind, layers[i / 12], geometry, labels[i % 3]});
    }
    auto same = [&](size_t a, size_t b) {
        return contents[a].kind == contents[b].kind && contents[a].layer == contents[b].layer &&
               contents[a].geometry == contents[b].geometry &&
               contents[a].attributes.View() == contents[b].attributes.View();
    };

    CMemoryMapDataBase db;
    const std::unique_ptr<CMapDataBase> copy = db.Copy(false);
    auto& other = static_cast<CMemoryMapDataBase&>(*copy);
    std::map<uint64_t, size_t> model;  // identifier: content
    std::mt19937 random(5);
    uint64_t nextAdded = kFirst;  // AddObject takes a new identifier in turn, also for a copy it drops
    uint64_t nextInserted = 1;
    for (int32_t step = 0; step < 3000; ++step) {
        CMemoryMapDataBase& target = step % 2 ? db : other;
        const uint32_t what = random() % 100;
        const size_t c = random() % contents.size();
        const TContent& content = contents[c];
        if (what < 30) {  // an insertion, copies allowed
            uint64_t id = nextInserted++;
            target.InsertMapObject(content.kind, *content.layer, content.geometry, content.attributes, FeatureInfo(),
                                   id, false);
            model[id] = c;
        } else if (what < 40 && !model.empty()) {  // a replacement
            uint64_t id = std::next(model.begin(), random() % model.size())->first;
            target.InsertMapObject(content.kind, *content.layer, content.geometry, content.attributes, FeatureInfo(),
                                   id, true);
            model[id] = c;
        } else if (what < 60 && !model.empty()) {  // a deletion
            const uint64_t id = std::next(model.begin(), random() % model.size())->first;
            uint64_t count = 0;
            target.DeleteMapObjects(id, id, count, Text());
            model.erase(id);
        } else if (what == 60) {
            target.DeleteObjectsOfLayer(*content.layer);
            std::erase_if(model, [&](const auto& entry) { return contents[entry.second].layer == content.layer; });
        } else if (what == 61 && step % 7 == 0) {
            target.DeleteAllObjects();
            model.clear();
        } else {  // an addition
            const bool stored =
                std::none_of(model.begin(), model.end(), [&](const auto& e) { return same(e.second, c); });
            target.AddObject(content.kind, *content.layer, content.geometry, content.attributes, FeatureInfo());
            const uint64_t id = nextAdded++;
            ASSERT_EQ(db.ObjectCount(), model.size() + (stored ? 1 : 0)) << step;
            if (stored) model[id] = c;
        }
        ASSERT_EQ(db.ObjectCount(), model.size()) << step;
    }
    for (const auto& [id, c] : model) {
        const auto stored = db.LoadObject(id);
        EXPECT_EQ(stored->StringAttributes().View(), contents[c].attributes.View()) << id;
        EXPECT_TRUE(*stored == contents[c].geometry) << id;
    }
}

// Lines crafted so that an unkeyed content hash, whose steps a chosen point can undo,
// gives them all one hash load as the distinct objects they are, each whole, and adding
// them again adds nothing. Their content hashes differ: the key the hash takes in each
// process is not known to whoever made the lines, so finding the copy of one compares it
// with no other.
TEST(MemoryMapDataBase, CraftedLinesOfOneUnkeyedHashLoadDistinct) {
    const Rect box(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
    const std::vector<OrvalisTest::CraftedLine> lines =
        OrvalisTest::CraftedLines(2000, box, true, 3, [](const Point&) { return true; });
    CMemoryMapDataBase db;
    auto add = [&db](const OrvalisTest::CraftedLine& line) {
        db.AddObject(1, Text(), Path({line[0], line[1], line[2], line[3]}), Text(), FeatureInfo());
    };
    for (const auto& line : lines) add(line);
    ASSERT_EQ(db.ObjectCount(), lines.size());
    for (const auto& line : lines) add(line);
    EXPECT_EQ(db.ObjectCount(), lines.size());
    std::set<uint64_t> hashes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto stored = db.LoadObject(kFirst + i);
        ASSERT_EQ(stored->ContourCount(), 1u);
        ASSERT_EQ(stored->Contour(0).PointCount(), 4u);
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(stored->Contour(0).Point(j), OutlinePoint(lines[i][j])) << i;
        EXPECT_EQ(stored->Bounds(), box);
        hashes.insert(ContentHash(*stored));
    }
    EXPECT_EQ(hashes.size(), lines.size());
}

// An array of 5 x 3 pixels of three bytes (15 bytes of pixels a row) on the rectangle
// (0, 0) to (1000, 600), labelled "tile", with the pixels given row by row; row bytes above
// 15 leave padding, filled with the byte given.
std::unique_ptr<CBasicArrayMapObject> ArrayTile(const std::vector<uint8_t>& pixels, const TAffineTransform& transform,
                                                uint32_t rowBytes = 16, uint8_t padding = 0) {
    auto tile = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("tiles"));
    Bitmap bitmap(Bitmap::kBgr, 5, 3, rowBytes);
    for (uint32_t row = 0; row < 3; ++row) {
        std::copy_n(pixels.begin() + row * 15, 15, bitmap.Row(row));
        std::fill(bitmap.Row(row) + 15, bitmap.Row(row) + rowBytes, padding);
    }
    tile->SetBitmap(std::move(bitmap));
    tile->SetBitmapTransform(transform);
    tile->SetStringAttributes(String("tile"));
    tile->TakeContours(Path({{0, 0}, {1000, 0}, {1000, 600}, {0, 600}}, true));
    return tile;
}

// Arrays on one rectangle, of one layer, kind and label, that differ only in one pixel
// byte or one coefficient of their transform: each has a content hash of its own, so that
// finding the copy of one compares it with no other, and all load from a saved store into
// a database that holds objects, where copies are dropped. Copies of the first (the same
// pixels in rows without padding or with other padding, a transform with -0 for 0) have
// its hash, are the same content, and are dropped.
TEST(MemoryMapDataBase, ArraysDifferingInPixelsOrTransformHashApart) {
    std::vector<uint8_t> pixels(45);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const TAffineTransform transform(200, 0, 0, -200, 0, 600);
    std::vector<std::unique_ptr<CBasicArrayMapObject>> distinct;
    distinct.push_back(ArrayTile(pixels, transform));
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (uint8_t change : {1, 128}) {
            std::vector<uint8_t> other = pixels;
            other[i] ^= change;
            distinct.push_back(ArrayTile(other, transform));
        }
    }
    for (double TAffineTransform::*coefficient : {&TAffineTransform::a, &TAffineTransform::b, &TAffineTransform::c,
                                                  &TAffineTransform::d, &TAffineTransform::tx, &TAffineTransform::ty}) {
        for (double change : {1e-9, 0.5, 3.0}) {
            TAffineTransform other = transform;
            other.*coefficient += change;
            distinct.push_back(ArrayTile(pixels, other));
        }
    }
    std::set<uint64_t> hashes;
    for (const auto& tile : distinct) hashes.insert(ContentHash(*tile));
    EXPECT_EQ(hashes.size(), distinct.size());

    std::vector<std::unique_ptr<CBasicArrayMapObject>> copies;
    copies.push_back(ArrayTile(pixels, transform, 15));
    copies.push_back(ArrayTile(pixels, transform, 16, 0xFF));
    copies.push_back(ArrayTile(pixels, transform, 23, 0x5A));
    copies.push_back(ArrayTile(pixels, TAffineTransform(200, -0.0, -0.0, -200, -0.0, 600)));
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(ContentHash(*copies[i]), ContentHash(*distinct[0])) << i;
        EXPECT_TRUE(SameContent(*copies[i], *distinct[0])) << i;
    }

    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    InsertPoint(db, {5000, 5000});  // so that loading checks for copies
    OrvalisTest::LoadAsSerializedStore(db, distinct);
    ASSERT_EQ(db.ObjectCount(), 1 + distinct.size());
    OrvalisTest::LoadAsSerializedStore(db, copies);
    OrvalisTest::LoadAsSerializedStore(db, distinct);
    EXPECT_EQ(db.ObjectCount(), 1 + distinct.size());
    std::set<uint64_t> loaded;
    for (size_t i = 0; i < distinct.size(); ++i) loaded.insert(ContentHash(*db.LoadObject(kFirst + 1 + i)));
    EXPECT_EQ(loaded.size(), distinct.size());
}

// Arrays alike but for special values in one coefficient of their transform: a coefficient
// matches one of the same bits, 0 and -0 being one value, so a NaN matches the same NaN and
// no other (another payload or sign), and the content hash agrees with the comparison for
// every pair, in every coefficient. Loaded from a saved store into a database that holds
// objects, 400 arrays with NaN for tx (half of them with -0 for 0 elsewhere) leave one, as
// alike arrays with numbers there do; other NaNs, NaN in another coefficient and one pixel
// byte changed are other contents, each kept once however often it is loaded.
TEST(MemoryMapDataBase, ArraysAlikeButForNaNInTheirTransformAreCopies) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double otherPayload = std::bit_cast<double>(uint64_t(0x7FF8000000000001));
    const double negativeNan = std::bit_cast<double>(uint64_t(0xFFF8000000000000));
    const double infinity = std::numeric_limits<double>::infinity();
    struct Value {
        double value;
        int32_t same;  // values of one number here are the same coefficient
    } values[] = {{0.0, 0},
                  {-0.0, 0},
                  {1.0, 1},
                  {nan, 2},
                  {-negativeNan, 2},  // the same bits, made otherwise
                  {otherPayload, 3},
                  {negativeNan, 4},
                  {infinity, 5},
                  {-infinity, 6},
                  {std::numeric_limits<double>::denorm_min(), 7}};
    std::vector<uint8_t> pixels(45);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const TAffineTransform transform(200, 0, 0, -200, 0, 600);
    for (double TAffineTransform::*coefficient : {&TAffineTransform::a, &TAffineTransform::b, &TAffineTransform::c,
                                                  &TAffineTransform::d, &TAffineTransform::tx, &TAffineTransform::ty}) {
        std::vector<std::unique_ptr<CBasicArrayMapObject>> tiles;
        for (const Value& v : values) {
            TAffineTransform t = transform;
            t.*coefficient = v.value;
            tiles.push_back(ArrayTile(pixels, t));
        }
        for (size_t i = 0; i < tiles.size(); ++i) {
            for (size_t j = 0; j < tiles.size(); ++j) {
                const bool same = values[i].same == values[j].same;
                EXPECT_EQ(SameContent(*tiles[i], *tiles[j]), same) << i << " " << j;
                EXPECT_EQ(ContentHash(*tiles[i]) == ContentHash(*tiles[j]), same) << i << " " << j;
            }
        }
    }

    TAffineTransform nanTx = transform;
    nanTx.tx = nan;
    TAffineTransform nanTxNegativeZeros = nanTx;
    nanTxNegativeZeros.b = -0.0;
    nanTxNegativeZeros.c = -0.0;
    std::vector<std::unique_ptr<CBasicArrayMapObject>> alike;
    for (int32_t i = 0; i < 400; ++i) alike.push_back(ArrayTile(pixels, i % 2 ? nanTxNegativeZeros : nanTx));
    std::vector<std::unique_ptr<CBasicArrayMapObject>> others;
    for (const double value : {otherPayload, negativeNan}) {
        TAffineTransform t = nanTx;
        t.tx = value;
        others.push_back(ArrayTile(pixels, t));
    }
    TAffineTransform nanTy = transform;
    nanTy.ty = nan;
    others.push_back(ArrayTile(pixels, nanTy));
    TAffineTransform nanBoth = nanTx;
    nanBoth.ty = nan;
    others.push_back(ArrayTile(pixels, nanBoth));
    std::vector<uint8_t> otherPixels = pixels;
    otherPixels[44] ^= 1;
    others.push_back(ArrayTile(otherPixels, nanTx));

    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    InsertPoint(db, {5000, 5000});  // so that loading checks for copies
    OrvalisTest::LoadAsSerializedStore(db, alike);
    ASSERT_EQ(db.ObjectCount(), 2u);
    const auto kept = db.LoadObject(kFirst + 1);
    ASSERT_NE(kept->BitmapTransform(), nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(kept->BitmapTransform()->tx), std::bit_cast<uint64_t>(nan));
    OrvalisTest::LoadAsSerializedStore(db, others);
    EXPECT_EQ(db.ObjectCount(), 2 + others.size());
    OrvalisTest::LoadAsSerializedStore(db, others);
    OrvalisTest::LoadAsSerializedStore(db, alike);
    EXPECT_EQ(db.ObjectCount(), 2 + others.size());
}

// Many points at one spot (beside a few elsewhere) deleted one at a time, in random order,
// with or without a query before the deletions (after which each deletion withdraws its
// object from what queries search) and with or without queries in between: queries find
// exactly what is left, the extent stays exact, and copies added with AddObject are still
// dropped while their original is stored.
TEST(MemoryMapDataBase, DeletingManyAtOneSpot) {
    struct Case {
        bool queryFirst;
        int32_t queryEvery;  // deletions between queries; 0: none until the end
    } cases[] = {{false, 0}, {true, 0}, {true, 97}, {false, 331}};
    for (const Case& c : cases) {
        CMemoryMapDataBase db;
        std::map<uint64_t, std::pair<Point, String>> model;
        for (int32_t i = 0; i < 3000; ++i) {
            const Point at = i % 10 == 9 ? Point{i, -i} : Point{100, 100};
            const String label("P" + std::to_string(i));
            db.AddObject(0, kPoi, Path({at}), label, FeatureInfo());
            model.emplace(kFirst + uint64_t(i), std::make_pair(at, label));
        }
        ASSERT_EQ(db.ObjectCount(), model.size());
        if (c.queryFirst) {
            ASSERT_EQ(Find(db, kPoi).size(), model.size());
        }
        auto check = [&](size_t n) {
            std::vector<uint64_t> all, atSpot;
            Rect extent;
            for (const auto& [id, stored] : model) {
                const Rect r(stored.first.x, stored.first.y, stored.first.x + 1, stored.first.y + 1);
                if (all.empty()) extent = r;
                extent.Combine(r);
                all.push_back(id);
                if (stored.first == Point{100, 100}) atSpot.push_back(id);
            }
            ASSERT_EQ(Ids(Find(db, kPoi)), all) << n;
            ASSERT_EQ(Ids(Find(db, kPoi, Rect(100, 100, 101, 101))), atSpot) << n;
            ASSERT_EQ(ExtentOf(db), extent) << n;
        };
        std::vector<uint64_t> order;
        for (const auto& entry : model) order.push_back(entry.first);
        std::mt19937 random(uint32_t(c.queryEvery));
        std::shuffle(order.begin(), order.end(), random);
        for (size_t n = 0; n < order.size(); ++n) {
            const uint64_t id = order[n];
            if (n % 50 == 0) {  // a copy of a stored object is dropped
                const auto& [at, label] = model.at(id);
                db.AddObject(0, kPoi, Path({at}), label, FeatureInfo());
                ASSERT_EQ(db.ObjectCount(), model.size()) << n;
            }
            uint64_t count = 0;
            db.DeleteMapObjects(id, id, count, Text());
            ASSERT_EQ(count, 1u) << n;
            model.erase(id);
            if (c.queryEvery && n % size_t(c.queryEvery) == 0) check(n);
        }
        check(order.size());
        EXPECT_TRUE(db.HasNoObjects());
    }
}

TEST(MemoryMapDataBase, CopiesShareTheData) {
    TDataBaseCreateParam param;
    param.dataSetName = Text(u"edits");
    CMemoryMapDataBase db(param);
    db.AddLayer(Text(u"empty"));  // known to this database object only, until Copy
    InsertPoint(db, {5, 5}, 1);
    auto copy = db.Copy(false);
    auto* other = static_cast<CMemoryMapDataBase*>(copy.get());
    EXPECT_EQ(other->DataSetName(), Text(u"edits"));
    EXPECT_TRUE(other->UpdateLayers());
    EXPECT_EQ(other->LayerCount(), 2u);
    EXPECT_EQ(ExtentOf(*other), Rect(5, 5, 6, 6));
    InsertPoint(*other, {-5, -5}, 2, true, kRoads);
    EXPECT_EQ(db.LayerIndex(kRoads), 2);
    EXPECT_EQ(ExtentOf(db), Rect(-5, -5, 6, 6));
    EXPECT_EQ(Ids(Find(db, kRoads)), (std::vector<uint64_t>{2}));
    EXPECT_TRUE(other->UpdateLayers());  // its own insertion added a layer to the data
    EXPECT_FALSE(other->UpdateLayers());
}

// Two database objects over one data set, each on a thread of its own, insert, query and
// delete at once. Every object a query returns is whole: all its points and attributes.
TEST(MemoryMapDataBase, TwoThreadsOnCopies) {
    CMemoryMapDataBase db;
    auto copy = db.Copy(false);
    const std::array<CMemoryMapDataBase*, 2> dbs{&db, static_cast<CMemoryMapDataBase*>(copy.get())};
    std::atomic<int> broken{0};
    std::atomic<size_t> seen{0};
    auto work = [&](int t) {
        CMemoryMapDataBase& mine = *dbs[t];
        const Text layer = t ? kRoads : kPoi;
        std::mt19937 random(t);
        std::vector<uint64_t> ids;
        for (int step = 0; step < 400; ++step) {
            const int32_t x = int32_t(random() % 1000);
            uint64_t id = 0;
            mine.InsertMapObject(1, layer, Path({{x, 0}, {x + 1, 1}, {x + 2, 2}, {x + 3, 3}}), Text(u"A\0k=v", 5),
                                 FeatureInfo(), id, true);
            ids.push_back(id);
            for (const Text& l : {kPoi, kRoads}) {
                for (const auto& o : Find(mine, l, Rect(x - 50, 0, x + 50, 10))) {
                    ++seen;
                    if (o->ContourCount() != 1 || o->Contour(0).PointCount() != 4 ||
                        o->StringAttributes() != Text(u"A\0k=v", 5))
                        ++broken;
                }
            }
            if (step % 3 == 0) {
                uint64_t count = 0;
                mine.DeleteMapObjects(ids[ids.size() / 2], ids[ids.size() / 2], count, Text());
            }
            mine.UpdateExtent();
            mine.UpdateLayers();
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(seen.load(), 400u);
    EXPECT_EQ(db.ObjectCount(), dbs[1]->ObjectCount());
}

}  // namespace
