// The SQLite map store: files checked by the sqlite3 shell (schema, integrity, R*Tree),
// reopening, rectangle queries against a plain scan, replacing, deleting, rolled-back
// writes, whole-metre files and the errors of bad files.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ExternalTool.h"
#include "ScopedSetting.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/Path.h"
#include "geometry/Projection.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/MapObject.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::RunTool;
using OrvalisTest::TScopedVariable;
using OrvalisTest::TScopedWorkingDirectory;

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed at the end.
class SqliteStoreTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the six X characters, so the pattern must be a writable
    // string. iDir is set only once the directory exists, and a failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvalis-sqlite-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        iDir = pattern;
    }
    // The error_code overload makes remove_all report a failure instead of throwing, so clean-up
    // cannot turn a passed test into a failed one.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(iDir, ignored);
    }
    // The name is joined on unchanged, so quotes, semicolons and question marks reach the store
    // exactly as a test writes them.
    std::string Path(const std::string& name) const { return iDir + "/" + name; }

    // An empty fileName asks for a temporary store; the tests below that pass "" rely on it.
    static TDataBaseCreateParam Param(const std::string& fileName) {
        TDataBaseCreateParam param;
        param.projection = String("+proj=merc +datum=WGS84");
        param.dataSetName = String("Test data");
        param.copyright = String("(c) nobody");
        param.fileName = String(fileName);
        return param;
    }

    // Holds no trailing slash, which the temporary store tests need when they compare it with the
    // parent path of a file.
    std::string iDir;
};

// What the sqlite3 shell prints for the statement on the file.
std::string Shell(const std::string& file, const std::string& sql) { return RunTool({"sqlite3", file, sql}, ""); }

// Builds an outline of a single contour. Callers pass one point for a point object and several for
// a line, and set closed for a polygon; the flag goes on after the points are in.
Outline Line(std::initializer_list<OutlinePoint> points, bool closed = false) {
    Outline outline;
    Contour& c = outline.AppendContour();
    for (const OutlinePoint& p : points) c.AppendPoint(p);
    c.SetClosed(closed);
    return outline;
}

// Attributes from "label|key=value|..." with '|' for the zero units.
String Attributes(const std::u16string& text) {
    // The work is done on a copy of full length, and the String is built from that whole string,
    // not from a pointer, because the text now has zero units in its middle. "Cafe|cuisine=tea"
    // becomes the label, a zero unit, then the pair.
    std::u16string t = text;
    std::replace(t.begin(), t.end(), u'|', u'\0');
    return String(t);
}

// Runs one query to its end and collects what it delivers, in the order of delivery. An empty clip
// stands for the whole extent of the store. The query holds only the addresses of the layer name
// and the tree, so both must live until the last call of Next.
std::vector<std::unique_ptr<MapObject>> Find(CMapDataBase& db, const char* layer, const Rect& clip,
                                             const TAttributeTestTree* tree = nullptr) {
    std::vector<std::unique_ptr<MapObject>> found;
    const String name(layer);
    TMapDataQuery query;
    query.layer = &name;
    query.clip = TClipRegion(clip);
    query.conditionTree = tree;
    std::unique_ptr<CMapDataContext> context = db.CreateContext();
    // A query that does not start counts as one that finds nothing, so callers see an empty list
    // for an unknown layer or a clip outside the extent.
    if (!context->StartQuery(query)) return found;
    while (std::unique_ptr<MapObject> object = context->Next()) found.push_back(std::move(object));
    return found;
}

// Sorting makes the comparison independent of the order in which a query delivers its objects.
// Expected lists must therefore be written in ascending order.
std::vector<uint64_t> Ids(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<uint64_t> ids;
    for (const auto& o : objects) ids.push_back(o->Id());
    std::sort(ids.begin(), ids.end());
    return ids;
}

using OrvalisTest::CodeOf;

// The stream is a temporary that closes at the end of the statement, so all the bytes are in the
// file before the caller opens it or runs the shell. Binary mode keeps them unchanged.
void WriteFile(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The store is written and closed in an inner block, so the shell then looks at a finished file
// from outside the library.
TEST_F(SqliteStoreTest, CreatedFileHasTheSchemaAndPassesTheShellsChecks) {
    const std::string file = Path("store.sqlite");
    {
        CSqliteAccessor accessor;
        EXPECT_EQ(accessor.WritableDataBaseType(), 1);
        std::unique_ptr<CMapDataBase> db = accessor.CreateWritableDataBase(Param(file));
        MWritableMapDataBase& w = *db->Writable();
        // The id goes in and out: 0 asks the store to choose one, which it writes back. It has to
        // be set to 0 again before the next insert, or that insert would ask for id 1, which is
        // taken.
        uint64_t id = 0;
        w.InsertMapObject(0, String("poi"), Line({{100, 200}}), Attributes(u"Cafe|cuisine=tea|empty="),
                          FeatureInfo::FromValue(0x80000801u), id, false);
        EXPECT_EQ(id, 1u);
        id = 0;
        w.InsertMapObject(1, String("roads"), Line({{0, 50}, {300, 50}}), String(), FeatureInfo(), id, false);
        EXPECT_EQ(id, 2u);
    }
    const std::string schema = Shell(file, ".schema");
    for (const char* table :
         {"CREATE TABLE orvalis_global", "CREATE TABLE orvalis_layer", "CREATE TABLE orvalis_object",
          "CREATE VIRTUAL TABLE orvalis_bounds USING rtree_i32", "CREATE TABLE orvalis_attrib"})
        EXPECT_NE(schema.find(table), std::string::npos) << table << " in\n" << schema;
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Shell(file, "SELECT rtreecheck('orvalis_bounds')"), "ok\n");

    // Sorted by name, so the order in which the store writes its globals does not matter.
    EXPECT_EQ(Shell(file, "SELECT global_attrib_name, global_attrib_value FROM orvalis_global ORDER BY 1"),
              "copyright|(c) nobody\ndata_set_name|Test data\npoint_format|8\nproj4_param|+proj=merc +datum=WGS84\n"
              "x_axis_right|1\ny_axis_up|1\n");
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_layer"), "0|poi\n1|roads\n");
    // The feature value is kept as a signed 32-bit number: 0x80000801 is 2147485697, and less
    // 4294967296 that is -2147481599. The road was given a default FeatureInfo, which is stored as
    // 2048.
    EXPECT_EQ(Shell(file, "SELECT id, layer_id, object_type, int_attrib FROM orvalis_object"),
              "1|0|0|-2147481599\n2|1|1|2048\n");
    // A point gets a 1 x 1 box, a horizontal line one more unit each way.
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_bounds ORDER BY id"), "1|100|101|200|201\n2|0|301|50|51\n");
    // The empty value is not stored; the label is "$".
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_attrib ORDER BY rowid"), "1|$|Cafe\n1|cuisine|tea\n");
}

