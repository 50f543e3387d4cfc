#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <ostream>
#include <vector>

#include "ClipperPaths.h"
#include "base/Result.h"
#include "geometry/FastPath.h"
#include "geometry/Stroke.h"

using namespace OrvalisCore;

namespace OrvalisCore {
void PrintTo(const OutlinePoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ", " << p.type << ")"; }
}  // namespace OrvalisCore

namespace {

std::vector<OutlinePoint> PointsOf(const MPath& path, size_t contour) {
    ContourView v = path.Contour(contour);
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < v.PointCount(); ++i) out.push_back(v.Point(i));
    return out;
}

Contour MakeContour(std::vector<Point> points, bool closed) {
    Contour c;
    for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
    c.SetClosed(closed);
    return c;
}

ClipperLib::Path ToClipper(const std::vector<Point>& points) {
    ClipperLib::Path out;
    for (const Point& p : points) out.emplace_back(p.x, p.y);
    return out;
}

ClipperLib::Paths ClipperOffset(const std::vector<Point>& line, double delta, ClipperLib::EndType end) {
    ClipperLib::ClipperOffset offset(2.0, 0.1);
    offset.AddPath(ToClipper(line), ClipperLib::jtRound, end);
    ClipperLib::Paths solution;
    offset.Execute(solution, delta);
    return solution;
}

double TotalArea(const ClipperLib::Paths& paths) {
    double sum = 0;
    for (const ClipperLib::Path& p : paths) sum += ClipperLib::Area(p);
    return std::fabs(sum);
}

bool InsideAny(const ClipperLib::Paths& polygons, const OutlinePoint& p) {
    int hits = 0;
    for (const ClipperLib::Path& poly : polygons) {
        int r = ClipperLib::PointInPolygon(ClipperLib::IntPoint(p.x, p.y), poly);
        if (r == -1) return true;
        hits += r;
    }
    return hits % 2 == 1;
}

// A pen whose sides lie half units off the centre line.
TStroke Pen(double half, int32_t cap) {
    TStroke pen;
    pen.width = half / 32;
    pen.lineCap = cap;
    pen.lineJoin = TStroke::RoundJoin;
    return pen;
}

}  // namespace

TEST(FastPath, ContoursShareOneReusedPointVector) {
    CFastPath path;
    EXPECT_EQ(path.ContourCount(), 0u);
    EXPECT_EQ(path.PointCount(), 0u);  // no contour: reads as empty, writes are ignored
    path.AppendPoint({1, 1});
    EXPECT_EQ(path.StoredPoints(), 0u);

    path.BeginContour(false);
    for (int i = 0; i < 5; ++i) path.AppendPoint({i, i});
    path.BeginContour(true);
    path.AppendPoint({7, 7});
    path.AppendPoint({7, 7});  // repeated points are kept
    ASSERT_EQ(path.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(path, 0).size(), 5u);
    EXPECT_EQ(PointsOf(path, 1), (std::vector<OutlinePoint>{{7, 7}, {7, 7}}));
    EXPECT_TRUE(path.Contour(1).Closed());
    EXPECT_TRUE(path.Closed());
    EXPECT_EQ(path.PointCount(), 2u);  // the writable slots act on the last contour
    path.SetPoint(1, {8, 8, 1});
    EXPECT_EQ(path.Point(1), OutlinePoint(8, 8, 1));
    EXPECT_EQ(path.OutlinePointData()[0], OutlinePoint(7, 7));
    EXPECT_EQ(path.PointData(), nullptr);

    // After Clear the kept entries are overwritten, and only new points are read back.
    path.Clear();
    EXPECT_EQ(path.ContourCount(), 0u);
    path.BeginContour(false);
    path.AppendPoint({9, 9});
    EXPECT_EQ(path.StoredPoints(), 7u);
    EXPECT_EQ(path.StoredContours(), 2u);
    EXPECT_EQ(PointsOf(path, 0), (std::vector<OutlinePoint>{{9, 9}}));

    // Growing a contour gives (0, 0) points, from the kept entries as from new ones.
    path.SetSize(10);
    EXPECT_EQ(path.StoredPoints(), 10u);
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(path.Point(i), OutlinePoint(0, 0, 0)) << i;
    path.ReduceSize(2);
    path.AppendPoint({3, 3});
    EXPECT_EQ(PointsOf(path, 0), (std::vector<OutlinePoint>{{9, 9}, {0, 0}, {3, 3}}));
}

