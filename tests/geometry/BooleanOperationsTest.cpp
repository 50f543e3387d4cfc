// Boolean operations, offsets and overlap tests of paths, clip regions and contour sets.
// Results are checked against areas worked out by hand and identities that hold for any
// fill rule and tolerance done right, and compared with Clipper called directly on the
// same integer paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ContourFixtures.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

ClipperLib::Path ToClipper(const MPath& path, size_t i) {
    ClipperLib::Path out;
    for (const OutlinePoint& p : PointsOf(path, i)) out.emplace_back(p.x, p.y);
    return out;
}

// A contour as Clipper gives it back: closed flag and points.
struct Piece {
    bool closed;
    std::vector<OutlinePoint> points;
    bool operator==(const Piece&) const = default;
};

std::vector<Piece> PiecesOf(const Outline& o) {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < o.ContourCount(); ++i) {
        pieces.push_back({o.Contour(i).Closed(), PointsOf(o, i)});
    }
    return pieces;
}

std::vector<Piece> PiecesOf(const ClipperLib::PolyTree& tree) {
    std::vector<Piece> pieces;
    for (const ClipperLib::PolyNode* n = tree.GetFirst(); n; n = n->GetNext()) {
        Piece piece{!n->IsOpen(), {}};
        for (const ClipperLib::IntPoint& p : n->Contour) piece.points.emplace_back(int32_t(p.X), int32_t(p.Y));
        pieces.push_back(piece);
    }
    return pieces;
}

