// Measures, queries and transforms of whole paths. Geodesic areas and lengths are checked
// against GeographicLib's Planimeter.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "ContourFixtures.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Anticlockwise with y pointing up, which makes the area positive; Reversed() flips the sign.
const std::vector<OutlinePoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

std::vector<OutlinePoint> Reversed(std::vector<OutlinePoint> p) { return {p.rbegin(), p.rend()}; }

// Fails on the n-th point it sees (counting from 1) with code 33; shifts the others.
struct Shifter : MPointTransformer {
    // Compared with seen after it is raised, so 0 never matches and no point fails.
    int failAt;
    int seen = 0;
    int32_t bits = -1;
    explicit Shifter(int f) : failAt(f) {}
    int32_t Transform(Point& p, int32_t fractionalBits) override {
        bits = fractionalBits;
        if (++seen == failAt) return 33;
        p.x += 1000;
        return 0;
    }
};

}  // namespace

TEST(PathMeasures, AreaCentroidAndLength) {
    Outline anticlockwise = MakeOutline({Closed(kSquare)});
    Outline clockwise = MakeOutline({Closed(Reversed(kSquare))});
    EXPECT_EQ(anticlockwise.Area(), 100);
    EXPECT_EQ(clockwise.Area(), -100);
    EXPECT_EQ(MakeOutline({Open(kSquare)}).Area(), 100);  // the closing edge counts anyway
    Outline both = MakeOutline({Closed(kSquare), Closed(Reversed(kSquare))});
    EXPECT_EQ(both.Area(), 0);
    // The areas cancel, leaving nothing to divide by. The centroid is then the first point, as
    // with the open lines below that give (3, 4).
    EXPECT_EQ(both.Centroid(), PointFP(0, 0));
    EXPECT_EQ(anticlockwise.Centroid(), PointFP(5, 5));
    // Only the triangle has area; the empty contour and the two-point line add nothing. The result
    // is the mean of its corners, 70 / 3 and 30 / 3.
    PointFP centroid =
        MakeOutline({Contour(), Closed({{20, 0}, {30, 0}, {20, 30}}), Open({{100, 100}, {200, 200}})}).Centroid();
    EXPECT_DOUBLE_EQ(centroid.x, 70.0 / 3);
    EXPECT_DOUBLE_EQ(centroid.y, 10);
    Outline lines = MakeOutline({Open({{3, 4}, {10, 10}}), Open({{0, 0}, {7, 7}})});
    EXPECT_EQ(lines.Area(), 0);
    EXPECT_EQ(lines.Centroid(), PointFP(3, 4));
    EXPECT_EQ(Outline().Centroid(), PointFP(0, 0));
    // Coordinates at the ends of the range.
    EXPECT_DOUBLE_EQ(
        MakeOutline(
            {Closed({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}})})
            .Area(),
        std::ldexp(1, 64) - std::ldexp(1, 33) + 1);

    // Length and points along it leave out the closing side.
    EXPECT_EQ(anticlockwise.Length(), 30);
    struct Along {
        // Distances are held between 0 and the length, so 35 gives the last point and -5 the
        // first. NAN, which fails every ordered comparison, must give the first point too.
        double distance;
        PointFP point;
    } along[] = {{35, {0, 10}}, {-5, {0, 0}}, {15, {10, 5}}, {30, {0, 10}}, {0, {0, 0}}, {NAN, {0, 0}}};
    for (const Along& a : along) EXPECT_EQ(anticlockwise.PointAtDistance(a.distance), a.point) << a.distance;
    // The lengths are 5, 0 and 10, and gaps between contours do not count. Distance 7 uses up the
    // first 5, passes the lone point and goes 2 along from (100, 0).
    Outline two = MakeOutline({Open({{0, 0}, {3, 4}}), Open({{9, 9}}), Open({{100, 0}, {100, 10}}), Contour()});
    EXPECT_EQ(two.Length(), 15);
    EXPECT_EQ(two.PointAtDistance(7), PointFP(100, 2));
    EXPECT_EQ(two.PointAtDistance(70), PointFP(100, 10));
    EXPECT_EQ(Outline().PointAtDistance(3), PointFP(0, 0));
    EXPECT_EQ(Outline().Length(), 0);
}