TEST_F(SqliteStoreTest, ReopenedStoreGivesBackExtentLayersObjectsAndAttributes) {
    const std::string file = Path("store.sqlite");
    // A closed contour with a quadratic control point at (50, 80) and a corner below zero, so that
    // point types, the closed flag and negative coordinates all have to survive the file.
    const Outline curve = Line({{0, 0}, {50, 80, PointType::Quadratic}, {100, 0}, {0, -40}}, true);
    const String attributes = Attributes(u"Lake|name:de=See|ele=12");
    Rect extent;
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
        // An id other than 0 is a request for exactly that id, and it comes back unchanged.
        uint64_t id = 77;
        db->InsertMapObject(2, String("water"), curve, attributes, FeatureInfo::FromValue(12345), id, false);
        EXPECT_EQ(id, 77u);
        std::vector<std::unique_ptr<MapObject>> batch;
        for (int i = 0; i < 3; ++i) {
            // Objects 0 and 2 go to layer "a" and object 1 to "b". New layers are numbered in the
            // order of first use, hence water, a, b below.
            auto o =
                MakeBasicMapObject(std::make_shared<String>(i == 1 ? "b" : "a"), MapObjectType::Line, nullptr, 999, 0);
            o->AppendContour() = Line({{i, i}, {i + 10, i + 20}}).Contours()[0];
            o->SetLabel(String("line"));
            batch.push_back(std::move(o));
        }
        // An object without a contour is passed over: it adds no layer and does not make the batch
        // fail.
        batch.push_back(MakeBasicMapObject(std::make_shared<String>("empty"), MapObjectType::Line, nullptr, 0, 0));
        db->InsertMapObjects(batch, true);
        extent = db->Extent();
        // The extent covers control points too. The curve itself rises only to y = 40, but the
        // control point at y = 80 counts. The batch reaches (12, 22) at most and so adds nothing.
        EXPECT_EQ(extent, Rect(0, -40, 100, 80));
        // The extent kept up to date during the inserts must equal the one worked out afresh from
        // the stored objects.
        EXPECT_EQ(db->ComputeExtent(), extent);
    }
    CSqliteAccessor accessor;
    std::unique_ptr<CMapDataBase> db = accessor.OpenFile(String(file));
    EXPECT_EQ(db->GetFileType(), FileType::Sqlite);
    EXPECT_EQ(db->Extent(), extent);
    ASSERT_EQ(db->LayerCount(), 3u);  // the empty object added no layer
    EXPECT_EQ(*db->Layer(0), "water");
    EXPECT_EQ(*db->Layer(1), "a");
    EXPECT_EQ(*db->Layer(2), "b");
    EXPECT_EQ(db->DataSetName(), "Test data");
    EXPECT_EQ(db->Copyright(), "(c) nobody");
    ASSERT_TRUE(db->Projection());
    EXPECT_EQ(db->Projection()->Units(), (TProjectionUnits{0, 5}));

    std::unique_ptr<MapObject> lake = db->LoadObject(77);
    EXPECT_EQ(lake->Type(), MapObjectType::Polygon);
    EXPECT_EQ(*lake->LayerName(), "water");
    EXPECT_EQ(lake->GetFeatureInfo().Value(), 12345u);
    // Compares the geometry only; the type, layer, feature value and attributes each have a check
    // of their own.
    EXPECT_TRUE(*lake == curve);
    EXPECT_TRUE(lake->Contour(0).Closed());
    EXPECT_EQ(lake->Contour(0).Point(1).type, PointType::Quadratic);
    EXPECT_EQ(String(lake->StringAttributes()), attributes);
    // The batch got the store's own ids, in order.
    EXPECT_EQ(Ids(Find(*db, "a", Rect())), (std::vector<uint64_t>{78, 80}));
    EXPECT_EQ(db->LoadObject(79)->Label(), "line");
    // The batch took ids 78 to 80, so 81 is the first one without an object. An unknown id is an
    // error here, not a null pointer.
    EXPECT_EQ(CodeOf([&] { db->LoadObject(81); }), ErrorCode::NotFound);
}

TEST_F(SqliteStoreTest, QuotesAndSqlInTextsAndNamesRoundTripVerbatim) {
    // The file name itself holds both kinds of quotes and a semicolon, so any step that pasted it
    // into a statement or a command line would go astray.
    const std::string file = Path("it's \"a\" store; DROP TABLE x.sqlite");
    // None of these texts holds a '=' or a zero unit, since those separate the parts of an
    // attribute string and would split a text in the wrong place.
    const std::u16string nasty[] = {u"O'Brien's", u"\"quoted\"", u"'); DROP TABLE orvalis_object; --",
                                    u"%_*? \\ \u00e9\u4e2d\U0001F600"};
    TDataBaseCreateParam param = Param(file);
    param.dataSetName = String(nasty[0]);
    param.copyright = String(nasty[2]);
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(param);
        for (size_t i = 0; i < std::size(nasty); ++i) {
            // Each text takes each role in turn: object i has text i as layer name and label, text
            // i + 1 as key and text i + 2 as value, counted round the four. For i = 3 the key is
            // text 0 and the value text 1.
            String attributes(nasty[i]);
            // The cast picks the overload for a single code unit; a zero unit ends the label.
            attributes.Append(uint16_t(0));
            attributes.Append(String(nasty[(i + 1) % std::size(nasty)]));
            attributes.Append(uint16_t('='));
            attributes.Append(String(nasty[(i + 2) % std::size(nasty)]));
            uint64_t id = i + 1;
            db->InsertMapObject(0, String(nasty[i]), Line({{int32_t(i), 0}}), attributes, FeatureInfo(), id, false);
        }
    }
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
    // Four rows show that the DROP TABLE text was stored as data and never run.
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM orvalis_object"), "4\n");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
    EXPECT_EQ(db->DataSetName(), String(nasty[0]));
    EXPECT_EQ(db->Copyright(), String(nasty[2]));
    ASSERT_EQ(db->LayerCount(), std::size(nasty));
    for (size_t i = 0; i < std::size(nasty); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*db->Layer(i), String(nasty[i]));
        // The layer name goes out as UTF-8 and is turned back into a String by Find, so the last
        // name also checks that characters beyond 16 bits are matched after the round trip.
        std::vector<std::unique_ptr<MapObject>> found = Find(*db, db->Layer(i)->ToUtf8().c_str(), Rect());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->Label(), String(nasty[i]));
        // at() throws when the key is missing, so a damaged key fails the test just as a damaged
        // value does.
        EXPECT_EQ(found[0]->StringAttributesMap().at(String(nasty[(i + 1) % std::size(nasty)])),
                  String(nasty[(i + 2) % std::size(nasty)]));
    }
}

