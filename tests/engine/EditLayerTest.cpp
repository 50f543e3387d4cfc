// The edit layer: new lines and polygons, points added, moved and deleted, selection near a
// point (vertices inserted between two others, the closing edge of a polygon), moving the
// object out of "edit" (also when the database fails half-way), the codes of misuse, area
// and length against GeographicLib's Planimeter, and an SQLite store checked with the
// sqlite3 shell. Every check of what was written reads the database back through its own
// find, not the editor's copy.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "base/String.h"
#include "engine/EditLayer.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::ParseNumberLines;
using OrvalisTest::RunTool;

namespace {

constexpr uint32_t kDefaultInfo = FeatureInfo::DefaultValue;

std::unique_ptr<CMemoryMapDataBase> MercatorDataBase() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

// A stored object as the database hands it back.
struct TStored {
    uint64_t id = 0;
    int32_t kind = 0;
    bool closed = false;
    std::vector<Point> points;
    std::u16string attributes;
    uint32_t info = 0;
};

// The objects of a layer, found by the database itself over its whole extent.
std::vector<TStored> Stored(CMapDataBase& db, const char16_t* layer) {
    std::vector<std::unique_ptr<MapObject>> found;
    db.FindObjectsInto(Text(layer), TClipRegion(), found);
    std::vector<TStored> result;
    for (const auto& object : found) {
        TStored s{object->Id(),
                  int32_t(object->Type()),
                  false,
                  {},
                  std::u16string(object->StringAttributes().View()),
                  object->GetFeatureInfo().Value()};
        EXPECT_EQ(object->ContourCount(), 1u);
        const ContourView c = object->Contour(0);
        s.closed = c.Closed();
        for (size_t i = 0; i < c.PointCount(); ++i) s.points.push_back(c.Point(i).ToPoint());
        result.push_back(std::move(s));
    }
    return result;
}

// The single object of "edit".
TStored Edited(CMapDataBase& db) {
    std::vector<TStored> all = Stored(db, u"edit");
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? TStored() : all.front();
}

std::vector<Point> Points(const CEditLayer& editor) {
    std::vector<Point> points;
    const ContourView c = editor.Geometry().Contour(editor.CurrentContour());
    for (size_t i = 0; i < c.PointCount(); ++i) points.push_back(c.Point(i).ToPoint());
    return points;
}

// "label|key=value" with '|' for the zero unit between items.
std::u16string Attributes(std::u16string text) {
    for (char16_t& c : text)
        if (c == u'|') c = u'\0';
    return text;
}

// The pick square of half side r about a point.
Rect Square(Point p, int32_t r) { return Rect(p.x - r, p.y - r, p.x + r, p.y + r); }

// Draws a line a -> b -> c point by point as a user would.
void DrawLine(CEditLayer& editor, Point a, Point b, Point c) {
    editor.NewLineObject(a);
    editor.SetCurrentPoint(b);
    editor.AddPoint();
    editor.SetCurrentPoint(c);
}

// A writable database over a memory database whose writes can be made to fail, or that
// does not offer writing at all.
class CFailingDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    explicit CFailingDataBase(CMemoryMapDataBase& inner, bool writable = true) : iInner(inner), iWritable(writable) {
        ShareProjection(inner.Projection());
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return iInner.CreateContext(); }
    MWritableMapDataBase* Writable() override { return iWritable ? this : nullptr; }
    void InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo info, uint64_t& id, bool replace) override {
        if (!failInsertInto.empty() && layer.View() == failInsertInto) {
            // As a store would that hands out the identifier before its write fails.
            if (id == 0) id = 999;
            throw Result(ErrorCode::Io);
        }
        iInner.InsertMapObject(kind, layer, geometry, attributes, info, id, replace);
    }
    void DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override {
        if (failDeleteOf != 0 && first <= failDeleteOf && failDeleteOf <= last) throw Result(ErrorCode::Io);
        iInner.DeleteMapObjects(first, last, count, condition);
    }

    std::u16string failInsertInto;
    // Deletes of ranges that hold this identifier fail.
    uint64_t failDeleteOf = 0;

private:
    CMemoryMapDataBase& iInner;
    bool iWritable;
};

class EditLayerTest : public ::testing::Test {
protected:
    std::unique_ptr<CMemoryMapDataBase> iDb = MercatorDataBase();
    CEditLayer iEditor{*iDb};
};

