// The perspective context over a target that records what reaches it: projected fills,
// rectangles and bitmaps, paths reaching behind the camera, projection switched off and
// the drawing state handed on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../support/ResultCode.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/GraphicsContextTransformer.h"
#include "graphics/PerspectiveGraphicsContext.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

class Target : public GraphicsContext {
public:
    Target() : GraphicsContext(nullptr, Rect(0, 0, 640, 480), std::make_unique<OrvalisCore::Bitmap>()) {}

    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const Point& p) override {
        bitmaps.push_back(p);
        return 0;
    }
    int32_t FillPath(const MPath& path) override {
        fills.push_back(Outline(path));
        colors.push_back(Color());
        return 0;
    }
    int32_t FillRect(const Rect& r) override {
        rects.push_back(r);
        return 0;
    }
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 0; }
    int32_t Clear() override {
        ++clears;
        return 0;
    }

    std::vector<Outline> fills;
    std::vector<TColor> colors;
    std::vector<Rect> rects;
    std::vector<Point> bitmaps;
    int clears = 0;
};

// Looking north from (320, 600), 100 pixels up, 30 degrees down from level.
TPerspectiveCamera NorthCamera() {
    TPerspectiveCamera c;
    c.x = 320, c.y = 600, c.z = 100;
    c.azimuth = 0, c.declination = 30, c.fieldOfView = 60;
    c.viewport = RectFP(0, 0, 640, 480);
    return c;
}

Contour Square26_6(double x0, double y0, double x1, double y1) {
    Contour c;
    c.SetClosed(true);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        c.AppendPoint(OutlinePoint(int32_t(x * 64), int32_t(y * 64)));
    return c;
}

}  // namespace

TEST(PerspectiveGraphicsContext, ProjectsPointsAsItsCamera) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    EXPECT_TRUE(context.IsPerspective());
    EXPECT_EQ(context.Bitmap(), nullptr);  // even though the target has one
    ASSERT_NE(target.Bitmap(), nullptr);

    // A ground point ahead, in pixels and in 26.6.
    double x = 300, y = 300, z = 0;
    ASSERT_EQ(context.Transform().Project(x, y, z), 0);
    Point2<double> p(300, 300);
    EXPECT_EQ(context.ProjectPoint(p, 0), 0);
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    Point2<double> q(300 * 64, 300 * 64);
    EXPECT_EQ(context.ProjectPoint(q, 6), 0);
    EXPECT_NEAR(q.x, x * 64, 1e-6);
    EXPECT_NEAR(q.y, y * 64, 1e-6);

    // And back to the ground.
    context.UnprojectPoint(p, 0);
    EXPECT_NEAR(p.x, 300, 1e-6);
    EXPECT_NEAR(p.y, 300, 1e-6);
    EXPECT_EQ(context.UnprojectPoint(q, 6), 0);
    EXPECT_NEAR(q.x, 300 * 64, 1e-4);
    EXPECT_NEAR(q.y, 300 * 64, 1e-4);
    // The top of the screen is the horizon: above it no ground is seen, 13 and the point left.
    for (const auto& [sky, bits] : {std::pair{Point2<double>(320, -10), 0}, {Point2<double>(100 * 64, -64), 6}}) {
        Point2<double> point = sky;
        EXPECT_EQ(context.UnprojectPoint(point, bits), 13);
        EXPECT_EQ(point, sky);
    }
    Point2<double> below(320, 10);
    EXPECT_EQ(context.UnprojectPoint(below, 0), 0);
    EXPECT_LT(below.y, -1000);

    // Behind the camera (south of it): 6, the point left as it was.
    Point2<double> behind(320, 700);
    EXPECT_EQ(context.ProjectPoint(behind, 0), 6);
    EXPECT_EQ(behind, Point2<double>(320, 700));
    Point whole(320, 700);
    EXPECT_EQ(context.ProjectIntPoint(whole, 0), 6);
    double bx = 320, by = 700, bz = 0;
    EXPECT_EQ(context.ProjectPoint3D(bx, by, bz), 6);

    // The transformer of paths gives the context's codes.
    TGraphicsContextTransformer transformer(context);
    Point ahead(300 * 64, 300 * 64), back(320 * 64, 700 * 64);
    EXPECT_EQ(transformer.Transform(ahead, 6), 0);
    EXPECT_EQ(ahead, Point(Round(x * 64), Round(y * 64)));
    EXPECT_EQ(transformer.Transform(back, 6), 6);
}

