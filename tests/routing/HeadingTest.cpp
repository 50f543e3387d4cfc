// Compass headings as map vectors, and geodesic azimuths, against PROJ's cs2cs and geod and
// GeographicLib's GeodSolve.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/RoadMatch.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr const char* kUtm33 = "+proj=utm +zone=33 +ellps=WGS84 +no_defs";
constexpr double kPi = std::numbers::pi;

// An empty in-memory database for which only the projection is set, as the headings depend on
// nothing else here.
std::unique_ptr<CMemoryMapDataBase> DataBase(const MString& projection) {
    TDataBaseCreateParam param;
    param.projection.Set(projection);
    return std::make_unique<CMemoryMapDataBase>(param);
}

std::unique_ptr<CMemoryMapDataBase> WebMercator() { return DataBase(Text(kWebMercatorDefinition)); }

// The angle in [0, 2 pi).
double Turn(double a) { return a < 0 ? a + 2 * kPi : a; }

}  // namespace

TEST(Heading, CompassHeadingsOnWebMercator) {
    auto db = WebMercator();
    struct Case {
        double heading;
        Point vector;
    };
    // Vectors are 1024 long with y pointing north, so 45 degrees gives 1024 * 0.7071 = 724 on both
    // axes. Headings from -360 to 360 are accepted; beyond that, as with 400 and -360.5, the
    // result is the zero vector.
    for (const Case& c : {Case{0, {0, 1024}}, Case{90, {1024, 0}}, Case{180, {0, -1024}}, Case{270, {-1024, 0}},
                          Case{-90, {-1024, 0}}, Case{360, {0, 1024}}, Case{-360, {0, 1024}}, Case{45, {724, 724}},
                          Case{400, {0, 0}}, Case{-360.5, {0, 0}}}) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(HeadingToMapVector(*db, 10, 50, CoordinateType::Degrees, c.heading), c.vector);
        // The same point in map units.
        PointFP map;
        db->DegreesToMapUnits(10, 50, map);
        EXPECT_EQ(HeadingToMapVector(*db, map.x, map.y, CoordinateType::MapUnits, c.heading), c.vector);
    }
    // A written angle is never negative, so -1 shows whether the call stored one.
    double angle = -1;
    HeadingToMapVector(*db, 10, 50, CoordinateType::Degrees, 90, &angle);
    EXPECT_NEAR(angle, 1.5 * kPi, 1e-12);  // east is three quarters of a turn anticlockwise from up
    angle = -1;
    // An unsupported coordinate type or a heading out of range gives the zero vector and leaves
    // the angle as it was.
    EXPECT_EQ(HeadingToMapVector(*db, 10, 50, CoordinateType::DisplayPixels, 90, &angle), Point(0, 0));
    EXPECT_EQ(HeadingToMapVector(*db, 10, 50, CoordinateType::Degrees, 400, &angle), Point(0, 0));
    EXPECT_EQ(angle, -1);
    // Numbers that are not finite raise an error, whether in the heading or in either coordinate,
    // unlike finite headings out of range, which return zero.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        EXPECT_EQ(CodeOf([&] { HeadingToMapVector(*db, 10, 50, CoordinateType::Degrees, bad); }), 15u);
        EXPECT_EQ(CodeOf([&] { HeadingToMapVector(*db, bad, 50, CoordinateType::Degrees, 0); }), 15u);
        EXPECT_EQ(CodeOf([&] { HeadingToMapVector(*db, 10, bad, CoordinateType::MapUnits, 0); }), 15u);
    }
}

