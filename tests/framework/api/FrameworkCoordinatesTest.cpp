// Coordinate conversion through the framework: type and argument checks, degrees against
// cs2cs, partial failures, outlines in map units, and the bounds of the view and the map.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "base/Result.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "framework/api/FixedSizeContour.h"
#include "framework/api/ObjectInPath.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// NaN compares unequal even to itself, so tests that use it have to compare bits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Degrees of Web Mercator metres as cs2cs gives them: (longitude, latitude) per point.
std::vector<std::array<double, 2>> DegreesByCs2cs(const std::vector<std::array<double, 2>>& metres) {
    // Sends one line per point to the external tool and reads one line back for each, giving a
    // reference that does not depend on the framework's own arithmetic.
    std::string input;
    // Six decimals of a metre are about 1e-11 degrees, far finer than the 1e-9 that the tests
    // allow.
    for (const auto& m : metres) input += fmt::format("{:.6f} {:.6f}\n", m[0], m[1]);
    const auto out = ParseNumberLines(RunTool({"cs2cs", "-f", "%.12f", "EPSG:3857", "EPSG:4326"}, input));
    std::vector<std::array<double, 2>> degrees;
    // EPSG:4326 puts latitude first, so the two columns are swapped to give longitude first. If
    // the tool printed fewer lines than expected, the result is shorter than the input.
    for (size_t i = 0; i < metres.size() && i < out.size(); ++i) degrees.push_back({out[i][1], out[i][0]});
    return degrees;
}

