/*
 * Checks the shared operations of the writable database interface and of the accessor base class
 * through small test implementations. The delete and insert tests call the interface on
 * `CTestMapDataBase`, then inspect the calls it logged or the objects it stored. The accessor
 * tests open real temporary files, so the path from file name through stream to database is
 * exercised, including its error codes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestMapDataBase.h"
#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/String.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

using Call = CTestMapDataBase::TDeleteCall;

// An accessor whose format is any file that begins with "OK".
class CTestAccessor final : public CMapDataAccessor {
public:
    int made = 0;
    // Counts a database in `made` only after the first two bytes have passed the check; a file
    // shorter than two bytes is rejected as an unknown format as well.
    std::unique_ptr<CMapDataBase> CreateDataBase(FileInputStream* stream) override {
        const uint8_t* data;
        size_t length;
        stream->Read(data, length);
        if (length < 2 || data[0] != 'O' || data[1] != 'K') throw Result(ErrorCode::UnknownDataFormat);
        ++made;
        auto db = std::make_unique<CTestMapDataBase>();
        // The 64-byte blocks differ from the size the opening test sets, so that test can tell
        // this stream from the one the caller installs.
        db->SetOwnedStream(std::make_unique<FileInputStream>(stream->FileName(), 64, 1));  // replaced by the caller
        return db;
    }
};

// `mkstemp` overwrites the X's in place, so the name must be a writable array. The file stays on
// disk until the caller removes it.
std::string TemporaryFile(const std::string& content) {
    char name[] = "/tmp/orvalis-accessor-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
    close(fd);
    return name;
}

}  // namespace

TEST(WritableMapDataBase, DeleteObjectsByIdInRuns) {
    struct Case {
        std::vector<uint64_t> ids;
        std::vector<Call> calls;
    };
    // Only ascending neighbours join into one range: 5, 6, 7 becomes 5 to 7, while the same
    // numbers in descending order, or a repeated 3, give one call each.
    const Case cases[] = {
        {{5, 6, 7, 9, 10}, {{5, 7}, {9, 10}}},
        {{7, 6, 5}, {{7, 7}, {6, 6}, {5, 5}}},
        {{}, {}},
        {{UINT64_MAX - 1, UINT64_MAX, 0, 1}, {{UINT64_MAX - 1, UINT64_MAX}, {0, 1}}},  // no wrap
        {{3, 3}, {{3, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        CTestMapDataBase db;
        // Starts at a value no case expects, so the 0 checked below shows that the count is
        // written even for an empty list.
        uint64_t deleted = 99;
        db.DeleteObjectsById(c.ids.data(), c.ids.size(), deleted, String(""));
        EXPECT_EQ(db.deleteCalls, c.calls);
        EXPECT_EQ(deleted, 0u);
    }

    CTestMapDataBase db;
    for (int i = 0; i < 6; ++i) db.Add("roads", MapObjectType::Line, {{i, 0}, {i, 1}}, i % 2 ? u"odd" : u"even");
    // The objects got identifiers 1 to 6, so the runs are 1 to 3, 5 to 6 and 8 alone. They delete
    // 3 + 2 + 0 objects, and since each call overwrites its own count, 5 is reached only by adding
    // the runs up. Object 4 remains.
    const uint64_t ids[] = {1, 2, 3, 5, 6, 8};
    uint64_t deleted = 0;
    db.DeleteObjectsById(ids, 6, deleted, String(""));
    EXPECT_EQ(deleted, 5u);
    EXPECT_EQ(db.objects.size(), 1u);
}

TEST(WritableMapDataBase, InsertOperations) {
    CTestMapDataBase db;
    // The length is given because the text contains a null character, at which a plain literal
    // would end; the 10 units are three for "Pin", the null and six for "note=x".
    const String layer("pins"), attributes(u"Pin\0note=x", 10);
    // Zero asks the test database for a new identifier, which comes back in the same variable; it
    // is therefore reset before an insert that should get its own.
    uint64_t id = 0;
    db.InsertPoint(layer, Point(10, 20), attributes, FeatureInfo(), id, false);
    EXPECT_EQ(id, 1u);
    const MapObject& point = *db.objects.back();
    EXPECT_EQ(point.Type(), MapObjectType::Point);
    EXPECT_EQ(point.ContourCount(), 1u);
    EXPECT_EQ(point.Contour(0).PointCount(), 1u);
    EXPECT_FALSE(point.Contour(0).Closed());
    EXPECT_EQ(point.StringAttributes().View(), attributes.View());

    id = 0;
    db.InsertCircle(layer, Point(0, 0), 100, attributes, FeatureInfo(), id, false);
    EXPECT_EQ(db.objects.back()->Type(), MapObjectType::Polygon);
    EXPECT_EQ(db.objects.back()->Bounds(), Rect(-100, -100, 100, 100));
    EXPECT_TRUE(db.objects.back()->Contour(0).Closed());

    // One point with distance 0: a circle of radius 0, thirteen coincident points.
    Outline single;
    single.AppendContour().AppendPoint(OutlinePoint(7, 8));
    id = 0;
    db.InsertEnvelope(layer, single, 0, attributes, FeatureInfo(), id, false);
    const MapObject& dot = *db.objects.back();
    EXPECT_EQ(dot.Type(), MapObjectType::Polygon);
    ASSERT_EQ(dot.Contour(0).PointCount(), 13u);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(dot.Contour(0).Point(i).ToPoint(), Point(7, 8));

    // Anything else: the path grown by the distance.
    Outline line;
    line.AppendContour().AppendPoint(OutlinePoint(0, 0));
    line.Contours()[0].AppendPoint(OutlinePoint(1000, 0));
    db.InsertEnvelope(layer, line, 10, attributes, FeatureInfo(), id, false);
    EXPECT_EQ(db.objects.back()->Type(), MapObjectType::Polygon);
    // The line runs from (0, 0) to (1000, 0), so a distance of 10 widens the bounds by 10 on every
    // side, past the line's ends too.
    EXPECT_EQ(db.objects.back()->Bounds(), Rect(-10, -10, 1010, 10));
}

TEST(WritableMapDataBase, InsertMapObjectsGivesNewIdentifiers) {
    CTestMapDataBase source;
    // The source identifiers 42 and 43 lie far from the 1 and 2 expected in the target, so
    // identifiers carried over by mistake would show.
    source.Add("roads", MapObjectType::Line, {{0, 0}, {5, 5}}, u"Main", 42).SetFeatureInfo(FeatureInfo(FeatureType(9)));
    source.Add("water", MapObjectType::Polygon, {{0, 0}, {5, 0}, {5, 5}}, u"Lake", 43);
    CTestMapDataBase target;
    target.InsertMapObjects(source.objects, true);
    ASSERT_EQ(target.objects.size(), 2u);
    EXPECT_EQ(target.objects[0]->Id(), 1u);
    EXPECT_EQ(target.objects[1]->Id(), 2u);
    EXPECT_EQ(target.objects[0]->GetFeatureInfo(), FeatureInfo(FeatureType(9)));
    EXPECT_EQ(target.objects[1]->Type(), MapObjectType::Polygon);
    EXPECT_EQ(target.objects[1]->LayerNameText().ToUtf8(), "water");
    EXPECT_EQ(source.objects.size(), 2u);  // the vector keeps its objects
    uint8_t byte = 0;
    MemoryInputStream stream(&byte, 1);
    // The test database does not override `ReadStream`, so this reaches the inherited behaviour.
    EXPECT_EQ(CodeOf([&] { target.ReadStream(stream, FileType::Kml); }), ErrorCode::Unimplemented);
}

TEST(MapDataAccessor, CacheParameters) {
    struct Case {
        int32_t size, count, expectedSize, expectedCount;
    };
    // Size and count fall back to their defaults separately: sizes 3 and -5 become 65536 while 4
    // is kept, and counts 0 and -1 become 32 while 1 is kept.
    for (const Case& c : {Case{3, 0, 65536, 32}, Case{4, 1, 4, 1}, Case{-5, -1, 65536, 32}, Case{4096, 7, 4096, 7}}) {
        CTestAccessor accessor;
        accessor.SetFileCacheParameters(c.size, c.count);
        EXPECT_EQ(accessor.BlockSize(), c.expectedSize);
        EXPECT_EQ(accessor.BlockCount(), c.expectedCount);
    }
    CTestAccessor accessor;
    EXPECT_EQ(accessor.IndexOption(), 6);
    EXPECT_EQ(accessor.WritableDataBaseType(), -1);
    EXPECT_EQ(CodeOf([&] { accessor.CreateWritableDataBase(TDataBaseCreateParam()); }), ErrorCode::Unimplemented);
}

TEST(MapDataAccessor, OpenFileHandsTheStreamToTheDataBase) {
    CTestAccessor accessor;
    accessor.SetFileCacheParameters(1024, 3);
    const std::string good = TemporaryFile("OK and more"), bad = TemporaryFile("NO");
    std::unique_ptr<CMapDataBase> db = accessor.OpenFile(String(good));
    ASSERT_NE(db->OwnedStream(), nullptr);
    EXPECT_EQ(db->OwnedStream()->FileName(), good);
    EXPECT_EQ(db->OwnedStream()->BlockSize(), 1024);
    // Three blocks were allowed, but the 11 bytes of the file fit into one block of 1024.
    EXPECT_EQ(db->OwnedStream()->BlockCount(), 1);  // no more blocks than the file needs

    // A file with the wrong content and a file that does not exist must give different errors.
    EXPECT_EQ(CodeOf([&] { accessor.OpenFile(String(bad)); }), ErrorCode::UnknownDataFormat);
    EXPECT_EQ(CodeOf([&] { accessor.OpenFile(String("/nonexistent/map.ovm")); }), ErrorCode::NotFound);
    // An accessor that reads no enciphered files: not its format, so the engine tries the next.
    EXPECT_EQ(CodeOf([&] { accessor.OpenEncryptedFile(String(good), "0123456789"); }), ErrorCode::UnknownDataFormat);
    // Neither the rejected file, the missing one nor the enciphered attempt produced a database.
    EXPECT_EQ(accessor.made, 1);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}