TEST_F(EditLayerTest, NewObjectsAreWrittenAtTheirStartPoint) {
    struct Case {
        std::function<void(CEditLayer&, Point)> start;
        int32_t kind;
        size_t points;
        bool closed;
    };
    const Case cases[] = {
        {[](CEditLayer& e, Point p) { e.NewLineObject(p); }, 1, 2, false},
        {[](CEditLayer& e, Point p) { e.NewPolygonObject(p); }, 2, 3, true},
    };
    for (const Case& c : cases) {
        auto db = MercatorDataBase();
        CEditLayer editor(*db);
        EXPECT_EQ(editor.Kind(), 1);
        EXPECT_FALSE(editor.HasCurrentObject());
        const Point start(1000, -2000);
        c.start(editor, start);
        EXPECT_EQ(editor.Kind(), c.kind);
        EXPECT_EQ(editor.CurrentContour(), 0u);
        EXPECT_EQ(editor.CurrentPoint(), c.points - 1);
        const TStored s = Edited(*db);
        EXPECT_EQ(s.id, editor.ObjectId());
        EXPECT_NE(s.id, 0u);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.closed, c.closed);
        EXPECT_EQ(s.points, std::vector<Point>(c.points, start));
        EXPECT_EQ(s.attributes, u"");
        EXPECT_EQ(s.info, kDefaultInfo);
    }
}

TEST_F(EditLayerTest, MovingAndAddingPointsDrawsTheLine) {
    const Point a(0, 0), b(3200, 0), c(3200, 6400);
    iEditor.NewLineObject(a);
    iEditor.SetCurrentPoint(b);
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{a, b}));
    // The added point is a copy of the current one: the shape, and so the store, is the
    // same until it moves.
    iEditor.AddPoint();
    EXPECT_EQ(iEditor.CurrentPoint(), 2u);
    EXPECT_EQ(Points(iEditor), (std::vector<Point>{a, b, b}));
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{a, b}));
    iEditor.SetCurrentPoint(c);
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{a, b, c}));
    // Starting another object leaves this one in "edit".
    const uint64_t first = iEditor.ObjectId();
    iEditor.NewPolygonObject(c);
    EXPECT_NE(iEditor.ObjectId(), first);
    EXPECT_EQ(Stored(*iDb, u"edit").size(), 2u);
}

TEST_F(EditLayerTest, DeletingPoints) {
    const Point a(0, 0), b(100, 0), c(100, 100);
    // The minimum number of points: 1 and nothing changed.
    iEditor.NewLineObject(a);
    EXPECT_EQ(CodeOf([&] { iEditor.DeleteCurrentPoint(); }), ErrorCode::General);
    EXPECT_EQ(Points(iEditor).size(), 2u);
    iEditor.NewPolygonObject(a);
    EXPECT_EQ(CodeOf([&] { iEditor.DeleteCurrentPoint(); }), ErrorCode::General);
    EXPECT_EQ(Points(iEditor).size(), 3u);
    iEditor.DeleteCurrentObject();
    iDb->DeleteAllObjects();

    // The point before the deleted one becomes current.
    DrawLine(iEditor, a, b, c);
    iEditor.DeleteCurrentPoint();
    EXPECT_EQ(iEditor.CurrentPoint(), 1u);
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{a, b}));

    // Deleting the first point makes the new first point current.
    iEditor.AddPoint();
    iEditor.SetCurrentPoint(c);
    iEditor.SelectNearestPoint(Square(a, 10));
    EXPECT_EQ(iEditor.CurrentPoint(), 0u);
    iEditor.DeleteCurrentPoint();
    EXPECT_EQ(iEditor.CurrentPoint(), 0u);
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{b, c}));
    iEditor.SetCurrentPoint(Point(50, 50));
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{Point(50, 50), c}));
}