// Compares the stored bytes, so NaN equals the same NaN and -0.0 differs from 0.0, neither of
// which == would give.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Converting between equal types must leave the values alone to the last bit, while a type outside
// 0 to 3 must be refused with 15.
TEST_F(FrameworkTest, EqualTypesChangeNothingAndBadTypesGive15) {
    // NaN and -0.0 are values that a round trip through arithmetic could change without an
    // ordinary comparison noticing.
    double pairs[4] = {kNaN, 1.5, -0.0, 1e300};
    const double before[4] = {pairs[0], pairs[1], pairs[2], pairs[3]};
    for (int32_t type = 0; type <= 3; ++type) {
        EXPECT_EQ(framework->ConvertCoords(pairs, 4, type, type), 0u);
        double x = kNaN, y = -0.0;
        EXPECT_EQ(framework->ConvertCoords(x, y, type, type), 0u);
        EXPECT_TRUE(SameBits(x, kNaN) && SameBits(y, -0.0));
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBits(pairs[i], before[i])) << i;

    double x = 1, y = 2;
    // The pairs {4, 4} and {-1, -1} are equal but not valid, so the types must be checked before
    // the shortcut for equal types is taken.
    for (const auto& [from, to] : {std::pair{4, 4}, std::pair{-1, -1}, std::pair{0, 4}, std::pair{4, 2}}) {
        EXPECT_EQ(framework->ConvertCoords(x, y, from, to), 15u);
        EXPECT_EQ(framework->ConvertCoords(pairs, 4, from, to), 15u);
        // The throwing form reports the same refusal as a Result instead of a return value.
        EXPECT_THROW(framework->ConvertCoordsOrThrow(x, y, from, to), Result);
    }
    // Counts and strides that were negative on the caller's side.
    WritableCoordSet set{&x, &y, 16, uint64_t(-1)};
    EXPECT_EQ(framework->ConvertCoords(set, 2, 0), 15u);
    // A stride of -16 arrives as a huge unsigned number. The count of 1 is valid, so it is the
    // stride alone that is refused.
    set = {&x, &y, size_t(-16), 1};
    EXPECT_EQ(framework->ConvertCoords(set, 2, 0), 15u);
    // A null array is refused both with an impossible count and, on the next line, with a
    // plausible one.
    EXPECT_EQ(framework->ConvertCoords(nullptr, size_t(-2), 2, 0), 15u);
    EXPECT_EQ(framework->ConvertCoords(nullptr, 2, 2, 0), 15u);
    // None of the refused calls may have written to the coordinates.
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

// Every operation that takes a coordinate set refuses counts no set can have (negative on
// the caller's side, or beyond what a set may hold) before it reads a point or allocates
// for them, and reports 15 (Area and Length 0) instead of reading past the array or
// letting an allocation failure out.
TEST_F(FrameworkTest, EveryCoordSetOperationRefusesImpossibleCounts) {
    // Three points stored as x, y pairs, so a set over them has a stride of 16 bytes.
    double xy[] = {10, 20, 30, 40, 50, 60};
    // Turned off first, so that the check after StartNavigation shows that a refused call did not
    // switch it on.
    framework->EnableNavigation(false);
    // The first two counts are negative if read as signed. 2^40 is positive either way, so a check
    // of the sign alone would let it through. 2^63 times the 16-byte stride wraps to 0 in 64 bits,
    // so a size computed before the count is checked would look harmless.
    for (uint64_t count : {uint64_t(-1), uint64_t(1) << 63, uint64_t(1) << 40}) {
        const WritableCoordSet writable{&xy[0], &xy[1], 2 * sizeof(double), count};
        const CoordSet set = writable;
        uint32_t code = 0;
        EXPECT_EQ(framework->ConvertCoords(writable, 2, 0), 15u) << count;
        // Area and Length return the number itself and have no code to report, so a refusal shows
        // as 0.
        EXPECT_EQ(framework->Area(set, 2), 0) << count;
        EXPECT_EQ(framework->Length(set, 2), 0) << count;
        for (int32_t type : {0, 2}) {
            EXPECT_TRUE(framework->Heights(code, set, type).empty()) << count;
            EXPECT_EQ(code, 15u) << count;
        }
        EXPECT_EQ(framework->CreateRoute(code, RouteProfile(), set, 2), nullptr);
        EXPECT_EQ(code, 15u) << count;
        EXPECT_EQ(framework->CreateBestRoute(code, RouteProfile(), set, 2, true, false, 1), nullptr);
        EXPECT_EQ(code, 15u) << count;
        EXPECT_EQ(framework->StartNavigation(set, 2), 15u) << count;
        EXPECT_FALSE(framework->NavigationEnabled());
    }
    // ConvertCoords writes in place, so the first coordinate shows whether it had begun before
    // refusing.
    EXPECT_EQ(xy[0], 10);
}

// Converts the same four points as an interleaved array, as a strided set and one by one, and
// holds each result to the same reference.
TEST_F(FrameworkTest, DegreesAgreeWithCs2csInEveryForm) {
    // Map units are 1/32 metre of Web Mercator.
    const std::vector<std::array<double, 2>> metres = {{0, 0}, {50000, 50000}, {100000, 25000}, {-2e6, 5e6}};
    const auto reference = DegreesByCs2cs(metres);
    ASSERT_EQ(reference.size(), metres.size());

    // Interleaved, with an odd count: the last double is not a point.
    std::vector<double> pairs;
    // 50000 metres become 1600000 map units.
    for (const auto& m : metres) pairs.insert(pairs.end(), {m[0] * 32, m[1] * 32});
    pairs.push_back(12345);
    // The size counts doubles, not points: here 9, which is four pairs and one left over.
    ASSERT_EQ(framework->ConvertCoords(pairs.data(), pairs.size(), CoordinateType::MapUnits, CoordinateType::Degrees),
              0u);
    EXPECT_EQ(pairs.back(), 12345);

    // Separate arrays with a stride of one record of three doubles.
    std::vector<double> records;
    // Each record is x, a filler of -7, and y. The filler must survive, which shows that the
    // stride of 24 bytes is followed for writing as well as reading.
    for (const auto& m : metres) records.insert(records.end(), {m[0], -7, m[1]});
    const WritableCoordSet set{&records[0], &records[2], 3 * sizeof(double), metres.size()};
    // This set starts from metres while the other two start from map units, so the factor of 32
    // between the types is checked as well.
    ASSERT_EQ(framework->ConvertCoords(set, CoordinateType::MapMetres, CoordinateType::Degrees), 0u);

    for (size_t i = 0; i < metres.size(); ++i) {
        double x = metres[i][0] * 32, y = metres[i][1] * 32;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
        for (const auto& [lon, lat] : {std::pair{pairs[2 * i], pairs[2 * i + 1]}, std::pair{x, y},
                                       std::pair{records[3 * i], records[3 * i + 2]}}) {
            EXPECT_NEAR(lon, reference[i][0], 1e-9) << i;
            EXPECT_NEAR(lat, reference[i][1], 1e-9) << i;
        }
        EXPECT_EQ(records[3 * i + 1], -7);
    }
}

// Asks for the corners first in metres, which cs2cs turns into reference degrees, and then in
// degrees from the framework itself. The two must agree.
TEST_F(FrameworkTest, ViewBoundsAndCornersAgreeWithCs2cs) {
    RectFP pixels;
    ASSERT_EQ(framework->GetViewBounds(pixels, CoordinateType::DisplayPixels), 0u);
    EXPECT_EQ(pixels, RectFP(0, 0, 256, 256));

    // Corners run round the display: top left, top right, bottom right, bottom left. Index 2 is
    // therefore below index 0.
    std::array<Point2<double>, 4> corners;
    ASSERT_EQ(framework->GetViewCorners(corners, CoordinateType::MapMetres), 0u);
    std::vector<std::array<double, 2>> metres;
    for (const auto& c : corners) metres.push_back({c.x, c.y});
    // The map's y runs up, the display's down.
    EXPECT_LT(corners[2].y, corners[0].y);
    const auto reference = DegreesByCs2cs(metres);
    ASSERT_EQ(framework->GetViewCorners(corners, CoordinateType::Degrees), 0u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, reference[i][0], 1e-9) << i;
        EXPECT_NEAR(corners[i].y, reference[i][1], 1e-9) << i;
    }
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    ASSERT_EQ(framework->GetViewBounds(minX, minY, maxX, maxY, CoordinateType::Degrees), 0u);
    // Compared exactly, without a tolerance: the bounds must be the least and greatest of the very
    // corner values returned above.
    EXPECT_EQ(minX, std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x}));
    EXPECT_EQ(maxY, std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y}));
    EXPECT_EQ(framework->GetViewBounds(minX, minY, maxX, maxY, 7), 15u);
}

