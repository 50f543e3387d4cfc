// The path stroker: caps, joins, closed contours and curves, checked point by point on
// small cases and by covered area against FreeType's own stroker (FT_Stroker) on lines
// and curves.
#include <ft2build.h>

#include "geometry/PathStroker.h"
#include FT_STROKER_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "ClipperPaths.h"
#include "ContourFixtures.h"
#include "FreeTypeOutline.h"
#include "base/Result.h"
#include "geometry/FastPath.h"
#include "geometry/Path.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::MakeContour;
using OrvalisTest::PointsOf;

namespace {

TStroke Pen(double width, int32_t cap, int32_t join = TStroke::RoundJoin, double miterLimit = 4) {
    TStroke pen;
    pen.width = width;
    pen.lineCap = cap;
    pen.lineJoin = join;
    pen.miterLimit = miterLimit;
    return pen;
}

// The area covered by polygons under the non-zero rule.
double CoveredArea(const ClipperLib::Paths& paths) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double sum = 0;
    for (const ClipperLib::Path& p : solution) sum += ClipperLib::Area(p);
    return std::fabs(sum);
}

// The area covered by exactly one of the two shapes (non-zero rule each).
double DifferenceArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctXor, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double sum = 0;
    for (const ClipperLib::Path& p : solution) sum += std::fabs(ClipperLib::Area(p));
    return sum;
}

// FreeType's stroke of one contour with the same pen, as an outline of ours.
Outline FreeTypeStroke(const std::vector<OutlinePoint>& points, bool closed, const TStroke& pen) {
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Stroker stroker;
    EXPECT_EQ(FT_Stroker_New(library, &stroker), 0);
    const FT_Stroker_LineCap caps[] = {FT_STROKER_LINECAP_BUTT, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINECAP_SQUARE};
    const FT_Stroker_LineJoin joins[] = {FT_STROKER_LINEJOIN_ROUND, FT_STROKER_LINEJOIN_BEVEL,
                                         FT_STROKER_LINEJOIN_MITER_VARIABLE};
    FT_Stroker_Set(stroker, FT_Fixed(std::lround(pen.width * 32)), caps[pen.lineCap], joins[pen.lineJoin],
                   FT_Fixed(std::lround(pen.miterLimit * 65536)));
    OrvalisTest::FreeTypeOutline outline(points);
    EXPECT_EQ(FT_Stroker_ParseOutline(stroker, &outline.outline, !closed), 0);
    FT_UInt nPoints = 0, nContours = 0;
    FT_Stroker_GetCounts(stroker, &nPoints, &nContours);
    std::vector<FT_Vector> outPoints(nPoints);
    std::vector<char> outTags(nPoints);
    std::vector<short> outEnds(nContours);
    FT_Outline result{};
    result.points = outPoints.data();
    result.tags = outTags.data();
    result.contours = outEnds.data();
    FT_Stroker_Export(stroker, &result);
    Outline ours;
    short first = 0;
    for (int c = 0; c < result.n_contours; ++c) {
        Contour& contour = ours.AppendContour();
        for (short i = first; i <= result.contours[c]; ++i) {
            const int tag = FT_CURVE_TAG(result.tags[i]);
            contour.AppendPoint(OutlinePoint(int32_t(result.points[i].x), int32_t(result.points[i].y),
                                             tag == FT_CURVE_TAG_ON ? 0 : tag == FT_CURVE_TAG_CONIC ? 1 : 2));
        }
        contour.SetClosed(true);
        first = short(result.contours[c] + 1);
    }
    FT_Stroker_Done(stroker);
    FT_Done_FreeType(library);
    return ours;
}

const Outline& Stroked(CEnvelope& envelope, const std::vector<OutlinePoint>& points, bool closed, const TStroke& pen) {
    Outline path;
    path.AppendContour() = MakeContour(points, closed);
    envelope.Stroke(path, pen, nullptr);
    static Outline copy;
    copy = Outline();
    for (size_t i = 0; i < envelope.ContourCount(); ++i) {
        Contour& c = copy.AppendContour();
        c.AppendContour(envelope.Contour(i));
        c.SetClosed(envelope.Contour(i).Closed());
    }
    return copy;
}

}  // namespace