// Clipper's own answer: closed contours of three points or more, open subject contours of
// two points or more.
std::vector<Piece> ClipperClip(int op, const Outline& subject, const Outline& clip) {
    ClipperLib::Clipper clipper;
    for (size_t i = 0; i < subject.ContourCount(); ++i) {
        ContourView c = subject.Contour(i);
        if (c.Closed() ? c.PointCount() >= 3 : c.PointCount() >= 2)
            clipper.AddPath(ToClipper(subject, i), ClipperLib::ptSubject, c.Closed());
    }
    for (size_t i = 0; i < clip.ContourCount(); ++i)
        if (clip.Contour(i).Closed() && clip.Contour(i).PointCount() >= 3)
            clipper.AddPath(ToClipper(clip, i), ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ClipType(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return PiecesOf(tree);
}

std::vector<Piece> ClipperOffset(const Outline& path, double delta) {
    ClipperLib::ClipperOffset offsetter(2, 0.25);
    for (size_t i = 0; i < path.ContourCount(); ++i)
        offsetter.AddPath(ToClipper(path, i), ClipperLib::jtRound,
                          path.Contour(i).Closed() ? ClipperLib::etClosedPolygon : ClipperLib::etOpenRound);
    ClipperLib::PolyTree tree;
    offsetter.Execute(tree, delta);
    return PiecesOf(tree);
}

// Random contours: polygons that may cross themselves and repeat points, open lines, and
// the odd degenerate contour.
Outline RandomPath(std::mt19937& rng, int32_t spread) {
    std::uniform_int_distribution<int32_t> coordinate(-spread, spread);
    std::uniform_int_distribution<int> count(0, 9), kind(0, 5);
    Outline o;
    int contours = 1 + count(rng) % 3;
    for (int c = 0; c < contours; ++c) {
        std::vector<OutlinePoint> points;
        int n = count(rng);
        for (int k = 0; k < n; ++k) {
            if (k > 0 && kind(rng) == 0)
                points.push_back(points.back());
            else
                points.push_back(OutlinePoint{coordinate(rng), coordinate(rng), kind(rng) == 1 ? PointType::Cubic : 0});
        }
        o.Contours().push_back(MakeContour(points, kind(rng) != 0));
    }
    return o;
}

Contour Square(int32_t x, int32_t y, int32_t side) {
    return Closed({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

}  // namespace

TEST(BooleanOperations, AgreeWithClipper) {
    std::mt19937 rng(3);
    for (int i = 0; i < 150; ++i) {
        Outline a = RandomPath(rng, i % 2 ? 1000 : INT32_MAX), b = RandomPath(rng, 1000);
        for (int op = 0; op < 4; ++op) {
            SCOPED_TRACE(testing::Message() << i << " op " << op);
            std::vector<Piece> pieces = PiecesOf(a.Clip(ClipOperation(op), b));
            if (a.IsEmpty() || b.IsEmpty()) continue;  // the shortcuts, checked below
            EXPECT_EQ(pieces, ClipperClip(op, a, b));
        }
        EXPECT_EQ(PiecesOf(a.Intersection(b)), ClipperClip(0, a, b));
    }
}

// The area a result covers under the even-odd rule, whatever the orientation of its
// contours: each contour's shoelace area counts positive when it lies inside an even
// number of the other contours (an outer contour) and negative otherwise (a hole).
double CoveredArea(const MPath& path) {
    std::vector<std::vector<OutlinePoint>> contours;
    for (size_t i = 0; i < path.ContourCount(); ++i) contours.push_back(PointsOf(path, i));
    const auto inside = [](const std::vector<OutlinePoint>& c, double x, double y) {
        bool in = false;
        for (size_t k = 0, j = c.size() - 1; k < c.size(); j = k++) {
            if ((c[k].y > y) != (c[j].y > y) &&
                x < double(c[j].x - c[k].x) * (y - c[k].y) / double(c[j].y - c[k].y) + c[k].x)
                in = !in;
        }
        return in;
    };
    double total = 0;
    for (size_t i = 0; i < contours.size(); ++i) {
        const std::vector<OutlinePoint>& c = contours[i];
        if (c.size() < 3) continue;
        double sum = 0;
        for (size_t k = 0; k < c.size(); ++k) {
            const OutlinePoint& a = c[k];
            const OutlinePoint& b = c[(k + 1) % c.size()];
            sum += double(a.x) * b.y - double(b.x) * a.y;
        }
        // A point just inside the contour near its first corner decides its depth.
        const double x = c[0].x + 1e-3 * ((c[1].x - c[0].x) + (c.back().x - c[0].x));
        const double y = c[0].y + 1e-3 * ((c[1].y - c[0].y) + (c.back().y - c[0].y));
        int depth = 0;
        for (size_t j = 0; j < contours.size(); ++j)
            if (j != i && contours[j].size() >= 3 && inside(contours[j], x, y)) ++depth;
        total += (depth % 2 ? -1 : 1) * std::fabs(sum) / 2;
    }
    return total;
}

TEST(BooleanOperations, AreasWorkedOutByHand) {
    const Outline a = MakeOutline({Square(0, 0, 10)});
    const Outline b = MakeOutline({Square(5, 5, 10)});
    // A square of 20 with a square hole of 10 (even-odd: the inner contour is a hole
    // whichever way it runs), and a square of 4 inside the hole.
    const Outline ring = MakeOutline({Square(0, 0, 20), Square(5, 5, 10)});
    const Outline inHole = MakeOutline({Square(8, 8, 4)});
    struct Case {
        const Outline &x, &y;
        ClipOperation op;
        double area;
    } cases[] = {
        {a, b, ClipOperation::Intersection, 25},  {a, b, ClipOperation::Union, 175},
        {a, b, ClipOperation::Difference, 75},    {a, b, ClipOperation::ExclusiveOr, 150},
        {ring, a, ClipOperation::Intersection, 75}, {ring, inHole, ClipOperation::Union, 316},
        {ring, inHole, ClipOperation::Intersection, 0}, {a, ring, ClipOperation::Difference, 25},
        {ring, b, ClipOperation::Difference, 300},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CoveredArea(c.x.Clip(c.op, c.y)), c.area) << i;
    }
    EXPECT_EQ(CoveredArea(ring), 300);

    // On random polygons: union and intersection are symmetric, and
    // area(A u B) = area(A) + area(B) - area(A n B), A - B = A - (A n B).
    // The polygons are star-shaped: corners in order of angle around a centre, one in each
    // of n >= 5 equal sectors, so that no two corners are half a turn apart or more and the
    // contour does not cross itself.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> fraction(0, 1), radius(50, 500);
    std::uniform_int_distribution<int32_t> centre(-200, 200);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        Outline p, q;
        for (Outline* o : {&p, &q}) {
            std::vector<double> angles(size_t(5 + round % 6));
            const double sector = 6.283185307179586 / double(angles.size());
            for (size_t k = 0; k < angles.size(); ++k) angles[k] = sector * (double(k) + fraction(rng));
            const int32_t cx = centre(rng), cy = centre(rng);
            std::vector<OutlinePoint> points;
            for (double t : angles) {
                const double r = radius(rng);
                points.emplace_back(cx + int32_t(std::lround(r * std::cos(t))), cy + int32_t(std::lround(r * std::sin(t))));
            }
            *o = MakeOutline({Closed(points)});
        }
        const double areaP = CoveredArea(p), areaQ = CoveredArea(q);
        const double both = CoveredArea(p.Clip(ClipOperation::Intersection, q));
        const double either = CoveredArea(p.Clip(ClipOperation::Union, q));
        EXPECT_NEAR(either, CoveredArea(q.Clip(ClipOperation::Union, p)), 1);
        EXPECT_NEAR(both, CoveredArea(q.Clip(ClipOperation::Intersection, p)), 1);
        // Crossings are rounded to whole units, each moving the area a little.
        const double slack = 2 + 0.01 * (areaP + areaQ);
        EXPECT_NEAR(either, areaP + areaQ - both, slack);
        EXPECT_NEAR(CoveredArea(p.Clip(ClipOperation::Difference, q)), areaP - both, slack);
    }
}

// Offsets against exact areas: a square grown by d covers its own area, four strips d
// wide and four quarter circles; shrunk by d it is a smaller square. Arcs are chords that
// stay within a quarter unit of the true arc, so a grown area falls short of the exact one
// by at most a quarter unit along the arcs.
TEST(BooleanOperations, OffsetAreasAgainstRoundedCorners) {
    constexpr double kPi = 3.14159265358979323846;
    const Outline square = MakeOutline({Square(0, 0, 1000)});
    for (const double d : {10.0, 100.0}) {
        SCOPED_TRACE(d);
        const double exact = 1000.0 * 1000 + 4 * 1000 * d + kPi * d * d;
        const double arcs = 2 * kPi * d;
        const double grown = CoveredArea(square.Offset(d));
        EXPECT_LE(grown, exact + 1);
        EXPECT_GE(grown, exact - 0.25 * arcs - 2);
        EXPECT_EQ(CoveredArea(square.Offset(-d)), (1000 - 2 * d) * (1000 - 2 * d));
        // An open line of 1000 grows into a stadium.
        const double stadium = 1000 * 2 * d + kPi * d * d;
        const double line = CoveredArea(MakeOutline({Open({{0, 0}, {1000, 0}})}).Offset(d));
        EXPECT_LE(line, stadium + 1);
        EXPECT_GE(line, stadium - 0.25 * arcs - 2);
    }
}

TEST(BooleanOperations, Shortcuts) {
    Outline square = MakeOutline({Square(0, 0, 10)});
    Outline empty = MakeOutline({Contour()});
    Outline curvy = MakeOutline({Closed({{0, 0}, {5, 5, 1}, {10, 0}})});
    EXPECT_EQ(empty.Clip(ClipOperation::Union, square), square);
    EXPECT_TRUE(empty.Clip(ClipOperation::Union, square).Contour(0).Closed());
    EXPECT_EQ(empty.Clip(ClipOperation::ExclusiveOr, curvy), curvy);  // point types kept
    EXPECT_EQ(empty.Clip(ClipOperation::Intersection, square).ContourCount(), 0u);
    EXPECT_EQ(empty.Clip(ClipOperation::Difference, square).ContourCount(), 0u);
    EXPECT_EQ(square.Clip(ClipOperation::Difference, empty), square);
    EXPECT_EQ(square.Clip(ClipOperation::Union, Outline()), square);
    EXPECT_EQ(square.Clip(ClipOperation::Intersection, empty).ContourCount(), 0u);
    EXPECT_EQ(CodeOf([&] { square.Clip(ClipOperation(7), square); }), ErrorCode::InvalidArgument);

    // Overlapping squares meet in one closed contour; disjoint ones unite as two.
    Outline meet = square.Clip(ClipOperation::Intersection, MakeOutline({Square(5, 5, 10)}));
    ASSERT_EQ(meet.ContourCount(), 1u);
    EXPECT_TRUE(meet.Contour(0).Closed());
    EXPECT_EQ(meet.Bounds(), Rect(5, 5, 10, 10));
    EXPECT_EQ(square.Clip(ClipOperation::Union, MakeOutline({Square(20, 0, 10)})).ContourCount(), 2u);

    // An open line is cut by a closed square; as the clip path it is ignored.
    Outline line = MakeOutline({Open({{-5, 5}, {15, 5}})});
    Outline inside = line.Clip(ClipOperation::Intersection, square);
    ASSERT_EQ(inside.ContourCount(), 1u);
    EXPECT_FALSE(inside.Contour(0).Closed());
    EXPECT_EQ(inside.Bounds(), Rect(0, 5, 10, 5));
    EXPECT_EQ(square.Intersection(line).ContourCount(), 0u);
}

TEST(BooleanOperations, OffsetsAgreeWithClipper) {
    std::mt19937 rng(5);
    const double deltas[] = {10, -3, 0.4, 250, -40, 0};
    for (int i = 0; i < 60; ++i) {
        Outline a = RandomPath(rng, 1000);
        for (double delta : deltas) {
            SCOPED_TRACE(testing::Message() << i << " delta " << delta);
            EXPECT_EQ(PiecesOf(a.Offset(delta)), ClipperOffset(a, delta));
        }
    }
}

TEST(BooleanOperations, OffsetEdges) {
    // An open two-point line grows into one closed contour with rounded ends.
    Outline grown = MakeOutline({Open({{0, 0}, {100, 0}})}).Offset(10);
    ASSERT_EQ(grown.ContourCount(), 1u);
    EXPECT_TRUE(grown.Contour(0).Closed());
    EXPECT_EQ(grown.Bounds(), Rect(-10, -10, 110, 10));
    EXPECT_GT(grown.PointCount(), 10u);
    // Shrinking a square by more than half its side leaves nothing.
    EXPECT_EQ(MakeOutline({Square(0, 0, 100)}).Offset(-51).ContourCount(), 0u);
    // Results outside int32 and distances that are not numbers.
    Outline edge = MakeOutline({Square(INT32_MAX - 100, 0, 50)});
    EXPECT_EQ(CodeOf([&] { edge.Offset(100); }), ErrorCode::Overflow);
    EXPECT_EQ(CodeOf([&] { MakeOutline({Square(0, 0, 10)}).Offset(5e9); }), ErrorCode::Overflow);
    EXPECT_EQ(CodeOf([&] { edge.Offset(std::numeric_limits<double>::quiet_NaN()); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([&] { edge.Offset(INFINITY); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(edge.Offset(-5e9).ContourCount(), 0u);
    // Nothing the offsetter keeps: a closed contour of two points.
    EXPECT_EQ(MakeOutline({Closed({{0, 0}, {5, 5}, {0, 0}})}).Offset(5e9).ContourCount(), 0u);
    EXPECT_EQ(Outline().Offset(5).ContourCount(), 0u);
}

TEST(BooleanOperations, Intersects) {
    struct Case {
        Outline a, b;
        bool intersects;
    } cases[] = {
        // Squares touching along an edge: the bounds test rejects them.
        {MakeOutline({Square(0, 0, 10)}), MakeOutline({Square(10, 0, 10)}), false},
        {MakeOutline({Square(0, 0, 10)}), MakeOutline({Square(5, 5, 10)}), true},
        // A one-point contour inside the other path.
        {MakeOutline({Open({{3, 4}})}), MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), true},
        {MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), MakeOutline({Open({{2, 2}})}), true},
        {MakeOutline({Open({{9, 9}})}), MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), false},
        // A rectangle on either side.
        {MakeOutline({Square(0, 0, 10)}), MakeOutline({Open({{-5, 5}, {15, 5}})}), true},
        {MakeOutline({Open({{-5, 5}, {15, 7}})}), MakeOutline({Square(0, 0, 10)}), true},
        // Triangles overlapping or not.
        {MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), MakeOutline({Closed({{10, 10}, {1, 10}, {10, 1}})}), false},
        {MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), MakeOutline({Closed({{10, 10}, {4, 10}, {10, 4}, {4, 4}})}),
         true},
        // Lines against polygons, either way round.
        {MakeOutline({Open({{-1, 1}, {3, 3}})}), MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), true},
        {MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), MakeOutline({Open({{-1, 1}, {3, 3}})}), true},
        {MakeOutline({Open({{8, 8}, {9, 12}})}), MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})}), false},
        // Two open lines cross or touch.
        {MakeOutline({Open({{0, 0}, {10, 10}})}), MakeOutline({Open({{0, 10}, {10, 0}})}), true},
        {MakeOutline({Open({{0, 0}, {10, 10}})}), MakeOutline({Open({{5, 5}, {10, 0}})}), true},
        {MakeOutline({Open({{0, 0}, {10, 10}, {20, 0}})}), MakeOutline({Open({{0, 9}, {9, 10}, {20, 11}, {20, 5}})}),
         false},
        {MakeOutline({Open({{0, 0}, {10, 10}, {20, 0}})}), MakeOutline({Open({{0, 9}, {9, 10}, {20, 11}, {20, -1}})}),
         true},
        {MakeOutline({Open({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}})}),
         MakeOutline({Open({{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN + 1}})}), true},
        {MakeOutline({Open({{0, 0}, {10, 10}})}), Outline(), false},
        // Open lines whose boxes only touch: sharing an end point, lying on one line, or
        // passing each other.
        {MakeOutline({Open({{0, 0}, {10, 10}})}), MakeOutline({Open({{10, 10}, {20, 0}})}), true},
        {MakeOutline({Open({{0, 5}, {10, 5}})}), MakeOutline({Open({{5, 5}, {20, 5}})}), true},
        {MakeOutline({Open({{0, 0}, {10, 10}})}), MakeOutline({Open({{10, 0}, {20, 10}})}), false},
        // A line along a square's edge touches no area.
        {MakeOutline({Square(0, 0, 10)}), MakeOutline({Open({{10, 0}, {10, 10}, {20, 10}})}), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].a.Intersects(cases[i].b), cases[i].intersects) << i;
        Rect bounds = cases[i].a.Bounds();
        EXPECT_EQ(cases[i].a.Intersects(cases[i].b, &bounds), cases[i].intersects) << i;
    }
}

