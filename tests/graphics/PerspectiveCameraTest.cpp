// The camera chain checked against GLM, which builds the same matrices from its own
// translate, rotate, scale and perspective functions; projection back to the ground and
// the visible area checked against geometry worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "base/Result.h"
#include "graphics/PerspectiveCamera.h"

using namespace OrvalisCore;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Each step applied after the ones before it: GLM's functions multiply on the right, so
// the step's own matrix goes on the left here.
struct GlmChain {
    glm::dmat4 m{1.0};
    void Then(const glm::dmat4& step) { m = step * m; }
};

struct GlmCamera {
    glm::dmat4 view;
    glm::dmat4 projection;
};

GlmCamera BuildWithGlm(const TPerspectiveCamera& c) {
    const glm::dmat4 one(1.0);
    GlmChain chain;
    if (c.flipY) chain.Then(glm::scale(one, glm::dvec3(1, -1, 1)));
    chain.Then(glm::translate(one, glm::dvec3(-c.x, -c.y, -c.z)));
    chain.Then(glm::rotate(one, -std::numbers::pi / 2, glm::dvec3(1, 0, 0)));
    chain.Then(glm::rotate(one, std::clamp(c.azimuth, 0.0, 360.0) * kDegree, glm::dvec3(0, 1, 0)));
    chain.Then(glm::rotate(one, -std::clamp(c.declination, -90.0, 90.0) * kDegree, glm::dvec3(1, 0, 0)));
    chain.Then(glm::rotate(one, c.rotation * kDegree, glm::dvec3(0, 0, 1)));
    GlmCamera out;
    out.view = chain.m;
    const double w = c.viewport.maxX - c.viewport.minX, h = c.viewport.maxY - c.viewport.minY;
    chain.Then(glm::scale(one, glm::dvec3(1, 1, -1)));
    chain.Then(glm::perspective(c.fieldOfView * kDegree, 1.0, 1.0, 10 * std::max(w, h)));
    chain.Then(glm::scale(one, glm::dvec3(1, -1, 1)));
    chain.Then(glm::translate(one, glm::dvec3(1, 1, 1)));
    chain.Then(glm::scale(one, glm::dvec3(w / 2, h / 2, 0.5)));
    chain.Then(glm::translate(one, glm::dvec3(c.viewport.minX, c.viewport.minY, 0)));
    out.projection = chain.m;
    return out;
}

TPerspectiveCamera Camera(double x, double y, double z, double azimuth, double declination, double rotation,
                          double fov, bool flip = false) {
    TPerspectiveCamera c;
    c.x = x, c.y = y, c.z = z;
    c.azimuth = azimuth, c.declination = declination, c.rotation = rotation, c.fieldOfView = fov;
    c.viewport = RectFP(10, 20, 650, 500);
    c.flipY = flip;
    return c;
}

void ExpectRelativelyNear(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

const TPerspectiveCamera kCameras[] = {
    Camera(320, 240, 500, 0, 90, 0, 60),     // straight down
    Camera(320, 900, 150, 0, 35, 0, 60),     // looking north, tilted
    Camera(-4000, 2500, 80, 123.5, 20, 0, 75),
    Camera(1e6, -3e5, 2000, 271, 60, 17, 45, true),
    Camera(0, 0, 10, 359, 5, -30, 120),
    Camera(50, 50, 300, 400, -100, 0, 90),   // clamped to 360 and -90: looking up
};

}  // namespace