// A tall perspective view at one point a pixel shows its horizon: the pixels above it show
// no ground and answer 13; those below convert there and back. The bounds and corners cover
// every pixel that shows ground of the map's 32-bit range, with the view level and turned.
TEST_F(FrameworkTest, PerspectiveSkyAnswers13AndBoundsCoverTheGroundShown) {
    // At 72 dpi one pixel is one point. The tall window is what brings the horizon into view.
    ASSERT_EQ(framework->Resize(400, 1000), 0u);
    framework->SetResolutionDpi(72);
    framework->SetPerspective(true);
    // The first row that shows ground, or -1 while only sky has been seen.
    int32_t horizon = -1;
    // Walks down the middle column from the top. Rows give 13 until the horizon, and from there on
    // each row must convert.
    for (int32_t row = 0; row <= 1000; row += 5) {
        double lon = 200, lat = row, x = 200, y = row;
        const uint32_t code = framework->ConvertCoords(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
        if (code != 0) {
            EXPECT_EQ(code, 13u) << row;
            EXPECT_EQ(framework->ConvertCoords(lon, lat, CoordinateType::DisplayPixels, CoordinateType::Degrees), 13u);
            EXPECT_EQ(horizon, -1) << row;  // the sky lies above the ground only
            // A failed conversion leaves the coordinate as it was.
            EXPECT_EQ(y, row);
            continue;
        }
        // Set once, by the first row that converts. Any later row that fails then breaks the check
        // for -1 above.
        if (horizon == -1) horizon = row;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels), 0u) << row;
        EXPECT_NEAR(x, 200, 1e-6) << row;
        EXPECT_NEAR(y, row, 1e-6) << row;
    }
    // Above 0 means that the top row shows sky, and below 500 that the middle of the view shows
    // ground. Without both, the rest of the test would not cover the mixed case.
    ASSERT_GT(horizon, 0);
    ASSERT_LT(horizon, 500);

    // Just below the horizon a pixel can convert to a point beyond the signed 32-bit range. Such
    // points are not part of the ground that the bounds have to cover.
    const auto inRange = [](double v) { return v >= -2147483648.0 && v <= 2147483647.0; };
    for (const double turn : {0.0, 40.0}) {
        PerspectiveParam param;
        param.rotation = turn;
        ASSERT_EQ(framework->SetPerspective(param), 0u);
        // The promise about the bounds is checked in both types, though what counts as ground
        // shown is decided in map units each time.
        for (const int32_t type : {CoordinateType::Degrees, CoordinateType::MapUnits}) {
            RectFP bounds;
            ASSERT_EQ(framework->GetViewBounds(bounds, type), 0u);
            // Counts the grid points that were really tested. The grid has 17 * 41 = 697 points,
            // and more than 500 must show ground, so the loop cannot pass by skipping nearly
            // everything.
            int32_t covered = 0;
            for (double px = 0; px <= 400; px += 25)
                for (double py = 0; py <= 1000; py += 25) {
                    double mx = px, my = py;
                    if (framework->ConvertCoords(mx, my, CoordinateType::DisplayPixels, CoordinateType::MapUnits) != 0 ||
                        !inRange(mx) || !inRange(my))
                        continue;
                    double x = px, y = py;
                    ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::DisplayPixels, type), 0u);
                    EXPECT_TRUE(x >= bounds.minX && x <= bounds.maxX && y >= bounds.minY && y <= bounds.maxY)
                        << turn << " " << type << " (" << px << ", " << py << ")";
                    ++covered;
                }
            EXPECT_GT(covered, 500);

            // Corners that show sky are moved along the view's edges to where the ground
            // shown ends: at the range of map units, seen on an edge of the view.
            std::array<Point2<double>, 4> corners;
            ASSERT_EQ(framework->GetViewCorners(corners, type), 0u);
            int32_t moved = 0;
            for (size_t i = 0; i < 4; ++i) {
                // The display position of corner i: (0, 0), (400, 0), (400, 1000), (0, 1000).
                const double w = i == 1 || i == 2 ? 400 : 0, h = i >= 2 ? 1000 : 0;
                double x = corners[i].x, y = corners[i].y;
                ASSERT_EQ(framework->ConvertCoords(x, y, type, CoordinateType::DisplayPixels), 0u) << i;
                // Converted back to pixels, the corner must still lie on one of the two edges that
                // meet at its own position, and the next check keeps it inside the view.
                EXPECT_TRUE(std::fabs(x - w) < 1e-3 || std::fabs(y - h) < 1e-3) << i << ": " << x << ", " << y;
                EXPECT_TRUE(x >= -1e-3 && x <= 400 + 1e-3 && y >= -1e-3 && y <= 1000 + 1e-3) << i;
                double cx = w, cy = h;
                // If the true corner shows ground within range, it must not have been moved at
                // all.
                if (framework->ConvertCoords(cx, cy, CoordinateType::DisplayPixels, CoordinateType::MapUnits) == 0 &&
                    inRange(cx) && inRange(cy)) {
                    EXPECT_NEAR(x, w, 1e-6) << i;
                    EXPECT_NEAR(y, h, 1e-6) << i;
                    continue;
                }
                ++moved;
                // A moved corner stops where the first of its coordinates reaches the limit of the
                // range, so the larger of the two is within 2 units of 2147483647. Degrees have no
                // such plain limit to compare with.
                if (type == CoordinateType::MapUnits) {
                    EXPECT_NEAR(std::max(std::fabs(corners[i].x), std::fabs(corners[i].y)), 2147483647.0, 2) << i;
                }
            }
            // At least one corner has to have shown sky, or the moving would go untested.
            EXPECT_GE(moved, 1);
        }
    }
}

