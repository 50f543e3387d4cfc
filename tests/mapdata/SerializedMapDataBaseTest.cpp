// Serialised memory databases: the bytes of small files, saving and loading back, loading
// into a database that holds objects, older versions, layer selection and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/SerializedMapDataBase.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;

namespace {

using Bytes = std::vector<uint8_t>;

const Text kLongLat(u"+proj=longlat +datum=WGS84 +no_defs");
const Text kMercator(kWebMercatorDefinition);  // quick: no PROJ

TDataBaseCreateParam Param(const MString& projection, const char* name = "", const char* copyright = "") {
    TDataBaseCreateParam param;
    param.projection = projection;
    param.dataSetName = String(name);
    param.copyright = String(copyright);
    return param;
}

// By default everything is written: an empty layer selection picks all layers, the empty rectangle
// does not clip, and a negative maxCount sets no limit.
Bytes Save(CMemoryMapDataBase& db, const MString& layers = Text(), int64_t maxCount = -1) {
    MemoryOutputStream out;
    WriteSerializedDataBase(db, out, layers, TClipRegion(Rect()), nullptr, maxCount);
    return out.Bytes();
}

// Reads into the database as it stands, without clearing it first, so a test can load over
// existing objects. A failed read passes out to the caller, where CodeOf turns it into a code.
void Load(CMemoryMapDataBase& db, const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    db.ReadStream(in, FileType::SerializedMemory);
}

using OrvalisTest::CodeOf;

// Adds an object of a single contour. Kind 0 is used for points, 1 for lines and 2 for areas; only
// kind 2 closes the contour, so the caller does not repeat the first point at the end.
uint64_t Insert(CMemoryMapDataBase& db, const char* layer, std::initializer_list<Point> points, int32_t kind = 1,
                const MString& attributes = Text(), uint64_t id = 0, FeatureInfo info = FeatureInfo()) {
    Outline geometry;
    Contour& c = geometry.AppendContour();
    c.SetClosed(kind == 2);
    for (Point p : points) c.AppendPoint(OutlinePoint(p));
    db.InsertMapObject(kind, String(layer), geometry, attributes, info, id, true);
    return id;
}

// Takes ownership of each object the search hands over; the callback returns true so that the
// search goes on to the last one.
std::vector<std::unique_ptr<MapObject>> All(CMemoryMapDataBase& db) {
    std::vector<std::unique_ptr<MapObject>> objects;
    db.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> o) {
        objects.push_back(std::move(o));
        return true;
    });
    // Ordering by identifier lets the tests compare two databases index by index, whatever order
    // the search gives.
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
    return objects;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The case of the letters matters: DamagedFiles expects the same four letters with a capital M to
// be refused.
const Bytes kMagic = {'O', 'V', 'm', 'S'};

TEST(SerializedMapDataBase, FileBytes) {
    CMemoryMapDataBase empty;
    // After the magic come version 4, two header values, two empty texts and a layer count of
    // zero. Nothing follows, since the format has no record count to write.
    EXPECT_EQ(Save(empty), Concat({kMagic, {4, 0, 0, 0, 0, 0}}));

    // One point at one degree east, 32 map units to the degree.
    CMemoryMapDataBase db(Param(kLongLat, "N", "\xC2\xA9"));
    // 300 does not fit in the seven bits of one varint byte, so this value also covers the
    // two-byte form.
    db.SetSerializedHeaderValues(300, 7);
    Insert(db, "gpx/wpt", {{32, 0}}, 0, Text(), 5);
    const Bytes expected = Concat({kMagic,
                                   {4, 0xAC, 0x02, 7, 1, 'N', 2, 0xC2, 0xA9, 1, 7, 'g', 'p', 'x', '/', 'w', 'p', 't'},
                                   {5, 7, 'g', 'p', 'x', '/', 'w', 'p', 't', 0, 0x80, 0x10, 0},
                                   {1, 1, 0, 0x80, 0x80, 0x80, 0x04, 0}});
    EXPECT_EQ(Save(db), expected);

    CMemoryMapDataBase back(Param(kLongLat));
    Load(back, expected);
    EXPECT_EQ(back.DataSetName(), Text(u"N"));
    EXPECT_EQ(back.Copyright(), Text(u"\u00a9"));
    EXPECT_EQ(back.SerializedHeaderValue(0), 300);
    EXPECT_EQ(back.SerializedHeaderValue(1), 7);
    // Saving the loaded database must give the same bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(Save(back), expected);
}

