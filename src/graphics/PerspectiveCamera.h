#pragma once
// A camera above the flat map: the matrices that take flat-map pixels (x, y and a height
// z) through camera space onto the screen, their inverses, projection both ways and the
// part of the ground the screen shows. The perspective graphics context draws through it.

#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/AffineTransform.h"

namespace OrvalisCore {

// Where the camera is and how it looks, as callers and view states give it.
struct TPerspectiveCamera {
    double x = 0;  // position in flat-map pixels; z is the height
    double y = 0;
    double z = 0;
    double azimuth = 0;      // degrees, clamped to 0..360
    double declination = 0;  // degrees, clamped to -90..90: 0 looks level, 90 straight down
    double rotation = 0;     // degrees about the line of sight
    double fieldOfView = 60;  // degrees, above 0 and at most 180
    RectFP viewport;          // screen pixels the picture fills
    bool flipY = false;
};

class TPerspectiveTransform {
public:
    // Result 15 for a value that is not finite, a field of view outside (0, 180] or a
    // viewport too small for a far plane beyond the near one (10 x its larger side <= 1).
    explicit TPerspectiveTransform(const TPerspectiveCamera& camera);

    // Flat map to camera space (in front of the camera z >= 1) and back; flat map to
    // screen and back.
    const TMatrix4x4& View() const { return iView; }
    const TMatrix4x4& ViewInverse() const { return iViewInverse; }
    const TMatrix4x4& Projection() const { return iProjection; }
    const TMatrix4x4& ProjectionInverse() const { return iProjectionInverse; }

    // Flat-map point to screen; 6, the point unchanged, when it lies behind the near
    // plane (or is not a number).
    int32_t Project(double& x, double& y, double& z) const;
    // Screen point to the point where its line of sight meets the plane of the ground
    // (z = 0); for a point at or above the horizon that point lies behind the camera.
    Point2<double> Unproject(const Point2<double>& screen) const;
    // Whether the line of sight through the screen point meets the ground in front of the
    // camera: false at and above the horizon.
    bool SeesGround(const Point2<double>& screen) const;
    // The bounds of the ground seen inside the screen rectangle, in flat-map pixels; empty
    // when no ground is seen there.
    RectFP VisibleGround(const Rect& screen) const;

private:
    TMatrix4x4 iView;
    TMatrix4x4 iViewInverse;
    TMatrix4x4 iProjection;
    TMatrix4x4 iProjectionInverse;
};

}  // namespace OrvalisCore