TEST(PathMeasures, PointsAndExtents) {
    Outline path = MakeOutline({Open({{1, 2}, {-100, 50}}), Open({{7, 8}}), Contour()});
    LastPointResult last = path.LastPoint();
    EXPECT_TRUE(last.found);
    EXPECT_EQ(last.point, Point(7, 8));
    EXPECT_FALSE(MakeOutline({Contour()}).LastPoint().found);
    // The expected radius is 1.42 times the largest absolute coordinate, not the true distance:
    // 100 gives 142, though the farthest point is about 112 away. Since 1.42 is just over the
    // square root of 2, it still bounds every point. 15123123 gives 21474834.66, rounded to
    // 21474835, and results beyond int32 stop at INT32_MAX.
    EXPECT_EQ(path.MaxRadius(), 142);
    EXPECT_EQ(MakeOutline({Open({{0, INT32_MIN}})}).MaxRadius(), INT32_MAX);
    EXPECT_EQ(MakeOutline({Open({{15123123, 0}})}).MaxRadius(), 21474835);
    EXPECT_EQ(Outline().MaxRadius(), 0);

    EXPECT_TRUE(MakeOutline({Open({{7, 8}})}).IsSinglePoint());
    EXPECT_FALSE(path.IsSinglePoint());

    struct Inside {
        // The points span -100 to 7 in x and 2 to 50 in y. The last row's rectangle has its right
        // below its left and holds none of them.
        Rect r;
        bool inside;
    } cases[] = {
        {{-100, 2, 7, 50}, true},  // points on the border are inside
        {{-99, 2, 7, 50}, false}, {{-100, 2, 7, 49}, false}, {Rect::Everything(), true}, {{5, 5, 0, 0}, false},
    };
    for (const Inside& c : cases) EXPECT_EQ(path.IsInsideRect(c.r), c.inside);
    EXPECT_TRUE(Outline().IsInsideRect(Rect(0, 0, 1, 1)));

    // The width is 7 + 100 = 107, and the limit must be exceeded, not just reached.
    EXPECT_TRUE(path.ExtentExceeds(106));
    EXPECT_FALSE(path.ExtentExceeds(107));
    EXPECT_FALSE(Outline().ExtentExceeds(-1));
    // This width is 2^32 - 1, which would wrap to -1 in 32 bits, so the difference needs a wider
    // type.
    EXPECT_TRUE(MakeOutline({Open({{INT32_MIN, 0}, {INT32_MAX, 0}})}).ExtentExceeds(INT32_MAX));
}