// The extent in degrees is compared with cs2cs, in map units with the map's own view limits, and
// in metres with the map units divided by 32.
TEST_F(FrameworkTest, MapExtentInDegreesAndMapUnits) {
    RectFP degrees;
    ASSERT_EQ(framework->GetMapExtent(degrees, CoordinateType::Degrees), 0u);
    // Two opposite corners of the fixture map's extent, in metres. The tolerance of 1e-4 degrees
    // is about 11 metres, much wider than for converted points.
    const auto reference = DegreesByCs2cs({{0, 0}, {100000, 100000}});
    EXPECT_NEAR(degrees.minX, reference[0][0], 1e-4);
    EXPECT_NEAR(degrees.maxY, reference[1][1], 1e-4);

    RectFP units;
    ASSERT_EQ(framework->GetMapExtent(units, CoordinateType::MapUnits), 0u);
    EXPECT_EQ(units, framework->Map()->ViewLimits());
    RectFP metres;
    ASSERT_EQ(framework->GetMapExtent(metres, CoordinateType::MapMetres), 0u);
    EXPECT_DOUBLE_EQ(metres.maxX, units.maxX / 32);
}

// A map with an empty extent still opens and answers zeros with code 0. Map metres, by contrast,
// depend on the point format and give 7 once it is changed.
TEST(FrameworkCoordinates, MapWithoutExtentOrMetres) {
    Ovm1TestMap map;
    map.info.extent = {0, 0, 0, 0};
    map.info.extentInDegrees = std::array<int32_t, 4>{0, 0, 0, 0};
    TempFile file(map.Build());
    uint32_t code = 0;
    auto framework = Framework::New(code, TestParam(file));
    ASSERT_EQ(code, 0u);
    // Starting from 1 shows that the zeros were written by the call.
    double minX = 1, minY = 1, maxX = 1, maxY = 1;
    EXPECT_EQ(framework->GetMapExtent(minX, minY, maxX, maxY, CoordinateType::Degrees), 0u);
    EXPECT_EQ(RectFP(minX, minY, maxX, maxY), RectFP(0, 0, 0, 0));

    // Map metres exist only for maps in 32nds of a metre (point format 8).
    framework->Map()->DataSet()[0].SetPointFormat(2);
    // The format was changed on the loaded map, so conversion, map extent and view bounds must
    // each look at it when called.
    double x = 1, y = 1;
    EXPECT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapMetres, CoordinateType::MapUnits), 7u);
    EXPECT_EQ(framework->GetMapExtent(minX, minY, maxX, maxY, CoordinateType::MapMetres), 7u);
    EXPECT_EQ(framework->GetViewBounds(minX, minY, maxX, maxY, CoordinateType::MapMetres), 7u);
}

