// Sections, truncation, simplification and concavity removal of contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ContourFixtures.h"
#include "geometry/Path.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

std::vector<OutlinePoint> Sorted(std::vector<OutlinePoint> p) {
    std::sort(p.begin(), p.end(),
              [](const OutlinePoint& a, const OutlinePoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return p;
}

}  // namespace

TEST(ContourSections, Sections) {
    Contour line = Open({{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    struct Case {
        double start, end;
        std::vector<OutlinePoint> points;
    } cases[] = {
        {1.5, 1.5, {{10, 5}, {10, 5}}}, {0.5, 2.5, {{5, 0}, {10, 0}, {10, 10}, {15, 10}}},
        {1, 2, {{10, 0}, {10, 10}}},    {-3, 1.25, {{0, 0}, {10, 0}, {10, 3}}},  // 2.5 rounds away from zero
        {2.5, 0.5, {{15, 10}, {5, 0}}},                                          // a start beyond the end
        {2, 99, {{10, 10}, {20, 10}}},  {3, 3, {{20, 10}, {20, 10}}},
    };
    for (const Case& c : cases) {
        Contour s = line.Section(c.start, c.end);
        EXPECT_EQ(PointsOf(s, 0), c.points) << c.start << " " << c.end;
        EXPECT_FALSE(s.Closed());
    }
    // The whole contour keeps its closed flag and its repeated points.
    Contour closed = Closed({{0, 0}, {0, 0}, {10, 0}});
    Contour whole = closed.Section(-1, 100);
    EXPECT_TRUE(whole.Closed());
    EXPECT_EQ(PointsOf(whole, 0), PointsOf(closed, 0));
    // Repeated on-curve points are skipped, control points kept.
    Contour curvy = Open({{0, 0}, {0, 0}, {5, 5, 1}, {10, 0}, {10, 0}});
    EXPECT_EQ(PointsOf(curvy.Section(0, 3.5), 0), (std::vector<OutlinePoint>{{0, 0}, {5, 5, 1}, {10, 0}}));
    EXPECT_EQ(Contour().Section(0, 1).PointCount(), 0u);

    // Between the points nearest to two points; absent points stand for the ends.
    const PointFP a(4, -3), b(12, 11);
    EXPECT_EQ(PointsOf(line.SectionBetween(&a, &b), 0),
              (std::vector<OutlinePoint>{{4, 0}, {10, 0}, {10, 10}, {12, 10}}));
    EXPECT_EQ(PointsOf(line.SectionBetween(nullptr, &a), 0), (std::vector<OutlinePoint>{{0, 0}, {4, 0}}));
    EXPECT_EQ(PointsOf(line.SectionBetween(&b, nullptr), 0), (std::vector<OutlinePoint>{{12, 10}, {20, 10}}));
    EXPECT_EQ(PointsOf(line.SectionBetween(nullptr, nullptr), 0), PointsOf(line, 0));
}

TEST(ContourSections, Truncation) {
    Contour line = Open({{0, 0}, {100, 0}, {100, 100}});
    struct Case {
        double start, end;
        std::vector<OutlinePoint> points;
    } cases[] = {
        {10, 10, {{10, 0}, {100, 0}, {100, 90}}},
        {0, 0, {{0, 0}, {100, 0}, {100, 100}}},
        {100, 0, {{100, 0}, {100, 100}}},  // the cut point repeats the vertex
        {150, 10, {{100, 50}, {100, 90}}},
        {150, 60, {{100, 50}, {100, 40}}},   // cuts cross on one segment
        {250, 0, {{100, 100}, {100, 100}}},  // more than the length: two equal points
        {0, 500, {{0, 0}, {0, 0}}},
        {33.3, 0, {{33, 0}, {100, 0}, {100, 100}}},
    };
    for (const Case& c : cases) {
        Contour t = line.Truncate(c.start, c.end);
        EXPECT_EQ(PointsOf(t, 0), c.points) << c.start << " " << c.end;
        EXPECT_FALSE(t.Closed());
    }
    EXPECT_EQ(Open({{5, 5}}).Truncate(1, 1).PointCount(), 0u);

    // Paths drop contours left with fewer than two points.
    Outline path = MakeOutline({line, Open({{7, 7}}), Closed({{0, 0}, {50, 0}})});
    Outline cut = path.Truncate(10, 10);
    ASSERT_EQ(cut.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(cut, 1), (std::vector<OutlinePoint>{{10, 0}, {40, 0}}));
}

TEST(ContourSections, Simplification) {
    Contour wiggly = Open({{0, 0}, {10, 1}, {20, 0}, {30, 1}, {40, 0}, {50, 30}, {60, 0}});
    EXPECT_EQ(PointsOf(wiggly.Simplified(0), 0), PointsOf(wiggly, 0));
    Contour simple = wiggly.Simplified(10);  // areas below 100 drop
    EXPECT_FALSE(simple.Closed());
    EXPECT_EQ(PointsOf(simple, 0), (std::vector<OutlinePoint>{{0, 0}, {40, 0}, {50, 30}, {60, 0}}));
    // A small closed contour whose area never reaches the threshold vanishes.
    Contour small = Closed({{0, 0}, {5, 0}, {5, 5}, {0, 5}});
    EXPECT_EQ(small.Simplified(100).PointCount(), 0u);
    EXPECT_TRUE(small.Simplified(100).Closed());
    EXPECT_EQ(small.Simplified(1).PointCount(), 4u);
}

TEST(ContourSections, ConcavityRemoval) {
    // An anticlockwise square with a notch in its top edge, 20 wide and 10 deep.
    Contour notched = Closed({{0, 0}, {100, 0}, {100, 100}, {60, 100}, {55, 90}, {45, 90}, {40, 100}, {0, 100}});
    const std::vector<OutlinePoint> square = {{0, 0}, {0, 100}, {100, 0}, {100, 100}};

    // One pass bridges the notch; the next drops the points left on the straight edge.
    Contour pass = notched.RemoveConcavitiesPass(20, true);
    EXPECT_TRUE(pass.Closed());
    EXPECT_EQ(Sorted(PointsOf(pass, 0)), Sorted({{100, 100}, {60, 100}, {40, 100}, {0, 100}, {0, 0}, {100, 0}}));
    EXPECT_EQ(Sorted(PointsOf(notched.RemoveConcavities(20, 0), 0)), square);
    EXPECT_EQ(Sorted(PointsOf(notched.RemoveConcavities(20, 2), 0)), square);
    // Too narrow a distance keeps the notch.
    EXPECT_EQ(notched.RemoveConcavities(5, 0).PointCount(), 8u);
    // Taken as clockwise, the notch is convex and the square's corners concave.
    EXPECT_EQ(notched.RemoveConcavities(20, 1).PointCount(), 8u);

    // A square is unchanged by a pass (it may start at another corner).
    Contour plain = Closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_EQ(Sorted(PointsOf(plain.RemoveConcavitiesPass(20, true), 0)), square);
    EXPECT_EQ(plain.RemoveConcavities(20, 0).PointCount(), 4u);

    // Copies: open contours, three points, no distance.
    for (const Contour& c : {Open(PointsOf(notched, 0)), Closed({{0, 0}, {10, 0}, {0, 10}})}) {
        EXPECT_EQ(PointsOf(c.RemoveConcavities(20, 0), 0), PointsOf(c, 0));
        EXPECT_EQ(c.RemoveConcavities(20, 0).Closed(), c.Closed());
    }
    EXPECT_EQ(notched.RemoveConcavities(0, 0).PointCount(), 8u);
    EXPECT_EQ(notched.RemoveConcavities(NAN, 0).PointCount(), 8u);

    // Repeats and control points go first; a result of three points or fewer is empty.
    Contour triangle = Closed({{0, 0}, {0, 0}, {100, 0, 1}, {50, 50}, {0, 0}});
    EXPECT_EQ(triangle.RemoveConcavities(20, 0).PointCount(), 0u);
    Contour same = Closed({{3, 3}, {3, 3}, {3, 3}, {3, 3}});
    EXPECT_EQ(same.RemoveConcavities(20, 0).PointCount(), 0u);

    // Paths leave out the empty results.
    Outline path = MakeOutline({notched, triangle, Open({{0, 0}, {5, 5}})});
    Outline bridged = path.RemoveConcavities(20, 0);
    ASSERT_EQ(bridged.ContourCount(), 2u);
    EXPECT_EQ(bridged.Contour(0).PointCount(), 4u);
    EXPECT_EQ(bridged.Contour(1).PointCount(), 2u);
}
