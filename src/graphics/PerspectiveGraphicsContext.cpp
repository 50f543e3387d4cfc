/*
 * Projects flat-map drawing through a camera and passes the result to a target context, which does
 * the painting. Path, rectangle and bitmap draws first hand over changed drawing state with
 * PassOnState, then project their geometry and call the target. The visible ground is worked out
 * once, in the constructor, and serves as the bounds and as the cut for paths that reach behind
 * the camera.
 */
#include "graphics/PerspectiveGraphicsContext.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContextTransformer.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kNotProjected = ErrorCode::NotFound;

// floor or ceil of v, saturated at the int32 range: the far edge of a view up to the
// horizon lies at the end of the plane.
int32_t FloorClamped(double v) { return RoundClamped(std::floor(v)); }
int32_t CeilClamped(double v) { return RoundClamped(std::ceil(v)); }

// Rounds outwards so that no partly seen pixel is lost: 10.2..20.1 becomes 10..21 at scale 1 and
// 652..1287 at scale 64.
Rect Covering(const RectFP& r, double scale) {
    return Rect(FloorClamped(r.minX * scale), FloorClamped(r.minY * scale), CeilClamped(r.maxX * scale),
                CeilClamped(r.maxY * scale));
}

}  // namespace

CPerspectiveGraphicsContext::CPerspectiveGraphicsContext(GraphicsContext& target, const TPerspectiveCamera& camera)
    : GraphicsContext(target.Engine(), target.Bounds(), nullptr), iTarget(target), iTransform(camera) {
    // The target's bounds are the screen here. If no ground is seen, both areas keep their default
    // value.
    const RectFP ground = iTransform.VisibleGround(target.Bounds());
    if (!ground.IsEmpty()) {
        iVisibleArea = Covering(ground, 1);
        iVisibleArea26_6 = Covering(ground, 64);
    }
}

// Must run before the target draws, or it would paint with its earlier state. Clearing the flags
// spares the next draw the copy.
void CPerspectiveGraphicsContext::PassOnState() {
    if (ChangeFlags() == 0) return;
    iTarget.SetGraphicsParam(GraphicsParam());
    ClearChangeFlags();
}

// Works in pixels and scales back: 640 in 26.6 goes in as 10, and a result of 25.5 comes out as
// 1632. With perspective off the point passes unchanged as a success.
int32_t CPerspectiveGraphicsContext::ProjectPoint(Point2<double>& point, int32_t fractionalBits) {
    if (!iEnabled) return 0;
    const double scale = fractionalBits == 6 ? 64 : 1;
    double x = point.x / scale, y = point.y / scale, z = 0;
    if (int32_t code = iTransform.Project(x, y, z)) return code;
    x *= scale;
    y *= scale;
    // Written as a negated test so that NaN fails too. The limit applies after scaling, so 26.6
    // results reach only about 33554432 pixels either way.
    if (!(x >= -2147483648.0 && x <= 2147483647.0 && y >= -2147483648.0 && y <= 2147483647.0)) return kNotProjected;
    point = {x, y};
    return 0;
}

// Takes plain pixels and projects even while perspective is switched off.
int32_t CPerspectiveGraphicsContext::ProjectPoint3D(double& x, double& y, double& z) {
    return iTransform.Project(x, y, z);
}

int32_t CPerspectiveGraphicsContext::UnprojectPoint(Point2<double>& point, int32_t fractionalBits) {
    if (!iEnabled) return 0;
    const double scale = fractionalBits == 6 ? 64 : 1;
    const Point2<double> screen(point.x / scale, point.y / scale);
    // Asked first because Unproject also gives a point for lines of sight that meet the ground
    // behind the camera.
    if (!iTransform.SeesGround(screen)) return ErrorCode::ProjectionOverflow;
    const Point2<double> ground = iTransform.Unproject(screen);
    point = {ground.x * scale, ground.y * scale};
    return 0;
}

// Returns the earlier setting so that a caller can restore it.
bool CPerspectiveGraphicsContext::EnablePerspective(bool enable) {
    const bool was = iEnabled;
    iEnabled = enable;
    return was;
}

// Overwrites iProjected, so the result must be used before the next call.
int32_t CPerspectiveGraphicsContext::Project(const MPath& path) {
    TGraphicsContextTransformer transformer(*this);
    int32_t error = 0;
    iProjected = path.TransformPoints(error, transformer, 6);
    return error;
}

int32_t CPerspectiveGraphicsContext::FillPath(const MPath& path) {
    PassOnState();
    int32_t code = Project(path);
    if (code == 0) code = iTarget.FillPath(iProjected);
    if (code != kNotProjected) return code;
    // Part of the path lies behind the camera: what is seen of it lies in the visible area.
    const Outline seen = path.ClipToRect(iVisibleArea26_6);
    // Nothing of the path is in view, which counts as success.
    if (seen.IsEmpty()) return 0;
    code = Project(seen);
    if (code == 0) code = iTarget.FillPath(iProjected);
    return code == kNotProjected ? 0 : code;
}

int32_t CPerspectiveGraphicsContext::FillRect(const Rect& rect) {
    PassOnState();
    if (!iEnabled) return iTarget.FillRect(rect);
    // A projected rectangle is in general no longer one, so its corners, taken in order round the
    // edge, are filled as a path. Multiplying as doubles keeps large coordinates from overflowing.
    const Point2<double> corners[4] = {
        {rect.minX * 64.0, rect.minY * 64.0},
        {rect.maxX * 64.0, rect.minY * 64.0},
        {rect.maxX * 64.0, rect.maxY * 64.0},
        {rect.minX * 64.0, rect.maxY * 64.0},
    };
    Contour quadrilateral;
    quadrilateral.SetClosed(true);
    for (Point2<double> c : corners) {
        // One failing corner ends the call before anything is drawn; unlike FillPath, there is no
        // second try with a cut shape.
        if (int32_t code = ProjectPoint(c, 6)) return code;
        quadrilateral.AppendPoint(OutlinePoint(Round(c.x), Round(c.y)));
    }
    return iTarget.FillPath(quadrilateral);
}

int32_t CPerspectiveGraphicsContext::DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
    PassOnState();
    Point at = topLeft;
    // Only the position is projected; the bitmap keeps its size and shape.
    if (ProjectIntPoint(at, 0) != 0) return 0;
    return iTarget.DrawBitmap(bitmap, at);
}

int32_t CPerspectiveGraphicsContext::Clear() { return iTarget.Clear(); }

}  // namespace OrvalisCore
