/*
 * Checks that a TFlatPath flattens an outline into straight segments and finds points, sections
 * and chords by distance along them. Outlines go in as integers, with a shift and a flattening
 * tolerance. Distances and points come back in shifted-down units, while sections come back as
 * contours in the input's units. Expected values are worked by hand from short lines, a
 * right-angled corner and a quarter circle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/FlatPath.h"
#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

Outline MakePath(const std::vector<std::vector<Point>>& contours) {
    Outline path;
    for (const auto& points : contours) {
        Contour& c = path.AppendContour();
        for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
    }
    return path;
}

// Keeps only x and y, so comparisons made through it don't see a point's type.
std::vector<Point> PointsOf(const Contour& c) {
    std::vector<Point> out;
    for (size_t i = 0; i < c.PointCount(); ++i) out.push_back(c.Point(i).ToPoint());
    return out;
}

}  // namespace

namespace OrvalisCore {
// Has to sit in the namespace of Point, where GoogleTest finds it by argument-dependent lookup
// when a comparison fails.
inline void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
}  // namespace OrvalisCore

TEST(FlatPath, PointsSectionsAndChords) {
    // In 64ths: (0, 0), (10, 0), (10, 10) in whole units.
    const Outline corner = MakePath({{{0, 0}, {640, 0}, {640, 640}}});
    // A shift of 6 divides by 64, so the two sides of 640 become 10 each and the length 20.
    TFlatPath flat(corner, 6, 0.1, nullptr);
    ASSERT_EQ(flat.Segments().size(), 2u);
    EXPECT_EQ(flat.TotalLength(), 20);

    struct At {
        double distance;
        PointFP point;
    } points[] = {{-1, {0, 0}}, {0, {0, 0}}, {5, {5, 0}}, {10, {10, 0}}, {15, {10, 5}}, {20, {10, 10}}, {99, {10, 10}}};
    for (const At& a : points) EXPECT_EQ(flat.PointAtDistance(a.distance), a.point) << a.distance;
    EXPECT_EQ(TFlatPath().PointAtDistance(5), PointFP(0, 0));

    struct Stretch {
        double start, length;
        std::vector<Point> points;
    } sections[] = {
        {-5, 10, {{0, 0}, {640, 0}}},  // the start is raised to 0 before the end is found
        {5, 10, {{320, 0}, {640, 0}, {640, 320}}},
        {0, 20, {{0, 0}, {640, 0}, {640, 640}}},
        {12, 100, {{640, 128}, {640, 640}}},
        {3, 0, {{192, 0}, {192, 0}}},  // repeated points are kept
        {25, 5, {}},
    };
    // Start and length are in whole units, the points in 64ths: {12, 100} starts 2 past the
    // corner, at y = 2 * 64 = 128, and stops at the path's end.
    for (const Stretch& s : sections) {
        std::unique_ptr<Contour> section = flat.Section(s.start, s.length);
        EXPECT_FALSE(section->Closed());
        EXPECT_EQ(PointsOf(*section), s.points) << s.start << " " << s.length;
    }

    // A chord is centred on its distance and follows one segment's direction: 15 lies at (10, 5),
    // so length 4 runs from y = 3 to 7. Distance 30 is 10 past the end, centred on (10, 20).
    struct Chord {
        double distance, length;
        double x0, y0, x1, y1;
    } chords[] = {
        {15, 4, 10, 3, 10, 7},
        {10, 4, 8, 0, 12, 0},     // the first segment that reaches the distance
        {1, 4, -1, 0, 3, 0},      // extended before the start
        {30, 4, 10, 18, 10, 22},  // the last segment, extended
    };
    for (const Chord& c : chords) {
        std::unique_ptr<TFlatPath> chord = flat.ChordAt(c.distance, c.length);
        // Stops the test here on a wrong count, since the next line reads element 0.
        ASSERT_EQ(chord->Segments().size(), 1u);
        const TLineSegment& s = chord->Segments()[0];
        EXPECT_NEAR(s.startX, c.x0, 1e-9) << c.distance;
        EXPECT_NEAR(s.startY, c.y0, 1e-9) << c.distance;
        EXPECT_NEAR(s.endX, c.x1, 1e-9) << c.distance;
        EXPECT_NEAR(s.endY, c.y1, 1e-9) << c.distance;
        EXPECT_NEAR(chord->TotalLength(), c.length, 1e-9);
    }
    EXPECT_TRUE(TFlatPath().ChordAt(5, 4)->Segments().empty());
}

TEST(FlatPath, ContoursCurvesAndClip) {
    // Two contours make one sequence; the gap between them adds nothing.
    const Outline pieces = MakePath({{{0, 0}, {10, 0}}, {{100, 0}, {110, 0}}});
    TFlatPath flat(pieces, 0, 0.5, nullptr);
    EXPECT_EQ(flat.TotalLength(), 20);
    EXPECT_EQ(flat.PointAtDistance(15), PointFP(105, 0));

    // A quarter circle of radius 100 units, flattened to a hundredth of a unit.
    Outline arc;
    Contour& c = arc.AppendContour();
    c.AppendPoint({6400, 0});
    c.AppendCircularArc(Point(0, 0), Point(6400, 0), Point(0, 6400), ArcDirection::Increasing, false);
    // Set replaces the two earlier contours, so the length is the arc's alone, about 157.08.
    flat.Set(arc, 6, 0.01, nullptr);
    EXPECT_NEAR(flat.TotalLength(), 100 * std::numbers::pi / 2, 0.1);
    EXPECT_GT(flat.Segments().size(), 8u);

    // Clipped: only the part inside counts. Bits beyond 31 wrap round.
    const Outline line = MakePath({{{-640, 0}, {1280, 0}}});
    const Rect clip(0, -64, 640, 64);
    // 38 wraps to 38 - 32 = 6. The clip is in input units: x from 0 to 640 remains, which is 10
    // units, and distance 0 now falls on the clip's edge.
    flat.Set(line, 38, 0.5, &clip);
    EXPECT_NEAR(flat.TotalLength(), 10, 1e-9);
    EXPECT_EQ(flat.PointAtDistance(0), PointFP(0, 0));
}
