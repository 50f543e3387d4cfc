#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/InteriorLabelPath.h"
#include "geometry/MaskFill.h"
#include "geometry/Path.h"
#include "graphics/MonoBitmapGraphicsContext.h"

using namespace OrvalisCore;

namespace OrvalisCore {
inline void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
}  // namespace OrvalisCore

namespace {

using Ends = std::pair<Point, Point>;

Contour Polygon(const std::vector<Point>& points, int32_t scale = 1) {
    Contour c;
    for (const Point& p : points) c.AppendPoint(OutlinePoint(p.x * scale, p.y * scale));
    c.SetClosed(true);
    return c;
}

std::vector<Point> PointsOf(const Contour& c) {
    std::vector<Point> out;
    for (size_t i = 0; i < c.PointCount(); ++i) out.push_back(c.Point(i).ToPoint());
    return out;
}

// An 8-bit mask with the given rectangles of pixels set (min inclusive, max exclusive).
struct Mask {
    int32_t width;
    std::vector<uint8_t> b;
    Mask(int32_t w, int32_t h, const std::vector<Rect>& filled) : width(w), b(size_t(w) * size_t(h)) {
        for (const Rect& r : filled)
            for (int32_t y = r.minY; y < r.maxY; ++y)
                for (int32_t x = r.minX; x < r.maxX; ++x) b[size_t(y) * size_t(w) + size_t(x)] = 255;
    }
    bool At(int32_t x, int32_t y) { return b[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

// The mask fill the engine installs: the monochrome context of the drawing library.
void InstallDrawingMaskFill() {
    InstallMaskFill([](const std::shared_ptr<CEngine>&, const MPath& path, uint8_t* pixels, int32_t w, int32_t h) {
        FillMonoMask(nullptr, path, pixels, w, h);
    });
}

const TAffineTransform kIdentity;

}  // namespace

TEST(InteriorLabelPath, ChordThroughTheCentroid) {
    InstallDrawingMaskFill();
    const Rect everything = Rect::Everything();
    Ends ends;
    // A long thin rectangle: the chord along its length.
    const std::vector<Point> strip = {{0, 0}, {1000, 0}, {1000, 100}, {0, 100}};
    Contour path = Polygon(strip).FindInteriorLabelPath(nullptr, everything, false, ends, false);
    EXPECT_EQ(PointsOf(path), (std::vector<Point>{{0, 50}, {1000, 50}}));
    EXPECT_EQ(ends, Ends({0, 50}, {1000, 50}));
    EXPECT_FALSE(path.Closed());
    EXPECT_EQ(Polygon(strip).PrincipalDirection(Point(500, 50)), Point(1533, 0));

    // The same in 64ths: worked in whole units, returned in 64ths.
    path = Polygon(strip, 64).FindInteriorLabelPath(nullptr, everything, true, ends, false);
    EXPECT_EQ(PointsOf(path), (std::vector<Point>{{0, 3200}, {64000, 3200}}));
    EXPECT_EQ(ends, Ends({0, 3200}, {64000, 3200}));

    // Horizontal only: a horizontal chord through the centroid of a slanted parallelogram.
    const Contour slanted = Polygon({{0, 0}, {1000, 0}, {1300, 600}, {300, 600}});
    path = slanted.FindInteriorLabelPath(nullptr, everything, false, ends, true);
    EXPECT_EQ(PointsOf(path), (std::vector<Point>{{150, 300}, {1150, 300}}));

    // A clip cuts the chord.
    const Rect left(0, 0, 600, 100);
    path = Polygon(strip).FindInteriorLabelPath(nullptr, left, false, ends, false);
    EXPECT_EQ(PointsOf(path), (std::vector<Point>{{0, 50}, {600, 50}}));

    // Open contours give nothing.
    Contour open = Polygon(strip);
    open.SetClosed(false);
    path = open.FindInteriorLabelPath(nullptr, everything, false, ends, false);
    EXPECT_EQ(path.PointCount(), 0u);
    EXPECT_EQ(ends, Ends());
}

TEST(InteriorLabelPath, LongestChordTable) {
    const Contour strip = Polygon({{0, 0}, {1000, 0}, {1000, 100}, {0, 100}});
    // A notch from the top splits the middle line into two stretches; the longer wins.
    const Contour notched =
        Polygon({{0, 0}, {1000, 0}, {1000, 100}, {700, 100}, {700, 20}, {600, 20}, {600, 100}, {0, 100}});
    struct Case {
        const Contour* contour;
        Point a, b;
        Ends expected;
    } cases[] = {
        {&strip, {500, 50}, {600, 50}, {{0, 50}, {1000, 50}}},
        {&strip, {500, 50}, {500, 60}, {{500, 0}, {500, 100}}},
        {&strip, {500, 50}, {600, 60}, {{0, 0}, {1000, 100}}},
        {&strip, {500, 500}, {600, 500}, {{500, 500}, {500, 500}}},  // misses: both ends at a
        {&notched, {100, 50}, {200, 50}, {{0, 50}, {600, 50}}},
    };
    for (const Case& c : cases) {
        Point e1, e2;
        c.contour->LongestChord(c.a, c.b, e1, e2, nullptr);
        EXPECT_EQ(Ends(e1, e2), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}

TEST(InteriorLabelPath, SkeletonOfAUShape) {
    InstallDrawingMaskFill();
    // The centroid of a U lies in its opening: the path runs down one arm, along the base
    // and up the other. 1000 units wide, the mask is 200 pixels wide.
    const Contour u =
        Polygon({{0, 0}, {1000, 0}, {1000, 900}, {780, 900}, {780, 220}, {220, 220}, {220, 900}, {0, 900}});
    Ends ends;
    Contour path = u.FindInteriorLabelPath(nullptr, Rect::Everything(), false, ends, false);
    EXPECT_EQ(ends, Ends());
    std::vector<Point> points = PointsOf(path);
    ASSERT_GE(points.size(), 3u);
    Point first = points.front(), last = points.back();
    if (first.x > last.x) std::swap(first, last);
    EXPECT_LT(first.x, 220);
    EXPECT_GT(first.y, 600);
    EXPECT_GT(last.x, 780);
    EXPECT_GT(last.y, 600);
    bool base = false;
    for (const Point& p : points) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 1000 && p.y >= 0 && p.y <= 900) << p.x << "," << p.y;
        base = base || p.y < 220;
    }
    EXPECT_TRUE(base);
    EXPECT_GT(path.Length(), 1500);
}

TEST(InteriorLabelPath, SkeletonSteps) {
    // A wide bar: the horizontal run through its middle rows.
    {
        Mask mask(200, 40, {Rect(10, 5, 190, 35)});
        TSkeleton skeleton(mask.b.data(), size_t(mask.width), kIdentity, 200, 40);
        EXPECT_EQ(PointsOf(skeleton.Run()), (std::vector<Point>{{11, 20}, {190, 21}}));
    }
    // A single pixel: a path of one point.
    {
        Mask mask(5, 5, {Rect(2, 2, 3, 3)});
        TSkeleton skeleton(mask.b.data(), size_t(mask.width), kIdentity, 5, 5);
        EXPECT_EQ(PointsOf(skeleton.Run()), (std::vector<Point>{{3, 3}}));
    }
    // A tall bar thins to a line down its middle.
    {
        Mask mask(20, 60, {Rect(5, 5, 15, 55)});
        TSkeleton skeleton(mask.b.data(), size_t(mask.width), kIdentity, 20, 60);
        std::vector<Point> points = PointsOf(skeleton.Run());
        ASSERT_GE(points.size(), 2u);
        for (const Point& p : points) EXPECT_TRUE(p.x >= 9 && p.x <= 12) << p.x << "," << p.y;
        EXPECT_GE(std::abs(points.back().y - points.front().y), 36);
    }
    // Thinning leaves lines one pixel wide and keeps each shape in one piece.
    const std::vector<std::vector<Rect>> shapes = {
        {Rect(3, 3, 40, 12)},
        {Rect(3, 3, 12, 40), Rect(3, 31, 40, 40)},              // an L
        {Rect(3, 3, 40, 9), Rect(18, 3, 24, 40)},                // a T
        {Rect(3, 3, 37, 37)},                                    // a square
        {Rect(3, 3, 9, 37), Rect(31, 3, 37, 37), Rect(3, 31, 37, 37)},  // a U
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        Mask mask(40, 40, shapes[s]);
        TSkeleton skeleton(mask.b.data(), size_t(mask.width), kIdentity, 40, 40);
        skeleton.ClearBorder();
        int passes = 0;
        while (skeleton.Thin()) ++passes;
        EXPECT_GT(passes, 0);
        int set = 0;
        for (int32_t y = 0; y + 1 < 40; ++y)
            for (int32_t x = 0; x + 1 < 40; ++x) {
                set += mask.At(x, y);
                EXPECT_FALSE(mask.At(x, y) && mask.At(x + 1, y) && mask.At(x, y + 1) && mask.At(x + 1, y + 1))
                    << "shape " << s << " at " << x << "," << y;
            }
        EXPECT_GT(set, 0);
        // One piece: the tree builder finds a single root.
        skeleton.RemoveCorners();
        skeleton.BuildTree();
        int roots = 0;
        for (size_t i = 0; i < skeleton.Nodes().size(); ++i) {
            const TSkeletonNode& n = skeleton.Nodes()[i];
            bool hasParent = false;
            for (int32_t k = 0; k < n.branchCount; ++k)
                if (n.branches[k].target >= 0 && size_t(n.branches[k].target) < i) hasParent = true;
            roots += !hasParent;
        }
        EXPECT_EQ(roots, 1) << "shape " << s;
    }
}

TEST(InteriorLabelPath, TreeDistances) {
    // A T of one-pixel lines: the root at the left end, a junction, two leaves.
    Mask mask(30, 30, {Rect(2, 5, 25, 6), Rect(13, 6, 14, 25)});
    TSkeleton skeleton(mask.b.data(), size_t(mask.width), kIdentity, 30, 30);
    skeleton.BuildTree();
    skeleton.ComputeDistances();
    const std::vector<TSkeletonNode>& nodes = skeleton.Nodes();
    ASSERT_EQ(nodes.size(), 4u);
    for (const TSkeletonNode& n : nodes) {
        EXPECT_TRUE(n.FullyResolved());
        for (int32_t k = 0; k < n.branchCount; ++k) EXPECT_GT(n.branches[k].distance, 0);
    }
    // The junction is the bar's pixel before the stem, (12, 5): from the left end nine
    // pixels lead to it, it counts one, and the stem below it nineteen.
    EXPECT_EQ(nodes[0].branches[0].distance, 9 + 1 + 19);
    // The longest way runs from the bar's right end (the first of two equal leaves) down the
    // stem; its last pixel, a leaf, is not included. Pixels are taken as (x + 1, y + 1).
    skeleton.ExtractLongestPath();
    EXPECT_EQ(PointsOf(skeleton.Path()),
              (std::vector<Point>{{25, 6}, {24, 6}, {14, 6}, {13, 6}, {14, 7}, {14, 24}}));
}

TEST(InteriorLabelPath, DegenerateAndExtremeInput) {
    InstallDrawingMaskFill();
    Ends ends;
    // Zero area: every point on one line.
    const Contour flat = Polygon({{0, 0}, {500, 0}, {1000, 0}, {500, 0}});
    EXPECT_NO_THROW(flat.FindInteriorLabelPath(nullptr, Rect::Everything(), false, ends, false));
    // Huge coordinates, with and without a clip, in units and in 64ths.
    const Contour huge = Polygon({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX},
                                  {INT32_MIN + 1000, INT32_MAX}, {INT32_MIN + 1000, -1000}, {INT32_MIN, -1000}});
    for (bool sixtyFourths : {false, true}) {
        Contour path;
        EXPECT_NO_THROW(path = huge.FindInteriorLabelPath(nullptr, Rect::Everything(), sixtyFourths, ends, false));
        EXPECT_NO_THROW(huge.FindInteriorLabelPath(nullptr, Rect(-100000, -100000, 100000, 100000), sixtyFourths,
                                                   ends, true));
    }
    // A polygon wholly outside the clip.
    const Contour small = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Contour none = small.FindInteriorLabelPath(nullptr, Rect(100, 100, 200, 200), false, ends, false);
    EXPECT_EQ(none.PointCount(), 0u);
}

TEST(InteriorLabelPath, SkeletonNeedsTheInstalledMaskFill) {
    // In a fresh process nothing has installed the fill: the skeleton path gives 7, the
    // chord needs no mask.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Contour u =
        Polygon({{0, 0}, {1000, 0}, {1000, 900}, {780, 900}, {780, 220}, {220, 220}, {220, 900}, {0, 900}});
    const Contour strip = Polygon({{0, 0}, {1000, 0}, {1000, 100}, {0, 100}});
    EXPECT_EXIT(
        {
            Ends ends;
            int code = 0;
            try {
                u.FindInteriorLabelPath(nullptr, Rect::Everything(), false, ends, false);
            } catch (const Result& r) {
                code = int(r.Code());
            }
            const bool chord = strip.FindInteriorLabelPath(nullptr, Rect::Everything(), false, ends, false).PointCount() == 2;
            std::exit(code == 7 && chord ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