// Puts 400 random boxes in a store and compares 40 rectangle queries for each of two layers with a
// plain scan over a list of the same boxes.
TEST_F(SqliteStoreTest, RectangleQueriesFindWhatAScanFinds) {
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(Path("q.sqlite")));
    // A fixed seed, so that a failing rectangle comes up again on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(-5000, 5000), size(0, 300);
    std::vector<std::pair<uint64_t, Rect>> boxes;
    std::vector<std::unique_ptr<MapObject>> batch;
    for (int i = 0; i < 400; ++i) {
        // The declarators are evaluated from left to right, which fixes the order of the random
        // draws. Each third object gets height 0 and becomes a horizontal line, the case whose box
        // has no area.
        const int32_t x = position(random), y = position(random), w = size(random), h = i % 3 ? size(random) : 0;
        auto o = MakeBasicMapObject(std::make_shared<String>(i % 2 ? "odd" : "even"),
                                    i % 3 ? MapObjectType::Polygon : MapObjectType::Line, nullptr, 0, 0);
        o->AppendContour() = Line({{x, y}, {x + w, y + h}, {x, y + h}}).Contours()[0];
        batch.push_back(std::move(o));
    }
    db->InsertMapObjects(batch, false);
    // Rebuilds the boxes as the index holds them. A box without area grows by one unit in both
    // directions, so a line from (0, 50) to (300, 50) counts as 0 to 301 by 50 to 51. A new store
    // numbers a batch from 1 in order, which gives id i + 1.
    for (size_t i = 0; i < batch.size(); ++i) {
        Rect b = batch[i]->Bounds();
        if (b.minX >= b.maxX || b.minY >= b.maxY) ++b.maxX, ++b.maxY;
        boxes.push_back({i + 1, b});
    }
    for (int q = 0; q < 40; ++q) {
        // The side grows with q, from a clip of 1 unit to one of 781, so both nearly empty and
        // well filled results occur.
        const int32_t x = position(random), y = position(random), side = 20 * q;
        const Rect clip(x, y, x + side + 1, y + side + 1);
        for (const char* layer : {"odd", "even"}) {
            std::vector<uint64_t> expected;
            // The clip is first cut to the extent, and a clip that lies outside it finds nothing,
            // whatever the boxes say.
            Rect r = db->Extent();
            r.Intersection(clip);
            // Even ids lie in layer "odd", because the layer was chosen by the index i and the id
            // is i + 1. Edges that only touch count as a hit: a box that begins at x = 100 is
            // found by a clip that ends at x = 100.
            for (const auto& [id, b] : boxes)
                if ((id % 2 == 0) == (layer[0] == 'o') && !r.IsEmpty() && b.minX <= r.maxX && b.maxX >= r.minX &&
                    b.minY <= r.maxY && b.maxY >= r.minY)
                    expected.push_back(id);
            EXPECT_EQ(Ids(Find(*db, layer, clip)), expected) << q << layer;
        }
    }
    EXPECT_EQ(Find(*db, "odd", Rect()).size(), 200u);                     // empty clip: the whole extent
    EXPECT_TRUE(Find(*db, "odd", Rect(6000, 6000, 7000, 7000)).empty());  // outside the extent
    EXPECT_TRUE(Find(*db, "none", Rect()).empty());                       // no such layer
    // The condition's test number becomes the user data; objects it refuses are passed over.
    CMapAttributeTest lines(42);
    // '@' is the object type, and lines have type 1. In layer "even" the lines are those whose
    // index divides by 6: 0, 6, up to 396, which makes 67.
    lines.SetCondition(String("@ == 1"));
    const TAttributeTestTree tree(lines);
    std::vector<std::unique_ptr<MapObject>> found = Find(*db, "even", Rect(), &tree);
    EXPECT_EQ(found.size(), 67u);
    for (const auto& o : found) EXPECT_EQ(o->UserData(), 42);
    // Without a condition tree the user data is -1, so a caller can tell an object that passed no
    // test from one that passed test 42.
    EXPECT_EQ(Find(*db, "even", Rect())[0]->UserData(), -1);
    // The R*Tree drives the query.
    const std::string plan = Shell(db->FileName(),
                                   "EXPLAIN QUERY PLAN SELECT o.id FROM orvalis_bounds AS b JOIN orvalis_object AS o "
                                   "ON o.id = b.id WHERE b.min_x <= 1 AND b.max_x >= 0 AND b.min_y <= 1 AND "
                                   "b.max_y >= 0 AND o.layer_id = 0");
    EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << plan;
}

TEST_F(SqliteStoreTest, ReplaceKeepDeleteAndSixtyFourBitIds) {
    const std::string file = Path("r.sqlite");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
    // SQLite integers are signed 64-bit numbers, so an id above 2^63 - 1 cannot be stored as the
    // positive number it is. This one checks that such ids still come back unchanged.
    const uint64_t big = (uint64_t(1) << 63) + 5;
    for (uint64_t id : {uint64_t(5), uint64_t(1) << 40, big}) {
        // A copy, because the parameter can be written to; the check after the call shows that a
        // given id is left alone.
        uint64_t in = id;
        db->InsertMapObject(0, String("p"), Line({{1, 1}}), Attributes(u"old|a=1|b=2"), FeatureInfo(), in, false);
        EXPECT_EQ(in, id);
        EXPECT_EQ(db->LoadObject(id)->Id(), id);
    }
    // Without replace the stored object stays.
    uint64_t id = 5;
    // Inserting under a taken id without replace is no error: the call returns normally and the
    // new geometry and label are dropped.
    db->InsertMapObject(0, String("p"), Line({{9, 9}}), Attributes(u"new"), FeatureInfo(), id, false);
    EXPECT_EQ(db->LoadObject(5)->Label(), "old");
    // With replace its attributes and bounds go with it.
    db->InsertMapObject(0, String("p"), Line({{9, 9}}), Attributes(u"new|c=3"), FeatureInfo(), id, true);
    EXPECT_EQ(String(db->LoadObject(5)->StringAttributes()), Attributes(u"new|c=3"));
    // Two rows are the new label and c; the old object had three, of which a and b must not
    // linger.
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM orvalis_attrib WHERE id = 5"), "2\n");
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_bounds WHERE id = 5"), "5|9|10|9|10\n");
    // The index has moved with the object: 5 is found near (9, 9), while the two objects still at
    // (1, 1) are not.
    EXPECT_EQ(Ids(Find(*db, "p", Rect(8, 8, 12, 12))), (std::vector<uint64_t>{5}));

    // Deleting: nothing in range, a range across 2^63, the rest.
    uint64_t count = 99;
    // Both ends of the range belong to it. The range begins just above id 5, which therefore
    // stays.
    db->DeleteMapObjects(6, 100, count, String());
    EXPECT_EQ(count, 0u);
    // The range starts at a positive signed number and ends at an id whose signed form is
    // negative. Compared as signed numbers its start would lie above its end and nothing would
    // match. The upper end is included, so big goes.
    db->DeleteMapObjects(uint64_t(1) << 41, big, count, String());
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(CodeOf([&] { db->LoadObject(big); }), ErrorCode::NotFound);
    // The full range of unsigned ids takes the two that are left, 5 and 2^40.
    db->DeleteMapObjects(0, UINT64_MAX, count, String());
    EXPECT_EQ(count, 2u);
    // Deleting an object must take its attribute rows and its box with it; the sum is 0 only if
    // both tables are empty.
    EXPECT_EQ(Shell(file, "SELECT (SELECT count(*) FROM orvalis_attrib) + (SELECT count(*) FROM orvalis_bounds)"),
              "0\n");
    // Deleting by condition is refused outright, so a caller cannot mistake it for a delete of the
    // whole range.
    EXPECT_EQ(CodeOf([&] { db->DeleteMapObjects(0, 1, count, String("@ == 1")); }), ErrorCode::Unimplemented);
}

