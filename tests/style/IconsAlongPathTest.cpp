// Icons along lines: where DrawIconsAlongPath puts them (against GDAL's
// ST_Line_Interpolate_Point through ogrinfo's SQLite dialect), how they are turned, the
// single icon of interval 0, clipping, and the first failure ending the walk.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "GdalLineReference.h"
#include "PixelPolyline.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/IconsAlongPath.h"

using namespace OrvalisCore;
using OrvalisTest::PixelPolyline;

namespace {

// Records where it is asked to draw; answers 2 from the call after failAfter calls on.
class RecordingIcon final : public CIcon {
public:
    double startOffset = 0;
    double radius = 0;
    size_t failAfter = SIZE_MAX;
    std::vector<TAffineTransform> calls;
    std::vector<TIconDrawParam> params;

    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return {}; }
    double MaxRadius() override { return radius; }
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) override {
        calls.push_back(transform);
        params.push_back(param);
        return calls.size() > failAfter ? 2 : 0;
    }
    double PathStartOffset() override { return startOffset; }

    // Positions in pixels.
    std::vector<PointFP> Positions() const {
        std::vector<PointFP> result;
        for (const auto& t : calls) result.push_back({t.tx / 64, t.ty / 64});
        return result;
    }
};

void ExpectPositions(const std::vector<PointFP>& actual, const std::vector<PointFP>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << i;
    }
}

const std::vector<Point> kBentLine = {{10, 10}, {300, 10}, {300, 200}, {40, 260}};  // 746.8 pixels

}  // namespace

TEST(IconsAlongPath, PositionsMatchGdal) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    const Outline path = PixelPolyline(kBentLine);
    struct Case {
        double startOffset;
        double interval;
        std::vector<double> distances;
    } cases[] = {
        {0, 100, {50, 150, 250, 350, 450, 550, 650}},
        // Reaching 10 pixels back before its hot spot, the icon starts 10 pixels later.
        {-10, 100, {60, 160, 260, 360, 460, 560, 660}},
        {12, 250, {125, 375, 625}},  // reaching nowhere back: no later start
        {0, 300, {150, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        RecordingIcon icon;
        icon.startOffset = c.startOffset;
        ASSERT_EQ(DrawIconsAlongPath(icon, target, nullptr, path, false, 0, c.interval), 0);
        ExpectPositions(icon.Positions(), OrvalisTest::GdalPointsAlong(kBentLine, c.distances));
    }
}

// Each icon is turned to its segment; reversed, by half a turn more, at the same places.
TEST(IconsAlongPath, TurnsWithTheSegment) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    const Outline path = PixelPolyline(kBentLine);
    const double last = std::atan2(60.0, -260.0);
    const double angles[] = {0, 0, 0, std::numbers::pi / 2, std::numbers::pi / 2, last, last};
    const auto expected = OrvalisTest::GdalPointsAlong(kBentLine, {50, 150, 250, 350, 450, 550, 650});
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        RecordingIcon icon;
        ASSERT_EQ(DrawIconsAlongPath(icon, target, nullptr, path, reverse, 0, 100), 0);
        ASSERT_EQ(icon.calls.size(), 7u);
        ExpectPositions(icon.Positions(), expected);
        // Icons reaching back before their hot spot start as far in either way.
        RecordingIcon wide;
        wide.startOffset = -10;
        ASSERT_EQ(DrawIconsAlongPath(wide, target, nullptr, path, reverse, 0, 100), 0);
        ASSERT_EQ(wide.calls.size(), 7u);
        EXPECT_NEAR(wide.calls[0].tx / 64, 70, 1e-9);
        for (size_t i = 0; i < 7; ++i) {
            const double angle = angles[i] + (reverse ? std::numbers::pi : 0);
            EXPECT_NEAR(icon.calls[i].a, std::cos(angle), 1e-12) << i;
            EXPECT_NEAR(icon.calls[i].b, std::sin(angle), 1e-12) << i;
            EXPECT_NEAR(icon.calls[i].c, -std::sin(angle), 1e-12) << i;
            EXPECT_NEAR(icon.calls[i].d, std::cos(angle), 1e-12) << i;
        }
    }
}

