/*
 * Checks the in-memory path types: contours, outlines of several contours, and views over point
 * arrays. Paths are built point by point or from a rectangle, then read back through PointsOf as
 * one list of outline points, whatever type their storage holds. Equality between paths looks at
 * coordinates, point types and how points are split into contours but not at the closed flag, so
 * tests that care about the flag check it separately. Copying is tried between both storage kinds
 * and from a path into itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

// A contour that stores plain points, as map objects do.
class PlainContour : public ContourBase<Point> {
public:
    bool MayHaveCurves() const override { return false; }
    // ToPoint drops the point type, so a control point is stored as a plain position. Repeats are
    // kept, as nothing is compared with the last point.
    void AppendPoint(const OutlinePoint& p) override { iPoints.push_back(p.ToPoint()); }
    // The storage holds Point elements, so there is no OutlinePoint array to hand out; PointData
    // gives the array instead.
    OutlinePoint* OutlinePointData() override { return nullptr; }
    OrvalisCore::Point* PointData() override { return iPoints.data(); }
};

// Returns a copy, so the result stays valid when the path is changed or assigned afterwards.
std::vector<OutlinePoint> PointsOf(const MPath& path, size_t contour) {
    ContourView v = path.Contour(contour);
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < v.PointCount(); ++i) out.push_back(v.Point(i));
    return out;
}

}  // namespace

TEST(Contour, AppendPointSkipsOnlyRepeatedOnCurvePoints) {
    struct Case {
        std::vector<OutlinePoint> before;
        OutlinePoint added;
        size_t count;
    } cases[] = {
        {{}, {5, 5}, 1},              // the first point is always added
        {{{5, 5}}, {5, 5}, 1},        // repeated on-curve point
        {{{5, 5}}, {5, 5, 1}, 2},     // a control point is kept
        {{{5, 5, 1}}, {5, 5}, 2},     // after a control point
        {{{5, 5, 2}}, {5, 5, 2}, 2},  // repeated control points
        {{{5, 5}}, {5, 6}, 2},
    };
    for (const Case& c : cases) {
        Contour contour;
        for (const OutlinePoint& p : c.before) contour.AppendPoint(p);
        // Skipped only when the last point and the new one are both on the curve at the same
        // position: {5, 5} after {5, 5} leaves one point, while {5, 5, 1} makes two.
        contour.AppendPoint(c.added);
        EXPECT_EQ(contour.PointCount(), c.count);
    }
}

TEST(Outline, FromRectangle) {
    Outline o(Rect(0, 0, 10, 20));
    ASSERT_EQ(o.ContourCount(), 1u);
    EXPECT_TRUE(o.Contour(0).Closed());
    // The start corner is not repeated at the end; the closed flag stands for the last side.
    EXPECT_EQ(PointsOf(o, 0), (std::vector<OutlinePoint>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
    // Repeated corners of a zero-width rectangle are skipped.
    EXPECT_EQ(PointsOf(Outline(Rect(5, 0, 5, 20)), 0), (std::vector<OutlinePoint>{{5, 0}, {5, 20}}));
}

TEST(Outline, AssignCopiesContoursAndFlags) {
    Outline source;
    Contour& a = source.AppendContour();
    a.AppendPoint({1, 1});
    a.AppendPoint({2, 2, 1});
    a.SetClosed(true);
    source.AppendContour();  // empty
    const Point plain[] = {{3, 3}, {3, 3}, {4, 4}};
    Outline copy;
    // Leaves old content in the target, which Assign has to replace rather than extend.
    copy.AppendContour().AppendPoint({9, 9});
    copy.Assign(source);
    EXPECT_EQ(copy, source);
    ASSERT_EQ(copy.ContourCount(), 2u);
    // Checked apart from the comparison above, which would pass with the flag lost.
    EXPECT_TRUE(copy.Contour(0).Closed());
    EXPECT_EQ(copy.Contour(1).PointCount(), 0u);

    // Repeated points survive (AppendContour bypasses the repeated-point rule).
    copy.Assign(ContourView(plain, 3, false));
    EXPECT_EQ(PointsOf(copy, 0), (std::vector<OutlinePoint>{{3, 3}, {3, 3}, {4, 4}}));

    copy.Assign(copy);
    EXPECT_EQ(copy.ContourCount(), 1u);
    // A path that lives inside the outline itself.
    copy.Assign(copy.Contours()[0]);
    EXPECT_EQ(PointsOf(copy, 0).size(), 3u);
    // This view points into the outline's own storage, so its points must be read before that
    // storage is cleared or freed.
    copy.Assign(copy.Contour(0));
    EXPECT_EQ(PointsOf(copy, 0).size(), 3u);
}

TEST(Path, BoundsEmptinessAndCounts) {
    Outline none;
    EXPECT_EQ(none.Bounds(), Rect(0, 0, 0, 0));
    EXPECT_TRUE(none.IsEmpty());
    Outline empty;
    empty.AppendContour();
    // With a contour but no points, the minimum and maximum keep their inverted starting values,
    // unlike the zero rectangle of an outline without contours.
    EXPECT_EQ(empty.Bounds(), Rect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN));
    EXPECT_TRUE(empty.IsEmpty());

    Outline o;
    o.AppendContour().AppendPoint({-5, 3});
    Contour& c = o.AppendContour();
    c.AppendPoint({10, -7});
    c.AppendPoint({20, 40, 2});  // control points count
    // Minimum x comes from the first contour, minimum y from the second, and both maxima from the
    // control point (20, 40).
    EXPECT_EQ(o.Bounds(), Rect(-5, -7, 20, 40));
    EXPECT_FALSE(o.IsEmpty());
    EXPECT_EQ(o.PointCount(), 3u);
    EXPECT_TRUE(o.HasCurves());
    c.SetPoint(1, {20, 40, 0});
    EXPECT_FALSE(o.HasCurves());

    const Point plain[] = {{1, 2}, {-3, 4}};
    ContourView view(plain, 2, true);
    EXPECT_FALSE(view.MayHaveCurves());
    EXPECT_EQ(view.Bounds(), Rect(-3, 2, 1, 4));
    EXPECT_EQ(view.ContourCount(), 1u);
    EXPECT_EQ(view.Contour(5).Points(), plain);  // any index gives the view itself
}

TEST(Path, EqualityIgnoresClosedFlagAndStorage) {
    Contour a, b;
    for (Contour* c : {&a, &b}) {
        c->AppendPoint({0, 0});
        c->AppendPoint({5, 5});
    }
    b.SetClosed(true);
    EXPECT_EQ(a, b);
    const Point plain[] = {{0, 0}, {5, 5}};
    // Both operand orders are tried, since the two sides store their points differently.
    EXPECT_TRUE(a == ContourView(plain, 2, false));
    EXPECT_TRUE(ContourView(plain, 2, false) == a);
    b.SetPoint(1, {5, 5, 1});
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(ContourView(plain, 2, false) == b);
    b.AppendPoint({6, 6});
    EXPECT_FALSE(a == b);
    Outline two;
    two.AppendContour();
    two.AppendContour();
    // Neither side has a point, yet two empty contours differ from none.
    EXPECT_FALSE(two == Outline());
}

TEST(Path, OpenCopy) {
    Outline rect(Rect(0, 0, 10, 20));
    rect.AppendContour().SetClosed(true);
    Outline copy = rect.OpenCopy();
    ASSERT_EQ(copy.ContourCount(), 2u);
    // Holds although the flags now differ, so the flags need their own checks below.
    EXPECT_EQ(copy, rect);
    EXPECT_FALSE(copy.Contour(0).Closed());
    EXPECT_FALSE(copy.Contour(1).Closed());
}

TEST(WritableContour, AppendContourConvertsStorage) {
    const OutlinePoint curved[] = {{1, 2, 1}, {3, 4, 0}};
    const Point plain[] = {{7, 8}, {9, 10}};

    PlainContour p;
    p.AppendContour(ContourView(curved, 2, true));
    p.AppendContour(ContourView(plain, 2, true));
    EXPECT_FALSE(p.Closed());  // the flag is not touched
    EXPECT_EQ(PointsOf(p, 0), (std::vector<OutlinePoint>{{1, 2}, {3, 4}, {7, 8}, {9, 10}}));
    EXPECT_FALSE(p.HasCurves());

    Contour c;
    c.AppendContour(ContourView(plain, 2, false));
    c.AppendContour(ContourView(curved, 2, false));
    // A view of zero points adds nothing, even with a valid array behind it.
    c.AppendContour(ContourView(curved, 0, false));
    EXPECT_EQ(PointsOf(c, 0), (std::vector<OutlinePoint>{{7, 8}, {9, 10}, {1, 2, 1}, {3, 4}}));

    // Appending a contour to itself reads the points before the storage moves.
    for (int i = 0; i < 4; ++i) c.AppendContour(c.View());
    // Each pass doubles the contour: 4 points become 8, 16, 32, then 64. The last one is therefore
    // still a copy of the fourth, (3, 4).
    EXPECT_EQ(c.PointCount(), 64u);
    EXPECT_EQ(c.Point(63), OutlinePoint(3, 4));
    p.AppendContour(p.Contour(0));
    EXPECT_EQ(p.PointCount(), 8u);

    Contour copy(p);
    EXPECT_EQ(copy, p);
    Contour moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.PointCount(), 8u);
}