TEST(SerializedMapDataBase, RoundTripAndLoadingTwice) {
    CMemoryMapDataBase db(Param(Text(kWebMercatorDefinition)));
    // The length is given because the text holds a null character: 11 characters, the null and 6
    // more make 18. The attributes must come back whole, past the null.
    Insert(db, "roads", {{0, 0}, {1000000, 1000000}, {2000000, 0}}, 1, Text(u"High Street\0ref=A1", 18));
    Insert(db, "areas", {{-500, -500}, {500, -500}, {500, 500}}, 2);
    Insert(db, "poi", {{123456789, -98765432}}, 0, Text(u"\u00c5s"), 77);
    Insert(db, "poi", {{123456789, -98765432}}, 0, Text(u"\u00c5s"), 78);  // alike, but an object of its own
    const Bytes bytes = Save(db);

    CMemoryMapDataBase back(Param(Text(kWebMercatorDefinition)));
    Load(back, bytes);
    // The target was empty, so the identifiers are kept as they are in the file, and both of the
    // points that are alike (77 and 78) come back.
    auto original = All(db), loaded = All(back);
    ASSERT_EQ(loaded.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(loaded[i]->Id(), original[i]->Id());
        EXPECT_EQ(loaded[i]->Type(), original[i]->Type());
        EXPECT_EQ(loaded[i]->StringAttributes(), original[i]->StringAttributes());
        EXPECT_EQ(*loaded[i]->LayerName(), *original[i]->LayerName());
        ASSERT_EQ(loaded[i]->PointCount(), original[i]->PointCount());
        for (size_t j = 0; j < original[i]->Contour(0).PointCount(); ++j) {
            // Coordinates are converted on the way to the file and back, so rounding may move them
            // by one map unit.
            EXPECT_NEAR(loaded[i]->Contour(0).Point(j).x, original[i]->Contour(0).Point(j).x, 1);
            EXPECT_NEAR(loaded[i]->Contour(0).Point(j).y, original[i]->Contour(0).Point(j).y, 1);
        }
    }

    // Loaded again into a database that holds objects: new identifiers, and the
    // duplicates of what is there are dropped.
    Load(back, bytes);
    EXPECT_EQ(back.ObjectCount(), 4u);
    CMemoryMapDataBase other(Param(Text(kWebMercatorDefinition)));
    Insert(other, "poi", {{0, 0}}, 0, Text(u"elsewhere"), 77);
    Load(other, bytes);
    std::vector<uint64_t> ids;
    for (const auto& o : All(other)) ids.push_back(o->Id());
    const uint64_t first = uint64_t(1) << 32;
    // The object already there keeps 77, and the file's records are numbered afresh from 1 << 32.
    // Four records less the one dropped leave three new identifiers, without a gap.
    EXPECT_EQ(ids, (std::vector<uint64_t>{77, first, first + 1, first + 2}));  // 78 came as a duplicate of 77
}