TEST(PathStroker, ButtSquareAndRoundCapsOfAStraightLine) {
    // A line of width 10 pixels (320 units to each side) from (0, 0) to (100, 0) pixels.
    CEnvelope envelope;
    const std::vector<OutlinePoint> line = {{0, 0}, {6400, 0}};
    const Outline& butt = Stroked(envelope, line, false, Pen(10, TStroke::ButtCap));
    ASSERT_EQ(butt.ContourCount(), 1u);
    EXPECT_TRUE(butt.Contour(0).Closed());
    EXPECT_EQ(PointsOf(butt, 0),
              (std::vector<OutlinePoint>{{0, 320}, {6400, 320}, {6400, -320}, {0, -320}, {0, 320}}));

    const Outline& square = Stroked(envelope, line, false, Pen(10, TStroke::SquareCap));
    EXPECT_EQ(PointsOf(square, 0),
              (std::vector<OutlinePoint>{{-320, 320}, {6720, 320}, {6720, -320}, {-320, -320}, {-320, 320}}));

    // Round caps: a semicircle at each end, bulging outwards.
    const Outline& round = Stroked(envelope, line, false, Pen(10, TStroke::RoundCap));
    ASSERT_EQ(round.ContourCount(), 1u);
    std::vector<OutlinePoint> points = PointsOf(round, 0);
    ASSERT_EQ(points.size(), 2u + 6 + 1 + 6);
    EXPECT_EQ(points[4], OutlinePoint(6720, 0));  // the far end of the end cap
    EXPECT_EQ(points[7], OutlinePoint(6400, -320));
    EXPECT_EQ(points[11], OutlinePoint(-320, 0));
    EXPECT_EQ(points.back(), OutlinePoint(0, 320));
    const double expected = 6400.0 * 640 + M_PI * 320 * 320;
    EXPECT_NEAR(CoveredArea(OrvalisTest::FlattenedPaths(round)), expected, expected * 1e-3);
}

TEST(PathStroker, ClosedSquareGivesOuterAndInnerOutline) {
    CEnvelope envelope;
    const Outline& ring = Stroked(envelope, {{0, 0}, {6400, 0}, {6400, 6400}, {0, 6400}}, true,
                                  Pen(2, TStroke::ButtCap, TStroke::MiterJoin));
    ASSERT_EQ(ring.ContourCount(), 2u);
    EXPECT_TRUE(ring.Contour(0).Closed());
    EXPECT_TRUE(ring.Contour(1).Closed());
    // Both start at the joined corner of the first point; the inside is cut back to where
    // the sides cross, the outside mitred.
    EXPECT_EQ(PointsOf(ring, 0),
              (std::vector<OutlinePoint>{{64, 64}, {6336, 64}, {6336, 6336}, {64, 6336}, {64, 64}}));
    EXPECT_EQ(PointsOf(ring, 1),
              (std::vector<OutlinePoint>{{-64, -64},
                                         {-64, 0},
                                         {-64, 6464},
                                         {0, 6464},
                                         {6464, 6464},
                                         {6464, 6400},
                                         {6464, -64},
                                         {6400, -64},
                                         {-64, -64}}));
    EXPECT_NEAR(CoveredArea(OrvalisTest::FlattenedPaths(ring)), 6528.0 * 6528 - 6272.0 * 6272, 1);
}