TEST(PerspectiveGraphicsContext, VisibleAreaIsTheGroundOnTheTarget) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    const Rect area = context.Bounds();
    ASSERT_FALSE(area.IsEmpty());
    // Looking north: the area lies north of the camera and reaches far towards the horizon.
    EXPECT_LT(area.maxY, 600);
    EXPECT_LT(area.minY, -10000);
    // The bottom screen corners lie on its near edge.
    for (Point2<double> corner : {Point2<double>(0, 480), Point2<double>(640, 480)}) {
        context.UnprojectPoint(corner, 0);
        EXPECT_GE(corner.x, area.minX);
        EXPECT_LE(corner.x, area.maxX);
        EXPECT_NEAR(corner.y, area.maxY, 1.0);
    }
    const Rect& fine = context.VisibleArea26_6();
    EXPECT_EQ(fine.minX, std::max<int64_t>(INT32_MIN, int64_t(area.minX) * 64));  // saturated
    EXPECT_NEAR(fine.maxY, area.maxY * 64.0, 64);

    // Looking up, no ground is seen.
    TPerspectiveCamera up = NorthCamera();
    up.declination = -60;
    CPerspectiveGraphicsContext sky(target, up);
    EXPECT_TRUE(sky.Bounds().IsEmpty());
}

TEST(PerspectiveGraphicsContext, FillsProjectedPaths) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    context.SetColor(0xFF0000FF);
    ASSERT_EQ(context.FillPath(Square26_6(300, 300, 340, 340)), 0);
    ASSERT_EQ(target.fills.size(), 1u);
    EXPECT_EQ(target.colors[0], TColor(0xFF0000FF));  // the state went with it
    const ContourView drawn = target.fills[0].Contour(0);
    ASSERT_EQ(drawn.PointCount(), 4u);
    const Contour square = Square26_6(300, 300, 340, 340);
    for (size_t i = 0; i < 4; ++i) {
        Point p(square.Point(i).x, square.Point(i).y);
        ASSERT_EQ(context.ProjectIntPoint(p, 6), 0);
        EXPECT_EQ(drawn.Point(i).x, p.x);
        EXPECT_EQ(drawn.Point(i).y, p.y);
    }

    // A square reaching behind the camera is cut to the visible area first: every point
    // drawn lies on the screen side of the near plane, none is dropped silently.
    ASSERT_EQ(context.FillPath(Square26_6(280, 400, 360, 800)), 0);
    ASSERT_EQ(target.fills.size(), 2u);
    ASSERT_EQ(target.fills[1].ContourCount(), 1u);
    const ContourView cut = target.fills[1].Contour(0);
    EXPECT_GE(cut.PointCount(), 4u);
    for (size_t i = 0; i < cut.PointCount(); ++i) {
        Point2<double> back(cut.Point(i).x, cut.Point(i).y);
        context.UnprojectPoint(back, 6);
        EXPECT_LE(back.y, context.VisibleArea26_6().maxY + 64) << i;
    }

    // Wholly behind the camera and outside the visible area: nothing, and no error.
    ASSERT_EQ(context.FillPath(Square26_6(300, 700, 340, 740)), 0);
    EXPECT_EQ(target.fills.size(), 2u);
}

TEST(PerspectiveGraphicsContext, RectanglesAndBitmaps) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    ASSERT_EQ(context.FillRect(Rect(300, 300, 340, 340)), 0);
    ASSERT_EQ(target.fills.size(), 1u);
    EXPECT_TRUE(target.rects.empty());
    EXPECT_EQ(target.fills[0].Contour(0).PointCount(), 4u);
    EXPECT_TRUE(target.fills[0].Contour(0).Closed());
    // A corner behind the camera: 6, nothing drawn.
    EXPECT_EQ(context.FillRect(Rect(300, 500, 340, 700)), 6);
    EXPECT_EQ(target.fills.size(), 1u);

    const OrvalisCore::Bitmap icon(OrvalisCore::Bitmap::kAlpha8, 4, 4, 0);
    ASSERT_EQ(context.DrawBitmap(icon, Point(300, 300)), 0);
    Point at(300, 300);
    ASSERT_EQ(context.ProjectIntPoint(at, 0), 0);
    ASSERT_EQ(target.bitmaps.size(), 1u);
    EXPECT_EQ(target.bitmaps[0], at);
    // Behind the camera the bitmap is skipped without an error.
    EXPECT_EQ(context.DrawBitmap(icon, Point(320, 700)), 0);
    EXPECT_EQ(target.bitmaps.size(), 1u);

    EXPECT_EQ(context.Clear(), 0);
    EXPECT_EQ(target.clears, 1);
}