TEST_F(SqliteStoreTest, FailedWritesLeaveNoRowsAndNoLayers) {
    const std::string file = Path("f.sqlite");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
    uint64_t id = 0;
    db->InsertMapObject(0, String("kept"), Line({{0, 0}}), String("a"), FeatureInfo(), id, false);
    // Kept to show later that no failed write, however far it got, has widened the extent.
    const Rect extent = db->Extent();

    // An array in a batch undoes the objects before it.
    std::vector<std::unique_ptr<MapObject>> batch;
    // The first object is a valid line in a new layer. It could be stored alone, so its absence
    // later shows that the whole batch is one transaction.
    auto line = MakeBasicMapObject(std::make_shared<String>("new"), MapObjectType::Line, nullptr, 0, 0);
    line->AppendContour() = Line({{500, 500}, {600, 600}}).Contours()[0];
    batch.push_back(std::move(line));
    auto array = MakeBasicArrayMapObject(std::make_shared<String>("new"), nullptr, 0, 0);
    array->AppendContour() = Line({{0, 0}, {1, 1}}).Contours()[0];
    batch.push_back(std::move(array));
    EXPECT_EQ(CodeOf([&] { db->InsertMapObjects(batch, false); }), ErrorCode::Unimplemented);
    // id still holds 1, the id of the stored object. The unknown kind is refused all the same,
    // although an insert without replace would leave that object in place.
    EXPECT_EQ(CodeOf([&] {
                  db->InsertMapObject(3, String("new"), Line({{0, 0}}), String(), FeatureInfo(), id, 0);
              }),
              ErrorCode::Unimplemented);
    // A single object without a contour is an error, unlike in a batch, where it is passed over.
    EXPECT_EQ(CodeOf([&] { db->InsertMapObject(1, String("new"), Outline(), String(), FeatureInfo(), id, 0); }),
              ErrorCode::General);

    // A statement that SQLite refuses (here through a trigger added by the shell).
    Shell(file,
          "CREATE TRIGGER refuse BEFORE INSERT ON orvalis_attrib WHEN NEW.attrib_value = 'boom' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    id = 0;
    const uint32_t code = CodeOf([&] {
        db->InsertMapObject(1, String("new"), Line({{900, 900}, {950, 990}}), String("boom"), FeatureInfo(), id, false);
    });
    // This is the extended result code, 19 + 7 * 256 = 1811. The plain code 19 would only say that
    // some constraint failed.
    EXPECT_EQ(code, ErrorCode::SqliteBase + 1811);  // SQLITE_CONSTRAINT_TRIGGER
    EXPECT_EQ(ErrorString(code), "SQLite error 1811");
    // A failed insert leaves the id at 0, so the caller can use the variable again to ask for a
    // new one.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(db->LayerCount(), 1u);
    EXPECT_EQ(db->Extent(), extent);
    // The four counts are joined as text, so "1111" means one row in each table: the object
    // "kept", its layer, its box and its label.
    EXPECT_EQ(Shell(file,
                    "SELECT (SELECT count(*) FROM orvalis_object) || (SELECT count(*) FROM orvalis_layer) || "
                    "(SELECT count(*) FROM orvalis_bounds) || (SELECT count(*) FROM orvalis_attrib)"),
              "1111\n");
    // The layer list still matches the file: the next new layer gets the next row.
    db->InsertMapObject(1, String("new"), Line({{900, 900}, {950, 990}}), String("fine"), FeatureInfo(), id, false);
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_layer"), "0|kept\n1|new\n");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(SqliteStoreTest, WholeMetreFilesAreScaledToMapUnitsEverywhere) {
    const std::string file = Path("m.sqlite");
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
        uint64_t id = 0;
        db->InsertMapObject(1, String("l"), Line({{10, 20}, {30, 40}}), String("a"), FeatureInfo(), id, false);
        // The assignment yields the variable itself, so "id = 0" both resets it and binds it to
        // the reference parameter. Later tests use the same short form to ask for a new id.
        db->InsertMapObject(1, String("l"), Line({{100, 100}, {110, 120}}), String("b"), FeatureInfo(), id = 0, false);
    }
    // Only the label of the format changes; the stored numbers stay. What was written as 10 map
    // units is now read as 10 metres, which is 320 map units.
    Shell(file, "UPDATE orvalis_global SET global_attrib_value = 2 WHERE global_attrib_name = 'point_format'");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
    EXPECT_TRUE(db->CoordinatesInMetres());
    // The extent is scaled as well, not only the objects: the stored 10, 20, 110, 120 times 32
    // gives 320, 640, 3520, 3840.
    EXPECT_EQ(db->Extent(), Rect(320, 640, 110 * 32, 120 * 32));
    EXPECT_EQ(db->Projection()->Units(), (TProjectionUnits{0, 5}));
    std::unique_ptr<MapObject> a = db->LoadObject(1);
    // Each coordinate is multiplied by 32: (10, 20) gives (320, 640) and (30, 40) gives (960,
    // 1280).
    EXPECT_TRUE(*a == Line({{320, 640}, {960, 1280}}));
    // Clips in map units cover whole metres: the minimum rounds down, the maximum up. The
    // first line ends at (960, 1280).
    EXPECT_EQ(Ids(Find(*db, "l", Rect(961, 1281, 3300, 3300))), (std::vector<uint64_t>{1, 2}));
    // One metre further on, 993 and 1313 round down to 31 and 41, which is past the end of the
    // first line.
    EXPECT_EQ(Ids(Find(*db, "l", Rect(31 * 32 + 1, 41 * 32 + 1, 3300, 3300))), (std::vector<uint64_t>{2}));
    // The upper edges are exactly 11 and 21 metres. That reaches the first line, which starts at
    // (10, 20), but not the second at (100, 100).
    EXPECT_EQ(Ids(Find(*db, "l", Rect(0, 0, 352, 672))), (std::vector<uint64_t>{1}));
    // Rounding down would bring 3521 to 110 metres, the edge of the second line. But 3521 lies
    // beyond the extent, which ends at 3520, so nothing is found.
    EXPECT_TRUE(Find(*db, "l", Rect(3521, 0, 4000, 4000)).empty());
    // New objects are stored in metres.
    uint64_t id = 0;
    db->InsertMapObject(0, String("l"), Line({{3200, 3216}}), String("c"), FeatureInfo(), id, false);
    // 3216 / 32 is 100.5 and is rounded up to 101, so the point does not come back as it went in:
    // its y is read as 3232.
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_bounds WHERE id = 3"), "3|100|101|101|102\n");
    EXPECT_TRUE(*db->LoadObject(3) == Line({{3200, 3232}}));
    // The new point lies inside the old extent, so the extent stays as it was.
    EXPECT_EQ(db->Extent(), Rect(320, 640, 110 * 32, 120 * 32));
}

TEST_F(SqliteStoreTest, BadFilesAndGlobalsGiveResults) {
    const std::string good = Path("good.sqlite");
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(good));
        uint64_t id = 0;
        db->InsertMapObject(1, String("l"), Line({{10, 20}, {30, 40}}), String("a"), FeatureInfo(), id, false);
    }
    const std::string bytes = ReadFile(good);
    // Makes sure that the file goes on well past its header, so the cases that cut it off or
    // overwrite it after byte 100 really lose something, and the subtraction there cannot wrap.
    ASSERT_GT(bytes.size(), 4096u);
    struct Case {
        const char* name;
        std::string sql;    // run on a copy of the good file
        std::string bytes;  // else the file's bytes
        // 0 stands for any error at all: damaged pages must make opening fail, but the exact code
        // is left open.
        uint32_t code;
    };
    // An SQLite file begins with a header of 100 bytes, so the last two cases keep a valid header
    // and spoil only what follows. "SQLite format 3" alone is 15 bytes, one short of the
    // signature, which ends in a zero byte. SqliteBase + 1 is SQLite's general error, given here
    // for the missing table.
    const Case cases[] = {
        {"short", "", "SQLite format 3", ErrorCode::UnknownDataFormat},
        {"text", "", std::string(100, 'x'), ErrorCode::UnknownDataFormat},
        {"point format", "UPDATE orvalis_global SET global_attrib_value = 5 WHERE global_attrib_name = 'point_format'",
         "", ErrorCode::Unimplemented},
        {"axis", "UPDATE orvalis_global SET global_attrib_value = 0 WHERE global_attrib_name = 'y_axis_up'", "",
         ErrorCode::Unimplemented},
        {"missing global", "DELETE FROM orvalis_global WHERE global_attrib_name = 'copyright'", "", ErrorCode::Corrupt},
        {"missing table", "DROP TABLE orvalis_layer", "", ErrorCode::SqliteBase + 1},
        {"header only", "", bytes.substr(0, 100), 0},
        {"garbage pages", "", bytes.substr(0, 100) + std::string(bytes.size() - 100, '\xA5'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a file of its own, so nothing left by one can influence the next.
        const std::string file = Path(std::string(c.name) + ".sqlite");
        if (c.sql.empty()) {
            WriteFile(file, c.bytes);
        } else {
            WriteFile(file, bytes);
            Shell(file, c.sql);
        }
        const uint32_t code = CodeOf([&] { CSqliteDataBase::Open(file); });
        if (c.code)
            EXPECT_EQ(code, c.code);
        else
            EXPECT_NE(code, 0u);
    }
    // Rows that do not fit: an unknown kind, a broken geometry. (An object whose layer id
    // has no layer row is not found: see LayerIdsMayHaveGaps.)
    for (const char* sql : {"UPDATE orvalis_object SET object_type = 3", "UPDATE orvalis_object SET geometry = x'05ff'"}) {
        SCOPED_TRACE(sql);
        const std::string file = Path("rows.sqlite");
        // Written anew in each round, so the second statement does not meet the damage of the
        // first.
        WriteFile(file, bytes);
        Shell(file, sql);
        // Opening succeeds, because rows are judged only when an object is loaded. The error must
        // therefore come from LoadObject.
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
        const uint32_t code = CodeOf([&] { db->LoadObject(1); });
        EXPECT_TRUE(code == ErrorCode::Corrupt || code == ErrorCode::EndOfData) << code;
    }
    CSqliteAccessor accessor;
    // CreateDataBase is not the way to make a store through this accessor; CreateWritableDataBase
    // is.
    EXPECT_EQ(CodeOf([&] { accessor.CreateDataBase(nullptr); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { accessor.OpenFile(String(Path("absent"))); }), ErrorCode::NotFound);
    // Stores are not read enciphered: not this accessor's format, whatever the key.
    EXPECT_EQ(CodeOf([&] { accessor.OpenEncryptedFile(String(good), "a key"); }), ErrorCode::UnknownDataFormat);
    MemoryInputStream stream("", 0);
    EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Open(good)->ReadStream(stream, FileType::Sqlite); }),
              ErrorCode::Unimplemented);
}

