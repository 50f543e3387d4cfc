// Packed map objects: what they take from a geometry, their copies (independent of the
// original), and every way of writing their contours, checked against COnCurveMapObject,
// the owning kind of plain points that they stand in for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/PackedMapObject.h"

using namespace OrvalisCore;

namespace {

std::shared_ptr<String> Layer(const char* name) { return std::make_shared<String>(name); }

struct TShape {
    std::vector<Point> points;
    bool closed = false;
};

Outline OutlineOf(const std::vector<TShape>& shapes) {
    Outline outline;
    for (const TShape& s : shapes) {
        Contour& c = outline.AppendContour();
        c.SetClosed(s.closed);
        c.SetSize(s.points.size());  // repeated points kept
        for (size_t i = 0; i < s.points.size(); ++i) c.SetPoint(i, OutlinePoint(s.points[i]));
    }
    return outline;
}

std::vector<TShape> ShapesOf(const MPath& path) {
    std::vector<TShape> shapes;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView c = path.Contour(i);
        TShape s;
        s.closed = c.Closed();
        for (size_t j = 0; j < c.PointCount(); ++j) s.points.push_back(c.Point(j).ToPoint());
        shapes.push_back(s);
    }
    return shapes;
}

bool operator==(const TShape& a, const TShape& b) { return a.points == b.points && a.closed == b.closed; }

std::unique_ptr<CPackedMapObject> Packed(MapObjectType type, const std::vector<TShape>& shapes,
                                         const MString& attributes = Text()) {
    return CPackedMapObject::New({Layer("roads"), type, nullptr, 9, 4, FeatureInfo::FromValue(0x1234)},
                                 OutlineOf(shapes), attributes);
}

std::unique_ptr<COnCurveMapObject> OnCurve(MapObjectType type, const std::vector<TShape>& shapes) {
    auto object = std::make_unique<COnCurveMapObject>(Layer("roads"), type);
    CopyContours(OutlineOf(shapes), *object);
    return object;
}

const std::vector<TShape> kShapes = {
    {{{0, 0}, {0, 0}, {10, 0}}, false},                // a repeated point
    {{}, false},                                       // empty
    {{{5, 5}, {9, 5}, {9, 9}, {5, 9}}, true},          // closed
    {{{-2147483647 - 1, 2147483647}, {7, -7}}, false}  // the ends of the range
};

}  // namespace

TEST(PackedMapObject, TakesEverythingFromTheGeometry) {
    const std::u16string text(u"Main Street\0ref=A1", 18);
    auto object = Packed(MapObjectType::Line, kShapes, Text(text));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ShapesOf(*object), kShapes);
    EXPECT_FALSE(object->MayHaveCurves());
    EXPECT_EQ(object->StringAttributes().View(), text);
    EXPECT_EQ(object->Label(), "Main Street");
    EXPECT_EQ(object->WritableStringAttributes(), nullptr);  // the text is fixed
    EXPECT_EQ(object->LayerNameText(), "roads");
    EXPECT_EQ(object->Type(), MapObjectType::Line);
    EXPECT_EQ(object->Id(), 9u);
    EXPECT_EQ(object->UserData(), 4);
    EXPECT_EQ(object->GetFeatureInfo(), FeatureInfo::FromValue(0x1234));

    // Curves and arrays need the owning kinds.
    Outline curve = OutlineOf({{{{0, 0}, {9, 9}}, false}});
    curve.Contours()[0].AppendPoint(OutlinePoint(4, 8, PointType::Quadratic));
    EXPECT_EQ(CPackedMapObject::New({Layer("x"), MapObjectType::Line, nullptr, 0, 0, FeatureInfo()}, curve, Text()),
              nullptr);
    EXPECT_EQ(CPackedMapObject::New({Layer("x"), MapObjectType::Array, nullptr, 0, 0, FeatureInfo()},
                                    OutlineOf(kShapes), Text()),
              nullptr);

    // A packed copy of another kind keeps its fields.
    COnCurveMapObject other(Layer("poi"), MapObjectType::Polygon, nullptr, 77, -1);
    CopyContours(OutlineOf({kShapes[2]}), other);
    other.SetStringAttributes(Text(u"Park"));
    auto packed = CPackedMapObject::CopyOf(other);
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(*packed == other);
    EXPECT_EQ(packed->LayerName(), other.LayerName());  // shared, not copied
    EXPECT_EQ(packed->Id(), 77u);
    EXPECT_EQ(packed->UserData(), -1);
    EXPECT_EQ(packed->Label(), "Park");
}

TEST(PackedMapObject, CopiesAreIndependent) {
    auto original = Packed(MapObjectType::Polygon, kShapes, Text(u"Lake"));
    Result error(99);
    std::unique_ptr<MapObject> copy = original->Copy(error);
    EXPECT_EQ(error.Code(), 0u);
    ASSERT_NE(dynamic_cast<CPackedMapObject*>(copy.get()), nullptr);
    EXPECT_EQ(ShapesOf(*copy), kShapes);
    EXPECT_EQ(copy->Label(), "Lake");
    EXPECT_EQ(copy->Id(), 9u);
    EXPECT_EQ(copy->UserData(), 4);
    EXPECT_NE(copy->StringAttributes().Data(), original->StringAttributes().Data());

    copy->WritableContour(0).SetPoint(0, OutlinePoint(100, 100));
    copy->WritableContour(2).SetSize(2);
    copy->WritableContour(3).AppendPoint(OutlinePoint(1, 1));  // grows out of the block
    copy->Normalize();
    EXPECT_EQ(ShapesOf(*original), kShapes);
    EXPECT_EQ(ShapesOf(*copy).size(), 2u);

    // A copy of a copy whose contour has grown packs the grown points again.
    std::unique_ptr<MapObject> again = copy->Copy(error);
    EXPECT_EQ(ShapesOf(*again), ShapesOf(*copy));
}