// The map direction of true north on a UTM map (away from the zone's central meridian it
// leans) is PROJ's: cs2cs projects the point and a point 0.01 degrees north of it.
TEST(Heading, NorthOnUtmAgreesWithCs2cs) {
    auto db = DataBase(String(kUtm33));
    // The points lie on the central meridian (15) and on both sides of it, with one in the south.
    // The last two are near latitude 84.99, where the measuring point is capped.
    const PointFP points[] = {{15, 45}, {10, 50}, {20.5, 60}, {12, -30}, {9.5, 80}, {18, 84.98}, {11, 84.995}};
    std::string input;
    for (const PointFP& p : points) {
        // Repeats the cap for the reference. The upper point is then written as 85 outright, since
        // 84.99 + 0.01 may not round to it.
        const double lat = std::min(p.y, 84.99);
        input += fmt::format("{} {}\n{} {}\n", p.x, lat, p.x, lat == 84.99 ? 85 : lat + 0.01);
    }
    // Every point gives two output rows, the point itself at 2 * i and its northern neighbour at 2
    // * i + 1.
    const auto projected = ParseNumberLines(RunTool(
        {"cs2cs", "-f", "%.10f", "+proj=longlat", "+datum=WGS84", "+to", "+proj=utm", "+zone=33", "+ellps=WGS84"},
        input));
    ASSERT_EQ(projected.size(), 2 * std::size(points));
    for (size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(points[i].x);
        const double dx = projected[2 * i + 1][0] - projected[2 * i][0];
        const double dy = projected[2 * i + 1][1] - projected[2 * i][1];
        // Angles run anticlockwise from up, hence the minus: a north that leans right has dx > 0
        // and a negative angle, which Turn lifts to just under 2 pi.
        const double north = Turn(std::atan2(-dx, dy));
        for (double heading : {0.0, 30.0, 270.0}) {
            double angle = 0;
            const Point v = HeadingToMapVector(*db, points[i].x, points[i].y, CoordinateType::Degrees, heading, &angle);
            // Headings run clockwise and angles anticlockwise, so the heading is subtracted. With
            // north straight up, heading 270 gives 90 degrees, or pi / 2, and the vector below
            // becomes (-1024, 0), which is west.
            const double expected = std::fmod(north + (360 - heading) * kPi / 180, 2 * kPi);
            EXPECT_NEAR(angle, expected, 1e-7);
            EXPECT_EQ(v, Point(int32_t(std::lround(-1024 * std::sin(expected))),
                               int32_t(std::lround(1024 * std::cos(expected)))));
        }
    }

    // North at latitude 89 is measured as at 84.99; further south it differs.
    double at89 = 0, at8499 = 0, at60 = 0;
    HeadingToMapVector(*db, 10, 89, CoordinateType::Degrees, 0, &at89);
    HeadingToMapVector(*db, 10, 84.99, CoordinateType::Degrees, 0, &at8499);
    HeadingToMapVector(*db, 10, 60, CoordinateType::Degrees, 0, &at60);
    EXPECT_DOUBLE_EQ(at89, at8499);
    // Shows that the angle does depend on latitude, so the equality above comes from the cap.
    EXPECT_GT(std::abs(at89 - at60), 5e-3);
}

// Azimuths on the WGS84 ellipsoid from degrees and from map units, against GeodSolve and
// PROJ's geod.
TEST(Heading, AzimuthsAgreeWithGeodSolveAndGeod) {
    auto db = WebMercator();
    struct Case {
        double lon1, lat1, lon2, lat2;
    };
    // Includes two lines across the 180 degree meridian, one due east along the equator, one due
    // south, and one of only 0.001 degrees.
    const Case cases[] = {{0, 0, 1, 0},           {-0.1276, 51.5072, 2.3522, 48.8566}, {139.69, 35.68, -118.24, 34.05},
                          {10, -45, 10.001, -45}, {170, 10, -170, -10},              {5, 60, 5, 50},
                          {-70, -33, -70.5, -32.9}};
    std::string input;
    // Both tools expect latitude before longitude, the reverse of GetAzimuth's order. The azimuth
    // at the start point is the first number of each output row.
    for (const Case& c : cases) input += fmt::format("{} {} {} {}\n", c.lat1, c.lon1, c.lat2, c.lon2);
    const auto geodSolve = ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "10"}, input));
    const auto geod = ParseNumberLines(RunTool({"geod", "-I", "+ellps=WGS84", "-f", "%.10f"}, input));
    ASSERT_EQ(geodSolve.size(), std::size(cases));
    ASSERT_EQ(geod.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const double azimuth = GetAzimuth(*db, c.lon1, c.lat1, c.lon2, c.lat2, CoordinateType::Degrees);
        EXPECT_NEAR(azimuth, geodSolve[i][0], 1e-9);
        EXPECT_NEAR(azimuth, geod[i][0], 1e-8);
        PointFP a, b;
        db->DegreesToMapUnits(c.lon1, c.lat1, a);
        db->DegreesToMapUnits(c.lon2, c.lat2, b);
        // The tolerance is wider than for degrees because the points have also been through the
        // projection.
        EXPECT_NEAR(GetAzimuth(*db, a.x, a.y, b.x, b.y, CoordinateType::MapUnits), geodSolve[i][0], 1e-7);
    }
    EXPECT_DOUBLE_EQ(GetAzimuth(*db, 0, 0, 1, 0, CoordinateType::Degrees), 90);
    // Other coordinate types give 0, although the same numbers taken as degrees give 90.
    EXPECT_EQ(GetAzimuth(*db, 0, 0, 1, 0, CoordinateType::DisplayPixels), 0);
    EXPECT_EQ(GetAzimuth(*db, 0, 0, 1, 0, CoordinateType::MapMetres), 0);
}