TEST_F(SqliteStoreTest, CreateReplacesOnlyARegularFileAndNamesAreNeverUris) {
    // An existing file is replaced.
    const std::string file = Path("old.sqlite");
    WriteFile(file, "not a store at all");
    // The returned pointer is dropped at once, which closes the store before the shell opens the
    // file.
    CSqliteDataBase::Create(Param(file));
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM orvalis_object"), "0\n");

    // A link is not followed and not removed, nor is its target touched.
    const std::string target = Path("target.txt");
    WriteFile(target, "precious");
    // The link points to a file that exists, so a store that followed links would overwrite
    // "precious".
    ASSERT_EQ(::symlink(target.c_str(), Path("link.sqlite").c_str()), 0);
    EXPECT_NE(CodeOf([&] { CSqliteDataBase::Create(Param(Path("link.sqlite"))); }), 0u);
    EXPECT_TRUE(fs::is_symlink(Path("link.sqlite")));
    EXPECT_EQ(ReadFile(target), "precious");
    // Nor is a directory removed.
    fs::create_directory(Path("dir.sqlite"));
    EXPECT_NE(CodeOf([&] { CSqliteDataBase::Create(Param(Path("dir.sqlite"))); }), 0u);
    EXPECT_TRUE(fs::is_directory(Path("dir.sqlite")));

    // Relative names that SQLite would read as a URI or a memory database are files.
    const fs::path cwd = fs::current_path();
    fs::current_path(iDir);
    for (const char* name : {"file:uri.sqlite?mode=memory", ":memory:"}) {
        SCOPED_TRACE(name);
        {
            std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(name));
            uint64_t id = 0;
            db->InsertMapObject(0, String("p"), Line({{1, 2}}), String("x"), FeatureInfo(), id, false);
        }
        // The file lies in the test's directory under its literal name, query string included, so
        // nothing was cut off and nothing stayed in memory.
        EXPECT_TRUE(fs::is_regular_file(Path(name)));
        EXPECT_EQ(CSqliteDataBase::Open(name)->LoadObject(1)->Label(), "x");
    }
    // Goes back before the fixture removes the directory.
    fs::current_path(cwd);
}

TEST_F(SqliteStoreTest, CopiesShareTheFileAlsoOfATemporaryStore) {
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(Path("c.sqlite")));
    uint64_t id = 0;
    db->InsertMapObject(0, String("p"), Line({{1, 2}}), String("x"), FeatureInfo(), id, false);
    // The copy reads what was written through db before it was made.
    std::unique_ptr<CMapDataBase> copy = db->Copy(false);
    EXPECT_EQ(copy->LoadObject(1)->Label(), "x");
    EXPECT_EQ(copy->Extent(), db->Extent());

    // A temporary store lives in a file of its own in the temporary directory, for its
    // owner only, which its copies share and which goes with the last of them.
    const char* oldTemporaryDirectory = std::getenv("TMPDIR");
    // The value is copied into a string, because setenv may change or free the storage that getenv
    // pointed to. The optional keeps "not set" apart from "set to an empty text".
    const std::optional<std::string> restore =
        oldTemporaryDirectory ? std::optional<std::string>(oldTemporaryDirectory) : std::nullopt;
    setenv("TMPDIR", iDir.c_str(), 1);
    CSqliteAccessor accessor;
    // The variable matters only during this call. It is put back before the store is used, so the
    // writes and copies below show that the store no longer depends on it.
    std::unique_ptr<CMapDataBase> temporary = accessor.CreateWritableDataBase(Param(""));
    if (restore)
        setenv("TMPDIR", restore->c_str(), 1);
    else
        unsetenv("TMPDIR");
    temporary->Writable()->InsertMapObject(1, String("l"), Line({{0, 0}, {5, 5}}), String("t"), FeatureInfo(), id = 0,
                                           false);
    EXPECT_EQ(Find(*temporary, "l", Rect())[0]->Label(), "t");
    std::unique_ptr<CMapDataBase> shared = temporary->Copy(false);
    EXPECT_EQ(Find(*shared, "l", Rect())[0]->Label(), "t");
    // The write goes through the copy and is then looked up through the first store, so sharing
    // works in both directions.
    shared->Writable()->InsertMapObject(1, String("l"), Line({{9, 9}, {5, 5}}), String("u"), FeatureInfo(), id = 0,
                                        false);
    EXPECT_EQ(Find(*temporary, "l", Rect()).size(), 2u);

    // The cast to a reference throws if the accessor made some other kind of store, so the checks
    // below cannot run on the wrong type.
    const std::string file = dynamic_cast<const CSqliteDataBase&>(*temporary).FileName();
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(iDir));
    // Masking with the group and other bits leaves nothing exactly when only the owner has any
    // rights.
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM orvalis_object"), "2\n");
    // The first owner goes and the file must stay, since the copy still uses it. Only the reset of
    // the copy may remove it.
    temporary.reset();
    EXPECT_EQ(Find(*shared, "l", Rect()).size(), 2u);
    shared.reset();
    EXPECT_FALSE(fs::exists(file));
}

