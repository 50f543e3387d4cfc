#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ClipperEvenOddArea.h"
#include "EvenOddStripArea.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

TEST(EvenOddStripArea, IsClippersEvenOddArea) {
    // Rings of 3 to 6 points on a grid of 9 x 9 points 1,024 units apart: crossing,
    // touching, running along one another and along themselves. Clipper rounds the points
    // where edges cross to the unit grid, moving its edges by up to about 0.71 unit.
    std::mt19937 random(20261219);
    for (int n = 0; n < 3000; ++n) {
        Outline outline;
        const int rings = std::uniform_int_distribution<int>(1, 3)(random);
        double perimeter = 0;
        for (int k = 0; k < rings; ++k) {
            Contour& ring = outline.AppendContour();
            const int points = std::uniform_int_distribution<int>(3, 6)(random);
            for (int i = 0; i < points; ++i) {
                const int32_t x = std::uniform_int_distribution<int32_t>(0, 8)(random);
                const int32_t y = std::uniform_int_distribution<int32_t>(0, 8)(random);
                ring.AppendPoint(OutlinePoint(x * 1024, y * 1024));
            }
            ring.SetClosed(true);
            // Repeated points were dropped.
            for (size_t i = 0, m = ring.PointCount(); i < m; ++i) {
                const OutlinePoint a = ring.Point(i);
                const OutlinePoint b = ring.Point((i + 1) % m);
                perimeter += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            }
        }
        ASSERT_NEAR(EvenOddStripArea(outline), std::abs(ClipperEvenOddArea(outline)), perimeter + 1) << n;
    }
}

TEST(EvenOddStripArea, RingsGivenTwiceCancel) {
    // A bow tie (two triangles meeting at its crossing) given 7 and 8 times over.
    Outline bowTies;
    for (int k = 0; k < 8; ++k) {
        Contour& ring = bowTies.AppendContour();
        for (const Point p : {Point(0, 0), Point(100, 100), Point(100, 0), Point(0, 100)})
            ring.AppendPoint(OutlinePoint(p));
        ring.SetClosed(true);
        if (k == 6) {
            EXPECT_DOUBLE_EQ(EvenOddStripArea(bowTies), 5000);
        }
    }
    EXPECT_DOUBLE_EQ(EvenOddStripArea(bowTies), 0);
}