TEST(PathStroker, MiterJoinsWithinAndBeyondTheLimit) {
    CEnvelope envelope;
    // A right angle: the miter ratio is sqrt(2), within a limit of 2, so the corner is
    // sharp on the outside.
    const Outline& right = Stroked(envelope, {{0, 0}, {6400, 0}, {6400, 6400}}, false,
                                   Pen(10, TStroke::ButtCap, TStroke::MiterJoin, 2));
    EXPECT_EQ(PointsOf(right, 0), (std::vector<OutlinePoint>{{0, 320},
                                                             {6080, 320},
                                                             {6080, 6400},
                                                             {6720, 6400},
                                                             {6720, -320},
                                                             {6400, -320},
                                                             {0, -320},
                                                             {0, 320}}));
    // A bevel join is drawn exactly as a miter join with the same limit.
    const std::vector<OutlinePoint> mitred = PointsOf(right, 0);
    EXPECT_EQ(PointsOf(Stroked(envelope, {{0, 0}, {6400, 0}, {6400, 6400}}, false,
                               Pen(10, TStroke::ButtCap, TStroke::BevelJoin, 2)),
                       0),
              mitred);

    // Lines meeting at 20 degrees (a ratio of about 5.76): the miter is cut where it
    // reaches limit x width / 2 = 10 pixels from the corner.
    const double angle = 20 * M_PI / 180;
    const OutlinePoint back(int32_t(std::lround(6400 - 6400 * std::cos(angle))), int32_t(std::lround(6400 * std::sin(angle))));
    const Outline& sharp =
        Stroked(envelope, {{0, 0}, {6400, 0}, back}, false, Pen(10, TStroke::ButtCap, TStroke::MiterJoin, 2));
    double farthest = 0;
    for (const OutlinePoint& p : PointsOf(sharp, 0)) {
        if (p.x < 6400) continue;
        farthest = std::max(farthest, std::hypot(p.x - 6400.0, p.y));
    }
    // The cut line lies 640 units out along the bisector; its ends are a little further.
    EXPECT_GT(farthest, 640);
    EXPECT_LT(farthest, 700);
    const TStroke round = Pen(10, TStroke::ButtCap, TStroke::MiterJoin, 10);
    farthest = 0;
    for (const OutlinePoint& p : PointsOf(Stroked(envelope, {{0, 0}, {6400, 0}, back}, false, round), 0))
        if (p.x >= 6400) farthest = std::max(farthest, std::hypot(p.x - 6400.0, p.y));
    EXPECT_NEAR(farthest, 320 / std::sin(angle / 2), 2);  // within a limit of 10: the full miter
}

TEST(PathStroker, ReachBoundsEveryOutline) {
    // Corners from 2 to 150 degrees, stroked 10 and 1000 pixels wide with every cap and join:
    // no point of the flattened outline lies farther from the centre line than Reach
    // says, and the farthest comes within 3 % of it (square caps, miters cut at the limit
    // of a corner of 2 degrees).
    auto distanceToLine = [](double x, double y, const std::vector<OutlinePoint>& line) {
        double best = INFINITY;
        for (size_t i = 1; i < line.size(); ++i) {
            const double ax = line[i - 1].x, ay = line[i - 1].y, dx = line[i].x - ax, dy = line[i].y - ay;
            const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
        }
        return best;
    };
    CEnvelope envelope;
    for (double width : {10.0, 1000.0})
        for (int32_t cap : {TStroke::ButtCap, TStroke::RoundCap, TStroke::SquareCap})
            for (int32_t join : {TStroke::RoundJoin, TStroke::BevelJoin, TStroke::MiterJoin})
                for (double limit : {1.0, 1.5, 4.0}) {
                    const TStroke pen = Pen(width, cap, join, limit);
                    SCOPED_TRACE(testing::Message()
                                 << "width " << width << " cap " << cap << " join " << join << " limit " << limit);
                    const double reach = TPathStroker::Reach(pen) * 64, legs = 640 * width;
                    double farthest = 0;
                    for (double degrees : {2.0, 10.0, 30.0, 60.0, 90.0, 150.0}) {
                        const double angle = degrees * M_PI / 180;
                        const std::vector<OutlinePoint> corner = {
                            {0, 0},
                            {int32_t(legs), 0},
                            {int32_t(std::lround(legs - legs * std::cos(angle))),
                             int32_t(std::lround(legs * std::sin(angle)))}};
                        for (const ClipperLib::Path& contour :
                             OrvalisTest::FlattenedPaths(Stroked(envelope, corner, false, pen)))
                            for (const ClipperLib::IntPoint& p : contour)
                                farthest = std::max(farthest, distanceToLine(double(p.X), double(p.Y), corner));
                    }
                    EXPECT_LE(farthest, reach);
                    EXPECT_GE(farthest, reach * 0.97);
                }
    // Nothing bounds a width that is not a finite number of at least 0, nor a corner cut
    // at a limit below 1.
    EXPECT_EQ(TPathStroker::Reach(Pen(NAN, TStroke::RoundCap)), INFINITY);
    EXPECT_EQ(TPathStroker::Reach(Pen(-1, TStroke::RoundCap)), INFINITY);
    EXPECT_EQ(TPathStroker::Reach(Pen(10, TStroke::ButtCap, TStroke::MiterJoin, 0.5)), INFINITY);
    EXPECT_NEAR(TPathStroker::Reach(Pen(10, TStroke::ButtCap, TStroke::RoundJoin, 0.5)), 5, 0.05);
}