TEST_F(EditLayerTest, OperationsWithoutCurrentObjectGiveNotFound) {
    const std::vector<std::pair<const char*, std::function<void(CEditLayer&)>>> operations = {
        {"AddPoint", [](CEditLayer& e) { e.AddPoint(); }},
        {"SetCurrentPoint", [](CEditLayer& e) { e.SetCurrentPoint(Point(1, 1)); }},
        {"DeleteCurrentPoint", [](CEditLayer& e) { e.DeleteCurrentPoint(); }},
        {"DeleteCurrentObject", [](CEditLayer& e) { e.DeleteCurrentObject(); }},
        {"InsertCurrentObject", [](CEditLayer& e) { e.InsertCurrentObject(Text(u"roads"), nullptr, false); }},
        {"SetCurrentObjectFeatureInfo", [](CEditLayer& e) { e.SetCurrentObjectFeatureInfo(7); }},
        {"SetCurrentObjectStringAttribute",
         [](CEditLayer& e) { e.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"x")); }},
        {"GetCurrentObjectAreaAndLength", [](CEditLayer& e) { e.GetCurrentObjectAreaAndLength(); }},
    };
    // A fresh editor, and editors whose object was moved out, deleted, or left behind in
    // another database.
    const std::vector<std::pair<const char*, std::function<void(CEditLayer&, CMemoryMapDataBase&)>>> states = {
        {"fresh", [](CEditLayer&, CMemoryMapDataBase&) {}},
        {"inserted",
         [](CEditLayer& e, CMemoryMapDataBase&) {
             e.NewLineObject(Point(5, 5));
             e.InsertCurrentObject(Text(u"roads"), nullptr, false);
         }},
        {"deleted",
         [](CEditLayer& e, CMemoryMapDataBase&) {
             e.NewLineObject(Point(5, 5));
             e.DeleteCurrentObject();
         }},
        {"other database",
         [](CEditLayer& e, CMemoryMapDataBase& other) {
             e.NewLineObject(Point(5, 5));
             e.SetDataBase(other);
         }},
    };
    for (const auto& [stateName, state] : states) {
        for (const auto& operation : operations) {
            const char* name = operation.first;
            auto db = MercatorDataBase(), other = MercatorDataBase();
            CEditLayer editor(*db);
            state(editor, *other);
            const size_t before = Stored(*db, u"roads").size() + Stored(*db, u"edit").size();
            EXPECT_EQ(CodeOf([&] { operation.second(editor); }), ErrorCode::NotFound) << stateName << ": " << name;
            EXPECT_EQ(Stored(*db, u"roads").size() + Stored(*db, u"edit").size(), before) << stateName << ": " << name;
        }
    }
}

TEST_F(EditLayerTest, ReadOnlyDataBaseIsRefused) {
    auto inner = MercatorDataBase();
    CFailingDataBase readOnly(*inner, false);
    EXPECT_EQ(CodeOf([&] { CEditLayer editor(readOnly); }), ErrorCode::ReadOnlyDataBase);

    // SetDataBase refuses it too and keeps editing the database it had.
    iEditor.NewLineObject(Point(1, 2));
    EXPECT_EQ(CodeOf([&] { iEditor.SetDataBase(readOnly); }), ErrorCode::ReadOnlyDataBase);
    EXPECT_EQ(&iEditor.DataBase(), iDb.get());
    EXPECT_TRUE(iEditor.HasCurrentObject());
    iEditor.SetCurrentPoint(Point(7, 8));
    EXPECT_EQ(Edited(*iDb).points, (std::vector<Point>{Point(1, 2), Point(7, 8)}));
}

TEST_F(EditLayerTest, SetDataBaseKeepsAttributesAndFeatureInfo) {
    iEditor.NewPolygonObject(Point(1, 2));
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"Pond"));
    iEditor.SetCurrentObjectFeatureInfo(0x1234);
    auto other = MercatorDataBase();
    iEditor.SetDataBase(*other);
    EXPECT_EQ(&iEditor.DataBase(), other.get());
    EXPECT_FALSE(iEditor.HasCurrentObject());
    EXPECT_EQ(iEditor.Kind(), 1);
    EXPECT_TRUE(iEditor.Geometry().IsEmpty());
    EXPECT_EQ(iEditor.Attributes().View(), Attributes(u"|name=Pond"));
    EXPECT_EQ(iEditor.GetFeatureInfo().Value(), 0x1234u);
    // The object stays behind in the first database.
    EXPECT_EQ(Edited(*iDb).attributes, Attributes(u"|name=Pond"));
}

TEST_F(EditLayerTest, NewObjectsAreWrittenPlainButLaterWritesUseTheStoredAttributes) {
    iEditor.NewLineObject(Point(0, 0));
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"High Street"));
    iEditor.SetCurrentObjectFeatureInfo(0x80000801u);
    const uint64_t first = iEditor.ObjectId();
    std::vector<TStored> edit = Stored(*iDb, u"edit");
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(edit[0].attributes, Attributes(u"|name=High Street"));
    EXPECT_EQ(edit[0].info, 0x80000801u);

    iEditor.NewLineObject(Point(500, 500));
    edit = Stored(*iDb, u"edit");
    ASSERT_EQ(edit.size(), 2u);
    EXPECT_EQ(edit[1].attributes, u"");
    EXPECT_EQ(edit[1].info, kDefaultInfo);
    iEditor.SetCurrentPoint(Point(600, 500));
    edit = Stored(*iDb, u"edit");
    ASSERT_EQ(edit.size(), 2u);
    EXPECT_EQ(edit[0].id, first);
    EXPECT_EQ(edit[1].attributes, Attributes(u"|name=High Street"));
    EXPECT_EQ(edit[1].info, 0x80000801u);
    // An empty value removes the attribute.
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text());
    EXPECT_EQ(Stored(*iDb, u"edit")[1].attributes, u"");
}

