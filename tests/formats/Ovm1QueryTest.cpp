// Queries on OVM1 layers: the tile walk against the clip, the choice of a layer's stored
// range by resolution, the reference rectangle, conditions, metre files, damaged trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "Ovm1DumpSeeds.h"
#include "Ovm1TestSupport.h"
#include "base/InputStream.h"
#include "formats/ovm1/QueryContext.h"
#include "base/Result.h"
#include "mapdata/MapAttributeTest.h"

using namespace Ovm1Test;
using OrvalisTest::Ovm1Box;
using OrvalisTest::Ovm1TestMap;
using namespace std::literals;

namespace {

bool Intersects(const Ovm1Box& a, const Rect& b) {
    return a[0] < b.maxX && b.minX < a[2] && a[1] < b.maxY && b.minY < a[3];
}

std::vector<Ovm1Object> RandomObjects(std::mt19937& random, size_t n, int32_t size) {
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    std::vector<Ovm1Object> objects;
    for (size_t i = 0; i < n; i++) {
        const int32_t x = pick(0, size - 1), y = pick(0, size - 1);
        if (pick(0, 1)) {
            objects.push_back(Ovm1Object::Point(x, y));
        } else {
            const int32_t w = pick(0, size / 8), h = pick(0, size / 8);
            objects.push_back(Ovm1Object::Line({{x, y}, {std::min(x + w, size), std::min(y + h, size)}}));
        }
    }
    return objects;
}

std::string Label(const MapObject& o) { return Units(o.Label()); }

}  // namespace

TEST(Ovm1Query, TileWalkFindsExactlyTheObjectsInsideTheClipInFileOrder) {
    struct Layout {
        uint16_t major, minor;
        size_t children;
    };
    std::mt19937 random(5);
    for (Layout layout : {Layout{8, 0, 2}, Layout{8, 0, 3}, Layout{5, 0, 2}, Layout{5, 0, 3}, Layout{4, 2, 3}}) {
        SCOPED_TRACE(fmt::format("version {}.{} with {} children", layout.major, layout.minor, layout.children));
        Ovm1TestMap map;
        map.header.major = layout.major;
        map.header.minor = layout.minor;
        map.info.extent = {0, 0, 40000, 10000};  // wider than high: the split axes differ by version
        map.tree.children = layout.children;
        map.tree.leafCapacity = 2;
        std::vector<Ovm1Object> objects = RandomObjects(random, 300, 10000);
        for (auto& o : objects)
            for (auto& c : o.contours)
                for (auto& p : c) p.x *= 4;
        map.layers.push_back({"layer", objects});
        OpenedMap opened(map.Build());
        for (int k = 0; k < 30; k++) {
            const int32_t x = std::uniform_int_distribution<int32_t>(-1000, 40000)(random);
            const int32_t y = std::uniform_int_distribution<int32_t>(-1000, 10000)(random);
            const int32_t w = std::uniform_int_distribution<int32_t>(1, 20000)(random);
            const int32_t h = std::uniform_int_distribution<int32_t>(1, 5000)(random);
            const Rect clip(x, y, x + w, y + h);
            std::set<uint64_t> expected;
            for (size_t i = 0; i < objects.size(); i++)
                if (Intersects(objects[i].ReaderBox(), clip)) expected.insert(map.Position(0, i));
            std::vector<uint64_t> found;
            for (const auto& o : opened.Query("layer", clip)) found.push_back(o->Id());
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
            EXPECT_EQ(std::set<uint64_t>(found.begin(), found.end()), expected);
            EXPECT_EQ(found.size(), expected.size());
        }
    }
}

// Global information of a map over (0, 0)-(100, 100).
OrvalisTest::Ovm1GlobalInfo SmallInfo(uint8_t pointFormat = 8) {
    OrvalisTest::Ovm1GlobalInfo info;
    info.extent = {0, 0, 100, 100};
    info.extentInDegrees = std::array<int32_t, 4>{0, 0, 1, 1};
    info.pointFormat = pointFormat;
    return info;
}

// A map of one layer "tree" with the given root over the extent (0, 0)-(100, 100).
Bytes TreeMap(OrvalisTest::Ovm1TileNodePtr root, uint16_t major = 8) {
    OrvalisTest::Ovm1Header header;
    header.major = major;
    OrvalisTest::Ovm1Builder b(header);
    b.AddGlobalInfo(SmallInfo());
    b.AddLayerTable({{{"tree", root, std::nullopt, {}}}});
    b.AddProjection(OrvalisTest::Ovm1Projection::Type(6));
    return b.Build();
}