TEST(ClipRegion, FromRectanglesAndPaths) {
    TClipRegion r(Rect(10, 10, 0, 0));
    EXPECT_EQ(r.bounds, Rect(0, 0, 10, 10));
    EXPECT_TRUE(r.exact);
    EXPECT_EQ(r.outline, Outline(Rect(0, 0, 10, 10)));

    TClipRegion square(MakeOutline({Closed({{10, 10}, {10, 0}, {0, 0}, {0, 10}})}));
    EXPECT_TRUE(square.exact);
    EXPECT_EQ(square.bounds, Rect(0, 0, 10, 10));
    EXPECT_EQ(square.outline, Outline(Rect(0, 0, 10, 10)));

    for (const Outline& nothing : {Outline(), MakeOutline({Open({{0, 5}, {100, 5}})}), MakeOutline({Contour()})}) {
        TClipRegion empty(nothing);
        EXPECT_EQ(empty.bounds, Rect());
        EXPECT_EQ(empty.outline.ContourCount(), 0u);
        EXPECT_TRUE(empty.exact);
    }

    Outline triangle = MakeOutline({Closed({{0, 0}, {10, 0}, {0, 10}})});
    TClipRegion small(triangle);
    EXPECT_FALSE(small.exact);
    EXPECT_EQ(small.outline, triangle);
    EXPECT_EQ(small.bounds, Rect(0, 0, 10, 10));

    // A small circle of 257 points: every reduction would leave nothing, so the region
    // keeps the circle itself.
    Contour circle;
    circle.SetClosed(true);
    circle.SetRegularPolygon(0, 0, 100, 257);
    ASSERT_EQ(circle.PointCount(), 257u);
    TClipRegion round(MakeOutline({circle}));
    EXPECT_FALSE(round.exact);
    EXPECT_EQ(round.bounds, MakeOutline({circle}).Bounds());
    ASSERT_EQ(round.outline.ContourCount(), 1u);
    EXPECT_EQ(round.outline.PointCount(), 257u);

    // A large one comes down to 256 points or fewer, keeping its bounds.
    Contour big;
    big.SetClosed(true);
    big.SetRegularPolygon(0, 0, 1000000, 2000);
    TClipRegion reduced(MakeOutline({big, Open({{0, 0}, {5, 5}})}));
    EXPECT_FALSE(reduced.exact);
    EXPECT_EQ(reduced.bounds, MakeOutline({big, Open({{0, 0}, {5, 5}})}).Bounds());
    ASSERT_EQ(reduced.outline.ContourCount(), 1u);
    EXPECT_LE(reduced.outline.PointCount(), 256u);
    EXPECT_GT(reduced.outline.PointCount(), 16u);

    // Clipping to a region: its rectangle when exact, else its outline.
    Outline line = MakeOutline({Open({{-5, 5}, {15, 5}})});
    EXPECT_EQ(line.ClipToRegion(TClipRegion(Rect(0, 0, 10, 10))), line.ClipToRect(Rect(0, 0, 10, 10)));
    EXPECT_EQ(line.ClipToRegion(small), line.Intersection(triangle));
}