TEST(PathMeasures, GeodesicAreaAndLengthAgreeWithPlanimeter) {
    const Projection mercator(TProjectionUnits{0, 5}, Text(kWebMercatorDefinition));
    const Projection utm(TProjectionUnits{0, 0}, Text(u"+proj=utm +zone=31 +ellps=WGS84 +datum=WGS84 +units=m"));
    struct Case {
        const Projection* projection;
        std::vector<OutlinePoint> points;
    } cases[] = {
        // Around London in Web Mercator map units (1/32 m), and near Paris in UTM metres.
        {&mercator, {{-3200000, 214000000}, {3200000, 214000000}, {3200000, 218000000}, {-1000000, 219000000}}},
        {&utm, {{400000, 5400000}, {470000, 5410000}, {455000, 5470000}, {390000, 5460000}, {420000, 5430000}}},
        {&utm, {{500000, 0}, {500100, 100}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::string input;
        for (const OutlinePoint& p : cases[i].points) {
            PointFP degrees;
            cases[i].projection->MapUnitsToDegrees(PointFP(p.x, p.y), degrees);
            // Planimeter reads latitude before longitude, hence y first; 17 significant digits
            // carry a double through text unchanged.
            input += fmt::format("{:.17g} {:.17g}\n", degrees.y, degrees.x);
        }
        // An output line holds the point count, the perimeter and the area; with -l the points
        // form an open line and the area is left out.
        auto polygon = ParseNumberLines(RunTool({"Planimeter", "-p", "10"}, input));
        auto line = ParseNumberLines(RunTool({"Planimeter", "-l", "-p", "10"}, input));
        ASSERT_EQ(polygon.size(), 1u);
        ASSERT_EQ(line.size(), 1u);

        double area = -1, length = -1;
        MakeOutline({Closed(cases[i].points)}).GetGeodesicAreaAndLength(*cases[i].projection, &area, &length);
        // The two-point contour encloses nothing, so a purely relative tolerance would shrink to
        // about zero; the 1e-6 covers that case.
        EXPECT_NEAR(area, polygon[0][2], std::fabs(polygon[0][2]) * 1e-9 + 1e-6);
        // Unlike Length(), the geodesic length of a closed contour includes the closing side, so
        // the two-point case counts the way there and back.
        EXPECT_NEAR(length, polygon[0][1], polygon[0][1] * 1e-9);
        // Open, the same points are a line; two contours add up.
        MakeOutline({Open(cases[i].points), Open({{0, 0}}), Open(cases[i].points)})
            .GetGeodesicAreaAndLength(*cases[i].projection, &area, &length);
        EXPECT_EQ(area, 0);
        EXPECT_NEAR(length, 2 * line[0][1], line[0][1] * 1e-9);
        // The area may be null when only the length is wanted.
        MakeOutline({Closed(cases[i].points)}).GetGeodesicAreaAndLength(*cases[i].projection, nullptr, &length);
        EXPECT_NEAR(length, polygon[0][1], polygon[0][1] * 1e-9);
    }
    EXPECT_EQ(CodeOf([&] { Outline().GetGeodesicAreaAndLength(mercator, nullptr, nullptr); }),
              ErrorCode::InvalidArgument);
}

TEST(PathMeasures, DegreesAndMapUnits) {
    const Projection mercator(TProjectionUnits{0, 5}, Text(kWebMercatorDefinition));
    // Two degrees east, one north, in 2^22 units per degree.
    const int32_t unit = 1 << 22;
    Outline o = MakeOutline({Closed({{2 * unit, unit, 2}, {-unit, -unit}})});
    Outline map = o;
    map.DegreesToMapUnits(mercator, 22);
    // PROJ's own spherical Mercator gives the metres; a map unit is 1/32 metre.
    const auto metres = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool(
        {"cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to", "+proj=merc", "+a=6378137", "+b=6378137",
         "+lat_ts=0", "+lon_0=0", "+x_0=0", "+y_0=0", "+k=1", "+units=m", "+nadgrids=@null", "+no_defs"},
        "2 1\n-1 -1\n"));
    ASSERT_EQ(metres.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(map.Contour(0).Point(i).x, std::lround(metres[i][0] * 32)) << i;
        EXPECT_EQ(map.Contour(0).Point(i).y, std::lround(metres[i][1] * 32)) << i;
    }
    EXPECT_EQ(map.Contour(0).Point(0).type, 2);
    EXPECT_TRUE(map.Contour(0).Closed());
    Outline back = map;
    back.MapUnitsToDegrees(mercator, 22);
    for (size_t i = 0; i < 2; ++i) {
        // A degree is about 3562224 map units here against 2^22 = 4194304 input units, so rounding
        // to map units alone can move a coordinate by about half a unit or more on the way back.
        EXPECT_NEAR(back.Contour(0).Point(i).x, o.Contour(0).Point(i).x, 4);
        EXPECT_NEAR(back.Contour(0).Point(i).y, o.Contour(0).Point(i).y, 4);
    }
    // Shifts outside 0 to 30, and results beyond int32, change nothing.
    Outline kept = o;
    EXPECT_EQ(CodeOf([&] { kept.DegreesToMapUnits(mercator, 31); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([&] { kept.MapUnitsToDegrees(mercator, -1); }), ErrorCode::InvalidArgument);
    // With no fraction bits this means INT32_MAX whole degrees, far more than map units can hold.
    Outline wide = MakeOutline({Open({{0, 0}, {INT32_MAX, 0}})});
    EXPECT_EQ(CodeOf([&] { wide.DegreesToMapUnits(mercator, 0); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(wide.Contour(0).Point(1), OutlinePoint(INT32_MAX, 0));
    EXPECT_EQ(kept, o);
}

TEST(PathMeasures, Transforms) {
    Outline path = MakeOutline({Closed({{1, 2}, {3, 4, 1}, {5, 6}}), Contour(), Open({{7, 8}})});
    int32_t error = -1;
    Shifter ok(0);
    Outline moved = path.TransformPoints(error, ok, 6);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ok.bits, 6);
    ASSERT_EQ(moved.ContourCount(), 2u);  // the empty contour is left out
    EXPECT_TRUE(moved.Contour(0).Closed());
    EXPECT_EQ(PointsOf(moved, 0), (std::vector<OutlinePoint>{{1001, 2}, {1003, 4, 1}, {1005, 6}}));
    // The third point is (5, 6). Two points have been shifted by then, yet the result is empty and
    // the transformer's own code comes out in error.
    Shifter third(3);
    EXPECT_EQ(path.TransformPoints(error, third, 0).ContourCount(), 0u);
    EXPECT_EQ(error, 33);

    // x becomes 2x + 10 and y becomes -y / 2: (3, 4) goes to (16, -2) and keeps its type 1.
    Outline scaled = path.TransformAffine(TAffineTransform(2, 0, 0, -0.5, 10, 0));
    ASSERT_EQ(scaled.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(scaled, 0), (std::vector<OutlinePoint>{{12, -1}, {16, -2, 1}, {20, -3}}));
    // Index 1 is the lone open point, third in the source, because the empty contour was dropped.
    EXPECT_FALSE(scaled.Contour(1).Closed());
    // 1 * 1e9 still fits in int32 but 3 * 1e9 does not, so it is the second point that overflows.
    EXPECT_EQ(CodeOf([&] { path.TransformAffine(TAffineTransform(1e9, 0, 0, 1, 0, 0)); }), ErrorCode::Overflow);
    EXPECT_EQ(CodeOf([&] { path.TransformAffine(TAffineTransform(NAN, 0, 0, 1, 0, 0)); }), ErrorCode::Overflow);
}
