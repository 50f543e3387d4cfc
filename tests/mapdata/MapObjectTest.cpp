/*
 * Exercises contours and map objects in memory, without streams or projections. The first tests
 * take the contour classes alone: what they keep of a point's type, who owns the points, and how
 * views and self-assignment behave. The later ones build whole objects, mostly through AddContour,
 * change or copy them, and read the result back through the common path interface, where
 * ContourSizes gives a compact picture of the geometry. Several run the same steps on
 * CBasicMapObject, which keeps point types, and COnCurveMapObject, which holds plain points, since
 * both must agree. Each test makes its own objects, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

std::shared_ptr<String> Layer(const char* name) { return std::make_shared<String>(name); }

// Contours given as lists of (x, y, type).
template <class TObject>
void AddContour(TObject& object, std::initializer_list<OutlinePoint> points, bool closed = false) {
    // The reference is needed: the contour lives inside the object, and a copy would collect the
    // points and then be lost.
    auto& c = object.AppendContour();
    c.SetClosed(closed);
    for (const OutlinePoint& p : points) c.AppendPoint(p);
}

// Takes any path, so a lone contour can be passed too and gives a list with one entry.
std::vector<size_t> ContourSizes(const MPath& path) {
    std::vector<size_t> sizes;
    for (size_t i = 0; i < path.ContourCount(); ++i) sizes.push_back(path.Contour(i).PointCount());
    return sizes;
}

}  // namespace

TEST(MapObjectContours, OnCurveContour) {
    OnCurveContour c;
    EXPECT_FALSE(c.MayHaveCurves());
    c.AppendPoint(OutlinePoint(5, 5));
    c.AppendPoint(OutlinePoint(5, 5));
    c.AppendPoint(OutlinePoint(5, 5, PointType::Cubic));  // same position: skipped whatever the type
    EXPECT_EQ(c.PointCount(), 1u);
    c.AppendPoint(OutlinePoint(6, 7, PointType::Quadratic));
    // The quadratic type given above is lost, because this contour holds bare positions. For the
    // same reason it has no outline point array to offer, only a plain one.
    EXPECT_EQ(c.Point(1), OutlinePoint(6, 7));  // stored on-curve
    EXPECT_EQ(c.OutlinePointData(), nullptr);
    EXPECT_NE(c.PointData(), nullptr);

    OnCurveContour empty;
    // Growing by SetSize fills up with points at (0, 0) and keeps all four, although AppendPoint
    // would have skipped the repeats.
    empty.SetSize(4);
    EXPECT_EQ(ContourSizes(empty), std::vector<size_t>{4});
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(empty.Point(i), OutlinePoint(0, 0));

    OnCurveContour moved(std::move(c));
    EXPECT_EQ(moved.PointCount(), 2u);
}

TEST(MapObjectContours, SimpleContourDataKeepsItsCapacity) {
    Point points[3] = {{1, 2}, {3, 4}, {5, 6}};
    // The data works directly on the array of the caller, which must outlive it. The array's three
    // places are also the limit on its size.
    SimpleContourData data(points, 3, true);
    EXPECT_FALSE(data.MayHaveCurves());
    EXPECT_EQ(data.OutlinePointData(), nullptr);
    EXPECT_EQ(data.PointData(), points);
    // The array is full, so there is no place for a fourth point, and AppendPoint reports nothing.
    data.AppendPoint(OutlinePoint(9, 9));  // ignored
    EXPECT_EQ(data.PointCount(), 3u);
    data.ReduceSize(1);
    data.SetSize(3);  // grows back inside the array
    // Shrinking only lowers the count. The old point is still in the array and shows again when
    // the size grows back.
    EXPECT_EQ(data.Point(2), OutlinePoint(5, 6));
    try {
        // Unlike AppendPoint, SetSize throws when asked for more than the array holds. The try
        // block is used because the code inside the exception is checked too, and the count must
        // stay at 3 afterwards.
        data.SetSize(4);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::InvalidArgument);
    }
    EXPECT_EQ(data.PointCount(), 3u);
    // The write goes through to the caller's array, which has no room for the cubic type.
    data.SetPoint(0, OutlinePoint(7, 8, PointType::Cubic));
    EXPECT_EQ(points[0], Point(7, 8));
    EXPECT_TRUE(data.Contour(0).Closed());
}

TEST(MapObjectContours, WritableViewOfOwnDataSurvivesCopies) {
    Point p{10, 20};
    std::vector<WritableContourView> views;
    // The view carries its contour data inside itself. A copy must therefore refer to its own data
    // and not to that of the view it came from, which may be gone once the vector has moved its
    // elements.
    views.emplace_back(SimpleContourData(&p, 1, false));
    WritableContourView copy = views[0];
    views.resize(50, copy);  // reallocations copy the views around
    // Although each copy has its own data, all of them still point at the same p, so a write
    // through the last one reaches it.
    views.back().SetPoint(0, OutlinePoint(1, 2));
    EXPECT_EQ(p, Point(1, 2));
    for (const WritableContourView& v : views) EXPECT_TRUE(v.TargetsOwnData());
}

TEST(MapObjectContours, AssignFromAViewOfItself) {
    Contour c;
    for (int i = 0; i < 5; ++i) c.AppendPoint(OutlinePoint(i, i));
    // Source and target overlap: points 1 to 3 of the contour become its points 0 to 2. Clearing
    // or shrinking the contour before the points are read would destroy the source.
    c.Assign(ContourView(c.View().OutlinePoints() + 1, 3, true));
    EXPECT_TRUE(c.Closed());
    ASSERT_EQ(c.PointCount(), 3u);
    EXPECT_EQ(c.Point(0), OutlinePoint(1, 1));
    EXPECT_EQ(c.Point(2), OutlinePoint(3, 3));

    OnCurveContour o;
    o.Assign(c);
    EXPECT_EQ(ContourSizes(o), std::vector<size_t>{3});
    o.Assign(o.View());
    EXPECT_EQ(o.Point(1), OutlinePoint(2, 2));
}

TEST(MapObject, ConstructionDefaults) {
    CBasicMapObject o(Layer("roads"), MapObjectType::Line);
    EXPECT_EQ(o.Id(), 0u);
    EXPECT_EQ(o.UserData(), 0);
    EXPECT_EQ(o.GetFeatureInfo().Value(), 2048u);
    EXPECT_EQ(o.ContourCount(), 0u);
    EXPECT_TRUE(o.StringAttributes().IsEmpty());
    EXPECT_TRUE(o.Label().IsEmpty());
    // There are no contours yet, so the answer comes from the kind of object, which is able to
    // hold curves, and not from its points.
    EXPECT_TRUE(o.MayHaveCurves());
    EXPECT_EQ(o.Bitmap(), nullptr);
    EXPECT_EQ(o.Projection(), nullptr);

    CBasicArrayMapObject a(Layer("terrain"), nullptr, 7, -1);
    EXPECT_EQ(a.Type(), MapObjectType::Array);
    ASSERT_NE(a.Bitmap(), nullptr);
    EXPECT_EQ(a.Bitmap()->Type(), 8u);
    EXPECT_TRUE(a.Bitmap()->IsEmpty());
    EXPECT_EQ(*a.BitmapTransform(), TAffineTransform());
    EXPECT_EQ(a.UserData(), -1);
}

TEST(MapObject, PointConstructor) {
    // The fourth argument is a radius. With 0 the object stays a point; with 10 it becomes a
    // closed polygon around it, whose bounds are the centre plus and minus 10.
    CBasicMapObject point(Point(100, 200), Layer("poi"), nullptr, 0, 5);
    EXPECT_EQ(point.Type(), MapObjectType::Point);
    EXPECT_EQ(ContourSizes(point), std::vector<size_t>{1});
    EXPECT_EQ(point.Contour(0).Point(0), OutlinePoint(100, 200));

    CBasicMapObject circle(Point(100, 200), Layer("poi"), nullptr, 10, 5);
    EXPECT_EQ(circle.Type(), MapObjectType::Polygon);
    EXPECT_EQ(ContourSizes(circle), std::vector<size_t>{13});
    EXPECT_TRUE(circle.Contour(0).Closed());
    Rect b = circle.Bounds();
    EXPECT_EQ(b, Rect(90, 190, 110, 210));
}

TEST(MapObject, CopyConstructor) {
    CBasicMapObject source(Point(30, 40), Layer("poi"), nullptr, 0, 99);
    source.SetUserData(12);
    source.SetLabel(Text(u"Inn"));
    source.SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('p', 'u', 'b')));

    // An id of 0 means that the source's id is kept, here 99; the copy made with 3 further down
    // takes 3. Label and feature info come along, but user data does not.
    CBasicMapObject circle(source, Layer("areas"), 5, 0);
    EXPECT_EQ(circle.Id(), 99u);
    EXPECT_EQ(circle.UserData(), 0);
    EXPECT_EQ(circle.Type(), MapObjectType::Polygon);
    EXPECT_EQ(*circle.LayerName(), "areas");
    EXPECT_EQ(circle.Label(), "Inn");
    EXPECT_EQ(circle.GetFeatureInfo(), source.GetFeatureInfo());
    EXPECT_EQ(circle.Bounds(), Rect(25, 35, 35, 45));

    CBasicMapObject line(Layer("l"), MapObjectType::Line);
    // Four points go in and the copy has three, as the repeated (0, 0) counts once.
    AddContour(line, {{0, 0}, {0, 0}, {5, 5, PointType::Cubic}, {9, 9}});
    AddContour(line, {{1, 1}, {2, 1}, {2, 2}}, true);
    CBasicMapObject same(line, nullptr, 5, 3);  // radius applies to points only
    EXPECT_EQ(same.Id(), 3u);
    EXPECT_EQ(ContourSizes(same), (std::vector<size_t>{3, 3}));
    EXPECT_EQ(same.Contour(0).Point(1).type, PointType::Cubic);
    EXPECT_TRUE(same.Contour(1).Closed());

    CBasicMapObject plain(line);
    EXPECT_EQ(plain.LayerName(), line.LayerName());  // shared, not copied
}

TEST(MapObject, CopyChoosesTheKind) {
    // The code starts at 99 so that a successful copy has to set it to 0.
    Result error(99);
    CBasicMapObject polygon(Layer("a"), MapObjectType::Polygon, nullptr, 4, 6);
    AddContour(polygon, {{0, 0}, {10, 0}, {10, 10}}, true);
    // The length is given because the text has a zero inside: 4 units for the label, 1 for the
    // zero and 12 for the attribute.
    polygon.SetStringAttributes(String(u"Park\0leisure=park", 17));
    std::unique_ptr<MapObject> copy = polygon.Copy(error);
    EXPECT_EQ(error.Code(), 0u);
    // With no curve points in the polygon the copy takes the plain kind, and still compares equal
    // to its source. The line with cubic points below has to stay a CBasicMapObject, or their
    // types would be lost.
    ASSERT_NE(dynamic_cast<COnCurveMapObject*>(copy.get()), nullptr);
    EXPECT_EQ(copy->Id(), 4u);
    EXPECT_EQ(copy->UserData(), 6);
    EXPECT_EQ(copy->Label(), "Park");
    EXPECT_EQ(copy->StringAttributes().Attribute(Text(u"leisure")), "park");
    EXPECT_TRUE(*copy == polygon);
    EXPECT_TRUE(copy->Contour(0).Closed());

    CBasicMapObject curve(Layer("a"), MapObjectType::Line);
    AddContour(curve, {{0, 0}, {5, 5, PointType::Cubic}, {6, 5, PointType::Cubic}, {9, 0}});
    copy = curve.Copy(error);
    ASSERT_NE(dynamic_cast<CBasicMapObject*>(copy.get()), nullptr);
    EXPECT_EQ(copy->Contour(0).Point(1).type, PointType::Cubic);

    // Arrays are deep-copied with their bitmap and transform.
    CBasicArrayMapObject array(Layer("terrain"), nullptr, 8, 2);
    // Row bytes of 0 let the bitmap work them out: 3 pixels of 2 bytes give 6.
    array.SetBitmap(Bitmap(16, 3, 2, 0));
    array.WritableBitmap().Data()[5] = 77;
    array.SetBitmapTransform(TAffineTransform(2, 0, 0, -2, 100, 200));
    AddContour(array, {{0, 0}, {6, 0}, {6, 4}, {0, 4}}, true);
    copy = array.Copy(error);
    EXPECT_EQ(error.Code(), 0u);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Type(), MapObjectType::Array);
    ASSERT_NE(copy->Bitmap(), nullptr);
    EXPECT_NE(copy->Bitmap()->Data(), array.Bitmap()->Data());
    EXPECT_EQ(copy->Bitmap()->RowBytes(), 6u);
    EXPECT_EQ(copy->Bitmap()->Data()[5], 77);
    EXPECT_EQ(*copy->BitmapTransform(), *array.BitmapTransform());
    EXPECT_TRUE(*copy == array);
}

TEST(MapObject, Normalize) {
    // Contours too short for their type are dropped: a line needs two points, a polygon three and
    // a point object one. Arrays keep even their empty contours.
    struct Case {
        MapObjectType type;
        std::vector<size_t> sizes;
        std::vector<size_t> kept;
    } cases[] = {
        {MapObjectType::Line, {1, 2, 5}, {2, 5}},
        {MapObjectType::Polygon, {2, 3}, {3}},
        {MapObjectType::Point, {0, 1, 0}, {1}},
        {MapObjectType::Array, {1, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        CBasicMapObject basic(Layer("x"), c.type);
        COnCurveMapObject onCurve(Layer("x"), c.type);
        for (size_t n : c.sizes) {
            auto& a = basic.AppendContour();
            auto& b = onCurve.AppendContour();
            for (size_t i = 0; i < n; ++i) {
                // The x values differ on purpose, since an on-curve contour skips repeated
                // positions and would end up shorter than n.
                a.AppendPoint(OutlinePoint(int32_t(i), 0));
                b.AppendPoint(OutlinePoint(int32_t(i), 0));
            }
        }
        basic.Normalize();
        onCurve.Normalize();
        EXPECT_EQ(ContourSizes(basic), c.kept);
        EXPECT_EQ(ContourSizes(onCurve), c.kept);
        EXPECT_EQ(basic.Type(), c.type);
    }
}

TEST(MapObject, Simplify) {
    // A closed triangle keeps its points at resolution 0; a straight run loses its
    // middle points; a point object keeps its geometry.
    CBasicMapObject polygon(Layer("x"), MapObjectType::Polygon);
    AddContour(polygon, {{0, 0}, {100, 0}, {0, 100}}, true);
    polygon.Simplify(0);
    EXPECT_EQ(ContourSizes(polygon), std::vector<size_t>{3});
    // Without its middle point this contour has two left, too few for a polygon, so it goes as a
    // whole while the triangle stays.
    AddContour(polygon, {{0, 0}, {1, 0}, {2, 0}}, true);  // collinear: reduced away
    polygon.Simplify(1);
    EXPECT_EQ(ContourSizes(polygon), std::vector<size_t>{3});

    COnCurveMapObject line(Layer("x"), MapObjectType::Line);
    // The second point is 1 unit off the straight line, far below the resolution of 20, and the
    // third lies on it, so only the two ends remain.
    AddContour(line, {{0, 0}, {50, 1}, {100, 0}, {200, 0}});
    line.Simplify(20);
    EXPECT_EQ(ContourSizes(line), std::vector<size_t>{2});

    CBasicMapObject point(Point(3, 4), Layer("x"), nullptr, 0, 0);
    point.Simplify(0);
    EXPECT_EQ(ContourSizes(point), std::vector<size_t>{1});
}

TEST(MapObject, LabelFollowsTheText) {
    CBasicMapObject o(Layer("x"), MapObjectType::Point);
    // The label is the text up to the first zero unit, and is empty when the text starts with one.
    struct Case {
        std::u16string text;
        std::u16string label;
    } cases[] = {
        {u"Main Street", u"Main Street"},
        {std::u16string(u"\0name=x", 7), u""},
        {std::u16string(u"High\0ref=A1", 11), u"High"},
    };
    for (const Case& c : cases) {
        o.SetStringAttributes(Text(c.text));
        EXPECT_EQ(o.Label().View(), c.label);
    }
    // This builds on the last case of the table, which left ref=A1 in the text. Only the part
    // before the first zero is replaced.
    o.SetLabel(Text(u"Ring Road"));
    EXPECT_EQ(o.StringAttributes().View(), std::u16string_view(u"Ring Road\0ref=A1", 16));
    // An empty value removes the attribute together with the zero before it.
    o.SetStringAttribute(Text(u"ref"), Text());
    EXPECT_EQ(o.StringAttributes().View(), u"Ring Road");
    // An edit made directly on the text shows in the label at once.
    o.WritableStringAttributes()->Set(u"Other");
    EXPECT_EQ(o.Label(), "Other");
    // A value viewing the object's own text.
    o.SetStringAttribute(Text(u"alt"), o.Label());
    EXPECT_EQ(o.StringAttributes().Attribute(Text(u"alt")), "Other");
    // A key containing '=' is refused, as it could not be told from a key and its value when read
    // back.
    EXPECT_THROW(o.SetStringAttribute(Text(u"a=b"), Text(u"x")), Result);
}

TEST(MapObject, SetSubType) {
    CBasicMapObject o(Layer("x"), MapObjectType::Polygon);
    // The sub-type sits in the 11 bits from bit 21 up, so 2047 is the largest that fits. A larger
    // one, or any on a road, returns a nonzero code and leaves the feature info as it was.
    EXPECT_EQ(o.SetSubType(2047), 0u);
    EXPECT_EQ(o.GetFeatureInfo().Value(), 2048u | (2047u << 21));
    EXPECT_EQ(o.SetSubType(2048), 15u);
    EXPECT_EQ(o.GetFeatureInfo().SubType(), 2047u);
    o.SetFeatureInfo(FeatureInfo(RoadTypes::PrimaryRoad));
    EXPECT_EQ(o.SetSubType(3), 7u);
    EXPECT_EQ(o.GetFeatureInfo(), FeatureInfo(RoadTypes::PrimaryRoad));
}

TEST(MapObject, MultiplyCoordinatesBy32) {
    CBasicMapObject basic(Layer("x"), MapObjectType::Line);
    // INT32_MAX / 16 is 134217727, and 32 times that is 4294967264, about twice what int32 holds,
    // so the result must stop at the limit instead of wrapping round.
    AddContour(basic, {{1, -2}, {3, 4, PointType::Quadratic}, {INT32_MAX / 16, INT32_MIN / 16}});
    COnCurveMapObject onCurve(Layer("x"), MapObjectType::Line);
    AddContour(onCurve, {{1, -2}, {3, 4}, {INT32_MAX / 16, INT32_MIN / 16}});
    basic.MultiplyCoordinatesBy32();
    onCurve.MultiplyCoordinatesBy32();
    // The casts give both pointers one type, without which the list could not be deduced.
    for (const MapObject* o : {static_cast<const MapObject*>(&basic), static_cast<const MapObject*>(&onCurve)}) {
        ContourView c = o->Contour(0);
        EXPECT_EQ(c.Point(0).ToPoint(), Point(32, -64));
        EXPECT_EQ(c.Point(1).ToPoint(), Point(96, 128));
        EXPECT_EQ(c.Point(2).ToPoint(), Point(INT32_MAX, INT32_MIN));  // saturated
    }
    EXPECT_EQ(basic.Contour(0).Point(1).type, PointType::Quadratic);
}

TEST(MapObject, WritableContourAndContourEdits) {
    COnCurveMapObject o(Layer("x"), MapObjectType::Line);
    AddContour(o, {{1, 1}, {2, 2}});
    AddContour(o, {{3, 3}, {4, 4}, {5, 5}});
    WritableContourView w = o.WritableContour(0);
    EXPECT_FALSE(w.TargetsOwnData());
    w.SetPoint(1, OutlinePoint(20, 20));
    EXPECT_EQ(o.Contour(0).Point(1), OutlinePoint(20, 20));
    EXPECT_NE(w.PointData(), nullptr);
    EXPECT_EQ(w.OutlinePointData(), nullptr);

    // The order of the contours is turned round, but not the points inside them: the contour now
    // in front still starts at (3, 3).
    o.ReverseContours();
    EXPECT_EQ(ContourSizes(o), (std::vector<size_t>{3, 2}));
    EXPECT_EQ(o.Contour(0).Point(0), OutlinePoint(3, 3));

    CBasicMapObject b(Layer("x"), MapObjectType::Polygon);
    Outline outline(Rect(0, 0, 10, 10));
    // The contours are moved out, so the outline must be left with none.
    b.TakeContours(std::move(outline));
    EXPECT_EQ(ContourSizes(b), std::vector<size_t>{4});
    EXPECT_EQ(outline.ContourCount(), 0u);
}