TEST(ContourSet, FromPathsAndBack) {
    Outline path = MakeOutline({Open({{1, 2}, {3, 4, 1}, {5, 6}}), Contour(), Open({{7, 8}, {9, 10}})});
    TContourSet set(path, CoordinateType::MapUnits, true);
    ASSERT_EQ(set.contours.size(), 2u);
    EXPECT_EQ(set.contours[0].size(), 3u);
    EXPECT_EQ(set.contours[0][1], OutlinePointFP(3, 4, 1));
    EXPECT_EQ(set.contours[1].size(), 2u);
    EXPECT_TRUE(set.closed);
    path.AppendContour();
    EXPECT_EQ(TContourSet(path, 2, false).contours.size(), 3u);
    EXPECT_TRUE(TContourSet(path, 2, false).contours.back().empty());
    EXPECT_EQ(TContourSet(Outline(), 2, false).contours.size(), 1u);

    Outline back = set.ToOutline();
    ASSERT_EQ(back.ContourCount(), 2u);
    EXPECT_TRUE(back.Contour(1).Closed());
    EXPECT_EQ(PointsOf(back, 0), (std::vector<OutlinePoint>{{1, 2}, {3, 4, 1}, {5, 6}}));

    TContourSet rounding;
    rounding.contours[0] = {{2147483647.4, -2147483648.4}, {-0.5, 0.5}};
    EXPECT_EQ(PointsOf(rounding.ToOutline(), 0), (std::vector<OutlinePoint>{{INT32_MAX, INT32_MIN}, {-1, 1}}));
    for (double bad : {2147483648.0, -2147483648.6, std::numeric_limits<double>::quiet_NaN(), -double(INFINITY)}) {
        rounding.contours[0] = {{0, 0}, {bad, 0}};
        EXPECT_EQ(CodeOf([&] { rounding.ToOutline(); }), ErrorCode::Overflow) << bad;
        rounding.contours[0] = {{0, bad}};
        EXPECT_EQ(CodeOf([&] { rounding.ToOutline(); }), ErrorCode::Overflow) << bad;
    }

    // Objects with a type: polygons (2) and arrays (3) are closed, in map units.
    struct Typed : Outline {
        int32_t type;
        Typed(const Outline& o, int32_t t) : Outline(o), type(t) {}
        int32_t Type() const { return type; }
    };
    for (int32_t type : {0, 1, 2, 3}) {
        TContourSet object(Typed(path, type));
        EXPECT_EQ(object.closed, type >= 2);
        EXPECT_EQ(object.coordinateType, CoordinateType::MapUnits);
        EXPECT_EQ(object.contours.size(), 3u);
    }

    TContourSet rect(RectFP(1, 2, 3, 4), CoordinateType::Degrees);
    EXPECT_TRUE(rect.closed);
    EXPECT_EQ(rect.coordinateType, CoordinateType::Degrees);
    EXPECT_EQ(rect.contours, (std::vector<std::vector<OutlinePointFP>>{{{1, 2}, {1, 4}, {3, 4}, {3, 2}}}));
}