TEST(PackedMapObject, CopiesInAnArenaLiveInItsBlocks) {
    // Copies made in an arena lie inside its block; deleting them (under ASan) frees only
    // a contour grown out of the block, and the arena's reset takes the rest.
    auto original = Packed(MapObjectType::Line, kShapes, Text(u"Lane"));
    TArena arena(4096);
    std::vector<std::unique_ptr<CPackedMapObject>> copies;
    for (int i = 0; i < 3; ++i) copies.push_back(original->CopyInto(&arena));
    const auto* first = reinterpret_cast<const std::byte*>(copies[0].get());
    const auto* second = reinterpret_cast<const std::byte*>(copies[1].get());
    EXPECT_GT(second, first);
    EXPECT_LT(second - first, 4096);  // the same block, one after the other
    for (const auto& copy : copies) {
        EXPECT_EQ(ShapesOf(*copy), kShapes);
        EXPECT_EQ(copy->Label(), "Lane");
        EXPECT_EQ(copy->LayerName(), original->LayerName());
    }
    copies[2]->WritableContour(3).AppendPoint(OutlinePoint(1, 1));  // grows out of the block
    EXPECT_EQ(ShapesOf(*copies[2])[3].points.size(), 3u);
    copies.clear();
    arena.Reset();
    EXPECT_EQ(ShapesOf(*original), kShapes);
    // Without an arena the copy is a heap object of its own.
    EXPECT_EQ(ShapesOf(*original->CopyInto(nullptr)), kShapes);
}

// Each edit applied to a packed object and to a COnCurveMapObject of the same contours
// leaves both with the same contours.
TEST(PackedMapObject, WritesAsTheOwningKindDoes) {
    using Edit = std::function<void(MapObject&)>;
    struct Case {
        const char* name;
        MapObjectType type;
        Edit edit;
    } cases[] = {
        {"set points", MapObjectType::Line,
         [](MapObject& o) {
             for (size_t i = 0; i < o.ContourCount(); ++i)
                 if (o.Contour(i).PointCount())
                     o.WritableContour(i).SetPoint(0, OutlinePoint(int32_t(i), int32_t(2 * i)));
         }},
        {"shrink and grow again", MapObjectType::Line,
         [](MapObject& o) {
             o.WritableContour(2).ReduceSize(1);
             o.WritableContour(2).SetSize(3);  // the new points are (0, 0)
         }},
        {"grow far", MapObjectType::Line,
         [](MapObject& o) {
             o.WritableContour(1).SetSize(1000);
             o.WritableContour(1).SetPoint(999, OutlinePoint(3, 3));
         }},
        {"append", MapObjectType::Line,
         [](MapObject& o) {
             WritableContourView c = o.WritableContour(0);
             c.AppendPoint(OutlinePoint(10, 0));  // the last point again: skipped
             c.AppendPoint(OutlinePoint(10, 5, PointType::Cubic));
             for (int32_t i = 0; i < 100; ++i) o.WritableContour(1).AppendPoint(OutlinePoint(i, i));
         }},
        {"reopen", MapObjectType::Line, [](MapObject& o) { o.WritableContour(2).SetClosed(false); }},
        {"offset", MapObjectType::Line, [](MapObject& o) { o.Offset(3, -4); }},
        {"times 32", MapObjectType::Line, [](MapObject& o) { o.MultiplyCoordinatesBy32(); }},
        {"normalize points", MapObjectType::Point, [](MapObject& o) { o.Normalize(); }},
        {"normalize lines", MapObjectType::Line, [](MapObject& o) { o.Normalize(); }},
        {"normalize polygons", MapObjectType::Polygon, [](MapObject& o) { o.Normalize(); }},
        {"simplify lines", MapObjectType::Line, [](MapObject& o) { o.Simplify(2); }},
        {"simplify polygons", MapObjectType::Polygon, [](MapObject& o) { o.Simplify(3); }},
        {"simplify points", MapObjectType::Point, [](MapObject& o) { o.Simplify(100); }},
        {"grow, then normalize", MapObjectType::Polygon,
         [](MapObject& o) {
             o.WritableContour(1).AppendPoint(OutlinePoint(1, 1));
             o.WritableContour(3).AppendPoint(OutlinePoint(1, 1));
             o.WritableContour(0).ReduceSize(0);
             o.Normalize();
         }},
        {"smooth corners", MapObjectType::Polygon, [](MapObject& o) { o.SmoothCornersInPlace(); }},
    };
    const std::vector<TShape> shapes = {
        kShapes[0],
        kShapes[1],
        kShapes[2],
        {{{0, 0}, {1, 0}, {2, 0}, {2, 50}, {40, 52}, {80, 50}}, false},  // points to simplify away
    };
    for (const Case& c : cases) {
        auto packed = Packed(c.type, shapes);
        auto reference = OnCurve(c.type, shapes);
        c.edit(*packed);
        c.edit(*reference);
        EXPECT_EQ(ShapesOf(*packed), ShapesOf(*reference)) << c.name;
        // The copy of the edited object holds the same.
        Result error;
        EXPECT_EQ(ShapesOf(*packed->Copy(error)), ShapesOf(*reference)) << c.name;
    }
}