TEST(Ovm1Query, SubtreesOutsideTheClipAreNeverRead) {
    // The layer table: count, name, root position, descriptor count (12 bytes); the root
    // node (22 bytes); the lower child's node (6 bytes) and its record. The upper child
    // points into the middle of that record: reading it as a node fails.
    auto lower = OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(10, 10))});
    auto root = OrvalisTest::Ovm1Split({{50, lower, std::nullopt}, {100, nullptr, uint64_t(12 + 22 + 6 + 5)}});
    OpenedMap opened(TreeMap(root));
    EXPECT_EQ(opened.Query("tree", Rect(0, 0, 100, 40)).size(), 1u);
    EXPECT_THROW(opened.Query("tree", Rect(0, 0, 100, 100)), Result);
}

TEST(Ovm1Query, DamagedTreesEndInCorrupt) {
    struct Case {
        const char* name;
        std::function<OrvalisTest::Ovm1TileNodePtr()> root;
    };
    const Case cases[] = {
        {"a child pointing back at the root",
         [] {
             return OrvalisTest::Ovm1Split({{50, OrvalisTest::Ovm1Leaf(), std::nullopt}, {100, nullptr, uint64_t(12)}},
                                           {Ovm1ObjectRecord(Ovm1Object::Point(60, 60))});
         }},
        {"a child outside the layer's data",
         [] {
             return OrvalisTest::Ovm1Split({{50, nullptr, uint64_t(5)}, {100, nullptr, uint64_t(100000)}});
         }},
        {"an object count beyond the data", [] { return OrvalisTest::Ovm1LeafWithCount(1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedMap opened(TreeMap(c.root()));
        try {
            opened.Query("tree");
            ADD_FAILURE() << "no Result";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
        }
    }
}

TEST(Ovm1Query, TilesWithoutObjectsStillLeadToTheirChildren) {
    auto root = OrvalisTest::Ovm1Split(
        {{50, OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(10, 10))}), std::nullopt},
         {100, OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(10, 60))}), std::nullopt}});
    OpenedMap opened(TreeMap(root));
    EXPECT_EQ(opened.Query("tree").size(), 2u);
}

TEST(Ovm1Query, OldFilesGiveTheThirdOfThreeChildrenTheMiddleRange) {
    // Version 4 splits the root in y: children up to 40, 70 and 100; the third covers 20 to
    // 100 in old files, 70 to 100 otherwise. A clip from 25 to 35 meets it only there.
    auto tree = [] {
        return OrvalisTest::Ovm1Split(
            {{40, nullptr, std::nullopt},
             {70, nullptr, std::nullopt},
             {100, OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Line({{0, 25}, {100, 35}}))}), std::nullopt}});
    };
    EXPECT_EQ(OpenedMap(TreeMap(tree(), 4)).Query("tree", Rect(0, 25, 100, 35)).size(), 1u);
    EXPECT_EQ(OpenedMap(TreeMap(tree(), 8)).Query("tree", Rect(0, 25, 100, 35)).size(), 0u);
}

namespace {

// Layer "roads" at full resolution and at 100 and 400 metres per pixel, each range holding
// one point labelled with it; flags of the full-resolution range as given.
Bytes ResolutionMap(uint32_t fullFlags, bool with400 = true) {
    auto leaf = [](const char16_t* label) {
        return OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(10, 10).WithLabel(label))});
    };
    OrvalisTest::Ovm1Builder b;
    b.AddGlobalInfo(SmallInfo());
    b.AddLayerTable({{{"roads", leaf(u"full"), std::nullopt, {}}}});
    OrvalisTest::Ovm1LowResolutionTable low;
    low.fullResolution = {{25, fullFlags}};
    low.resolutions.push_back({100, {{0, leaf(u"r100"), std::nullopt}}});
    low.resolutions.push_back({400, {{0, with400 ? leaf(u"r400") : nullptr, std::nullopt}}});
    b.AddLowResolutionTable(low);
    return b.Build();
}

}  // namespace