TEST_F(EditLayerTest, InsertCurrentObjectMovesItOutOfEdit) {
    DrawLine(iEditor, Point(0, 0), Point(100, 0), Point(100, 100));
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"Mill Lane"));
    const uint64_t edited = iEditor.ObjectId();
    // Not into an empty layer nor into "edit": 15 and the object stays current in "edit".
    for (const char16_t* layer : {u"", u"edit"}) {
        EXPECT_EQ(CodeOf([&] { iEditor.InsertCurrentObject(Text(layer), nullptr, false); }),
                  ErrorCode::InvalidArgument);
        EXPECT_EQ(iEditor.ObjectId(), edited);
        EXPECT_EQ(Edited(*iDb).id, edited);
    }
    uint64_t id = 0;
    iEditor.InsertCurrentObject(Text(u"roads"), &id, false);
    EXPECT_FALSE(iEditor.HasCurrentObject());
    EXPECT_EQ(Points(iEditor), (std::vector<Point>{Point(0, 0), Point(100, 0), Point(100, 100)}));
    EXPECT_TRUE(Stored(*iDb, u"edit").empty());
    const std::vector<TStored> roads = Stored(*iDb, u"roads");
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(roads[0].id, id);
    EXPECT_NE(id, edited);
    EXPECT_EQ(roads[0].kind, 1);
    EXPECT_EQ(roads[0].points, Points(iEditor));
    EXPECT_EQ(roads[0].attributes, Attributes(u"|name=Mill Lane"));
    EXPECT_EQ(CodeOf([&] { iEditor.SetCurrentPoint(Point(1, 1)); }), ErrorCode::NotFound);
}

TEST_F(EditLayerTest, InsertCurrentObjectUnderACallersIdentifier) {
    // Under another object's identifier: replaced when asked. Without replace the database
    // would keep the caller's object and drop the copy, so the call fails with 15 before
    // writing and the edit stays in "edit" as the current object, to be inserted again.
    for (const bool replace : {false, true}) {
        auto db = MercatorDataBase();
        CEditLayer editor(*db);
        uint64_t existing = 0;
        Outline point;
        point.AppendContour().AppendPoint(OutlinePoint(9, 9));
        db->InsertMapObject(0, Text(u"poi"), point, Text(u"old"), FeatureInfo(), existing, false);
        editor.NewPolygonObject(Point(1, 1));
        const uint64_t edited = editor.ObjectId();
        uint64_t id = existing;
        if (!replace) {
            EXPECT_EQ(CodeOf([&] { editor.InsertCurrentObject(Text(u"water"), &id, false); }),
                      ErrorCode::InvalidArgument);
            EXPECT_EQ(id, existing);
            EXPECT_TRUE(editor.HasCurrentObject());
            EXPECT_EQ(editor.ObjectId(), edited);
            const std::vector<TStored> edit = Stored(*db, u"edit");
            ASSERT_EQ(edit.size(), 1u);
            EXPECT_EQ(edit[0].id, edited);
            EXPECT_EQ(Stored(*db, u"poi").size(), 1u);
            EXPECT_TRUE(Stored(*db, u"water").empty());
            // A fresh identifier then moves it.
            id = 0;
            editor.InsertCurrentObject(Text(u"water"), &id, false);
            EXPECT_NE(id, existing);
        } else {
            editor.InsertCurrentObject(Text(u"water"), &id, true);
            EXPECT_EQ(id, existing);
            EXPECT_TRUE(Stored(*db, u"poi").empty());
        }
        EXPECT_FALSE(editor.HasCurrentObject());
        EXPECT_TRUE(Stored(*db, u"edit").empty());
        const std::vector<TStored> water = Stored(*db, u"water");
        ASSERT_EQ(water.size(), 1u) << replace;
        EXPECT_EQ(water[0].id, id);
        EXPECT_EQ(water[0].kind, 2);
    }
    // An identifier nobody holds is taken without replace.
    {
        auto db = MercatorDataBase();
        CEditLayer editor(*db);
        editor.NewLineObject(Point(1, 1));
        uint64_t id = 5000;
        editor.InsertCurrentObject(Text(u"roads"), &id, false);
        EXPECT_EQ(id, 5000u);
        ASSERT_EQ(Stored(*db, u"roads").size(), 1u);
        EXPECT_EQ(Stored(*db, u"roads")[0].id, 5000u);
    }
    // Under the edited object's own identifier the object moves and keeps it, with or
    // without replace (it is not lost by being deleted after it replaced itself).
    for (const bool replace : {false, true}) {
        auto db = MercatorDataBase();
        CEditLayer editor(*db);
        editor.NewPolygonObject(Point(1, 1));
        uint64_t id = editor.ObjectId();
        const uint64_t own = id;
        editor.InsertCurrentObject(Text(u"water"), &id, replace);
        EXPECT_EQ(id, own);
        EXPECT_TRUE(Stored(*db, u"edit").empty()) << replace;
        const std::vector<TStored> water = Stored(*db, u"water");
        ASSERT_EQ(water.size(), 1u) << replace;
        EXPECT_EQ(water[0].id, own);
        EXPECT_EQ(water[0].kind, 2);
    }
}

