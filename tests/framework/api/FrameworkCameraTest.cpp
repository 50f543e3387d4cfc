/*
 * Checks how perspective settings and a display size become a camera. Positions are in display
 * pixels, with the height as z. Each test calls PerspectiveCameraFor directly, so no framework or
 * map is needed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/api/PerspectiveParam.h"

using namespace OrvalisCore;

TEST(FrameworkCamera, DefaultsAtOnePointPixels) {
    const TPerspectiveCamera camera = PerspectiveCameraFor(PerspectiveParam(), 400, 300, 1, 0);
    const double e = 141.73228346456693;
    // Distance at which the half-width e fills half of the 22.5 degree field: 141.73 / tan(11.25)
    // is about 712.5. Tilted by 30 degrees, that gives z of about 356.3 and y of about 150 +
    // 617.1.
    const double d = e / std::tan(11.25 * M_PI / 180);
    EXPECT_DOUBLE_EQ(camera.viewport.minX, 200 - e);
    EXPECT_DOUBLE_EQ(camera.viewport.maxY, 150 + e);
    EXPECT_DOUBLE_EQ(camera.x, 200);
    EXPECT_DOUBLE_EQ(camera.y, 150 + std::cos(M_PI / 6) * d);
    EXPECT_DOUBLE_EQ(camera.z, std::sin(M_PI / 6) * d);
    EXPECT_EQ(camera.declination, 30);
    EXPECT_EQ(camera.fieldOfView, 22.5);
    EXPECT_EQ(camera.azimuth, 0);
}

TEST(FrameworkCamera, AnglesKeptInRange) {
    struct Case {
        double fieldOfView, declination, wantFieldOfView, wantDeclination;
    };
    // Out-of-range angles go to the nearest limit: a field of 0 becomes 1 and 180 becomes 179, a
    // declination of 10 becomes 25 and 120 becomes 90.
    for (const Case& c : {Case{0, 10, 1, 25}, Case{180, 120, 179, 90}, Case{60, 45, 60, 45}}) {
        PerspectiveParam param;
        param.fieldOfView = c.fieldOfView;
        param.declination = c.declination;
        const TPerspectiveCamera camera = PerspectiveCameraFor(param, 256, 256, 0.5, 0);
        EXPECT_EQ(camera.fieldOfView, c.wantFieldOfView);
        EXPECT_EQ(camera.declination, c.wantDeclination);
    }
}

TEST(FrameworkCamera, HeightInMetresOnTheGroundsScale) {
    PerspectiveParam param;
    param.height = 500;
    param.declination = 90;
    // 0.02 pixels per metre: 10 pixels above the display centre.
    const TPerspectiveCamera camera = PerspectiveCameraFor(param, 256, 256, 1, 0.02);
    // 500 metres * 0.02 is 10. Looking straight down leaves y at the centre, 256 / 2.
    EXPECT_NEAR(camera.z, 10, 1e-12);
    EXPECT_NEAR(camera.y, 128, 1e-12);
}