TEST(FastPath, ClearKeepsBoundedStorage) {
    CFastPath path;
    for (int c = 0; c < 2000; ++c) {
        path.BeginContour(false);
        for (int i = 0; i < 10; ++i) path.AppendPoint({c, i});
    }
    EXPECT_EQ(path.StoredPoints(), 20000u);
    path.Clear();
    EXPECT_EQ(path.StoredPoints(), CFastPath::kKeptPoints);
    EXPECT_EQ(path.StoredContours(), CFastPath::kKeptContours);

    CFastPath small;
    small.BeginContour(false);
    small.SetSize(100);
    small.Clear();
    EXPECT_EQ(small.StoredPoints(), 100u);  // below the bounds nothing is cut
    EXPECT_EQ(small.StoredContours(), 1u);
}

TEST(Envelope, SideLinesOfAStraightLine) {
    const Contour line = MakeContour({{0, 0}, {1000, 0}}, false);
    for (int32_t d : {1, 5, 64, 100, 333}) {
        Outline right = line.Envelope(d);
        ASSERT_EQ(right.ContourCount(), 1u) << d;
        EXPECT_FALSE(right.Contour(0).Closed());
        EXPECT_EQ(PointsOf(right, 0), (std::vector<OutlinePoint>{{1000, -d}, {0, -d}})) << d;
        Outline left = line.Envelope(-d);
        ASSERT_EQ(left.ContourCount(), 1u);
        EXPECT_EQ(PointsOf(left, 0), (std::vector<OutlinePoint>{{0, d}, {1000, d}})) << d;
    }

    // Distance 0 is an open copy.
    const Contour square = MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    Outline copy = square.Envelope(0);
    ASSERT_EQ(copy.ContourCount(), 1u);
    EXPECT_FALSE(copy.Contour(0).Closed());
    EXPECT_EQ(copy, square);

    EXPECT_THROW(line.Envelope(NAN), Result);
    EXPECT_THROW(line.Envelope(INFINITY), Result);
    const Contour far = MakeContour({{0, INT32_MAX - 2}, {1000, INT32_MAX - 2}}, false);
    try {
        far.Envelope(-10);
        ADD_FAILURE();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Overflow);
    }
}

TEST(Envelope, ContoursWithoutSegments) {
    Outline path;
    path.AppendContour().AppendPoint({5, 5});
    path.AppendContour();
    Contour& repeated = path.AppendContour();  // two equal points make no segment
    repeated.AppendContour(ContourView(std::vector<OutlinePoint>{{1, 1}, {1, 1}}.data(), 2, false));
    EXPECT_EQ(path.Envelope(10).ContourCount(), 0u);
    Outline negative = path.Envelope(-10);
    ASSERT_EQ(negative.ContourCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(negative.Contour(i).PointCount(), 0u);
        EXPECT_FALSE(negative.Contour(i).Closed());
    }
}

