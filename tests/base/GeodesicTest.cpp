/*
 * Checks geodesic distance, azimuth, destination, length and area against fixed values and against
 * GeographicLib's command-line tools GeodSolve and Planimeter. Points hold longitude in x and
 * latitude in y, in degrees, while the tools expect latitude first, so the input text swaps them.
 * RunTool feeds that text to a tool and ParseNumberLines turns its output into rows of numbers.
 * The last tests cover degenerate input and coordinates read from strided arrays.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../support/ExternalTool.h"
#include "base/CoordSet.h"
#include "base/Geodesic.h"

using namespace OrvalisCore;
using OrvalisTest::ParseNumberLines;
using OrvalisTest::RunTool;

namespace {

// The tolerance is relative above 1 and absolute below it: an expected 111319 allows about 0.0001,
// an expected 0 allows 1e-9. A NaN result fails, since the comparison is then false.
void ExpectRelative(double expected, double actual, double tolerance = 1e-9) {
    EXPECT_LE(std::abs(actual - expected), tolerance * std::max(1.0, std::abs(expected)))
        << "expected " << expected << ", got " << actual;
}

// A next-point function over a vector of points.
NextPointFunction Points(std::vector<PointFP> points) {
    // The function owns the points and its position, so a returned pointer is valid only while the
    // function lives. It cannot be rewound, which is why each call under test gets a new one.
    return [points = std::move(points), i = size_t(0)]() mutable -> const PointFP* {
        return i < points.size() ? &points[i++] : nullptr;
    };
}

std::string LatLonLines(const std::vector<PointFP>& points) {
    std::string text;
    for (const PointFP& p : points) text += fmt::format("{} {}\n", p.y, p.x);
    return text;
}

}  // namespace

// One degree along the equator is the equatorial radius 6378137 m times pi / 180, or 111319.49 m.
// Azimuths run clockwise from north, so east is 90.
TEST(Geodesic, WorkedValues) {
    EXPECT_NEAR(GeodesicDistance(0, 0, 1, 0), 111319.49, 0.01);
    EXPECT_DOUBLE_EQ(GeodesicAzimuth(0, 0, 1, 0), 90);
    EXPECT_DOUBLE_EQ(GeodesicAzimuth(0, 0, 0, 1), 0);
}

// Inverse and direct problems against GeographicLib's own solver.
TEST(Geodesic, AgreesWithGeodSolve) {
    struct Case {
        double lon1, lat1, lon2, lat2;
    };
    // Includes a path over the pole, a nearly antipodal pair, a very short line, two equal points
    // and a crossing of the 180 degree meridian.
    const Case cases[] = {
        {0, 0, 1, 0},         {-0.1276, 51.5072, 2.3522, 48.8566}, {139.69, 35.68, -118.24, 34.05}, {0, 0, 179.5, 0.5},
        {0, 89.9, 180, 89.9}, {-73.99, 40.73, 151.21, -33.87},     {10, -45, 10.000001, -45},       {0, 0, 0, 0},
        {170, 10, -170, -10},
    };
    std::string input;
    for (const Case& c : cases) input += fmt::format("{} {} {} {}\n", c.lat1, c.lon1, c.lat2, c.lon2);
    auto inverse = ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "10"}, input));
    // Stops here on a wrong row count, since the loop below indexes the rows.
    ASSERT_EQ(inverse.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // GodSolve's inverse rows hold the azimuth at the start, the azimuth at the end, and the
        // distance.
        ExpectRelative(inverse[i][2], GeodesicDistance(c.lon1, c.lat1, c.lon2, c.lat2));
        EXPECT_NEAR(inverse[i][0], GeodesicAzimuth(c.lon1, c.lat1, c.lon2, c.lat2), 1e-9);
    }

    struct Direct {
        PointFP start;
        double azimuth, distance;
    };
    // The third line starts at 179.9 and heads east, so its end longitude must wrap to a negative
    // value.
    const Direct directs[] = {
        {{0, 0}, 90, 1000000}, {{-2, 52}, 33.3, 12345.678}, {{179.9, -10}, 80, 50000}, {{0, -89}, 180, 1000}};
    input.clear();
    for (const Direct& d : directs) input += fmt::format("{} {} {} {}\n", d.start.y, d.start.x, d.azimuth, d.distance);
    auto direct = ParseNumberLines(RunTool({"GeodSolve", "-p", "10"}, input));
    ASSERT_EQ(direct.size(), std::size(directs));
    for (size_t i = 0; i < std::size(directs); ++i) {
        SCOPED_TRACE(i);
        PointFP end = GeodesicDestination(directs[i].start, directs[i].azimuth, directs[i].distance);
        // Rows begin with latitude, then longitude. A difference of 1e-11 degrees is about a
        // micrometre on the ground.
        EXPECT_NEAR(direct[i][0], end.y, 1e-11);
        EXPECT_NEAR(direct[i][1], end.x, 1e-11);
    }
}

// Rings and lines against GeographicLib's planimeter, in both directions.
TEST(Geodesic, AgreesWithPlanimeter) {
    // The first point is not repeated at the end; ring mode closes the shape itself.
    const std::vector<std::vector<PointFP>> shapes = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
        {{-0.5, 51.3}, {0.3, 51.3}, {0.3, 51.7}, {-0.1, 51.9}, {-0.5, 51.7}},
        {{-10, -60}, {120, -60}, {-130, -60}},  // a ring around the south pole
        {{170, -5}, {-170, -5}, {-170, 5}, {170, 5}},
        {{5, 5}, {6, 6}},
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        for (bool reversed : {false, true}) {
            std::vector<PointFP> shape = shapes[i];
            // Reversing a ring flips the sign of its area, and the comparison keeps the sign, so
            // the orientation rule is tested too.
            if (reversed) std::reverse(shape.begin(), shape.end());
            auto polygon = ParseNumberLines(RunTool({"Planimeter", "-p", "10"}, LatLonLines(shape)));
            auto line = ParseNumberLines(RunTool({"Planimeter", "-l", "-p", "10"}, LatLonLines(shape)));
            ASSERT_EQ(polygon.size(), 1u);
            ASSERT_EQ(line.size(), 1u);
            double area = -1, length = -1;
            // The flag selects a closed ring (false) or an open line (true). A line has area 0 and
            // leaves out the closing edge.
            GeodesicAreaAndLength(Points(shape), false, &area, &length);
            ExpectRelative(polygon[0][2], area);
            ExpectRelative(polygon[0][1], length);
            GeodesicAreaAndLength(Points(shape), true, &area, &length);
            EXPECT_EQ(area, 0);
            ExpectRelative(line[0][1], length);
            ExpectRelative(line[0][1], GeodesicLength(Points(shape)));
            ExpectRelative(polygon[0][2], GeodesicArea(Points(shape)));
        }
    }
}

TEST(Geodesic, DegenerateInputs) {
    double area = -1, length = -1;
    GeodesicAreaAndLength(Points({}), false, &area, &length);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(length, 0);
    GeodesicAreaAndLength(Points({{3, 4}}), false, &area, &length);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(length, 0);
    double d = GeodesicDistance(0, 0, 1, 1);
    GeodesicAreaAndLength(Points({{0, 0}, {1, 1}}), false, &area, &length);
    EXPECT_EQ(area, 0);
    // A ring of two points runs out and back, so its length is twice the distance.
    ExpectRelative(2 * d, length, 1e-12);
    // Either result may be declined by passing null.
    GeodesicAreaAndLength(Points({{0, 0}, {1, 1}}), false, nullptr, nullptr);
    EXPECT_THROW(GeodesicArea(NextPointFunction()), std::bad_function_call);
    EXPECT_TRUE(std::isnan(GeodesicDistance(0, NAN, 1, 1)));
}

TEST(Geodesic, CoordSets) {
    // Separate x and y arrays with a stride of three doubles.
    const double xs[] = {0, 9, 9, 1, 9, 9, 1, 9, 9, 0, 9, 9};
    const double ys[] = {0, 9, 9, 0, 9, 9, 1, 9, 9, 1, 9, 9};
    // The stride is in bytes, so elements 0, 3, 6 and 9 are used and the 9s are skipped. That
    // gives the square (0,0), (1,0), (1,1), (0,1), counterclockwise, hence the positive area
    // below.
    CoordSet coords{xs, ys, 3 * sizeof(double), 4};
    double area = 0, length = 0;
    GeodesicAreaAndLengthOfCoords(coords, false, &area, &length);
    // Exact equality is meant: the same points in the same order must go through the same
    // arithmetic.
    EXPECT_EQ(area, GeodesicArea(Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}})));
    EXPECT_EQ(area, GeodesicAreaOfCoords(coords));
    EXPECT_GT(area, 0);
    EXPECT_EQ(GeodesicLengthOfCoords(coords), GeodesicLength(Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}})));
    NextPointFunction next = NextPointFunctionOf(coords);
    for (int i = 0; i < 4; ++i) ASSERT_NE(next(), nullptr);
    EXPECT_EQ(next(), nullptr);
    // Once exhausted, the function keeps returning null.
    EXPECT_EQ(next(), nullptr);
}