TEST(Ovm1Query, ResolutionChoosesTheStoredRange) {
    struct Case {
        uint32_t fullFlags;
        bool with400;
        int32_t resolution;
        bool ignoreThreshold;
        const char* expected;  // the label found, "" for nothing
    };
    const Case cases[] = {
        {0, true, 250, true, "r100"},    {0, true, 50, true, "full"},    {0, true, 400, true, "r400"},
        {0, true, 1000, true, "r400"},   {0, false, 1000, true, "r100"}, {1, true, 1000, true, "full"},
        {0, true, 250, false, ""},       {0, true, 100, false, "r100"},  {0, true, 20, false, "full"},
        {0, true, 30, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("flags {} resolution {} ignore {}", c.fullFlags, c.resolution, c.ignoreThreshold));
        OpenedMap opened(ResolutionMap(c.fullFlags, c.with400));
        auto found = opened.Query("roads", Rect(), nullptr, c.resolution, c.ignoreThreshold);
        EXPECT_EQ(found.empty() ? "" : Label(*found[0]), c.expected);
    }
    // Loads by id use the full data, or the range of threshold 0 and below; an id in a
    // lower resolution is not found.
    OpenedMap opened(ResolutionMap(0));
    const uint64_t low = opened.Query("roads", Rect(), nullptr, 250)[0]->Id();
    EXPECT_EQ(Label(*opened.db->LoadObject(opened.Query("roads")[0]->Id())), "full");
    try {
        opened.db->LoadObject(low);
        ADD_FAILURE();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::NotFound);
    }
}

TEST(Ovm1Query, ReferenceRectangleAndMissingLayers) {
    // A point outside the extent is found in "map-border" (whose whole-map clip is the
    // extent grown by its size), but not in another layer.
    auto tree = [] { return OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(150, 50))}); };
    OrvalisTest::Ovm1Builder b;
    b.AddGlobalInfo(SmallInfo());
    b.AddLayerTable({{{"map-border", tree(), std::nullopt, {}}, {"other", tree(), std::nullopt, {}}}});
    OpenedMap opened(b.Build());
    EXPECT_EQ(opened.Query("map-border").size(), 1u);
    EXPECT_EQ(opened.Query("other").size(), 0u);
    EXPECT_EQ(opened.Query("map-border", Rect(110, 0, 200, 100)).size(), 1u);
    EXPECT_EQ(opened.Query("other", Rect(110, 0, 200, 100)).size(), 0u);  // outside the extent
    EXPECT_EQ(opened.Query("map-border", Rect(210, 0, 300, 100)).size(), 0u);
    EXPECT_EQ(opened.Query("nothing").size(), 0u);
    EXPECT_EQ(opened.Query("Other").size(), 0u);
}

TEST(Ovm1Query, MetreFilesWidenTheClipToWholeMetres) {
    // The clip 320..650 in map units is 10..20.3 metres: the tile from 20 upwards must be
    // visited for the object at 20.
    auto root = OrvalisTest::Ovm1Split(
        {{20, OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(12, 12))}), std::nullopt},
         {100, OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(20, 15))}), std::nullopt}});
    OrvalisTest::Ovm1Builder b;
    b.AddGlobalInfo(SmallInfo(2));
    b.AddLayerTable({{{"metres", root, std::nullopt, {}}}});
    OpenedMap opened(b.Build());
    std::vector<std::string> found;
    for (const auto& o : opened.Query("metres", Rect(320, 320, 650, 650))) found.push_back(Describe(*o));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(opened.Query("metres", Rect(320, 320, 640, 640)).size(), 1u);
}