TEST(PerspectiveCamera, ProjectsAsGlmDoes) {
    for (const TPerspectiveCamera& c : kCameras) {
        const TPerspectiveTransform t(c);
        const GlmCamera glm = BuildWithGlm(c);
        int projected = 0, behind = 0;
        for (double gx = -6000; gx <= 6000; gx += 750)
            for (double gy = -6000; gy <= 6000; gy += 750)
                for (double gz : {0.0, 40.0}) {
                    // A flipped camera stands at (x, -y) of the plane.
                    const double px = c.x + gx, py = (c.flipY ? -c.y : c.y) + gy;
                    const glm::dvec4 inCamera = glm.view * glm::dvec4(px, py, gz, 1);
                    double x = px, y = py, z = gz;
                    const int32_t code = t.Project(x, y, z);
                    if (inCamera.z < 1) {
                        EXPECT_EQ(code, 6);
                        EXPECT_EQ(x, px);  // left as it was
                        ++behind;
                        continue;
                    }
                    ASSERT_EQ(code, 0);
                    const glm::dvec4 s = glm.projection * glm::dvec4(px, py, gz, 1);
                    ExpectRelativelyNear(x, s.x / s.w, "x");
                    ExpectRelativelyNear(y, s.y / s.w, "y");
                    ExpectRelativelyNear(z, s.z / s.w, "z");
                    ++projected;
                }
        if (c.declination > -90) {
            EXPECT_GT(projected, 0);
        }
        if (c.declination < 90) {
            EXPECT_GT(behind, 0);
        }
    }
}

TEST(PerspectiveCamera, UnprojectGivesBackTheGroundPoint) {
    for (const TPerspectiveCamera& c : kCameras) {
        const TPerspectiveTransform t(c);
        for (double gx = -3000; gx <= 3000; gx += 500)
            for (double gy = -3000; gy <= 3000; gy += 500) {
                double x = c.x + gx, y = c.y + gy, z = 0;
                if (t.Project(x, y, z) != 0) continue;
                const Point2<double> back = t.Unproject({x, y});
                EXPECT_NEAR(back.x, c.x + gx, 1e-6 * std::max(1.0, std::fabs(c.x + gx)));
                EXPECT_NEAR(back.y, c.y + gy, 1e-6 * std::max(1.0, std::fabs(c.y + gy)));
            }
    }
}

// The sight line through a screen point, from the camera through its far-plane point as
// GLM's inverse matrices give them, meets the ground ahead when it runs towards the plane.
TEST(PerspectiveCamera, SeesGroundWhereTheSightLineRunsToTheGround) {
    for (const TPerspectiveCamera& c : kCameras) {
        const TPerspectiveTransform t(c);
        const GlmCamera glm = BuildWithGlm(c);
        const glm::dvec4 eye = glm::inverse(glm.view) * glm::dvec4(0, 0, 0, 1);
        int seen = 0, unseen = 0;
        for (double sx = -200; sx <= 900; sx += 55)
            for (double sy = -300; sy <= 800; sy += 55) {
                const glm::dvec4 far = glm::inverse(glm.projection) * glm::dvec4(sx, sy, 1, 1);
                const double farZ = far.z / far.w;
                const bool reference = eye.z > 0 ? farZ < eye.z : farZ > eye.z;
                EXPECT_EQ(t.SeesGround({sx, sy}), reference) << sx << ", " << sy;
                ++(reference ? seen : unseen);
            }
        // Straight down sees ground everywhere, looking up nowhere; the low cameras see
        // their horizon.
        if (c.declination == 90) {
            EXPECT_EQ(unseen, 0);
        }
        if (c.declination < 0) {
            EXPECT_EQ(seen, 0);
        }
        if (c.declination > 0 && c.declination < 40) {
            EXPECT_GT(seen, 0);
            EXPECT_GT(unseen, 0);
        }
    }
}

TEST(PerspectiveCamera, AnglesAreClamped) {
    const TPerspectiveTransform clamped(Camera(50, 50, 300, 400, -100, 0, 90));
    const TPerspectiveTransform limits(Camera(50, 50, 300, 360, -90, 0, 90));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(clamped.Projection().m[i][j], limits.Projection().m[i][j]);
            EXPECT_EQ(clamped.View().m[i][j], limits.View().m[i][j]);
        }
}

