#include "graphics/PerspectiveCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/Result.h"
#include "geometry/ContourMeasures.h"

namespace OrvalisCore {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// The near plane, in camera space: points closer than this cannot be projected.
constexpr double kNear = 1.0;

struct TPoint3 {
    double x, y, z;
};

TPoint3 Transformed(const TMatrix4x4& m, TPoint3 p) {
    m.Transform(p.x, p.y, p.z);
    return p;
}

// The line of sight through a screen point, as its points on the near plane (screen depth
// 0) and on the far plane (depth 1), in the flat map's space.
struct TSightLine {
    TPoint3 nearPoint, farPoint;
};

TSightLine SightLine(const TMatrix4x4& projectionInverse, const Point2<double>& screen) {
    return {Transformed(projectionInverse, {screen.x, screen.y, 0}),
            Transformed(projectionInverse, {screen.x, screen.y, 1})};
}

bool Finite(const TPerspectiveCamera& c) {
    for (double v : {c.x, c.y, c.z, c.azimuth, c.declination, c.rotation, c.fieldOfView, c.viewport.minX,
                     c.viewport.minY, c.viewport.maxX, c.viewport.maxY})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TPerspectiveTransform::TPerspectiveTransform(const TPerspectiveCamera& camera) {
    if (!Finite(camera)) throw Result(ErrorCode::InvalidArgument);
    const double azimuth = std::clamp(camera.azimuth, 0.0, 360.0) * kRadiansPerDegree;
    const double declination = std::clamp(camera.declination, -90.0, 90.0) * kRadiansPerDegree;
    const double width = camera.viewport.maxX - camera.viewport.minX;
    const double height = camera.viewport.maxY - camera.viewport.minY;

    // Flat map to camera space: the camera at the origin looking along +z, its up being y.
    TMatrix4x4 m;
    if (camera.flipY) m.Scale(1, -1, 1);
    m.Translate(-camera.x, -camera.y, -camera.z);
    m.RotateX(-std::numbers::pi / 2);
    m.RotateY(azimuth);
    m.RotateX(-declination);
    if (camera.rotation != 0) m.RotateZ(camera.rotation * kRadiansPerDegree);
    iView = m;

    // Camera space to the screen: the frustum looks along -z, the screen's y runs down.
    m.Scale(1, 1, -1);
    if (m.Perspective(camera.fieldOfView, 1, kNear, 10 * std::max(width, height)).Code() != 0)
        throw Result(ErrorCode::InvalidArgument);
    m.FlipY(0);
    m.Translate(1, 1, 1);
    m.Scale(width * 0.5, height * 0.5, 0.5);
    m.Translate(camera.viewport.minX, camera.viewport.minY, 0);
    iProjection = m;

    iViewInverse = iView;
    iViewInverse.Invert();
    iProjectionInverse = iProjection;
    iProjectionInverse.Invert();
}

int32_t TPerspectiveTransform::Project(double& x, double& y, double& z) const {
    const TPoint3 camera = Transformed(iView, {x, y, z});
    if (!(camera.z >= kNear)) return ErrorCode::NotFound;
    iProjection.Transform(x, y, z);
    return 0;
}

Point2<double> TPerspectiveTransform::Unproject(const Point2<double>& screen) const {
    // The line of sight through the screen point, as two points in the flat map's space,
    // meets the ground where z = 0.
    const auto [p0, p1] = SightLine(iProjectionInverse, screen);
    if (p0.z == p1.z) return {p0.x, 0};
    const double t = p0.z / (p1.z - p0.z);
    return {p0.x - (p1.x - p0.x) * t, p0.y - (p1.y - p0.y) * t};
}

bool TPerspectiveTransform::SeesGround(const Point2<double>& screen) const {
    // The line meets the ground beyond its near point only when it runs towards the plane
    // from there; a level line never meets it, and one running away meets it behind.
    const auto [p0, p1] = SightLine(iProjectionInverse, screen);
    const double drop = p0.z - p1.z;
    return (drop > 0 && p0.z >= 0) || (drop < 0 && p0.z <= 0);
}

RectFP TPerspectiveTransform::VisibleGround(const Rect& screen) const {
    // The whole plane, as far as int32 coordinates reach, seen from the camera...
    const double lo = -2147483648.0, hi = 2147483647.0;
    const TPoint3 corners[4] = {{lo, lo, 0}, {lo, hi, 0}, {hi, hi, 0}, {hi, lo, 0}};
    std::vector<TPoint3> inCamera;
    for (const TPoint3& c : corners) inCamera.push_back(Transformed(iView, c));

    // ... cut to the part in front of the near plane ...
    std::vector<PointFP> onScreen;
    for (size_t i = 0; i < inCamera.size(); ++i) {
        const TPoint3& a = inCamera[i];
        const TPoint3& b = inCamera[(i + 1) % inCamera.size()];
        const bool aIn = a.z >= kNear, bIn = b.z >= kNear;
        std::vector<TPoint3> kept;
        if (aIn) kept.push_back(a);
        if (aIn != bIn) {
            const double t = (kNear - a.z) / (b.z - a.z);
            kept.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, kNear});
        }
        for (TPoint3 p : kept) {
            p = Transformed(iViewInverse, p);
            iProjection.Transform(p.x, p.y, p.z);
            onScreen.push_back({p.x, p.y});
        }
    }

    // ... on the screen, cut to the screen rectangle as an area, so that screen corners
    // inside the ground are kept, and taken back to the ground.
    const auto pieces = ClipPolygonToRect(onScreen, RectFP(screen));
    if (pieces.empty()) return RectFP();
    std::vector<std::vector<PointFP>> ground(1);
    for (const PointFP& p : pieces.front()) ground.front().push_back(Unproject(p));
    return PolylineListBounds(ground);
}

}  // namespace OrvalisCore