TEST(Envelope, ClosedContourGivesTwoClosedSides) {
    // Anticlockwise with y up: the left side runs inside.
    const Contour square = MakeContour({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true);
    CEnvelope envelope;
    envelope.Build(square.View(), 100.0 / 32, nullptr);
    ASSERT_EQ(envelope.ContourCount(), 2u);
    EXPECT_TRUE(envelope.Contour(0).Closed());
    EXPECT_TRUE(envelope.Contour(1).Closed());
    // Inner corners are cut back to where the sides cross; the first point repeats the last.
    EXPECT_EQ(PointsOf(envelope, 0),
              (std::vector<OutlinePoint>{{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}}));
    // The outer side, reversed, rounds the corners: it matches Clipper's offset polygon.
    Outline outer;
    outer.AppendContour().AppendContour(envelope.Contour(1));
    ClipperLib::ClipperOffset offset(2.0, 0.1);
    offset.AddPath(ToClipper({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}), ClipperLib::jtRound,
                   ClipperLib::etClosedPolygon);
    ClipperLib::Paths expected;
    offset.Execute(expected, 100);
    EXPECT_NEAR(TotalArea(OrvalisTest::FlattenedPaths(outer)), TotalArea(expected), 4 * 1000 * 0.5);

    // A new build clears the old one.
    envelope.Build(MakeContour({{0, 0}}, false).View(), 1, nullptr);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    EXPECT_EQ(envelope.Contour(0).PointCount(), 0u);
}

TEST(Envelope, SideLinesAgreeWithClipperOffset) {
    // A straight segment's two side lines are the long edges of Clipper's butt-ended
    // offset of the same open path.
    const std::vector<std::vector<Point>> segments = {
        {{0, 0}, {1000, 0}},     {{0, 0}, {0, -750}},        {{-300, 200}, {900, 1100}},
        {{17, 23}, {-611, 451}}, {{5000, 5000}, {5001, 9000}}, {{-40000, 12}, {38000, -977}},
    };
    for (const auto& seg : segments) {
        const Contour line = MakeContour(seg, false);
        for (double d : {8.0, 50.0, 128.0}) {
            ClipperLib::Paths rect = ClipperOffset(seg, d, ClipperLib::etOpenButt);
            ASSERT_EQ(rect.size(), 1u);
            std::vector<OutlinePoint> sides = PointsOf(line.Envelope(d), 0);
            for (const OutlinePoint& p : PointsOf(line.Envelope(-d), 0)) sides.push_back(p);
            ASSERT_EQ(sides.size(), 4u);
            ASSERT_EQ(rect[0].size(), 4u);
            for (const OutlinePoint& p : sides) {
                double best = HUGE_VAL;
                for (const ClipperLib::IntPoint& q : rect[0]) best = std::min(best, std::hypot(q.X - p.x, q.Y - p.y));
                EXPECT_LE(best, 1.5) << seg[0].x << "," << seg[0].y << " d " << d << ": " << p.x << "," << p.y;
            }
        }
    }

    // Along paths that keep turning right, the left side (negative distance) is the outer
    // edge of Clipper's offset: every point of it lies at the distance from the path.
    const std::vector<std::vector<Point>> paths = {
        {{0, 0}, {1000, 0}, {1000, -1000}},
        {{0, 0}, {500, 300}, {900, 100}, {1000, -400}, {700, -900}},
        {{0, 0}, {1000, 0}, {0, -10}},  // nearly a reversal
    };
    for (const auto& line : paths) {
        const double d = 60;
        Outline left = MakeContour(line, false).Envelope(-d).Flatten(0.25);
        ClipperLib::Paths within = ClipperOffset(line, d + 1.5, ClipperLib::etOpenRound);
        ClipperLib::Paths beyond = ClipperOffset(line, d - 1.5, ClipperLib::etOpenRound);
        ASSERT_EQ(left.ContourCount(), 1u);
        for (const OutlinePoint& p : PointsOf(left, 0)) {
            EXPECT_TRUE(InsideAny(within, p)) << p.x << "," << p.y;
            EXPECT_FALSE(InsideAny(beyond, p)) << p.x << "," << p.y;
        }
    }
}

TEST(Envelope, StrokeOutlineCoversClipperOffsetArea) {
    const std::vector<std::vector<Point>> paths = {
        {{0, 0}, {1000, 0}},
        {{0, 0}, {1000, 0}, {1000, 1000}},
        {{0, 0}, {400, 700}, {800, 0}, {1200, 700}},
        {{0, 0}, {1000, 0}, {1000, 200}, {0, 200}},  // a U turn tighter than the pen
        {{0, 0}, {1000, 0}, {0, 30}},                // almost straight back
    };
    CEnvelope envelope;  // reused for every stroke
    for (const auto& line : paths) {
        for (double half : {20.0, 150.0}) {
            const Contour centre = MakeContour(line, false);
            envelope.Stroke(centre, Pen(half, TStroke::RoundCap), nullptr);
            ASSERT_EQ(envelope.ContourCount(), 1u);
            EXPECT_TRUE(envelope.Contour(0).Closed());
            ClipperLib::Paths ours = OrvalisTest::FlattenedPaths(envelope);
            ClipperLib::Paths theirs = ClipperOffset(line, half, ClipperLib::etOpenRound);
            ClipperLib::Clipper clipper;
            clipper.AddPaths(ours, ClipperLib::ptSubject, true);
            clipper.AddPaths(theirs, ClipperLib::ptClip, true);
            ClipperLib::Paths difference;
            clipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            double length = 0;
            for (size_t i = 1; i < line.size(); ++i)
                length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
            // Whole-unit rounding of the sides and arcs flattened differently: a sliver of
            // about a quarter unit along the outline.
            const double perimeter = 2 * length + 2 * M_PI * half;
            EXPECT_LT(TotalArea(difference), 0.25 * perimeter) << line.size() << " " << half;
        }
    }
}

TEST(Envelope, StrokeCapsAndSkippedContours) {
    Outline path;
    Contour& line = path.AppendContour();
    line.AppendPoint({0, 0});
    line.AppendPoint({1000, 0});
    path.AppendContour().AppendPoint({5, 5});  // open, one point: skipped
    Contour& two = path.AppendContour();       // closed, two points: skipped
    two.AppendPoint({0, 0});
    two.AppendPoint({10, 10});
    two.SetClosed(true);

    CEnvelope envelope;
    const Rect everything = Rect::Everything();
    envelope.Stroke(path, Pen(5, TStroke::ButtCap), &everything);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(envelope, 0), (std::vector<OutlinePoint>{{0, 5}, {1000, 5}, {1000, -5}, {0, -5}, {0, 5}}));

    // A clip cuts the line first.
    const Contour across = MakeContour({{-1000, 0}, {1000, 0}}, false);
    const Rect clip(0, -100, 500, 100);
    envelope.Stroke(across, Pen(5, TStroke::ButtCap), &clip);
    EXPECT_EQ(PointsOf(envelope, 0), (std::vector<OutlinePoint>{{0, 5}, {500, 5}, {500, -5}, {0, -5}, {0, 5}}));
    envelope.Build(across.View(), 5.0 / 32, &clip);
    EXPECT_EQ(PointsOf(envelope, 1), (std::vector<OutlinePoint>{{500, -5}, {0, -5}}));

    envelope.Stroke(path, Pen(5, TStroke::SquareCap), nullptr);
    // Square caps move the ends of both sides outwards by half the width.
    EXPECT_EQ(PointsOf(envelope, 0),
              (std::vector<OutlinePoint>{{-5, 5}, {1005, 5}, {1005, -5}, {-5, -5}, {-5, 5}}));

    // A closed contour strokes into two closed contours.
    Outline ring;
    Contour& square = ring.AppendContour();
    for (Point p : {Point(0, 0), Point(100, 0), Point(100, 100), Point(0, 100)}) square.AppendPoint(OutlinePoint(p));
    square.SetClosed(true);
    envelope.Stroke(ring, Pen(10, TStroke::RoundCap), nullptr);
    ASSERT_EQ(envelope.ContourCount(), 2u);
    EXPECT_TRUE(envelope.Contour(0).Closed());
    EXPECT_TRUE(envelope.Contour(1).Closed());

    TStroke bad = Pen(5, TStroke::RoundCap);
    bad.width = NAN;
    EXPECT_THROW(envelope.Stroke(path, bad, nullptr), Result);
}