TEST(PerspectiveCamera, BadValuesGive15) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* what;
        TPerspectiveCamera camera;
    } cases[] = {
        {"field of view 0", Camera(0, 0, 100, 0, 45, 0, 0)},
        {"field of view above 180", Camera(0, 0, 100, 0, 45, 0, 180.0001)},
        {"negative field of view", Camera(0, 0, 100, 0, 45, 0, -30)},
        {"NaN height", Camera(0, 0, nan, 0, 45, 0, 60)},
        {"infinite x", Camera(inf, 0, 100, 0, 45, 0, 60)},
        {"NaN azimuth", Camera(0, 0, 100, nan, 45, 0, 60)},
        {"NaN declination", Camera(0, 0, 100, 0, nan, 0, 60)},
        {"infinite rotation", Camera(0, 0, 100, 0, 45, -inf, 60)},
    };
    for (const Case& c : cases) {
        try {
            TPerspectiveTransform t(c.camera);
            ADD_FAILURE() << c.what;
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), 15u) << c.what;
        }
    }
    TPerspectiveCamera viewport = Camera(0, 0, 100, 0, 45, 0, 60);
    viewport.viewport.maxX = nan;
    EXPECT_THROW(TPerspectiveTransform{viewport}, Result);
    // A field of view of exactly 180 degrees still makes a camera.
    EXPECT_NO_THROW(TPerspectiveTransform(Camera(0, 0, 100, 0, 45, 0, 180)));
}

TEST(PerspectiveCamera, StraightDownSeesASquareOfHeightTimesTanHalfTheFieldOfView) {
    // Looking straight down from 500 pixels with 90 degrees, the ground seen is 500 pixels
    // each way from the point below: aspect 1 whatever the viewport's shape.
    TPerspectiveCamera c = Camera(320, 240, 500, 0, 90, 0, 90);
    const TPerspectiveTransform t(c);
    const RectFP ground = t.VisibleGround(Rect(10, 20, 650, 500));
    EXPECT_NEAR(ground.minX, 320 - 500, 1e-6);
    EXPECT_NEAR(ground.maxX, 320 + 500, 1e-6);
    EXPECT_NEAR(ground.minY, 240 - 500, 1e-6);
    EXPECT_NEAR(ground.maxY, 240 + 500, 1e-6);
    // Only part of the screen: the ground under it.
    const RectFP left = t.VisibleGround(Rect(10, 20, 330, 500));
    EXPECT_NEAR(left.minX, -180, 1e-6);
    EXPECT_NEAR(left.maxX, 320, 1e-6);
    EXPECT_NEAR(left.minY, -260, 1e-6);
    EXPECT_NEAR(left.maxY, 740, 1e-6);
}

TEST(PerspectiveCamera, VisibleGroundHoldsEveryScreenPointThatShowsGround) {
    for (const TPerspectiveCamera& c : kCameras) {
        const TPerspectiveTransform t(c);
        const Rect screen(10, 20, 650, 500);
        const RectFP ground = t.VisibleGround(screen);
        bool any = false;
        for (int sx = screen.minX; sx <= screen.maxX; sx += 40)
            for (int sy = screen.minY; sy <= screen.maxY; sy += 40) {
                const Point2<double> g = t.Unproject({double(sx), double(sy)});
                // Only where the sight line meets the ground in front of the camera.
                double x = g.x, y = g.y, z = 0;
                if (t.Project(x, y, z) != 0 || std::fabs(x - sx) > 1e-3 || std::fabs(y - sy) > 1e-3) continue;
                any = true;
                const double slack = 1e-6 * std::max({1.0, std::fabs(g.x), std::fabs(g.y)});
                EXPECT_GE(g.x, ground.minX - slack);
                EXPECT_LE(g.x, ground.maxX + slack);
                EXPECT_GE(g.y, ground.minY - slack);
                EXPECT_LE(g.y, ground.maxY + slack);
            }
        if (c.declination >= 0 && c.declination <= 90) {
            EXPECT_TRUE(any);
        }
        if (!any) {
            EXPECT_TRUE(ground.IsEmpty());
        }
    }
}