TEST(Ovm1Query, ConditionsSelectObjects) {
    auto run = [](uint16_t major, const std::u16string& condition) {
        Ovm1TestMap map;
        map.header.major = major;
        const uint32_t word = 0x31;
        map.layers.push_back({"road/main",
                              {Ovm1Object::Line({{0, 0}, {100, 0}}).WithFeature(word).WithAttributes(u"A\0_s=50\0ref=1"s),
                               Ovm1Object::Line({{0, 0}, {100, 0}}).WithFeature(word).WithAttributes(u"B\0_s=30"s),
                               Ovm1Object::Point(5, 5).WithLabel(u"C").WithFeature(word),
                               Ovm1Object::Point(6, 6)}});
        OpenedMap opened(map.Build());
        CMapAttributeTest test(7);
        test.SetCondition(Text(condition));
        TAttributeTestTree tree(test);
        std::string labels;
        for (const auto& o : opened.Query("road/main", Rect(), &tree)) {
            labels += Units(o->Label()) + ":" + std::to_string(o->UserData()) + " ";
        }
        return labels;
    };
    EXPECT_EQ(run(8, u"@ == 1"), "A:7 B:7 ");
    EXPECT_EQ(run(8, u"ref == '1'"), "A:7 ");
    EXPECT_EQ(run(8, u"@ == 0"), "C:7 :7 ");
    // Before version 8 the feature word is translated with the attributes: the speed limit
    // is known only after they are read, so no record is refused before.
    EXPECT_EQ(run(7, u"@speed_limit == 50"), "A:7 ");
    // Without a condition the match index is -1.
    Ovm1TestMap map;
    map.layers.push_back({"x", {Ovm1Object::Point(1, 1)}});
    EXPECT_EQ(OpenedMap(map.Build()).Query("x")[0]->UserData(), -1);
}

TEST(Ovm1Query, ClipModesCutObjects) {
    Ovm1TestMap map;
    map.layers.push_back({"lines",
                          {Ovm1Object::Line({{0, 50}, {100, 50}}),                       // crosses the clip once
                           Ovm1Object::Line({{0, 40}, {50, 40}, {50, 200}, {60, 200}, {60, 45}, {0, 45}})}});  // twice
    OpenedMap opened(map.Build());
    const Rect clip(25, 0, 75, 100);
    auto whole = opened.Query("lines", clip, nullptr, 0, true, 0);
    auto cut = opened.Query("lines", clip, nullptr, 0, true, 1);
    auto kept = opened.Query("lines", clip, nullptr, 0, true, 2);
    ASSERT_EQ(whole.size(), 2u);
    ASSERT_EQ(cut.size(), 2u);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(whole[0]->Bounds(), Rect(0, 50, 100, 50));
    EXPECT_EQ(cut[0]->Bounds(), Rect(25, 50, 75, 50));
    EXPECT_EQ(cut[0]->Id(), whole[0]->Id());
    EXPECT_EQ(cut[1]->ContourCount(), 2u);  // cut in two pieces, one object
    EXPECT_EQ(kept[1]->ContourCount(), 1u);  // left whole
    EXPECT_EQ(kept[1]->Bounds(), whole[1]->Bounds());
}

TEST(Ovm1Query, TheQuickTestRefusesRecordsBeforeTheirStringsAreRead) {
    // The second object refers to a string the table does not have: reading its
    // attributes fails, but a condition on the object type refuses it before that.
    Ovm1TestMap map;
    map.strings = OrvalisTest::Ovm1StringTable{{u"a=b"}};
    map.layers.push_back({"mixed",
                          {Ovm1Object::Line({{0, 0}, {10, 10}}).WithAttributes(u"ok\0="s + u"\x01"),
                           Ovm1Object::Point(5, 5).WithAttributes(u"bad\0="s + u"\x09")}});
    OpenedMap opened(map.Build());
    CMapAttributeTest test;
    test.SetCondition(Text(u"@ == 1"));
    TAttributeTestTree tree(test);
    auto found = opened.Query("mixed", Rect(), &tree);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Units(found[0]->StringAttributes()), "ok<0>a=b");
    EXPECT_THROW(opened.Query("mixed"), Result);
}

namespace {

// The query of a layer over the whole map or the middle of its extent, under a condition
// or none.
struct RunQuery {
    const MString* layer;
    bool middle;
    const TAttributeTestTree* tree;