TEST_F(EditLayerTest, FailedInsertionKeepsTheEditedObject) {
    auto inner = MercatorDataBase();
    CFailingDataBase db(*inner);
    CEditLayer editor(db);
    DrawLine(editor, Point(0, 0), Point(100, 0), Point(100, 100));
    editor.SetCurrentObjectFeatureInfo(0x1234);
    const uint64_t edited = editor.ObjectId();
    const std::vector<Point> points = Points(editor);

    struct Case {
        const char* name;
        bool failInsert;
        bool failDelete;
    };
    for (const Case& c : {Case{"insert fails", true, false}, Case{"delete fails", false, true}}) {
        db.failInsertInto = c.failInsert ? u"roads" : u"";
        db.failDeleteOf = c.failDelete ? edited : 0;
        uint64_t id = 0;
        EXPECT_EQ(CodeOf([&] { editor.InsertCurrentObject(Text(u"roads"), &id, false); }), ErrorCode::Io) << c.name;
        EXPECT_EQ(id, 0u) << c.name;
        EXPECT_EQ(editor.ObjectId(), edited) << c.name;
        EXPECT_EQ(editor.Kind(), 1);
        EXPECT_EQ(Points(editor), points);
        EXPECT_EQ(editor.CurrentPoint(), 2u);
        // Still in "edit", and no copy left in "roads" to be doubled by another try.
        const TStored s = Edited(db);
        EXPECT_EQ(s.id, edited) << c.name;
        EXPECT_EQ(s.points, points) << c.name;
        EXPECT_EQ(s.info, 0x1234u) << c.name;
        EXPECT_TRUE(Stored(db, u"roads").empty()) << c.name;
    }
    // Editing goes on, and the move succeeds once the database works.
    db.failInsertInto.clear();
    db.failDeleteOf = 0;
    editor.SetCurrentPoint(Point(200, 100));
    uint64_t id = 0;
    editor.InsertCurrentObject(Text(u"roads"), &id, false);
    EXPECT_TRUE(Stored(db, u"edit").empty());
    const std::vector<TStored> roads = Stored(db, u"roads");
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(roads[0].id, id);
    EXPECT_EQ(roads[0].points, (std::vector<Point>{Point(0, 0), Point(100, 0), Point(200, 100)}));
    EXPECT_EQ(roads[0].info, 0x1234u);
}

TEST_F(EditLayerTest, DeleteCurrentObject) {
    iEditor.NewPolygonObject(Point(3, 3));
    const uint64_t kept = iEditor.ObjectId();
    iEditor.NewPolygonObject(Point(300, 300));
    iEditor.DeleteCurrentObject();
    EXPECT_FALSE(iEditor.HasCurrentObject());
    EXPECT_EQ(iEditor.Kind(), 1);
    EXPECT_TRUE(iEditor.Geometry().IsEmpty());
    EXPECT_EQ(Edited(*iDb).id, kept);

    // A delete that fails leaves the object current.
    auto inner = MercatorDataBase();
    CFailingDataBase db(*inner);
    CEditLayer editor(db);
    editor.NewLineObject(Point(1, 1));
    db.failDeleteOf = editor.ObjectId();
    EXPECT_EQ(CodeOf([&] { editor.DeleteCurrentObject(); }), ErrorCode::Io);
    EXPECT_EQ(editor.ObjectId(), Edited(db).id);
    EXPECT_EQ(Points(editor).size(), 2u);
}