TEST(PathStroker, RepeatedPointsAndCurveStep) {
    CEnvelope envelope;
    const TStroke pen = Pen(3, TStroke::RoundCap);
    const std::vector<OutlinePoint> plain = PointsOf(Stroked(envelope, {{0, 0}, {900, 0}, {900, 700}}, false, pen), 0);
    EXPECT_EQ(PointsOf(Stroked(envelope, {{0, 0}, {900, 0}, {900, 0}, {900, 700}, {900, 700}}, false, pen), 0), plain);

    struct {
        double width;
        int32_t step;
    } steps[] = {// Pens thinner than 0.3 pixel keep its step of 3, so that their curves do not
                 // split down to single 64ths.
                 {0, 3}, {3.4 / 64, 3}, {3.5 / 64, 3}, {0.3, 3}, {0.32, 4}, {1, 15}, {8, 127}, {8.01, 127},
                 {200, 127}};
    for (const auto& s : steps) {
        TPathStroker stroker(envelope, false, Pen(s.width, TStroke::ButtCap));
        EXPECT_EQ(stroker.CurveStep(), s.step) << s.width;
        EXPECT_EQ(stroker.HalfWidth(), s.width * 32);
    }
}

TEST(PathStroker, FarControlPointTakesFewPieces) {
    // A quadratic curve out to 8.9 million pixels and back under a 1-pixel pen: halving it
    // until its legs are a step long took tens of millions of pieces and gigabytes.
    CEnvelope envelope;
    const Outline& stroked =
        Stroked(envelope, {{128, 64}, {568888640, 1280, 1}, {128, 128}}, false, Pen(1, TStroke::RoundCap));
    size_t points = 0;
    int64_t farthest = 0;
    for (size_t i = 0; i < stroked.ContourCount(); ++i)
        for (const OutlinePoint& p : PointsOf(stroked, i)) {
            ++points;
            farthest = std::max<int64_t>(farthest, p.x);
        }
    EXPECT_LT(points, 20000u);
    EXPECT_GT(farthest, 284000000);  // the curve's tip lies halfway to its control point
}

TEST(PathStroker, BadPensAndOffsetsOutsideInt32) {
    CEnvelope envelope;
    Outline line;
    line.AppendContour() = MakeContour({{0, 0}, {1000, 0}}, false);
    for (double width : {double(NAN), double(INFINITY), -1.0}) {
        EXPECT_EQ(CodeOf([&] { envelope.Stroke(line, Pen(width, TStroke::RoundCap), nullptr); }),
                  ErrorCode::InvalidArgument)
            << width;
    }
    EXPECT_EQ(CodeOf([&] { envelope.Stroke(line, Pen(2, TStroke::RoundCap, TStroke::MiterJoin, NAN), nullptr); }),
              ErrorCode::InvalidArgument);
    Outline far;
    far.AppendContour() = MakeContour({{INT32_MAX - 100, 0}, {INT32_MAX - 100, 1000}}, false);
    EXPECT_EQ(CodeOf([&] { envelope.Stroke(far, Pen(10, TStroke::SquareCap), nullptr); }), ErrorCode::Overflow);
    EXPECT_EQ(CodeOf([&] { envelope.Stroke(line, Pen(1e12, TStroke::ButtCap), nullptr); }), ErrorCode::Overflow);
    // The envelope is still usable afterwards.
    envelope.Stroke(line, Pen(1, TStroke::ButtCap), nullptr);
    EXPECT_EQ(envelope.ContourCount(), 1u);
}

