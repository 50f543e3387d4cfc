// Conversions of whole contours in place: map units to integer degrees and back, and map
// coordinates to display units with thinning.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/Result.h"
#include "geometry/Path.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "geometry/ViewTransform.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;

namespace {

// A contour that stores plain points.
using PlainPoints = std::vector<Point>;

class PointContour final : public ContourBase<Point> {
public:
    explicit PointContour(PlainPoints points) { iPoints = std::move(points); }
    bool MayHaveCurves() const override { return false; }
    void AppendPoint(const OutlinePoint& p) override { iPoints.push_back(p.ToPoint()); }
    OutlinePoint* OutlinePointData() override { return nullptr; }
    OrvalisCore::Point* PointData() override { return iPoints.data(); }
    const PlainPoints& Points() const { return iPoints; }
};

Contour OutlineContour(const std::vector<OutlinePoint>& points) {
    Contour c;
    c.SetSize(points.size());
    for (size_t i = 0; i < points.size(); ++i) c.SetPoint(i, points[i]);
    return c;
}

std::vector<OutlinePoint> PointsOf(const MContour& c) {
    std::vector<OutlinePoint> points;
    for (size_t i = 0; i < c.PointCount(); ++i) points.push_back(c.Point(i));
    return points;
}

using OrvalisTest::CodeOf;

}  // namespace

TEST(ContourConversion, ProjectionRoundTrip) {
    const Projection p(TProjectionUnits{0, 5}, Text(kWebMercatorDefinition));
    const std::vector<OutlinePoint> map = {{0, 0}, {320000, 3200000, PointType::Cubic}, {-640000, 1000}};
    Contour c = OutlineContour(map);
    p.MapContourToIntDegrees(c);
    ASSERT_EQ(c.PointCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        Point expected;
        p.MapPointToIntDegrees(map[i].ToPoint(), expected);
        EXPECT_EQ(c.Point(i), OutlinePoint(expected, map[i].type));
    }
    p.IntDegreesToMapContour(c);
    ASSERT_EQ(c.PointCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.Point(i).x, map[i].x, 28);  // half an integer degree unit (1.7 m)
        EXPECT_NEAR(c.Point(i).y, map[i].y, 28);
        EXPECT_EQ(c.Point(i).type, map[i].type);
    }

    // Points that come out equal to the last kept point are dropped, point types counted.
    // With degree shift 7 an integer degree unit is about 1.3 cm.
    const Projection fine(TProjectionUnits{7, 0}, Text(kWebMercatorDefinition));
    Contour same = OutlineContour({{10, 10}, {10, 10}, {10, 11}, {10, 11, PointType::Quadratic}, {10, 10}});
    fine.IntDegreesToMapContour(same);
    EXPECT_EQ(PointsOf(same), (std::vector<OutlinePoint>{{0, 0}, {0, 0, PointType::Quadratic}, {0, 0}}));
    PointContour plain({{10, 10}, {11, 10}, {1000, 1000}, {10, 11}, {12, 12}});
    fine.IntDegreesToMapContour(plain);
    EXPECT_EQ(plain.Points(), (PlainPoints{{0, 0}, {13, 13}, {0, 0}}));
    PointContour single({{10, 10}, {11, 10}, {12, 12}});
    fine.IntDegreesToMapContour(single);
    EXPECT_EQ(single.Points(), (PlainPoints{{0, 0}}));

    // A failure leaves the points before the failing one converted.
    PointContour partial({{65536 * 128, 0}, {0, 90 * 65536 * 128}, {65536, 0}});
    EXPECT_EQ(CodeOf([&] { fine.IntDegreesToMapContour(partial); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(partial.Points()[0], Point(111319, 0));
    EXPECT_EQ(partial.Points()[2], Point(65536, 0));
    PointContour empty({});
    fine.IntDegreesToMapContour(empty);
    fine.MapContourToIntDegrees(empty);
    EXPECT_EQ(empty.PointCount(), 0u);
}

TEST(ContourConversion, ViewTransformThinning) {
    // Step 1: every point is transformed and rounded.
    const TAffineTransform fine(2, 0, 0, -2, 0.5, 0);
    TViewTransform v(5, &fine);
    ASSERT_EQ(v.PointStep(), 1);
    Contour c = OutlineContour({{0, 0}, {-1, 3, PointType::Cubic}, {4, 4}});
    v.TransformContour(c);
    EXPECT_EQ(PointsOf(c), (std::vector<OutlinePoint>{{1, 0}, {-2, -6, PointType::Cubic}, {9, -8}}));

    // Step 3 on an open line keeps (0, 0), (3, 3) and the last point.
    const TAffineTransform step3(2.0 / 3, 0, 0, 2.0 / 3, 0, 0);
    TViewTransform u(5, &step3);
    ASSERT_EQ(u.PointStep(), 3);
    PointContour line({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    u.TransformContour(line);
    EXPECT_EQ(line.Points(), (PlainPoints{{0, 0}, {2, 2}, {2, 2}}));  // truncated: 3 * 2/3 = 2, 4 * 2/3 = 2.67

    // Control points and the points after them are never dropped.
    const TAffineTransform coarse(0.5, 0, 0, 0.5, 0, 0);
    TViewTransform w(5, &coarse);  // pixel length 32 * 0.5 / 64 = 0.25
    ASSERT_EQ(w.PointStep(), 4);
    Contour curve =
        OutlineContour({{0, 0}, {1, 0, PointType::Cubic}, {2, 0, PointType::Cubic}, {3, 0}, {4, 1}, {8, 1}, {9, 1}});
    w.TransformContour(curve);
    EXPECT_EQ(PointsOf(curve),
              (std::vector<OutlinePoint>{
                  {0, 0}, {0, 0, PointType::Cubic}, {1, 0, PointType::Cubic}, {1, 0}, {4, 0}, {4, 0}}));

    // Negative coordinates truncate toward zero.
    PointContour negative({{-9, -9}, {-1, -1}});
    w.TransformContour(negative);
    EXPECT_EQ(negative.Points(), (PlainPoints{{-4, -4}, {0, 0}}));
}