TEST_F(EditLayerTest, SelectNearestPointOnALine) {
    const Point a(0, 0), b(10000, 0), c(10000, 10000);
    DrawLine(iEditor, a, b, c);
    iEditor.InsertCurrentObject(Text(u"roads"), nullptr, false);  // not in "edit": not selectable
    DrawLine(iEditor, a, b, c);
    const uint64_t line = iEditor.ObjectId();
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"Long Road"));
    // A point object of "edit" near the pick is skipped.
    uint64_t pointId = 0;
    Outline point;
    point.AppendContour().AppendPoint(OutlinePoint(5000, 40));
    iDb->InsertMapObject(0, Text(u"edit"), point, Text(), FeatureInfo(), pointId, false);
    iEditor.NewPolygonObject(Point(-5000, -5000));
    iEditor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"Other"));

    struct Case {
        Point pick;
        int32_t radius;
        size_t current;
        std::vector<Point> points;
    };
    const Case cases[] = {
        // Near a vertex: that vertex.
        {Point(10020, 30), 50, 1, {a, b, c}},
        {Point(10, -10), 50, 0, {a, b, c}},
        {Point(9990, 9990), 50, 2, {a, b, c}},
        // Between vertices, farther from both than the square reaches: a vertex inserted at
        // the nearest point (rounded), after the one before it.
        {Point(5000, 30), 50, 1, {a, Point(5000, 0), b, c}},
        {Point(10040, 2501), 50, 2, {a, b, Point(10000, 2501), c}},
        // Nearer to the second vertex along the line: still the segment's nearest point.
        {Point(7500, -20), 50, 1, {a, Point(7500, 0), b, c}},
    };
    for (const Case& k : cases) {
        iEditor.SelectNearestPoint(Square(k.pick, k.radius));
        EXPECT_EQ(iEditor.ObjectId(), line) << k.pick.x << "," << k.pick.y;
        EXPECT_EQ(iEditor.Kind(), 1);
        EXPECT_EQ(iEditor.Attributes().View(), Attributes(u"|name=Long Road"));
        EXPECT_EQ(iEditor.CurrentPoint(), k.current) << k.pick.x << "," << k.pick.y;
        EXPECT_EQ(Points(iEditor), k.points) << k.pick.x << "," << k.pick.y;
        // The shape is the same: nothing written.
        EXPECT_EQ(Stored(*iDb, u"edit")[0].points, (std::vector<Point>{a, b, c}));
    }
    // The inserted vertex moves with the next SetCurrentPoint.
    iEditor.SelectNearestPoint(Square(Point(5000, 30), 50));
    iEditor.SetCurrentPoint(Point(5000, 2000));
    EXPECT_EQ(Stored(*iDb, u"edit")[0].points, (std::vector<Point>{a, Point(5000, 2000), b, c}));
    EXPECT_EQ(Stored(*iDb, u"edit")[0].attributes, Attributes(u"|name=Long Road"));

    // Nothing near: 6 and the current object stays.
    EXPECT_EQ(CodeOf([&] { iEditor.SelectNearestPoint(Square(Point(5000, 900), 50)); }), ErrorCode::NotFound);
    EXPECT_EQ(iEditor.ObjectId(), line);
    EXPECT_EQ(iEditor.CurrentPoint(), 1u);
}

TEST_F(EditLayerTest, SelectNearestPointOnAPolygon) {
    const Point a(0, 0), b(1000, 0), c(1000, 1000), d(0, 1000);
    uint64_t polygon = 0;
    Outline square;
    Contour& ring = square.AppendContour();
    for (const Point& p : {a, b, c, d}) ring.AppendPoint(OutlinePoint(p));
    ring.SetClosed(true);
    iDb->InsertMapObject(2, Text(u"edit"), square, Text(), FeatureInfo::FromValue(0x4321), polygon, false);
    iEditor.NewLineObject(Point(5000, 5000));  // another current object

    struct Case {
        Point pick;
        size_t current;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {Point(1003, 998), 2, {a, b, c, d}},
        // On the closing edge: a vertex appended after the last.
        {Point(-5, 500), 4, {a, b, c, d, Point(0, 500)}},
        // Near the end of the closing edge: its position rounds to the point count, which
        // is the first point.
        {Point(-3, 5), 0, {a, b, c, d}},
    };
    for (const Case& k : cases) {
        iEditor.SelectNearestPoint(Square(k.pick, 10));
        EXPECT_EQ(iEditor.ObjectId(), polygon);
        EXPECT_EQ(iEditor.Kind(), 2);
        EXPECT_EQ(iEditor.GetFeatureInfo().Value(), 0x4321u);
        EXPECT_TRUE(iEditor.Geometry().Contour(0).Closed());
        EXPECT_EQ(iEditor.CurrentPoint(), k.current) << k.pick.x << "," << k.pick.y;
        EXPECT_EQ(Points(iEditor), k.points) << k.pick.x << "," << k.pick.y;
    }
    // Deep inside, far from the outline, nothing is near enough.
    iEditor.NewLineObject(Point(5000, 5000));
    const uint64_t line = iEditor.ObjectId();
    EXPECT_EQ(CodeOf([&] { iEditor.SelectNearestPoint(Square(Point(500, 500), 10)); }), ErrorCode::NotFound);
    EXPECT_EQ(iEditor.ObjectId(), line);
}