TEST(PathStroker, CoverageAgreesWithFreeTypeStroker) {
    // Lines, turns and curves (quadratic and cubic, closed and open) stroked with each
    // cap and join by both strokers. The outlines differ in how arcs and offset curves are
    // approximated. The area covered by only one of them, divided by the outline's length,
    // is the mean distance between the two outlines: below 4 units (1/16 pixel) for lines
    // and quadratic curves; cubic pieces are offset once no two legs of their control
    // polygon turn by more than a right angle, which leaves up to 3/8 pixel (24 units)
    // on a quarter circle drawn as one cubic under a 25-pixel pen.
    struct Case {
        const char* name;
        std::vector<OutlinePoint> points;
        bool closed;
        double tolerance;
    } cases[] = {
        {"polyline", {{0, 0}, {6400, 0}, {6400, 6400}, {12800, 3200}}, false, 4},
        {"zigzag", {{0, 0}, {2000, 3000}, {4000, 0}, {6000, 3000}}, false, 4},
        {"triangle", {{0, 0}, {9000, 0}, {4500, 7000}}, true, 4},
        {"quadratic arch", {{0, 0}, {3200, 6400, 1}, {6400, 0}}, false, 4},
        {"long shallow quadratic", {{0, 0}, {320000, 12800, 1}, {640000, 0}}, false, 4},
        {"circle of quadratics",
         {{6400, 0}, {6400, 6400, 1}, {0, 6400}, {-6400, 6400, 1}, {-6400, 0}, {-6400, -6400, 1}, {0, -6400},
          {6400, -6400, 1}},
         true, 4},
        {"cubic arc", {{0, 0}, {0, 3500, 2}, {2900, 6400, 2}, {6400, 6400}, {9000, 6400}}, false, 24},
        {"cubic S", {{0, 0}, {3000, 6000, 2}, {6000, -6000, 2}, {9000, 0}}, false, 16},
    };
    CEnvelope envelope;
    for (const Case& c : cases) {
        for (double width : {4.0, 25.0}) {
            for (int32_t cap : {TStroke::ButtCap, TStroke::RoundCap, TStroke::SquareCap}) {
                for (int32_t join : {TStroke::RoundJoin, TStroke::MiterJoin}) {
                    const TStroke pen = Pen(width, cap, join, 4);
                    const ClipperLib::Paths ours = OrvalisTest::FlattenedPaths(Stroked(envelope, c.points, c.closed, pen));
                    const ClipperLib::Paths theirs = OrvalisTest::FlattenedPaths(FreeTypeStroke(c.points, c.closed, pen));
                    double length = 0;
                    for (const ClipperLib::Path& p : theirs)
                        for (size_t i = 0; i < p.size(); ++i) {
                            const ClipperLib::IntPoint& a = p[i];
                            const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
                            length += std::hypot(double(b.X - a.X), double(b.Y - a.Y));
                        }
                    const double mean = DifferenceArea(ours, theirs) / length;
                    EXPECT_LT(mean, c.tolerance) << c.name << " width " << width << " cap " << cap << " join " << join;
                }
            }
        }
    }
}