// Where no file can be made in the temporary directory (here /proc, where not even root
// can make one), a temporary store lives in a memory database all the same. A
// copy holds the same objects, and from then on each holds its own.
TEST_F(SqliteStoreTest, TemporaryStoresNeedNoTemporaryFile) {
    CSqliteAccessor accessor;
    std::unique_ptr<CMapDataBase> store;
    {
        const TScopedVariable tmpdir("TMPDIR", "/proc");
        // CodeOf turns an exception into a code, so a store that cannot be made ends the test with
        // a message.
        ASSERT_EQ(CodeOf([&] { store = accessor.CreateWritableDataBase(Param("")); }), 0u);
    }
    // An empty file name marks a store in memory.
    EXPECT_EQ(dynamic_cast<const CSqliteDataBase&>(*store).FileName(), "");
    uint64_t id = 0;
    store->Writable()->InsertMapObject(0, String("p"), Line({{1, 2}}), Attributes(u"a|k=1"), FeatureInfo(), id,
                                       false);
    store->Writable()->InsertMapObject(1, String("l"), Line({{0, 0}, {5, 5}}), String("b"), FeatureInfo(), id = 0,
                                       false);
    std::unique_ptr<CMapDataBase> copy;
    ASSERT_EQ(CodeOf([&] { copy = store->Copy(false); }), 0u);
    // With no file to share, the copy needs the content itself, so the extent, layers, attributes
    // and index are each checked on it.
    EXPECT_EQ(copy->Extent(), store->Extent());
    ASSERT_EQ(copy->LayerCount(), 2u);
    EXPECT_EQ(*copy->Layer(1), "l");
    EXPECT_EQ(String(copy->LoadObject(1)->StringAttributes()), Attributes(u"a|k=1"));
    EXPECT_EQ(Ids(Find(*copy, "l", Rect())), (std::vector<uint64_t>{2}));

    copy->Writable()->InsertMapObject(0, String("p"), Line({{7, 7}}), String("c"), FeatureInfo(), id = 0, false);
    // The copy goes on numbering after the ids it took over, so its new object is 3, and the first
    // store does not see it.
    EXPECT_EQ(Ids(Find(*copy, "p", Rect())), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(Ids(Find(*store, "p", Rect())), (std::vector<uint64_t>{1}));
}

// A relative TMPDIR names a directory below the working directory of the moment: the
// temporary file keeps its absolute name, so that copies made after the program changed
// its working directory find it, and it goes, with its journal files, with the last copy.
TEST_F(SqliteStoreTest, TemporaryFilesKeepTheirAbsoluteName) {
    fs::create_directory(Path("relative"));
    CSqliteAccessor accessor;
    std::unique_ptr<CMapDataBase> store;
    {
        // Both settings end with the block, before the store is copied, so a name kept as
        // "relative/..." would no longer lead to the file.
        const TScopedWorkingDirectory cwd(iDir);
        const TScopedVariable tmpdir("TMPDIR", "relative");
        store = accessor.CreateWritableDataBase(Param(""));
    }
    const std::string file = dynamic_cast<const CSqliteDataBase&>(*store).FileName();
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(Path("relative")));
    uint64_t id = 0;
    store->Writable()->InsertMapObject(0, String("p"), Line({{1, 2}}), String("a"), FeatureInfo(), id, false);
    std::unique_ptr<CMapDataBase> copy;
    ASSERT_EQ(CodeOf([&] { copy = store->Copy(false); }), 0u);
    EXPECT_EQ(copy->LoadObject(1)->Label(), "a");
    // The first store goes before the copy writes, so the copy alone must keep the file alive and
    // usable.
    store.reset();
    copy->Writable()->InsertMapObject(0, String("p"), Line({{3, 4}}), String("b"), FeatureInfo(), id = 0, false);
    EXPECT_EQ(Ids(Find(*copy, "p", Rect())), (std::vector<uint64_t>{1, 2}));
    copy.reset();
    // Checks the whole directory and not just the one file, so a leftover journal file fails the
    // test too.
    EXPECT_TRUE(fs::is_empty(Path("relative")));
}

// A store and its copies keep the file in write-ahead-log mode while they use it, and put
// it back in rollback mode when the last of them has closed it, unless it was in WAL mode
// before: a file in WAL mode cannot be read from a read-only directory.
TEST_F(SqliteStoreTest, FilesAreInWriteAheadLogModeOnlyWhileOpen) {
    const std::string file = Path("mode.sqlite");
    CSqliteDataBase::Create(Param(file));
    // Each case sets the file's mode, opens or creates the store, and tells which mode must be
    // found once all connections are closed.
    struct Case {
        const char* name;
        const char* before;  // the mode the file is put in before it is opened
        bool create;
        const char* after;
    };
    const Case cases[] = {
        {"created", "delete", true, "delete"},
        {"opened in rollback mode", "delete", false, "delete"},
        {"opened in WAL mode", "wal", false, "wal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WAL mode is recorded in the file and outlasts the shell's connection, so this is the
        // state the store finds on opening.
        Shell(file, std::string("PRAGMA journal_mode = ") + c.before);
        {
            std::unique_ptr<CSqliteDataBase> db = c.create ? CSqliteDataBase::Create(Param(file))
                                                           : CSqliteDataBase::Open(file);
            std::unique_ptr<CMapDataBase> copy = db->Copy(false);
            // The shell is a separate connection, so it reports the mode recorded in the file and
            // not just one the store believes it has set.
            EXPECT_EQ(Shell(file, "PRAGMA journal_mode"), "wal\n");
            // The copy is still open, so closing the first store must not yet switch the mode
            // back.
            db.reset();
            EXPECT_EQ(Shell(file, "PRAGMA journal_mode"), "wal\n");
        }
        EXPECT_EQ(Shell(file, "PRAGMA journal_mode"), std::string(c.after) + "\n");
        // The side files go when the last connection closes. Left behind, they would show that a
        // connection was still open or had not closed properly.
        EXPECT_FALSE(fs::exists(file + "-wal"));
        EXPECT_FALSE(fs::exists(file + "-shm"));
    }
}

// A store written on one thread while a copy of it steps a query on another: the query has
// delivered its first object and waits until the write is done before it goes on, so the
// query's read stays open across the other connection's commit. Neither waits for the
// other's locks: the write takes no time to speak of (not SQLite's busy timeout of 5 s),
// the query delivers every object of the file as it was when the query began, with its
// attributes, and the next query finds the new object.
TEST_F(SqliteStoreTest, WritesCommitWhileACopyStepsAQueryOnAnotherThread) {
    struct Case {
        const char* name;
        bool temporary;
        bool copyWrites;  // else the copy reads
    };
    const Case cases[] = {
        {"store written, copy reads", false, false},
        {"copy written, store reads", false, true},
        {"temporary store written, copy reads", true, false},
    };
    CSqliteAccessor accessor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMapDataBase> store =
            accessor.CreateWritableDataBase(Param(c.temporary ? "" : Path(std::string(c.name) + ".sqlite")));
        uint64_t id = 0;
        // Two objects, so that one is still to come when the query pauses after the first.
        for (int32_t i = 0; i < 2; ++i)
            store->Writable()->InsertMapObject(0, String("p"), Line({{i, i}}), Attributes(u"old|k=v"), FeatureInfo(),
                                               id = 0, false);
        std::unique_ptr<CMapDataBase> copy = store->Copy(false);
        CMapDataBase& reader = c.copyWrites ? *store : *copy;
        CMapDataBase& writer = c.copyWrites ? *copy : *store;

        // The two promises set the order: stepped says that the reader holds its first object,
        // written that the writer is done. The main thread looks at read and readCode only after
        // the join, so they need no lock.
        std::promise<void> stepped, written;
        std::vector<std::string> read;
        uint32_t readCode = 0;
        std::thread reading([&] {
            bool waited = false;
            readCode = CodeOf([&] {
                const String layer("p");
                TMapDataQuery query;
                query.layer = &layer;
                std::unique_ptr<CMapDataContext> context = reader.CreateContext();
                if (!context->StartQuery(query)) return;
                std::unique_ptr<MapObject> object = context->Next();
                // Set before the promise, so that the line after CodeOf does not set it a second
                // time; a second set_value would throw and end the program from inside the thread.
                waited = true;
                stepped.set_value();
                written.get_future().wait();
                // Starts with the object already held, so its attributes too are read only after
                // the other connection has committed.
                for (; object; object = context->Next())
                    read.push_back(String(object->StringAttributes()).ToUtf8());
            });
            // A query that failed before its first object lets the writer go on all the same.
            if (!waited) stepped.set_value();
        });
        stepped.get_future().wait();
        const auto start = std::chrono::steady_clock::now();
        // The error is caught as a code, so the main thread gets to written.set_value() in any
        // case. Otherwise the reader would wait forever and the join with it.
        const uint32_t writeCode = CodeOf([&] {
            writer.Writable()->InsertMapObject(0, String("p"), Line({{5, 5}}), String("new"), FeatureInfo(), id = 0,
                                               false);
        });
        const auto took = std::chrono::steady_clock::now() - start;
        written.set_value();
        reading.join();

        EXPECT_EQ(writeCode, 0u);
        // Half of the 5 s timeout: a write that had to wait for the reader's lock would take
        // longer than this, while a slow machine still has room.
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        EXPECT_EQ(readCode, 0u);
        const std::string old = String(Attributes(u"old|k=v")).ToUtf8();
        // Just the two old objects: "new" was committed while the query was running and must not
        // appear in it.
        EXPECT_EQ(read, (std::vector<std::string>{old, old}));
        // A query begun after the commit sees all three, so the old state was held only by the
        // open query.
        EXPECT_EQ(Ids(Find(reader, "p", Rect())), (std::vector<uint64_t>{1, 2, 3}));
        EXPECT_EQ(reader.LoadObject(3)->Label(), "new");
        EXPECT_EQ(Ids(Find(writer, "p", Rect())), (std::vector<uint64_t>{1, 2, 3}));
    }
}