// Interval 0 or less: one icon on the first segment at the start distance, beyond the
// segment's end when that is shorter (drawn while inside the placement box).
TEST(IconsAlongPath, OneIconWithoutInterval) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    const Outline path = PixelPolyline(kBentLine);
    struct Case {
        double startOffset, radius, interval;
        std::vector<PointFP> positions;
    } cases[] = {
        {0, 0, 0, {{10, 10}}},
        {-30, 0, 0, {{40, 10}}},
        {-30, 0, -5, {{40, 10}}},
        {-30, 0, NAN, {{40, 10}}},
        {-395, 10, 0, {{405, 10}}},  // past the segment's end, outside the area but in reach
        {-395, 4, 0, {}},            // out of reach: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startOffset);
        RecordingIcon icon;
        icon.startOffset = c.startOffset;
        icon.radius = c.radius;
        ASSERT_EQ(DrawIconsAlongPath(icon, target, nullptr, path, false, 0, c.interval), 0);
        ExpectPositions(icon.Positions(), c.positions);
    }
    // A path without a segment places nothing.
    RecordingIcon icon;
    EXPECT_EQ(DrawIconsAlongPath(icon, target, nullptr, PixelPolyline({{5, 5}}), false, 0, 0), 0);
    EXPECT_EQ(DrawIconsAlongPath(icon, target, nullptr, Outline(), false, 0, 0), 0);
    EXPECT_TRUE(icon.calls.empty());
}

// The walk goes on across the pieces that clipping leaves, the cut parts not counting.
TEST(IconsAlongPath, ClippedPiecesFollowEachOther) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    RecordingIcon icon;
    const Outline path = PixelPolyline({{10, 10}, {500, 10}, {500, 100}, {10, 100}});
    ASSERT_EQ(DrawIconsAlongPath(icon, target, nullptr, path, false, 0, 100), 0);
    ExpectPositions(icon.Positions(),
                    {{60, 10}, {160, 10}, {260, 10}, {360, 10}, {340, 100}, {240, 100}, {140, 100}, {40, 100}});
}

// Tested against labels, the first failure ends the walk; drawing objects, an icon outside
// the area (2) is left out and the walk goes on.
TEST(IconsAlongPath, FirstFailureEndsTheWalk) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    RecordingIcon tested;
    tested.failAfter = 2;
    EXPECT_EQ(
        DrawIconsAlongPath(tested, target, &target, PixelPolyline(kBentLine), false, IconPathFlags::TestLabels, 100),
        2);
    EXPECT_EQ(tested.calls.size(), 3u);
    RecordingIcon drawn;
    drawn.failAfter = 2;
    EXPECT_EQ(DrawIconsAlongPath(drawn, target, nullptr, PixelPolyline(kBentLine), false, 0, 100), 0);
    EXPECT_EQ(drawn.calls.size(), 7u);
}

// A positive interval below a pixel steps by one pixel.
TEST(IconsAlongPath, StepOfAtLeastAPixel) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    for (double interval : {1e-300, 0.25, 1.0}) {
        SCOPED_TRACE(interval);
        RecordingIcon icon;
        const Outline line = PixelPolyline({{0, 50}, {100, 50}});
        ASSERT_EQ(DrawIconsAlongPath(icon, target, nullptr, line, false, 0, interval), 0);
        EXPECT_EQ(icon.calls.size(), 100u);
    }
}

TEST(IconsAlongPath, Flags) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    struct Case {
        uint32_t flags;
        bool testLabels, allowOutside;
    } cases[] = {{0, false, false}, {2, true, false}, {4, false, true}, {6, true, false}};
    for (const Case& c : cases) {
        RecordingIcon icon;
        ASSERT_EQ(DrawIconsAlongPath(icon, target, &target, PixelPolyline(kBentLine), false, c.flags, 0), 0);
        ASSERT_EQ(icon.params.size(), 1u);
        const TIconDrawParam& p = icon.params[0];
        EXPECT_EQ(p.target, &target);
        EXPECT_EQ(p.labelContext, &target);
        EXPECT_EQ(p.area, Rect(0, 0, 400, 300));
        EXPECT_EQ(p.testLabels, c.testLabels) << c.flags;
        EXPECT_EQ(p.allowOutside, c.allowOutside) << c.flags;
    }
}

// Along a whole line, segments far longer than the picture pass the icons that cannot show in
// a jump: a line going 32 times to and fro over 2^25 pixels, with an icon every pixel, places
// exactly the 400 icons over the picture on each way, where they fall along the line, and the
// 2^30 pixels around the picture take no time (walked icon by icon, they took about 15 s under
// the sanitizers).
TEST(IconsAlongPath, LongSegmentsAroundThePicturePassInAJump) {
    C32BitColorBitmapGraphicsContext target(nullptr, 400, 300);
    constexpr int32_t kFar = 1 << 24;
    std::vector<Point> points;
    for (int i = 0; i <= 32; ++i) points.push_back({i % 2 ? kFar : -kFar, 50});
    RecordingIcon icon;
    ASSERT_EQ(DrawIconsAlongLine(icon, target, nullptr, PixelPolyline(points), nullptr, false, 0, 1), 0);
    std::vector<PointFP> expected;
    for (int way = 0; way < 32; ++way)
        for (int k = 0; k < 400; ++k) expected.push_back({way % 2 ? 399.5 - k : k + 0.5, 50});
    ExpectPositions(icon.Positions(), expected);
}
