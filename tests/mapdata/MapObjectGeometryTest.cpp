/*
 * Checks the geometry operations of map objects: centres, lengths and areas, conversion to
 * degrees, clipping, cutting for display, flattening, splitting, grid points and corner smoothing.
 * Helpers build objects from integer point lists with a fixed identity, and read contours back as
 * nested vectors that compare exactly. Clipping has a protocol the tests lean on: false means the
 * source can be used as it is, true with an object means use that instead, and true with null
 * means nothing remains. The output pointer is shared between successive calls, so a check for
 * null also proves that an earlier result was cleared.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "TestMapDataBase.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/Projection.h"
#include "geometry/ViewTransform.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectContours.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// A spherical Mercator in metres. The null grid keeps PROJ from applying a datum shift, so
// longitude and latitude pass through unaltered.
std::shared_ptr<Projection> Mercator() {
    return std::make_shared<Projection>(
        TProjectionUnits{0, 5},
        Text(u"+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null"));
}

// Builds an object whose contours hold plain positions without point types. The id, user data,
// attributes and feature info are set to values other than the defaults, so that a copy which
// drops one of them fails ExpectSameIdentity. Polygon contours are closed, those of other types
// left open.
std::unique_ptr<COnCurveMapObject> Make(MapObjectType type, std::vector<std::vector<Point>> contours,
                                        std::shared_ptr<Projection> projection = nullptr) {
    auto object = MakeOnCurveMapObject(std::make_shared<String>("layer"), type, std::move(projection), 77, 5);
    // The explicit length, 4 + 1 + 5 = 10, carries the text past the NUL inside it.
    object->SetStringAttributes(String(u"Name\0ref=X", 10));
    object->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('c', 'i', 't')));
    for (const std::vector<Point>& points : contours) {
        OnCurveContour& c = object->AppendContour();
        for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
        c.SetClosed(type == MapObjectType::Polygon);
    }
    return object;
}

// Point types are dropped here, so a comparison through this helper proves positions but not
// whether a point is a curve's control point. Tests that care about curves look at the points or
// at HasCurves.
std::vector<std::vector<Point>> Contours(const MPath& path) {
    std::vector<std::vector<Point>> result;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        std::vector<Point>& points = result.emplace_back();
        const ContourView c = path.Contour(i);
        for (size_t j = 0; j < c.PointCount(); ++j) points.push_back(c.Point(j).ToPoint());
    }
    return result;
}

// The replacement carries the source's identity.
void ExpectSameIdentity(const MapObject& copy, const MapObject& source) {
    EXPECT_EQ(copy.LayerName(), source.LayerName());
    EXPECT_EQ(copy.Type(), source.Type());
    EXPECT_EQ(copy.Id(), source.Id());
    EXPECT_EQ(copy.UserData(), source.UserData());
    EXPECT_EQ(copy.GetFeatureInfo(), source.GetFeatureInfo());
    EXPECT_EQ(copy.StringAttributes().View(), source.StringAttributes().View());
    EXPECT_EQ(copy.Projection(), source.Projection());
}

// A line whose contour lives in memory the object does not own.
class CBorrowedLine final : public MapObject {
public:
    // The contour data works directly on the vector's buffer. The vector must therefore outlive
    // the object and must not reallocate while the object is in use.
    explicit CBorrowedLine(std::vector<Point>& points)
        : MapObject(std::make_shared<String>("borrowed"), MapObjectType::Line),
          iData(points.data(), points.size(), false) {}
    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return iData.Contour(0); }
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return Text(u"Borrowed"); }
    // In-place operations write through this view, so their changes land in the caller's vector,
    // which the splitting test reads back.
    WritableContourView WritableContour(size_t) override {
        return WritableContourView(static_cast<MWritableContour&>(iData));
    }

private:
    SimpleContourData iData;
};

}  // namespace

TEST(MapObjectGeometry, Center) {
    EXPECT_EQ(Make(MapObjectType::Line, {{{0, 0}, {10, 0}}})->Center(), PointFP(5, 0));
    // The centre of a line is the point halfway along its length, not the middle of its bounds.
    // This one is 40 long, so the walk stops after 20: 10 along the first segment and 10 up the
    // second.
    EXPECT_EQ(Make(MapObjectType::Line, {{{0, 0}, {10, 0}, {10, 30}}})->Center(), PointFP(10, 10));
    EXPECT_EQ(Make(MapObjectType::Point, {{{7, -3}}})->Center(), PointFP(7, -3));
    EXPECT_EQ(Make(MapObjectType::Polygon, {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}})->Center(), PointFP(1, 1));
}

TEST(MapObjectGeometry, MeasuresMatchPlanimeter) {
    const std::shared_ptr<Projection> projection = Mercator();
    // Rings and lines given in degrees, stored as rounded map units.
    const std::vector<std::vector<PointFP>> shapes = {
        {{13.40, 52.50}, {13.45, 52.50}, {13.45, 52.53}, {13.40, 52.53}},
        {{-0.5, 51.0}, {0.7, 51.2}, {0.2, 52.4}, {-0.9, 51.9}, {-0.3, 51.6}},
        {{151.0, -33.9}, {151.3, -33.8}, {151.2, -34.1}},
    };
    // Arrays are measured by their outline, as polygons are.
    for (MapObjectType type : {MapObjectType::Polygon, MapObjectType::Array, MapObjectType::Line}) {
        const bool polygon = type != MapObjectType::Line;
        for (bool reversed : {false, true}) {
            for (const std::vector<PointFP>& shape : shapes) {
                std::vector<Point> points;
                std::string input;
                for (size_t k = 0; k < shape.size(); ++k) {
                    // Walking the shape backwards flips its orientation, which must change neither
                    // the length nor the sign of the area.
                    const PointFP& d = shape[reversed ? shape.size() - 1 - k : k];
                    PointFP m;
                    projection->DegreesToMapUnits(d, m);
                    const Point p(int32_t(std::lround(m.x)), int32_t(std::lround(m.y)));
                    points.push_back(p);
                    PointFP back;
                    // The reference gets the rounded map units turned back into degrees, not the
                    // degrees of the table. Rounding moves a vertex by up to half a map unit, far
                    // more than the tolerance of 1e-6 on lengths would forgive. Seventeen
                    // significant digits carry each double over exactly.
                    projection->MapUnitsToDegrees(PointFP(p.x, p.y), back);
                    input += fmt::format("{:.17g} {:.17g}\n", back.x, back.y);
                }
                // Planimeter expects latitude first unless -w is given, and the input is written
                // longitude first.
                std::vector<std::string> argv = {"Planimeter", "-w", "-p", "9"};
                // With -l the points are an open polyline. The closing edge is then not counted,
                // and no area is printed.
                if (!polygon) argv.push_back("-l");
                const auto reference = ParseNumberLines(RunTool(argv, input));
                ASSERT_EQ(reference.size(), 1u);
                std::unique_ptr<MapObject> object;
                if (type == MapObjectType::Array) {
                    auto array = MakeBasicArrayMapObject(std::make_shared<String>("raster"), projection, 1, 0);
                    Contour& ring = array->AppendContour();
                    for (const Point& p : points) ring.AppendPoint(OutlinePoint(p));
                    // An array needs a closed outline for its length to include the edge from the
                    // last point back to the first, as the reference's perimeter does.
                    ring.SetClosed(true);
                    object = std::move(array);
                } else {
                    object = Make(type, {points}, projection);
                }
                // Starting from -1 shows that success really writes 0 and does not merely leave
                // the variable alone.
                int32_t error = -1;
                EXPECT_NEAR(object->LengthInMeters(error), reference[0].at(1), 1e-6);
                EXPECT_EQ(error, 0);
                const double area = object->AreaInSquareMeters(error);
                // Planimeter's area is negative for clockwise rings, hence the absolute value. For
                // a line its output has no third number, so the reference is read for closed
                // shapes only and the area must be 0.
                EXPECT_NEAR(area, polygon ? std::fabs(reference[0].at(2)) : 0.0, 1e-3);
            }
        }
    }
    // A point object has neither length nor area, and a line made of one-point contours
    // neither.
    int32_t error = -1;
    auto point = Make(MapObjectType::Point, {{{100000, 200000}}, {{300000, 100000}}}, projection);
    EXPECT_EQ(point->LengthInMeters(error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(point->AreaInSquareMeters(error), 0);
    EXPECT_EQ(error, 0);
}

TEST(MapObjectGeometry, MeasuresInDegreesAndTheirErrors) {
    auto polygon = Make(MapObjectType::Polygon, {{{0, 0}, {4, 0}, {4, 6}}});
    int32_t error = -1;
    // Without a projection each measure returns its zero value and reports the reason through the
    // error argument; none of them throws.
    EXPECT_EQ(polygon->CenterInDegrees(error), PointFP());
    EXPECT_EQ(error, int32_t(ErrorCode::NoProjection));
    EXPECT_EQ(polygon->BoundsInDegrees(error), RectFP());
    EXPECT_EQ(error, int32_t(ErrorCode::NoProjection));
    EXPECT_EQ(polygon->AreaInSquareMeters(error), 0);
    EXPECT_EQ(error, int32_t(ErrorCode::NoProjection));
    EXPECT_EQ(polygon->LengthInMeters(error), 0);
    EXPECT_EQ(error, int32_t(ErrorCode::NoProjection));
    TContourSet set = polygon->GeometryInDegrees(error);
    EXPECT_EQ(error, int32_t(ErrorCode::NoProjection));
    // The contours still come back in this case, unconverted and marked as map units. A caller
    // that ignores the error can tell from the coordinate type, and the y of 6 below is the raw
    // coordinate.
    EXPECT_EQ(set.coordinateType, CoordinateType::MapUnits);
    ASSERT_EQ(set.contours.size(), 1u);
    EXPECT_EQ(set.contours[0][2].y, 6);

    // Two map units to the degree.
    auto curved = MakeBasicMapObject(nullptr, MapObjectType::Polygon, DegreeProjection(1), 1, 0);
    Contour& c = curved->AppendContour();
    c.AppendPoint(OutlinePoint(0, 0));
    c.AppendPoint(OutlinePoint(8, 0));
    c.AppendPoint(OutlinePoint(12, 20, PointType::Cubic));  // control points count
    c.AppendPoint(OutlinePoint(0, 6));
    c.SetClosed(true);
    // The control point (12, 20) sets the maximum: halved it gives (6, 10). The end points alone
    // would reach no further than (4, 3).
    EXPECT_EQ(curved->BoundsInDegrees(error), RectFP(0, 0, 6, 10));
    EXPECT_EQ(error, 0);
    set = curved->GeometryInDegrees(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(set.coordinateType, CoordinateType::Degrees);
    EXPECT_TRUE(set.closed);
    EXPECT_EQ(set.contours[0][2].x, 6);
    EXPECT_EQ(set.contours[0][2].y, 10);
    EXPECT_EQ(set.contours[0][2].type, PointType::Cubic);
    auto line = Make(MapObjectType::Line, {{{2, 2}, {6, 2}}}, DegreeProjection(1));
    // The midpoint is (4, 2) in map units, halved by the projection.
    EXPECT_EQ(line->CenterInDegrees(error), PointFP(2, 1));
    EXPECT_FALSE(line->GeometryInDegrees(error).closed);

    auto empty = MakeOnCurveMapObject(nullptr, MapObjectType::Line, DegreeProjection(), 1, 0);
    // An object without points is not an error: the bounds are the default rectangle and the error
    // is 0.
    EXPECT_EQ(empty->BoundsInDegrees(error), RectFP());
    EXPECT_EQ(error, 0);
}

TEST(MapObjectGeometry, ClipToRectangles) {
    const Rect rect(0, 0, 100, 100);
    std::unique_ptr<MapObject> out;
    std::vector<std::unique_ptr<MapObject>> extra;

    // Points: the minimum corner must lie in the half-open rectangle.
    EXPECT_FALSE(Make(MapObjectType::Point, {{{50, 50}}})->Clip(rect, out, nullptr, false));
    EXPECT_FALSE(Make(MapObjectType::Point, {{{0, 0}}})->Clip(rect, out, nullptr, false));
    // The minimum edges belong to the rectangle and the maximum edges do not, so x = 0 is inside
    // but x = 100 is outside.
    EXPECT_TRUE(Make(MapObjectType::Point, {{{100, 50}}})->Clip(rect, out, nullptr, false));
    EXPECT_EQ(out, nullptr);

    // A line that crosses the rectangle twice.
    auto line = Make(MapObjectType::Line, {{{-10, 20}, {50, 20}, {50, 200}, {80, 200}, {80, 50}, {150, 50}}});
    // Given a vector for extra pieces, the first run goes to the output object and each later run
    // becomes an object of its own.
    EXPECT_TRUE(line->Clip(rect, out, &extra, false));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(extra.size(), 1u);
    // The line enters at x = 0 on its first segment and leaves at y = 100 on its second. It comes
    // back in at (80, 100) and leaves for good at (100, 50), which makes the second piece below.
    EXPECT_EQ(Contours(*out), (std::vector<std::vector<Point>>{{{0, 20}, {50, 20}, {50, 100}}}));
    EXPECT_EQ(Contours(*extra[0]), (std::vector<std::vector<Point>>{{{80, 100}, {80, 50}, {100, 50}}}));
    ExpectSameIdentity(*out, *line);
    ExpectSameIdentity(*extra[0], *line);
    // With the last argument true and no vector for extra pieces, a line that would fall into two
    // runs is reported as unchanged, and the output is reset to null.
    EXPECT_FALSE(line->Clip(rect, out, nullptr, true));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(line->Clip(rect, out, nullptr, false));
    // With the last argument false both runs end up as two contours of the same object.
    EXPECT_EQ(out->ContourCount(), 2u);
    // Inside: no change.
    EXPECT_FALSE(Make(MapObjectType::Line, {{{10, 10}, {20, 20}}})->Clip(rect, out, &extra, false));

    // Polygons.
    EXPECT_TRUE(Make(MapObjectType::Polygon, {{{200, 200}, {300, 200}, {300, 300}}})->Clip(rect, out, nullptr, false));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(Make(MapObjectType::Polygon, {{{10, 10}, {30, 10}, {30, 30}}})->Clip(rect, out, nullptr, false));
    auto square = Make(MapObjectType::Polygon, {{{50, 50}, {150, 50}, {150, 150}, {50, 150}}});
    // The region built from a rectangle takes the same call as the plain rectangle above. The
    // overlap of the two squares runs from (50, 50) to (100, 100).
    EXPECT_TRUE(square->Clip(TClipRegion(rect), out, nullptr, false));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Bounds(), Rect(50, 50, 100, 100));
    ExpectSameIdentity(*out, *square);
}

// A curved line clipped to a rectangle keeps its curve whole where the curve reaches the
// rectangle, none of its points lying in it; converted for a view with the rectangle, the
// curve is cut to the rectangle there, in display units, keeping the object's identity, and so
// is a straight line. A line inside the rectangle and a polygon are left to Transform.
TEST(MapObjectGeometry, CurvedLinesClippedAndCutForTheView) {
    // The curve follows x = -100 + 1000 t² and y = -100 + 1000 (1 - t)². At t = 0.5 it passes
    // through (150, 150), well inside, though its two ends and its control point all lie outside.
    // A test of the points alone would lose it.
    const Rect rect(0, 0, 1000, 1000);
    Outline corner;
    Contour& c = corner.AppendContour();
    for (const OutlinePoint& p :
         {OutlinePoint(-100, 900), OutlinePoint(-100, -100, PointType::Quadratic), OutlinePoint(900, -100)})
        c.AppendPoint(p);
    auto curve = MakeBasicMapObject(std::make_shared<String>("road"), MapObjectType::Line, nullptr, 77, 5);
    // A copy is handed over because the outline is compared with the result further down and used
    // again for the polygon.
    curve->TakeContours(Outline(corner));
    std::unique_ptr<MapObject> piece;
    ASSERT_TRUE(curve->Clip(rect, piece, nullptr, false));
    ASSERT_TRUE(piece);
    // Clip reports a change and returns an object, yet the geometry equals the source point for
    // point. The real cutting is left to the step for the view.
    EXPECT_TRUE(*piece == corner);

    TViewTransform view(0);
    view.Scale(2);
    // The cut takes the rectangle in map units and gives its result in display units, so it must
    // not be run through Transform a second time.
    const std::unique_ptr<MapObject> shown = piece->CutToRectInDisplayUnits(rect, view);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Id(), 77u);
    EXPECT_EQ(shown->UserData(), 5);
    EXPECT_EQ(shown->Type(), MapObjectType::Line);
    Rect display;
    view.MapRectToDisplay(rect, display, true);
    ASSERT_EQ(shown->ContourCount(), 1u);
    const ContourView run = shown->Contour(0);
    // The part inside is still one quadratic arc: two ends on the rectangle's edges and a control
    // point of its own, not a chain of short segments.
    ASSERT_EQ(run.PointCount(), 3u);
    EXPECT_EQ(run.Point(1).type, PointType::Quadratic);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(display.Contains(run.Point(i).ToPoint())) << i;

    Outline inside;
    Contour& small = inside.AppendContour();
    for (const OutlinePoint& p :
         {OutlinePoint(100, 900), OutlinePoint(100, 100, PointType::Quadratic), OutlinePoint(900, 100)})
        small.AppendPoint(p);
    auto within = MakeBasicMapObject(std::make_shared<String>("road"), MapObjectType::Line, nullptr, 1, 0);
    within->TakeContours(std::move(inside));
    EXPECT_FALSE(within->CutToRectInDisplayUnits(rect, view));
    // A straight line reaching beyond is cut there too, in doubles.
    const std::unique_ptr<MapObject> straight =
        Make(MapObjectType::Line, {{{-50, 50}, {2000, 50}}})->CutToRectInDisplayUnits(rect, view);
    ASSERT_TRUE(straight);
    ASSERT_EQ(straight->ContourCount(), 1u);
    const ContourView cutLine = straight->Contour(0);
    ASSERT_EQ(cutLine.PointCount(), 2u);
    // The line is cut at x = 0 and x = 1000 and then doubled by the view, which gives (0, 100) and
    // (2000, 100).
    EXPECT_EQ(cutLine.Point(0), OutlinePoint(0, 100));
    EXPECT_EQ(cutLine.Point(1), OutlinePoint(2000, 100));
    auto area = MakeBasicMapObject(std::make_shared<String>("land"), MapObjectType::Polygon, nullptr, 2, 0);
    area->TakeContours(Outline(corner));
    // Null means that nothing was cut and the caller transforms the object as usual. A polygon
    // gets this answer even though its outline reaches beyond the rectangle.
    EXPECT_FALSE(area->CutToRectInDisplayUnits(rect, view));
}

TEST(MapObjectGeometry, ClipToOtherRegions) {
    Outline triangle;
    Contour& t = triangle.AppendContour();
    for (const Point& p : {Point(0, 0), Point(100, 0), Point(0, 100)}) t.AppendPoint(OutlinePoint(p));
    t.SetClosed(true);
    const TClipRegion region(triangle);
    // Makes sure the region is not treated as a plain rectangle; otherwise the checks below would
    // run through the rectangle code and prove nothing about outlines.
    ASSERT_FALSE(region.exact);
    std::unique_ptr<MapObject> out;

    EXPECT_FALSE(Make(MapObjectType::Point, {{{10, 10}}})->Clip(region, out, nullptr, false));
    // The point (90, 90) lies in the triangle's bounding rectangle but beyond its slanted edge,
    // where x + y = 100.
    EXPECT_TRUE(Make(MapObjectType::Point, {{{90, 90}}})->Clip(region, out, nullptr, false));
    EXPECT_EQ(out, nullptr);
    auto square = Make(MapObjectType::Polygon, {{{0, 0}, {60, 0}, {60, 60}, {0, 60}}});
    EXPECT_TRUE(square->Clip(region, out, nullptr, false));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Bounds(), Rect(0, 0, 60, 60));
    // The slanted edge meets the square at (60, 40) and (40, 60), and these two points replace the
    // one corner. The bounds stay at 60 by 60 because parts of both outer sides survive.
    EXPECT_EQ(out->Contour(0).PointCount(), 5u);  // the square's corner (60, 60) cut off
    // Outside the region's rectangle, or only touching it: nothing remains.
    EXPECT_TRUE(Make(MapObjectType::Polygon, {{{100, 0}, {200, 0}, {200, 50}}})->Clip(region, out, nullptr, false));
    EXPECT_EQ(out, nullptr);
    // Lines go by the region's rectangle.
    EXPECT_FALSE(Make(MapObjectType::Line, {{{90, 90}, {95, 95}}})->Clip(region, out, nullptr, false));
}

TEST(MapObjectGeometry, ClipArrays) {
    auto array = MakeBasicArrayMapObject(std::make_shared<String>("terrain"), nullptr, 3, 0);
    Contour& c = array->AppendContour();
    for (const Point& p : {Point(0, 0), Point(100, 0), Point(100, 100), Point(0, 100)}) c.AppendPoint(OutlinePoint(p));
    c.SetClosed(true);
    std::unique_ptr<MapObject> out;
    EXPECT_TRUE(array->Clip(Rect(200, 200, 300, 300), out, nullptr, false));
    EXPECT_EQ(out, nullptr);
    // Overlap alone changes nothing here: with no pixels to cut, the array keeps its outline. An
    // array wholly outside is still removed, as the check before shows.
    EXPECT_FALSE(array->Clip(Rect(50, 50, 300, 300), out, nullptr, false));  // no raster
}

namespace {

// A raster of width x height pixels of the type, pixel (x, y) holding 1 + x + 16 y, whose
// outline is the transformed pixel area.
std::unique_ptr<CBasicArrayMapObject> Raster(uint32_t type, uint32_t width, uint32_t height,
                                             const TAffineTransform& transform) {
    auto array = MakeBasicArrayMapObject(std::make_shared<String>("terrain"), nullptr, 31, 6);
    array->SetStringAttributes(Text(u"Height"));
    array->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('h', 'g', 't')));
    Bitmap bitmap(type, width, height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Adding 1 keeps the first pixel from being 0, the value masked pixels get. Up to 16
            // columns each pixel has its own value, so a shifted copy is noticed. In an 8-bit
            // raster values above 255 wrap.
            const uint32_t v = 1 + x + 16 * y;
            // The type is the number of bits per pixel, so dividing by 8 gives the bytes. Rows are
            // stepped by RowBytes, which may exceed width times pixel size.
            uint8_t* pixel = bitmap.Data() + y * bitmap.RowBytes() + x * (type / 8);
            if (type == 16) {
                pixel[0] = uint8_t(v);
                pixel[1] = uint8_t(v >> 8);
            } else {
                pixel[0] = uint8_t(v);
            }
        }
    }
    array->SetBitmap(std::move(bitmap));
    array->SetBitmapTransform(transform);
    // The area spans pixel edges, not centres: ten pixels of ten map units make an outline of 100
    // units. The outline must agree with the transform, since clipping works with both.
    RectFP area(0, 0, width, height);
    transform.TransformRect(area);
    array->TakeContours(TContourSet(area, CoordinateType::MapUnits).ToOutline());
    return array;
}

// Reads a pixel the way Raster writes it, low byte first for 16 bits.
uint32_t PixelAt(const Bitmap& bitmap, uint32_t x, uint32_t y) {
    const uint8_t* pixel = bitmap.Data() + y * bitmap.RowBytes() + x * (bitmap.Type() / 8);
    return bitmap.Type() == 16 ? pixel[0] | pixel[1] << 8 : pixel[0];
}

}  // namespace

TEST(MapObjectGeometry, ClipArraysWithRasters) {
    std::unique_ptr<MapObject> out;

    // Ten map units a pixel, rows running south: the pixel rectangle is the region's
    // bounds in pixels, widened outwards.
    auto terrain = Raster(16, 10, 10, TAffineTransform(10, 0, 0, -10, 0, 100));
    ASSERT_TRUE(terrain->Clip(Rect(25, 25, 300, 300), out, nullptr, false));
    ASSERT_NE(out, nullptr);
    ExpectSameIdentity(*out, *terrain);
    const Bitmap* cut = out->Bitmap();
    // Map x = 25 is pixel column 2.5, and the cut starts at column 1, leaving columns 1 to 9. Map
    // y = 25 is row 7.5, so rows 0 to 7 are kept.
    ASSERT_EQ(cut->Width(), 9u);
    ASSERT_EQ(cut->Height(), 8u);
    EXPECT_EQ(cut->Type(), 16u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(PixelAt(*cut, x, y), 1 + (x + 1) + 16 * y);
    EXPECT_EQ(out->Bounds(), Rect(10, 20, 100, 100));
    EXPECT_TRUE(out->Contour(0).Closed());
    // The cut raster lies where its pixels lay before, rows still running south.
    EXPECT_EQ(*out->BitmapTransform(), TAffineTransform(10, 0, 0, -10, 10, 100));

    // An 8-bit raster is masked by the region's outline and trimmed; a region reaching far
    // beyond it is no trouble.
    auto mask = Raster(8, 8, 8, TAffineTransform());
    Outline ell;
    Contour& c = ell.AppendContour();
    for (const Point& p : {Point(2, 2), Point(6, 2), Point(6, 4), Point(4, 4), Point(4, 6), Point(2, 6)})
        c.AppendPoint(OutlinePoint(p));
    c.SetClosed(true);
    const TClipRegion region(ell);
    ASSERT_FALSE(region.exact);
    ASSERT_TRUE(mask->Clip(region, out, nullptr, false));
    ASSERT_NE(out, nullptr);
    cut = out->Bitmap();
    ASSERT_EQ(cut->Width(), 4u);
    ASSERT_EQ(cut->Height(), 4u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // The missing quarter of the L is its far corner, from (4, 4) to (6, 6). Those pixels
            // stay in the 4 by 4 result but read 0.
            const bool inside = y < 2 || x < 2;
            EXPECT_EQ(PixelAt(*cut, x, y), inside ? 1 + (x + 2) + 16 * (y + 2) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(out->Bounds(), Rect(2, 2, 6, 6));
    EXPECT_EQ(*out->BitmapTransform(), TAffineTransform(1, 0, 0, 1, 2, 2));
    constexpr int32_t kFar = INT32_MAX - 1;  // 64 times as far is beyond int32
    Outline huge;
    Contour& h = huge.AppendContour();
    for (const Point& p : {Point(2, 2), Point(kFar, 2), Point(kFar, kFar), Point(3, kFar), Point(3, 5000), Point(2, 5000)})
        h.AppendPoint(OutlinePoint(p));
    h.SetClosed(true);
    // The step at y = 5000, far below the raster, is what keeps this outline from being a
    // rectangle and so sends it through the mask.
    ASSERT_FALSE(TClipRegion(huge).exact);
    ASSERT_TRUE(mask->Clip(TClipRegion(huge), out, nullptr, false));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Bounds(), Rect(2, 2, 8, 8));
    // Over the raster the region covers everything from (2, 2) on, so the first pixel kept is the
    // one that held 1 + 2 + 32 = 35.
    EXPECT_EQ(PixelAt(*out->Bitmap(), 0, 0), 1 + 2 + 16 * 2);

    // A sliver covering no pixel by half leaves nothing.
    auto fine = Raster(8, 8, 8, TAffineTransform(10, 0, 0, 10, 0, 0));
    Outline sliver;
    Contour& s = sliver.AppendContour();
    for (const Point& p : {Point(11, 11), Point(14, 11), Point(11, 14)}) s.AppendPoint(OutlinePoint(p));
    s.SetClosed(true);
    // The triangle's legs are 3 units long, so it covers 4.5 of the 100 square units of pixel (1,
    // 1). The mask comes out empty, which is reported as nothing remaining, not as an empty
    // raster.
    EXPECT_TRUE(fine->Clip(TClipRegion(sliver), out, nullptr, false));
    EXPECT_EQ(out, nullptr);

    // A self-crossing region masks by non-zero winding: the middle of a five-pointed star,
    // which its outline goes round twice, stays.
    auto field = Raster(8, 20, 20, TAffineTransform());
    Outline star;
    Contour& st = star.AppendContour();
    for (const Point& p : {Point(10, 0), Point(16, 19), Point(0, 7), Point(20, 7), Point(4, 19)})
        st.AppendPoint(OutlinePoint(p));
    st.SetClosed(true);
    ASSERT_TRUE(field->Clip(TClipRegion(star), out, nullptr, false));
    ASSERT_NE(out, nullptr);
    const Rect starPixels = out->Bounds();
    // The result is trimmed, so its pixel (0, 0) lies at the minimum corner of its bounds.
    // Subtracting that corner finds the old pixel (10, 10), whose value 171 fits in 8 bits.
    // Even-odd filling would have made it 0.
    EXPECT_EQ(PixelAt(*out->Bitmap(), uint32_t(10 - starPixels.minX), uint32_t(10 - starPixels.minY)), 1 + 10 + 160);

    // A raster whose transform has no inverse cannot be cut.
    auto flat = Raster(8, 8, 8, TAffineTransform(1, 0, 0, 1, 0, 0));
    // The determinant is 1 * 1 - 1 * 1 = 0, so map coordinates cannot be turned back into pixels.
    // The call fails with a code and does not guess a pixel rectangle.
    flat->SetBitmapTransform(TAffineTransform(1, 1, 1, 1, 0, 0));
    EXPECT_EQ(CodeOf([&] { flat->Clip(Rect(1, 1, 3, 3), out, nullptr, false); }), ErrorCode::NoInverse);
}

TEST(MapObjectGeometry, FlattenedCopy) {
    // Null means there was nothing to flatten, and the caller goes on with the source object.
    EXPECT_EQ(Make(MapObjectType::Polygon, {{{0, 0}, {10, 0}, {10, 10}}})->FlattenedCopy(1), nullptr);
    auto curved = MakeBasicMapObject(std::make_shared<String>("l"), MapObjectType::Line, nullptr, 9, 4);
    Contour& c = curved->AppendContour();
    c.AppendPoint(OutlinePoint(0, 0));
    c.AppendPoint(OutlinePoint(640, 640, PointType::Quadratic));
    c.AppendPoint(OutlinePoint(1280, 0));
    std::unique_ptr<MapObject> flat = curved->FlattenedCopy(1);
    ASSERT_NE(flat, nullptr);
    ExpectSameIdentity(*flat, *curved);
    EXPECT_FALSE(flat->HasCurves());
    // The single quadratic is replaced by a chain of straight segments, so there must be more
    // points than the three it was defined by.
    EXPECT_GT(flat->Contour(0).PointCount(), 3u);
    auto point = MakeBasicMapObject(nullptr, MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour().AppendPoint(OutlinePoint(1, 1, PointType::Cubic));
    // A point object has no path to flatten, even if its point carries a curve type.
    EXPECT_EQ(point->FlattenedCopy(1), nullptr);
}

TEST(MapObjectGeometry, InPlaceChanges) {
    auto line = Make(MapObjectType::Line, {{{1, 2}, {INT32_MAX - 1, INT32_MIN + 1}}});
    line->Offset(3, -4);
    // The second point would land at INT32_MAX + 2 and INT32_MIN - 3. Both coordinates stop at the
    // limit of the range instead of wrapping round to the other side of the map.
    EXPECT_EQ(Contours(*line), (std::vector<std::vector<Point>>{{{4, -2}, {INT32_MAX, INT32_MIN}}}));

    // Integer degrees (1/65536 degree) to map units of a degree each.
    auto point = Make(MapObjectType::Point, {{{2 * 65536, -3 * 65536}}});
    point->IntDegreesToMapUnits(*DegreeProjection());
    EXPECT_EQ(Contours(*point), (std::vector<std::vector<Point>>{{{2, -3}}}));

    TViewTransform view(0);
    view.Scale(2);
    auto polygon = Make(MapObjectType::Polygon, {{{0, 0}, {10, 0}, {10, 10}}});
    OnCurveContour expected;
    expected.AppendContour(polygon->Contour(0));
    // The expected contour is a copy transformed on its own, taken before the object is changed in
    // place.
    view.TransformContour(expected);
    polygon->Transform(view);
    EXPECT_TRUE(*polygon == expected);
    // Guards the comparison above: it would also pass if neither transform did anything.
    EXPECT_NE(polygon->Contour(0).Point(1).x, 10);
}

TEST(MapObjectGeometry, SplitLongLines) {
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) points.emplace_back(i, i * i);
    auto line = Make(MapObjectType::Line, {points});
    std::vector<std::unique_ptr<MapObject>> extra;
    // The object keeps the first piece and the others are appended to the vector in order.
    // Neighbours share their end point, so the drawn line has no gap: points 0 to 2, 2 to 5 and 5
    // to 9. The last piece takes what is left, here 5 points, so the limit of 4 is not a strict
    // maximum.
    line->SplitLongLines(4, extra);
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(Contours(*line), (std::vector<std::vector<Point>>{{points.begin(), points.begin() + 3}}));
    EXPECT_EQ(Contours(*extra[0]), (std::vector<std::vector<Point>>{{points.begin() + 2, points.begin() + 6}}));
    EXPECT_EQ(Contours(*extra[1]), (std::vector<std::vector<Point>>{{points.begin() + 5, points.end()}}));
    for (const auto& piece : extra) {
        // Split pieces do not inherit the id or the user data, unlike the results of Clip, but
        // they do keep the layer, attributes and feature info.
        EXPECT_EQ(piece->Id(), 0u);
        EXPECT_EQ(piece->UserData(), -1);
        EXPECT_EQ(piece->Type(), MapObjectType::Line);
        EXPECT_EQ(piece->LayerName(), line->LayerName());
        EXPECT_EQ(piece->StringAttributes().View(), line->StringAttributes().View());
        EXPECT_EQ(piece->GetFeatureInfo(), line->GetFeatureInfo());
    }
    // Short lines, other types and maxPoints below 2 are left alone.
    extra.clear();
    Make(MapObjectType::Polygon, {points})->SplitLongLines(4, extra);
    // This line was cut down to three points above, so a limit of 3 leaves it whole.
    line->SplitLongLines(3, extra);
    Make(MapObjectType::Line, {points})->SplitLongLines(1, extra);
    EXPECT_TRUE(extra.empty());

    // A borrowed contour is cut in place, never appended to.
    std::vector<Point> storage = points;
    CBorrowedLine borrowed(storage);
    borrowed.SplitLongLines(5, extra);
    EXPECT_EQ(extra.size(), 1u);
    EXPECT_EQ(borrowed.Contour(0).PointCount(), 5u);
    EXPECT_EQ(Contours(*extra[0]), (std::vector<std::vector<Point>>{{points.begin() + 4, points.end()}}));
    borrowed.Offset(1, 1);
    // Point 4 was (4, 16) and is still part of the shortened contour, so the offset reaches it.
    // Point 5 lies in the same buffer behind the new end.
    EXPECT_EQ(storage[4], Point(5, 17));
    EXPECT_EQ(storage[5], Point(5, 25));  // beyond the cut: untouched
}

TEST(MapObjectGeometry, AddGridPoints) {
    using Contours_ = std::vector<std::vector<Point>>;
    // Points are inserted where the coordinate along the edge's longer direction is a multiple of
    // the spacing; the other coordinate is interpolated and rounded. From (0, 0) to (25, 5) with
    // spacing 10 the stops are x = 10 and 20, giving y = 2 and 4. The polygon's copy begins at its
    // last vertex (0, 20), since the closing edge comes first.
    struct Case {
        MapObjectType type;
        std::vector<Point> points;
        int32_t spacing;
        std::vector<Point> expected;
    };
    const Case cases[] = {
        // A start on a multiple of the spacing is repeated.
        {MapObjectType::Line, {{0, 0}, {25, 5}}, 10, {{0, 0}, {0, 0}, {10, 2}, {20, 4}, {25, 5}}},
        {MapObjectType::Line, {{-25, 0}, {0, 0}}, 10, {{-25, 0}, {-20, 0}, {-10, 0}, {0, 0}}},
        {MapObjectType::Line, {{5, 0}, {-25, 0}}, 10, {{5, 0}, {0, 0}, {-10, 0}, {-20, 0}, {-25, 0}}},
        {MapObjectType::Line, {{3, 0}, {3, 35}}, 10, {{3, 0}, {3, 0}, {3, 10}, {3, 20}, {3, 30}, {3, 35}}},
        {MapObjectType::Line, {{1, 0}, {5, 1}}, 2, {{1, 0}, {2, 0}, {4, 1}, {5, 1}}},     // y 0.75 rounds up
        {MapObjectType::Line, {{1, 0}, {5, -2}}, 2, {{1, 0}, {2, -1}, {4, -2}, {5, -2}}},  // -0.5 down
        {MapObjectType::Line, {{0, 0}, {10, 0}}, 10, {{0, 0}, {10, 0}}},           // not beyond the spacing
        {MapObjectType::Polygon,
         {{0, 0}, {20, 0}, {20, 20}, {0, 20}},
         10,
         {{0, 20}, {0, 10}, {0, 0}, {0, 0}, {10, 0}, {20, 0}, {20, 0}, {20, 10}, {20, 20}, {20, 20}, {10, 20}, {0, 20}}},
    };
    for (const Case& c : cases) {
        // The second contour has a single point and therefore no edge to divide. It must be absent
        // from the result, which is compared as exactly one contour.
        auto source = Make(c.type, {c.points, {{7, 7}}});
        std::unique_ptr<MapObject> grid = source->AddGridPoints(c.spacing);
        EXPECT_EQ(Contours(*grid), Contours_{c.expected});
        EXPECT_EQ(grid->Contour(0).Closed(), c.type == MapObjectType::Polygon);
        EXPECT_EQ(grid->Id(), 0u);
        EXPECT_EQ(grid->UserData(), -1);
        EXPECT_EQ(grid->Type(), c.type);
        EXPECT_EQ(grid->StringAttributes().View(), source->StringAttributes().View());
    }
    auto line = Make(MapObjectType::Line, {{{0, 0}, {5, 5}}});
    // The spacing has to be positive; zero and negative values are refused with an error code.
    EXPECT_EQ(CodeOf([&] { line->AddGridPoints(0); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([&] { line->AddGridPoints(-10); }), ErrorCode::InvalidArgument);
}

TEST(MapObjectGeometry, SmoothCornersInPlace) {
    // Twelve gentle corners turning the same way.
    std::vector<Point> ring;
    for (int i = 0; i < 12; ++i) {
        // Steps of 30 degrees on a circle of radius 1000, rounded to integers.
        const double a = i * 3.141592653589793 / 6;
        ring.emplace_back(int32_t(std::lround(1000 * std::cos(a))), int32_t(std::lround(1000 * std::sin(a))));
    }
    auto curved = MakeBasicMapObject(std::make_shared<String>("l"), MapObjectType::Polygon, nullptr, 1, 0);
    Contour& c = curved->AppendContour();
    for (const Point& p : ring) c.AppendPoint(OutlinePoint(p));
    c.SetClosed(true);
    // Checked first, because an outline that cannot be smoothed would be left alone and the
    // comparison below would say nothing about smoothing.
    ASSERT_TRUE(curved->CanSmoothCorners());
    // Must be taken before the call in place, which overwrites the corners it is computed from.
    const Outline expected = curved->SmoothCorners();
    curved->SmoothCornersInPlace();
    ASSERT_EQ(curved->Contour(0).PointCount(), expected.Contour(0).PointCount());
    for (size_t i = 0; i < expected.Contour(0).PointCount(); ++i)
        EXPECT_EQ(curved->Contour(0).Point(i), expected.Contour(0).Point(i)) << i;
    EXPECT_TRUE(curved->HasCurves());

    // Plain points keep the positions only.
    auto plain = Make(MapObjectType::Polygon, {ring});
    plain->SmoothCornersInPlace();
    EXPECT_EQ(plain->Contour(0).PointCount(), expected.Contour(0).PointCount());
    EXPECT_EQ(plain->Contour(0).Point(1).ToPoint(), expected.Contour(0).Point(1).ToPoint());
    // These contours store no point types. The smoothed points are all there, control points
    // included, but they now read as a plain polygon.
    EXPECT_FALSE(plain->HasCurves());

    // Sharp corners and point objects are left alone.
    const std::vector<std::vector<Point>> zigzag = {{{0, 0}, {100, 0}, {0, 10}, {100, 20}}};
    auto line = Make(MapObjectType::Line, zigzag);
    line->SmoothCornersInPlace();
    EXPECT_EQ(Contours(*line), zigzag);
    auto points = Make(MapObjectType::Point, {ring});
    points->SmoothCornersInPlace();
    EXPECT_EQ(Contours(*points), std::vector<std::vector<Point>>{ring});

    // A borrowed contour cannot grow.
    std::vector<Point> storage = ring;
    CBorrowedLine borrowed(storage);
    // Shows that the shape itself is fit for smoothing, so the error that follows comes from the
    // borrowed storage: smoothing adds points, and this contour has no room to take them.
    ASSERT_TRUE(borrowed.CanSmoothCorners());
    EXPECT_EQ(CodeOf([&] { borrowed.SmoothCornersInPlace(); }), ErrorCode::InvalidArgument);
}