TEST_F(SqliteStoreTest, LayerIdsMayHaveGaps) {
    // Layers 0 to 5 with one object each (ids 1 to 6); another program then deletes the
    // row of layer 3.
    const std::string file = Path("gaps.sqlite");
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
        for (int i = 0; i < 6; ++i) {
            uint64_t id = 0;
            // Layer "l" + i gets layer id i and its object gets id i + 1, so object 5 is "o4" in
            // layer "l4".
            db->InsertMapObject(0, String("l" + std::to_string(i)), Line({{i * 10, 0}}), String("o" + std::to_string(i)),
                                FeatureInfo(), id, false);
        }
    }
    Shell(file, "DELETE FROM orvalis_layer WHERE layer_id = 3");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
    ASSERT_EQ(db->LayerCount(), 5u);
    // A place in the list is not a layer id: after the gap, place 3 holds the layer with id 4.
    EXPECT_EQ(*db->Layer(3), "l4");
    for (const char* layer : {"l0", "l4", "l5"}) {
        SCOPED_TRACE(layer);
        std::vector<std::unique_ptr<MapObject>> found = Find(*db, layer, Rect());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(*found[0]->LayerName(), layer);
        // layer + 1 skips the 'l', so "l4" leads to the label "o4".
        EXPECT_EQ(found[0]->Label(), String("o" + std::string(layer + 1)));
    }
    EXPECT_TRUE(Find(*db, "l3", Rect()).empty());
    // Using the stored layer id 4 as a place in the list would give "l5" here.
    EXPECT_EQ(*db->LoadObject(5)->LayerName(), "l4");
    // The object of the lost layer belongs to no layer.
    EXPECT_EQ(CodeOf([&] { db->LoadObject(4); }), ErrorCode::NotFound);
    // A negative layer id must be treated like an unknown one and not used as an index.
    Shell(file, "UPDATE orvalis_object SET layer_id = -2 WHERE id = 1");
    EXPECT_EQ(CodeOf([&] { db->LoadObject(1); }), ErrorCode::NotFound);

    // A new layer takes the largest id + 1; existing layers keep theirs.
    uint64_t id = 0;
    db->InsertMapObject(0, String("new"), Line({{1, 1}}), String("n"), FeatureInfo(), id, false);
    db->InsertMapObject(0, String("l5"), Line({{2, 2}}), String("m"), FeatureInfo(), id = 0, false);
    // Five layers are left, but the number 5 is taken by "l5". Counting the layers would clash,
    // while the largest id plus one gives 6.
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_layer WHERE layer_id > 3"), "4|l4\n5|l5\n6|new\n");
    EXPECT_EQ(Shell(file, "SELECT layer_id FROM orvalis_object WHERE id > 6"), "6\n5\n");
    EXPECT_EQ(Ids(Find(*db, "new", Rect())), (std::vector<uint64_t>{7}));
    EXPECT_EQ(Ids(Find(*db, "l5", Rect())), (std::vector<uint64_t>{6, 8}));
}

TEST_F(SqliteStoreTest, ConnectionsSeeEachOthersLayersAndObjects) {
    // Two connections to one file take turns writing, and each must notice what the other has
    // changed since it last looked.
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(Path("two.sqlite")));
    uint64_t id = 0;
    db->InsertMapObject(0, String("p"), Line({{0, 0}}), String("first"), FeatureInfo(), id, false);
    std::unique_ptr<CMapDataBase> copy = db->Copy(false);

    // The copy adds a layer far outside the extent the first connection knows.
    copy->Writable()->InsertMapObject(0, String("x"), Line({{5000, 5000}}), String("far"), FeatureInfo(), id = 0,
                                      false);
    EXPECT_EQ(id, 2u);
    // The first connection's new layer gets the next free id, and it finds the copy's
    // object, layer and extent.
    db->InsertMapObject(0, String("y"), Line({{-70, -70}}), String("mine"), FeatureInfo(), id = 0, false);
    // "y" gets 2 although this connection itself has only added "p", so it must have taken in the
    // copy's layer before numbering its own.
    EXPECT_EQ(Shell(db->FileName(), "SELECT * FROM orvalis_layer"), "0|p\n1|x\n2|y\n");
    EXPECT_EQ(db->Extent(), Rect(-70, -70, 5001, 5001));
    // The clip lies far from the objects this connection wrote. With an extent that had not been
    // refreshed it would be cut to nothing and the query would find no object.
    EXPECT_EQ(Ids(Find(*db, "x", Rect(4000, 4000, 6000, 6000))), (std::vector<uint64_t>{2}));
    EXPECT_EQ(*db->LoadObject(2)->LayerName(), "x");
    // And the copy sees the first connection's.
    EXPECT_EQ(Ids(Find(*copy, "y", Rect())), (std::vector<uint64_t>{3}));
    EXPECT_EQ(copy->Extent(), Rect(-70, -70, 5001, 5001));
    uint64_t count = 0;
    // Both ends the same deletes a single object. The other connection must then miss it in its
    // next query.
    copy->Writable()->DeleteMapObjects(3, 3, count, String());
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(Find(*db, "y", Rect()).empty());
}