TEST(SerializedMapDataBase, LayerSelectionAndCount) {
    CMemoryMapDataBase db(Param(kMercator));
    for (const char* layer : {"roads", "roads/minor", "poi", "poi/food", "rail"}) Insert(db, layer, {{1, 1}}, 0);
    // Patterns are parted by spaces or commas, and empty ones are ignored. A plain name matches
    // that layer alone, so "poi" leaves out "poi/food"; a trailing slash takes the layer and those
    // below it. The star also matches across a slash, as "r*" finds "roads/minor". An empty
    // selection means all layers, but one that matches nothing writes none.
    struct Case {
        const char16_t* patterns;
        std::vector<std::string> layers;
    } cases[] = {
        {u"roads/ poi", {"roads", "roads/minor", "poi"}},
        {u" roads/,poi ,", {"roads", "roads/minor", "poi"}},
        {u"r*", {"roads", "roads/minor", "rail"}},
        {u"ro?ds", {"roads"}},
        {u"", {"roads", "roads/minor", "poi", "poi/food", "rail"}},
        {u"none", {}},
    };
    for (const Case& c : cases) {
        CMemoryMapDataBase back(Param(kMercator));
        Load(back, Save(db, Text(c.patterns)));
        std::vector<std::string> layers;
        for (const auto& layer : back.Layers()) layers.push_back(layer->ToUtf8());
        // Unselected layers must be missing from the header's list too, not just have no objects;
        // the order is that in which the layers were first inserted.
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(back.ObjectCount(), c.layers.size());
    }
    CMemoryMapDataBase back(Param(kMercator));
    // The limit counts objects over the whole file, not per layer: two of the five are written.
    Load(back, Save(db, Text(), 2));
    EXPECT_EQ(back.ObjectCount(), 2u);
}

TEST(SerializedMapDataBase, OlderVersionsAndIdentifierZero) {
    // A record of a line in layer "roads" whose feature-info field holds a 32-bit type
    // word; version 2 has one more varint after the layers.
    const Bytes record = {0, 5, 'r', 'o', 'a', 'd', 's', 1, 0x83, 0x80, 0x80, 0x80, 0x01, 0, 1, 2, 0, 0, 0, 2, 2};
    for (uint8_t version : {2, 3, 4}) {
        Bytes file = Concat({kMagic, {version, 0, 0, 0, 0, 1, 5, 'r', 'o', 'a', 'd', 's'}});
        // 0x7F is a complete one-byte varint. A loader that did not skip it would take 127 for the
        // record's identifier, and the check for a new identifier below would fail.
        if (version == 2) file.push_back(0x7F);
        file = Concat({file, record});
        CMemoryMapDataBase db(Param(kMercator));
        Load(db, file);
        auto objects = All(db);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->Id(), uint64_t(1) << 32);  // identifier 0 gets a new one
        // The field's bytes 0x83 0x80 0x80 0x80 0x01 give 3 + (1 << 28) = 0x10000003. Version 4
        // uses this value as the feature info itself; versions 2 and 3 take it as a type to be
        // translated together with the layer name.
        const FeatureInfo stored = FeatureInfo::FromValue(0x10000003);
        EXPECT_EQ(objects[0]->GetFeatureInfo(),
                  version == 4 ? stored : FeatureInfo::FromLayerAndType(Text(u"roads"), Text(), stored.Value()))
            << int(version);
    }
}