TEST(PerspectiveGraphicsContext, ProjectionOffPassesEverythingUnchanged) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    EXPECT_TRUE(context.EnablePerspective(false));
    EXPECT_FALSE(context.EnablePerspective(false));
    Point2<double> p(320, 700);
    EXPECT_EQ(context.ProjectPoint(p, 0), 0);
    EXPECT_EQ(p, Point2<double>(320, 700));
    context.UnprojectPoint(p, 6);
    EXPECT_EQ(p, Point2<double>(320, 700));

    ASSERT_EQ(context.FillRect(Rect(-5, 500, 40, 900)), 0);
    ASSERT_EQ(target.rects.size(), 1u);
    EXPECT_EQ(target.rects[0], Rect(-5, 500, 40, 900));
    const Contour square = Square26_6(300, 700, 340, 740);
    ASSERT_EQ(context.FillPath(square), 0);
    ASSERT_EQ(target.fills.size(), 1u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(target.fills[0].Contour(0).Point(i), square.Point(i));
    ASSERT_EQ(context.DrawBitmap(OrvalisCore::Bitmap(OrvalisCore::Bitmap::kAlpha8, 2, 2, 0), Point(320, 700)), 0);
    EXPECT_EQ(target.bitmaps.back(), Point(320, 700));

    EXPECT_FALSE(context.EnablePerspective(true));
    EXPECT_EQ(context.FillRect(Rect(-5, 500, 40, 900)), 6);
}

TEST(PerspectiveGraphicsContext, ClipIsNotCutToTheBoundsButTheTargetCutsItsOwn) {
    Target target;
    CPerspectiveGraphicsContext context(target, NorthCamera());
    context.SetClip(Rect(-1000, -1000, 5000, 5000));
    EXPECT_EQ(context.Clip(), Rect(-1000, -1000, 5000, 5000));
    ASSERT_EQ(context.FillPath(Square26_6(300, 300, 340, 340)), 0);
    EXPECT_EQ(target.Clip(), Rect(0, 0, 640, 480));
}

TEST(PerspectiveGraphicsContext, CameraErrorsAreThrownAtConstruction) {
    Target target;
    TPerspectiveCamera c = NorthCamera();
    c.fieldOfView = 0;
    EXPECT_EQ(CodeOf([&] { CPerspectiveGraphicsContext context(target, c); }), 15u);
    c = NorthCamera();
    c.z = NAN;
    EXPECT_EQ(CodeOf([&] { CPerspectiveGraphicsContext context(target, c); }), 15u);
}

TEST(PerspectiveGraphicsContext, DrawsIntoAColourContext) {
    // Straight down from 500 pixels with a field of view of 90 degrees, the ground 500
    // pixels each way fills the screen: a ground square of 250 each way around the point
    // below lands on the middle half of the screen in each direction.
    C32BitColorBitmapGraphicsContext screen(nullptr, 640, 480);
    TPerspectiveCamera camera;
    camera.x = 320, camera.y = 240, camera.z = 500;
    camera.declination = 90, camera.fieldOfView = 90;
    camera.viewport = RectFP(0, 0, 640, 480);
    CPerspectiveGraphicsContext context(screen, camera);
    // floor and ceil of the unprojected corners, which may lie a rounding error outside.
    const Rect area = context.Bounds();
    EXPECT_NEAR(area.minX, -180, 1);
    EXPECT_NEAR(area.minY, -260, 1);
    EXPECT_NEAR(area.maxX, 820, 1);
    EXPECT_NEAR(area.maxY, 740, 1);
    context.SetColor(0xFF0000FF);
    ASSERT_EQ(context.FillRect(Rect(70, -10, 570, 490)), 0);
    auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* p = screen.Bitmap()->Row(uint32_t(y)) + 4 * x;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    for (auto [x, y, drawn] : {std::tuple{161, 121, true}, {479, 359, true}, {320, 240, true}, {159, 240, false},
                               {481, 240, false}, {320, 119, false}, {320, 361, false}})
        EXPECT_EQ(pixel(x, y), drawn ? 0xFF0000FFu : 0u) << x << "," << y;
}