TEST_F(EditLayerTest, SelectNearestPointPrefersTheNearestAndOnTiesTheFirstFound) {
    iEditor.NewLineObject(Point(0, 0));
    iEditor.SetCurrentPoint(Point(1000, 0));
    const uint64_t first = iEditor.ObjectId();
    iEditor.NewLineObject(Point(0, 20));
    iEditor.SetCurrentPoint(Point(1000, 20));
    const uint64_t second = iEditor.ObjectId();
    iEditor.NewLineObject(Point(0, 100));
    iEditor.SetCurrentPoint(Point(1000, 100));
    const uint64_t third = iEditor.ObjectId();
    struct Case {
        Point pick;
        uint64_t id;
    };
    for (const Case& c : {Case{Point(500, 10), first}, Case{Point(500, 12), second}, Case{Point(500, 80), third}}) {
        iEditor.SelectNearestPoint(Square(c.pick, 30));
        EXPECT_EQ(iEditor.ObjectId(), c.id) << c.pick.y;
    }
}

TEST_F(EditLayerTest, SelectNearestPointNeedsTheNearestPointInsideTheArea) {
    // A corner: from the centre of the areas below, the vertical leg at x = 1000 is nearer
    // than the horizontal one, which runs well inside both areas.
    iEditor.NewLineObject(Point(0, 0));
    iEditor.SetCurrentPoint(Point(1000, 0));
    iEditor.AddPoint();
    iEditor.SetCurrentPoint(Point(1000, -1000));
    const uint64_t corner = iEditor.ObjectId();
    iEditor.NewLineObject(Point(5000, 5000));
    // The maximum sides belong outside: the nearest point on one does not count, and the
    // other leg is not taken instead.
    EXPECT_EQ(CodeOf([&] { iEditor.SelectNearestPoint(Rect(920, -200, 1000, 100)); }), ErrorCode::NotFound);
    EXPECT_NE(iEditor.ObjectId(), corner);
    iEditor.SelectNearestPoint(Rect(920, -200, 1001, 100));
    EXPECT_EQ(iEditor.ObjectId(), corner);
    // The nearest point (1000, -50) is nearest along the leg to the corner, which is inside.
    EXPECT_EQ(iEditor.CurrentPoint(), 1u);
    EXPECT_EQ(Points(iEditor).size(), 3u);
}

TEST_F(EditLayerTest, AreaAndLengthAgainstPlanimeter) {
    // A clockwise quadrilateral and a line through corners given in degrees.
    const double corners[][2] = {{10, 50}, {10.2, 51}, {11.5, 51.1}, {11, 50.2}};
    std::vector<Point> points;
    for (const auto& corner : corners) {
        Point p;
        iDb->DegreesToMapPoint(corner[0], corner[1], p);
        points.push_back(p);
    }
    // What Planimeter measures between the same (rounded) points.
    auto planimeter = [&](bool polyline) {
        std::string input;
        for (const Point& p : points) {
            double lon = 0, lat = 0;
            iDb->MapUnitsToDegrees(PointFP(p.x, p.y), lon, lat);
            input += fmt::format("{:.12f} {:.12f}\n", lat, lon);
        }
        std::vector<std::string> argv = {"Planimeter", "-p", "9"};
        if (polyline) argv.push_back("-l");
        std::vector<std::vector<double>> lines = ParseNumberLines(RunTool(argv, input));
        EXPECT_EQ(lines.size(), 1u);
        return lines.at(0);
    };

    iEditor.NewPolygonObject(points[0]);
    iEditor.SetCurrentPoint(points[1]);
    for (size_t i = 2; i < points.size(); ++i) {
        iEditor.AddPoint();
        iEditor.SetCurrentPoint(points[i]);
    }
    const std::vector<double> polygon = planimeter(false);  // count, perimeter, area
    ASSERT_EQ(polygon.size(), 3u);
    ASSERT_LT(polygon[2], 0);  // Planimeter counts the clockwise ring negative
    const auto [area, length] = iEditor.GetCurrentObjectAreaAndLength();
    EXPECT_NEAR(area, std::fabs(polygon[2]), std::fabs(polygon[2]) * 1e-9);
    EXPECT_NEAR(length, polygon[1], 1e-6);

    iEditor.NewLineObject(points[0]);
    iEditor.SetCurrentPoint(points[1]);
    for (size_t i = 2; i < points.size(); ++i) {
        iEditor.AddPoint();
        iEditor.SetCurrentPoint(points[i]);
    }
    const std::vector<double> line = planimeter(true);  // count, length
    ASSERT_EQ(line.size(), 2u);
    const auto [lineArea, lineLength] = iEditor.GetCurrentObjectAreaAndLength();
    EXPECT_EQ(lineArea, 0);
    EXPECT_NEAR(lineLength, line[1], 1e-6);

    // Without a projection: 24.
    CMemoryMapDataBase bare;
    CEditLayer editor(bare);
    editor.NewLineObject(Point(0, 0));
    EXPECT_EQ(CodeOf([&] { editor.GetCurrentObjectAreaAndLength(); }), ErrorCode::NoProjection);
}