// Contours are converted in order and the first failure ends the work. Those before it are already
// converted, those after it are untouched, and the set keeps its old type, so after a failure it
// holds a mixture.
TEST_F(FrameworkTest, GeometryConversionStopsAtTheFailingContour) {
    // In perspective, map points far below the view lie behind the camera.
    framework->SetPerspective(true);
    TContourSet set(CoordinateType::DisplayPixels, false);
    set.contours[0] = {{128, 128, 0}};
    ASSERT_EQ(framework->ConvertGeometryCoords(set, CoordinateType::MapUnits), 0u);
    EXPECT_EQ(set.coordinateType, CoordinateType::MapUnits);
    // Kept in map units, to serve later as the contour after the failing one.
    const OutlinePointFP centre = set.contours[0][0];
    // A pixel far below the 256-pixel view. It is converted with perspective off, where the flat
    // view gives it map units, and perspective is then turned on again so that the way back fails.
    double farX = 128, farY = 1e7;
    framework->SetPerspective(false);
    ASSERT_EQ(framework->ConvertCoords(farX, farY, CoordinateType::DisplayPixels, CoordinateType::MapUnits), 0u);
    framework->SetPerspective(true);
    set.contours.push_back({{farX, farY, 0}});
    set.contours.push_back({{centre.x, centre.y, 0}});
    EXPECT_EQ(framework->ConvertGeometryCoords(set, CoordinateType::DisplayPixels), 13u);
    EXPECT_EQ(set.coordinateType, CoordinateType::MapUnits);
    // The first contour is back in pixels although the type still says map units.
    EXPECT_NEAR(set.contours[0][0].x, 128, 1e-6);
    // The third contour was never reached and still holds its map units.
    EXPECT_EQ(set.contours[2][0].x, centre.x);
    // Converting to the type it has does nothing.
    const TContourSet before = set;
    EXPECT_EQ(framework->ConvertGeometryCoords(set, CoordinateType::MapUnits), 0u);
    EXPECT_EQ(set.contours, before.contours);
}