TEST(SerializedMapDataBase, DamagedFiles) {
    CMemoryMapDataBase source(Param(kMercator));
    // Records of one size; different labels, or they would be duplicates.
    for (int i = 1; i <= 3; ++i) Insert(source, "poi", {{i, i}}, 0, String(std::to_string(i)), 10 + i);
    const Bytes good = Save(source);
    const size_t header = 4 + 1 + 4 + 1 + 4;  // magic, version, values, names, one layer
    // The division is exact only while all three records have the same size; the truncation loop
    // below relies on it to find the record boundaries.
    const size_t record = (good.size() - header) / 3;

    // The cases go through the file from front to back: magic, version, counts, records. The
    // six-byte version is 4 padded with empty groups, longer than the five bytes a 32-bit varint
    // can need. The bytes 0xFF 0xFF 0xFF 0xFF 0x0F give 4294967295 as a layer count and then as a
    // text length; both must end in running out of data. The last two append a record in a layer
    // the header does not list, and one of the unknown kind 9.
    struct Case {
        Bytes bytes;
        uint32_t code;
        size_t objects;  // stored before the failure
    } cases[] = {
        {{'O', 'V', 'm'}, ErrorCode::Corrupt, 0},
        {Concat({{'O', 'V', 'M', 'S'}, Bytes(good.begin() + 4, good.end())}), ErrorCode::Corrupt, 0},
        {Concat({kMagic, {5, 0, 0, 0, 0, 0}}), ErrorCode::Unimplemented, 0},
        {Concat({kMagic, {1}}), ErrorCode::Unimplemented, 0},
        {Concat({kMagic, {0x84, 0x80, 0x80, 0x80, 0x80, 0x00}}), ErrorCode::Corrupt, 0},
        {Concat({kMagic, {4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}), ErrorCode::EndOfData, 0},
        {Concat({kMagic, {4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}), ErrorCode::EndOfData, 0},
        {Bytes(good.begin(), good.end() - 1), ErrorCode::EndOfData, 2},
        {Concat({good, {0, 3, 'x', 'y', 'z'}}), ErrorCode::NotFound, 3},
        {Concat({good, {0, 3, 'p', 'o', 'i', 9}}), ErrorCode::Unimplemented, 3},
    };
    for (const Case& c : cases) {
        CMemoryMapDataBase db(Param(kMercator));
        EXPECT_EQ(CodeOf([&] { Load(db, c.bytes); }), c.code) << testing::PrintToString(c.bytes);
        // Loading is not undone on failure: records read before the damaged one stay in the
        // database.
        EXPECT_EQ(db.ObjectCount(), c.objects);
    }
    // Every truncation fails with a code and keeps what came before.
    for (size_t n = 0; n < good.size(); ++n) {
        CMemoryMapDataBase db(Param(kMercator));
        const uint32_t code = CodeOf([&] { Load(db, Bytes(good.begin(), good.begin() + n)); });
        // A cut right after the header or after a whole record looks like a complete, shorter
        // file, because no count says how many records should follow. Code 0 means that nothing
        // was thrown.
        if (n == header || n == header + record || n == header + 2 * record) {
            EXPECT_EQ(code, 0u) << n;
        } else {
            EXPECT_TRUE(code == ErrorCode::EndOfData || code == ErrorCode::Corrupt) << n << ": " << code;
        }
    }

    // The projection is needed only once there are coordinates to convert. So loading gets through
    // the header before it fails, and saving succeeds while the database has a layer but no
    // objects.
    CMemoryMapDataBase noProjection;
    EXPECT_EQ(CodeOf([&] { Load(noProjection, good); }), ErrorCode::NoProjection);
    EXPECT_EQ(noProjection.LayerCount(), 1u);  // the header's layers stay
    EXPECT_EQ(CodeOf([&] { Save(noProjection); }), 0u);
    Insert(noProjection, "poi", {{1, 1}}, 0);
    EXPECT_EQ(CodeOf([&] { Save(noProjection); }), ErrorCode::NoProjection);
}

// A save has no deadline: a large database is written whole. (The benchmarks save and load
// a million objects and check that none is lost; that many would slow the tests.)
TEST(SerializedMapDataBase, LargeDatabaseSavesCompletely) {
    CMemoryMapDataBase db(Param(kMercator));
    const int n = 20000;
    // The points form a grid of 1000 columns and 20 rows, 100 units apart (i = 1001 lies at 100,
    // 100), so no two are alike and none could be dropped as a duplicate.
    for (int i = 0; i < n; ++i) Insert(db, i % 2 ? "a" : "b", {{i % 1000 * 100, i / 1000 * 100}}, 0);
    const Bytes bytes = Save(db);
    CMemoryMapDataBase back(Param(kMercator));
    Load(back, bytes);
    EXPECT_EQ(back.ObjectCount(), size_t(n));
}

}  // namespace