// The same editing in an SQLite store, checked with the sqlite3 shell and by reopening.
TEST(EditLayerSqliteTest, EditsAreWrittenToTheStore) {
    namespace fs = std::filesystem;
    std::string dir = ::testing::TempDir() + "orvalis-edit-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string file = dir + "/edit.sqlite";
    auto shell = [&](const std::string& sql) { return RunTool({"sqlite3", file, sql}, ""); };
    const std::string objects =
        "SELECT o.id, l.layer_name, o.object_type, o.int_attrib, b.min_x, b.max_x, b.min_y, b.max_y "
        "FROM orvalis_object o JOIN orvalis_layer l USING (layer_id) JOIN orvalis_bounds b USING (id) ORDER BY o.id";
    {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        param.fileName = String(file);
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(param);
        CEditLayer editor(*db);
        // A new polygon's first two points stay at the start until one is deleted.
        editor.NewPolygonObject(Point(100, 200));
        editor.SetCurrentPoint(Point(400, 200));
        editor.AddPoint();
        editor.SetCurrentPoint(Point(400, 600));
        editor.SelectNearestPoint(Square(Point(100, 200), 20));
        EXPECT_EQ(editor.CurrentPoint(), 0u);
        editor.DeleteCurrentPoint();
        editor.SetCurrentObjectStringAttribute(Text(u"name"), Text(u"Pond"));
        editor.SetCurrentObjectFeatureInfo(0x1234);
        EXPECT_EQ(shell(objects), "1|edit|2|4660|100|400|200|600\n");
        EXPECT_EQ(shell("SELECT * FROM orvalis_attrib"), "1|name|Pond\n");

        // Selected on the closing edge, a vertex added there and moved.
        editor.SelectNearestPoint(Square(Point(245, 410), 20));
        EXPECT_EQ(editor.CurrentPoint(), 3u);
        editor.SetCurrentPoint(Point(0, 500));
        EXPECT_EQ(shell(objects), "1|edit|2|4660|0|400|200|600\n");

        editor.NewLineObject(Point(-50, -50));
        uint64_t id = 0;
        editor.SelectNearestPoint(Square(Point(400, 600), 20));
        editor.InsertCurrentObject(Text(u"water"), &id, false);
        EXPECT_EQ(shell("SELECT layer_name FROM orvalis_layer ORDER BY layer_id"), "edit\nwater\n");
        EXPECT_EQ(shell(objects), fmt::format("2|edit|1|2048|-50|-49|-50|-49\n{}|water|2|4660|0|400|200|600\n", id));
        EXPECT_EQ(shell("SELECT * FROM orvalis_attrib"), fmt::format("{}|name|Pond\n", id));
        EXPECT_EQ(shell("PRAGMA integrity_check"), "ok\n");
        EXPECT_EQ(shell("SELECT rtreecheck('orvalis_bounds')"), "ok\n");
    }
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file);
        const std::vector<TStored> water = Stored(*db, u"water");
        ASSERT_EQ(water.size(), 1u);
        EXPECT_EQ(water[0].kind, 2);
        EXPECT_EQ(water[0].points,
                  (std::vector<Point>{Point(100, 200), Point(400, 200), Point(400, 600), Point(0, 500)}));
        EXPECT_EQ(water[0].attributes, Attributes(u"|name=Pond"));
        EXPECT_EQ(water[0].info, 0x1234u);
        EXPECT_EQ(Stored(*db, u"edit").size(), 1u);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
