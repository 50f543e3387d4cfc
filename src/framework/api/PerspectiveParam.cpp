#include "framework/api/PerspectiveParam.h"

#include <cmath>

namespace OrvalisCore {

TPerspectiveCamera PerspectiveCameraFor(const PerspectiveParam& param, double width, double height, double pixelSize,
                                        double pixelsPerMeter) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    TPerspectiveCamera camera;
    camera.azimuth = 0;
    camera.rotation = param.rotation;
    // Out-of-range angles are kept in range, never refused.
    camera.fieldOfView = param.fieldOfView;
    if (camera.fieldOfView < 1)
        camera.fieldOfView = 1;
    else if (camera.fieldOfView > 179)
        camera.fieldOfView = 179;
    camera.declination = param.declination;
    if (camera.declination < 25)
        camera.declination = 25;
    else if (camera.declination > 90)
        camera.declination = 90;
    camera.flipY = false;

    // e is half the pixels in 100 mm (283.46456692913387 points): a square of 2e pixels
    // fills the field of view at distance d.
    const double e = 283.46456692913387 / pixelSize * 0.5;
    double distance = e / std::tan(camera.fieldOfView * kRadiansPerDegree / 2);
    if (param.height > 0) {
        const double fromHeight = param.height * pixelsPerMeter;
        if (fromHeight > 0) distance = fromHeight;
    }
    const double declination = camera.declination * kRadiansPerDegree;
    camera.x = width * 0.5;
    camera.y = height * 0.5 + std::cos(declination) * distance;
    camera.z = std::sin(declination) * distance;
    camera.viewport = RectFP(width * 0.5 - e, height * 0.5 - e, width * 0.5 + e, height * 0.5 + e);
    return camera;
}

}  // namespace OrvalisCore