// Curves of open contours that cross the clip rectangle are stroked where they show as they
// are stroked whole: the outline with the clip and the outline without it cover the same area
// inside the rectangle shrunk by the pen's reach, with round and miter joins, for curves
// that cut a corner, leave an edge and come back, and reach 2^24 units (262,144 pixels) out,
// each in a few hundred outline points at most. Cut at the rectangle first, the curves'
// pieces were offset otherwise, up to 3/8 pixel apart for a cubic. So are lines: a line leading
// into a cubic round the corner, whose join bent the cubic's side where the line was whole; a
// line turning gently inside, reaching 2^21 pixels out, whose turn was joined otherwise where
// its legs were cut short; and one that leaves the rectangle by one edge and comes back by
// another, whose sides ran on across the rectangle from where it left to where it came back.
// (The outline's lines are cut at the rectangle in whole units, each end within half a unit of
// the line: an area of 4 pixels is allowed for lines that cross it.)
TEST(PathStroker, ClippedCurvesShowAsTheyDoWhole) {
    const Rect clip(0, 0, 64 * 400, 64 * 400);
    const std::vector<OutlinePoint> curves[] = {
        {{-6000, 24000}, {-6000, 4000, 2}, {4000, -6000, 2}, {24000, -6000}},
        {{5000, 8000}, {9000, -20000, 2}, {17000, -20000, 2}, {21000, 8000}, {40000, 9000, 1}, {12000, 30000}},
        {{-16777216, 40000}, {12800, -10000, 1}, {16777216, 40000}},
        {{-30000, 60000}, {-3000, 26000}, {-3000, 4000, 2}, {4000, -3000, 2}, {26000, -3000}},
        {{-134217728, 94000000}, {3000, 12000}, {94000000, -134217728}},
        {{19200, 6400},
         {27500, -640},
         {27500, -19200},
         {-19200, -19200},
         {-19200, 27500},
         {-640, 27500},
         {6400, 19200}},
    };
    for (const std::vector<OutlinePoint>& points : curves) {
        for (const int32_t join : {TStroke::RoundJoin, TStroke::MiterJoin}) {
            const TStroke pen = Pen(6, TStroke::RoundCap, join, 4);
            Outline path;
            path.AppendContour() = MakeContour(points, false);
            CEnvelope clipped, whole;
            clipped.Stroke(path, pen, &clip);
            whole.Stroke(path, pen, nullptr);
            const int64_t inset = int64_t(std::ceil(TPathStroker::Reach(pen) * 64));
            const ClipperLib::Path shown = {{clip.minX + inset, clip.minY + inset},
                                            {clip.maxX - inset, clip.minY + inset},
                                            {clip.maxX - inset, clip.maxY - inset},
                                            {clip.minX + inset, clip.maxY - inset}};
            auto inside = [&](const CEnvelope& envelope) {
                Outline copy;
                for (size_t i = 0; i < envelope.ContourCount(); ++i) {
                    Contour& c = copy.AppendContour();
                    c.AppendContour(envelope.Contour(i));
                    c.SetClosed(true);
                }
                ClipperLib::Clipper clipper;
                clipper.AddPaths(OrvalisTest::FlattenedPaths(copy), ClipperLib::ptSubject, true);
                clipper.AddPath(shown, ClipperLib::ptClip, true);
                ClipperLib::Paths solution;
                clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                return solution;
            };
            const ClipperLib::Paths a = inside(clipped), b = inside(whole);
            EXPECT_GT(CoveredArea(b), 64.0 * 64 * 6 * 20) << points.size() << " join " << join;
            bool lines = false;
            for (size_t i = 1; i < points.size(); ++i)
                lines = lines || (points[i].type == 0 && points[i - 1].type == 0);
            EXPECT_LT(DifferenceArea(a, b), 64.0 * 64 * (lines ? 4 : 1)) << points.size() << " join " << join;
            size_t outlinePoints = 0, wholePoints = 0;
            for (size_t i = 0; i < clipped.ContourCount(); ++i) outlinePoints += clipped.Contour(i).PointCount();
            for (size_t i = 0; i < whole.ContourCount(); ++i) wholePoints += whole.Contour(i).PointCount();
            EXPECT_LT(outlinePoints, 1000u) << points.size() << " join " << join << " whole " << wholePoints;
        }
    }
}