TEST_F(SqliteStoreTest, WritesWaitForAnotherConnectionsShortWrite) {
    const std::string file = Path("busy.sqlite");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
    // Another connection (as another process would) holds the write lock for a moment.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the layer row with id 0 stays invisible to
    // others until the commit.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO orvalis_layer VALUES (0, 'theirs')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // The raw connection passes from hand to hand: the main thread uses it before this thread
    // starts and again only after the join. The 300 ms are well within the time for which the
    // store waits for a lock.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    uint64_t id = 0;
    const uint32_t code =
        CodeOf([&] { db->InsertMapObject(0, String("mine"), Line({{1, 1}}), String("m"), FeatureInfo(), id, false); });
    release.join();
    sqlite3_close_v2(other);
    EXPECT_EQ(code, 0u);
    // "mine" gets 1, so the store looked for the next layer id only after the other write was
    // committed. An id chosen before the wait would have been 0 and clashed with "theirs".
    EXPECT_EQ(Shell(file, "SELECT * FROM orvalis_layer"), "0|theirs\n1|mine\n");
    // A reader opening the store while a write is held waits too.
    std::unique_ptr<CSqliteDataBase> reopened;
    EXPECT_EQ(CodeOf([&] { reopened = CSqliteDataBase::Open(file); }), 0u);
}

TEST_F(SqliteStoreTest, AttributesThatWouldReplaceARowAreRefused) {
    const std::string file = Path("label.sqlite");
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
    // The label is stored under the name "$", so a key "$" would take its place, and a key given
    // twice would take its own. A "$" key is refused even when the label is empty, as in the third
    // text.
    for (const char16_t* attributes : {u"Main Street|$=5", u"Main Street|ref=A1|ref=A2", u"|$=x"}) {
        SCOPED_TRACE(String(attributes).ToUtf8());
        uint64_t id = 0;
        EXPECT_EQ(CodeOf([&] {
                      db->InsertMapObject(1, String("roads"), Line({{0, 0}, {9, 9}}), Attributes(attributes),
                                          FeatureInfo(), id, false);
                  }),
                  ErrorCode::InvalidArgument);
        std::vector<std::unique_ptr<MapObject>> batch;
        // A valid object comes first, so the refusal of the second has to undo one that was
        // already accepted.
        for (const char16_t* a : {u"Fine", attributes}) {
            auto o = MakeBasicMapObject(std::make_shared<String>("roads"), MapObjectType::Line, nullptr, 0, 0);
            o->AppendContour() = Line({{0, 0}, {1, 1}}).Contours()[0];
            o->SetStringAttributes(Attributes(a));
            batch.push_back(std::move(o));
        }
        EXPECT_EQ(CodeOf([&] { db->InsertMapObjects(batch, false); }), ErrorCode::InvalidArgument);
    }
    // Three zeros: after all the refused calls there is not even a row for the layer "roads".
    EXPECT_EQ(Shell(file,
                    "SELECT (SELECT count(*) FROM orvalis_object) || (SELECT count(*) FROM orvalis_layer) || "
                    "(SELECT count(*) FROM orvalis_attrib)"),
              "000\n");
    // A key whose value is empty is not stored, so it clashes with nothing.
    uint64_t id = 0;
    // "ref=" and "$=" have empty values and are dropped before keys are compared, so "ref=A1" is
    // the only ref and the label has no rival.
    db->InsertMapObject(1, String("roads"), Line({{0, 0}, {9, 9}}), Attributes(u"Main Street|ref=|ref=A1|$="),
                        FeatureInfo(), id, false);
    EXPECT_EQ(String(db->LoadObject(id)->StringAttributes()), Attributes(u"Main Street|ref=A1"));
}

TEST_F(SqliteStoreTest, AttributeTablesWithoutRowidAreReadInKeyOrder) {
    const std::string file = Path("norowid.sqlite");
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(file));
        uint64_t id = 0;
        // Written as z, then a. A table with row ids gives attributes back in the order of
        // writing, so only the rebuilt table can turn them round.
        db->InsertMapObject(0, String("p"), Line({{0, 0}}), Attributes(u"Cafe|z=1|a=2"), FeatureInfo(), id, false);
    }
    // Rebuilds the attribute table with the same columns and the same name but no row ids. A read
    // that sorted by rowid would now fail, as the table has no such column.
    Shell(file,
          "CREATE TABLE t (id INTEGER NOT NULL, attrib_name TEXT NOT NULL, attrib_value TEXT NOT NULL,"
          " PRIMARY KEY (id, attrib_name)) WITHOUT ROWID; INSERT INTO t SELECT * FROM orvalis_attrib;"
          " DROP TABLE orvalis_attrib; ALTER TABLE t RENAME TO orvalis_attrib");
    ASSERT_NE(Shell(file, ".schema orvalis_attrib").find("WITHOUT ROWID"), std::string::npos);
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
    // The rows come in the order of the primary key: "$" sorts before the letters, so the label is
    // still first, followed by a and z.
    EXPECT_EQ(String(db->LoadObject(1)->StringAttributes()), Attributes(u"Cafe|a=2|z=1"));
    uint64_t id = 0;
    // The store can also write to the rebuilt table; again it is the key order that comes back, b
    // before m.
    db->InsertMapObject(0, String("p"), Line({{3, 3}}), Attributes(u"Tea|m=1|b=2"), FeatureInfo(), id, false);
    EXPECT_EQ(Ids(Find(*db, "p", Rect())), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(String(db->LoadObject(2)->StringAttributes()), Attributes(u"Tea|b=2|m=1"));
}

// Fuzzy text search without the prefix flag, on the SQLite store as on the memory store:
// a value whose whole text is within the fuzzy edits of the text matches ("Bike" for
// "Bake", "Main Street" for "Mian Street"); without the fuzzy flag neither does.
TEST_F(SqliteStoreTest, FuzzyTextSearchMatchesWholeValuesWithinTheEdits) {
    std::unique_ptr<CSqliteDataBase> sqlite = CSqliteDataBase::Create(Param(Path("fuzzy.sqlite")));
    // The braces matter: with round brackets this line would declare a function.
    CMemoryMapDataBase memory{TDataBaseCreateParam()};
    // The casts give both pointers the same type, which the braced list needs. Each store then
    // gets the same objects and the same searches.
    for (CMapDataBase* db : {static_cast<CMapDataBase*>(sqlite.get()), static_cast<CMapDataBase*>(&memory)}) {
        MWritableMapDataBase& w = *db->Writable();
        uint64_t id = 0;
        w.InsertMapObject(0, String("poi"), Line({{100, 200}}), Attributes(u"Bike|shop=bicycle"), FeatureInfo(), id,
                          false);
        id = 0;
        w.InsertMapObject(1, String("roads"), Line({{0, 50}, {300, 50}}), Attributes(u"Main Street"), FeatureInfo(),
                          id, false);
        // Collects the labels of the objects the search reports, over all layers and with an empty
        // clip, so no object is left out for its position.
        auto find = [&](const char* text, TCompareFlags flags) {
            std::vector<std::string> labels;
            db->FindTextInAllLayers(
                String(text),
                [&](std::unique_ptr<MapObject> object) {
                    labels.push_back(object->Label().ToUtf8());
                    return true;
                },
                flags, {}, TClipRegion(Rect()), INT64_MAX);
            return labels;
        };
        using Labels = std::vector<std::string>;
        // One letter differs between "Bake" and "Bike".
        EXPECT_EQ(find("Bake", TCompareFlags::Fuzzy), Labels{"Bike"});
        // Two neighbouring letters are swapped, and the whole value "Main Street" is compared, not
        // just its first word.
        EXPECT_EQ(find("Mian Street", TCompareFlags::Fuzzy), Labels{"Main Street"});
        EXPECT_EQ(find("Bake", TCompareFlags::Loose), Labels{});
        // The loose search ignores case and is content with a part of the value, so the matches
        // above that it lacks are due to the fuzzy flag alone.
        EXPECT_EQ(find("main", TCompareFlags::Loose), Labels{"Main Street"});
    }
}