    bool Start(CType1MapDataBase& db, CMapDataContext& context) const {
        TMapDataQuery query;
        query.layer = layer;
        const Rect e = db.Extent();
        if (middle)
            query.clip = TClipRegion(Rect(int32_t((int64_t(e.minX) * 3 + e.maxX) / 4), int32_t((int64_t(e.minY) * 3 + e.maxY) / 4),
                                          int32_t((int64_t(e.minX) + int64_t(e.maxX) * 3) / 4),
                                          int32_t((int64_t(e.minY) + int64_t(e.maxY) * 3) / 4)));
        query.conditionTree = tree;
        return context.StartQuery(query);
    }
};

// The ids a query yields, then how it ends: "end" or the code of its Result.
std::string OneByOne(CType1MapDataBase& db, const RunQuery& q) {
    std::string s;
    try {
        auto context = db.CreateContext();
        if (q.Start(db, *context))
            while (auto object = context->Next()) s += std::to_string(object->Id()) + " ";
        return s + "end";
    } catch (const Result& r) {
        return s + std::to_string(r.Code());
    }
}

// The same from runs handed out by a context on one database and decoded by a context on
// another.
std::string InRuns(CType1MapDataBase& walkDb, CType1MapDataBase& decodeDb, const RunQuery& q, uint32_t maxRecords,
                   uint64_t maxBytes) {
    std::string s;
    try {
        auto walk = walkDb.CreateContext();
        auto decode = decodeDb.CreateContext();
        if (!q.Start(walkDb, *walk)) return s + "end";
        EXPECT_TRUE(q.Start(decodeDb, *decode));
        auto& runs = static_cast<CType1MapDataContext&>(*walk);
        TType1RecordRun run;
        while (runs.NextRun(run, maxRecords, maxBytes)) {
            EXPECT_GE(run.count, 1u);
            EXPECT_LE(run.count, std::max<uint32_t>(maxRecords, 1));
            static_cast<CType1MapDataContext&>(*decode).StartRun(run);
            while (auto object = decode->Next()) s += std::to_string(object->Id()) + " ";
        }
        return s + "end";
    } catch (const Result& r) {
        return s + std::to_string(r.Code());
    }
}

}  // namespace

TEST(Ovm1QueryRuns, DecodedOnACopyTheyGiveTheObjectsAndFailuresOfTheWalk) {
    // Every layer of files full of objects, whole, cut short and with bytes flipped, and of
    // trees that fail, in runs of every length limit.
    std::vector<std::pair<std::string, Bytes>> files;
    size_t start = 0;
    for (const auto& [name, bytes] : OrvalisTest::Ovm1DumpSeedFiles()) {
        files.push_back({name, bytes});
        for (size_t n = start++ % 7; n < bytes.size(); n += 7) {
            files.push_back({name + " cut at " + std::to_string(n), Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(n))});
            Bytes flipped = bytes;
            flipped[n] ^= uint8_t(0x80 >> (n % 8));
            files.push_back({name + " flipped at " + std::to_string(n), flipped});
        }
    }
    files.push_back({"a cycle", TreeMap(OrvalisTest::Ovm1Split({{50, OrvalisTest::Ovm1Leaf(), std::nullopt},
                                                                {100, nullptr, uint64_t(12)}},
                                                               {Ovm1ObjectRecord(Ovm1Object::Point(60, 60))}))});
    files.push_back({"a count beyond the data", TreeMap(OrvalisTest::Ovm1LeafWithCount(1000))});
    CMapAttributeTest kind, attribute;
    kind.SetCondition(String("@ != 3"));
    attribute.SetCondition(String("name != 'x'"));
    const TAttributeTestTree kindTree(kind), attributeTree(attribute);
    size_t failures = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        MemoryInputStream first(bytes.data(), bytes.size()), second(bytes.data(), bytes.size());
        std::unique_ptr<CType1MapDataBase> walkDb, decodeDb;
        try {
            walkDb = std::make_unique<CType1MapDataBase>(first, 2);
            decodeDb = std::make_unique<CType1MapDataBase>(second, 1);
        } catch (const Result&) {
            continue;
        }
        for (size_t i = 0; i < walkDb->LayerCount(); i++) {
            for (const RunQuery q : {RunQuery{walkDb->Layer(i).get(), false, nullptr},
                                     RunQuery{walkDb->Layer(i).get(), true, &kindTree},
                                     RunQuery{walkDb->Layer(i).get(), false, &attributeTree}}) {
                const std::string expected = OneByOne(*walkDb, q);
                failures += !expected.ends_with("end");
                for (const auto& [records, bytesPerRun] :
                     {std::pair<uint32_t, uint64_t>{1, 1 << 20}, {3, 1 << 20}, {1000, 100}, {0, 0}}) {
                    EXPECT_EQ(InRuns(*walkDb, *decodeDb, q, records, bytesPerRun), expected)
                        << "layer " << i << ", runs of " << records << " records or " << bytesPerRun << " bytes";
                }
            }
        }
    }
    EXPECT_GT(failures, 50u);  // the damage is seen
}