// Covers the way from floating-point geometry to integer outlines: rounding, the range check, and
// the order of the points.
TEST_F(FrameworkTest, OutlinesRoundCheckAndKeepWinding) {
    TContourSet units(CoordinateType::MapUnits, true);
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The second point sits on
    // both ends of the 32-bit range, which are still allowed. The third number of each point is
    // carried into the outline.
    units.contours[0] = {{2.5, -2.5, 0}, {2147483647.0, -2147483648.0, 1}, {0, 0, 2}};
    Outline outline = framework->ContourSetToOutline(units);
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_EQ(outline.Contour(0).Point(0), OutlinePoint(3, -3, 0));
    EXPECT_EQ(outline.Contour(0).Point(1), OutlinePoint(2147483647, -2147483647 - 1, 1));
    EXPECT_TRUE(outline.Contour(0).Closed());
    // Rounds to 2147483648, one more than fits, so the conversion must throw instead of wrapping.
    units.contours[0][1].x = 2147483647.5;
    // Caught by hand because the code inside the Result matters, not just that something was
    // thrown.
    try {
        framework->ContourSetToOutline(units);
        ADD_FAILURE();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), 17u);
    }

    // Display pixels: closed sets turn round, open ones do not; degrees never do.
    for (const bool closed : {true, false}) {
        // The display's y runs down and the map's runs up, which mirrors a shape. Reversing the
        // points of a closed contour makes up for that, while an open line keeps its direction.
        TContourSet pixels(CoordinateType::DisplayPixels, closed);
        pixels.contours[0] = {{10, 10, 0}, {100, 10, 0}, {100, 100, 0}};
        const Outline o = framework->ContourSetToOutline(pixels);
        ASSERT_EQ(o.Contour(0).PointCount(), 3u);
        double x = 10, y = 10;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits), 0u);
        // In a closed contour of three points, the first pixel point ends up last, at index 2.
        const size_t first = closed ? 2 : 0;
        // Outline points are whole map units, so each can be off by up to half a unit.
        EXPECT_NEAR(o.Contour(0).Point(first).x, x, 0.5) << closed;
        EXPECT_NEAR(o.Contour(0).Point(first).y, y, 0.5) << closed;
        EXPECT_EQ(o.Contour(0).Closed(), closed);

        // A track with the same points must give the same outline as the contour set, although its
        // points carry 1, 2 and 3 where the set's carry 0.
        TTrackGeometry track;
        track.coordinateType = CoordinateType::DisplayPixels;
        track.closed = closed;
        track.contours[0] = {{10, 10, 1}, {100, 10, 2}, {100, 100, 3}};
        EXPECT_EQ(framework->TrackGeometryToOutline(track), o);
    }
    TContourSet degrees(CoordinateType::Degrees, true);
    degrees.contours[0] = {{0.1, 0.1, 0}, {0.2, 0.1, 0}, {0.2, 0.2, 0}};
    const Outline d = framework->ContourSetToOutline(degrees);
    // In the order given, x goes from 0.1 to 0.2. Reversed, the first two points would share x 0.2
    // and this would fail.
    EXPECT_LT(d.Contour(0).Point(0).x, d.Contour(0).Point(1).x);

    TTrackGeometry track;
    track.coordinateType = CoordinateType::MapUnits;
    // The second contour is empty and must still be counted in the outline.
    track.contours = {{{-2.5, 2.5, 0}}, {}};
    const Outline t = track.ToOutline();
    ASSERT_EQ(t.ContourCount(), 2u);
    EXPECT_EQ(t.Contour(0).Point(0), OutlinePoint(-3, 3));
    // The same overflow as above, now in y and through the track's conversion.
    track.contours[0][0].y = 2147483647.5;
    EXPECT_THROW(framework->TrackGeometryToOutline(track), Result);
}

// An object counts as in the path when the bounds overlap and either a point of it lies inside or
// the centres are close enough. The third argument is the limit on the squared distance between
// the centres.
TEST(FrameworkCoordinates, ObjectInPath) {
    const FixedSizeContour<4, true> square(
        {OutlinePoint(0, 0), OutlinePoint(100, 0), OutlinePoint(100, 100), OutlinePoint(0, 100)});
    EXPECT_EQ(square.ContourCount(), 1u);
    EXPECT_TRUE(square.Contour(0).Closed());
    // There is a single contour, and asking for index 5 still returns it.
    EXPECT_EQ(square.Contour(5).Point(2), OutlinePoint(100, 100));
    const Rect squareBounds = square.Bounds();

    const FixedSizeContour<4, true> inside({OutlinePoint(50, 50), OutlinePoint(60, 50), OutlinePoint(60, 60),
                                            OutlinePoint(50, 60)});
    const FixedSizeContour<4, true> outside({OutlinePoint(150, 150), OutlinePoint(160, 150),
                                             OutlinePoint(160, 160), OutlinePoint(150, 160)});
    // These bounds do not touch the square's, so the answer is false even with a limit of 1e12:
    // the bounds are decisive before any distance.
    const Rect far(200, 200, 300, 300);
    EXPECT_FALSE(ObjectInPath(square, squareBounds, 1e12, outside, far));
    EXPECT_TRUE(ObjectInPath(square, squareBounds, 0, inside, inside.Bounds()));
    // Bounds that overlap, but no point of the object inside.
    EXPECT_FALSE(ObjectInPath(square, squareBounds, 0, outside, Rect(90, 90, 160, 160)));
    // Centres (50, 50) and (125, 125): 11250 apart squared.
    EXPECT_TRUE(ObjectInPath(square, squareBounds, 11251, outside, Rect(90, 90, 160, 160)));
    // The comparison is strict: 75 * 75 + 75 * 75 equals the limit of 11250 and is not near
    // enough, while a limit of 11251 is met.
    EXPECT_FALSE(ObjectInPath(square, squareBounds, 11250, outside, Rect(90, 90, 160, 160)));
}
