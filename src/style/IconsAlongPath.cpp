#include "style/IconsAlongPath.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

TIconTraverser::TIconTraverser(CIcon& icon, const TIconDrawParam& param, double step, double distance, bool reverse,
                               const RectFP& placementBox)
    : TFlattenTraverser(0.0625),
      iIcon(icon),
      iParam(param),
      // Steps below a pixel would place icons on top of each other without end.
      iStep(step > 0 && step < 64 ? 64 : step),
      iDistance(distance),
      iReverse(reverse),
      iPlacementBox(placementBox) {}

namespace {

// The stretch of the segment from a by (dx, dy) that lies within the box, as distances from a
// in units of the segment's length (0 to 1); false when none of it does.
bool IconSegmentInBox(const PointFP& a, double dx, double dy, const RectFP& box, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    // Keeps the t with p * t <= q.
    const auto keep = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return keep(-dx, a.x - box.minX) && keep(dx, box.maxX - a.x) && keep(-dy, a.y - box.minY) &&
           keep(dy, box.maxY - a.y);
}

// Steps of icons that cannot show taken one by one at most; more are taken in one jump, so that
// a segment millions of icons long outside the box costs no more than a short one.
constexpr double kIconStepsWalked = 64;

}  // namespace

void TIconTraverser::LineTo(const PointFP& p) {
    if (iResult != 0) return;
    const double dx = p.x - iPrevious.x, dy = p.y - iPrevious.y;
    const double length = std::hypot(dx, dy);
    const bool once = !(iStep > 0);
    // Where the segment lies within the placement box: icons before it are passed in one jump,
    // which stops a step short of the box, and so are those after it.
    double leave = -1;
    if (!once && length > iDistance) {
        double t0 = 0, t1 = 0;
        double enter = length;
        if (IconSegmentInBox(iPrevious, dx, dy, iPlacementBox, t0, t1)) {
            enter = t0 * length;
            leave = t1 * length;
        }
        const double skipped = std::floor((enter - iDistance) / iStep) - 1;
        if (skipped > kIconStepsWalked) iDistance += skipped * iStep;
    }
    // Turned to the segment's direction when an icon is drawn on it.
    TAffineTransform transform;
    bool turned = false;
    while (once || length > iDistance) {
        if (!once && iDistance > leave + iStep && (length - iDistance) / iStep > kIconStepsWalked) {
            iDistance += std::floor((length - iDistance) / iStep) * iStep;
            while (length > iDistance) iDistance += iStep;
            break;
        }
        const double f = length > 0 ? iDistance / length : 0;
        const PointFP at(iPrevious.x + dx * f, iPrevious.y + dy * f);
        if (at.x >= iPlacementBox.minX && at.x <= iPlacementBox.maxX && at.y >= iPlacementBox.minY &&
            at.y <= iPlacementBox.maxY) {
            if (!turned) {
                double angle = 0;
                if (dx != 0 || dy != 0) angle = iReverse ? std::atan2(-dy, -dx) : std::atan2(dy, dx);
                transform.Rotate(angle);
                turned = true;
            }
            transform.tx = at.x;
            transform.ty = at.y;
            const int32_t code = iIcon.DrawTransformed(iParam, transform);
            // Drawing objects, an icon that sticks out of the area is left out and the walk
            // goes on; anything else ends it.
            if (code != 0 && !(code == 2 && !iParam.testLabels)) {
                iResult = code;
                return;
            }
        }
        if (once) break;
        iDistance += iStep;
    }
    iDistance -= length;
    iPrevious = p;
}

namespace {

// The distance (1/64 pixel) of the first icon from the line's start: as far in as the icon
// reaches back before its hot spot, so that it does not stick out before the line's start,
// then half an interval further. Turned round, icons keep that start: a negative one would put
// them before the line's start, off the line.
double FirstIconDistance(CIcon& icon, double interval) {
    double distance = -64 * icon.PathStartOffset();
    if (!(distance >= 0)) distance = 0;
    if (interval > 0) distance += interval * 32;
    return distance;
}

}  // namespace

int32_t DrawIconsAlongPath(CIcon& icon, GraphicsContext& target, CLabelGraphicsContext* labelContext,
                           const MPath& path, bool reverse, uint32_t flags, double interval) {
    const bool testLabels = (flags & IconPathFlags::TestLabels) != 0;
    const TIconDrawParam param{&target, labelContext, target.Bounds(), testLabels,
                               !testLabels && (flags & IconPathFlags::AllowOutside) != 0};
    const double distance = FirstIconDistance(icon, interval);

    const double r = icon.MaxRadius();
    const Rect& area = param.area;
    const RectFP box((area.minX - r) * 64, (area.minY - r) * 64, (area.maxX + r) * 64, (area.maxY + r) * 64);
    TIconTraverser traverser(icon, param, interval * 64, distance, reverse, box);

    if (interval > 0) {
        const auto scaled = [](int32_t v) { return SaturateInt32(int64_t(v) * 64); };
        const Rect clip(scaled(area.minX), scaled(area.minY), scaled(area.maxX), scaled(area.maxY));
        path.Traverse(traverser, &clip);
    } else if (path.ContourCount() > 0) {
        // One icon, on the first segment.
        const ContourView contour = path.Contour(0);
        if (contour.PointCount() > 1) {
            traverser.MoveToPoint(contour.Point(0).ToPoint());
            traverser.LineToPoint(contour.Point(1).ToPoint());
        }
    }
    return traverser.Code();
}

int32_t DrawIconsAlongLine(CIcon& icon, GraphicsContext& target, CLabelGraphicsContext* labelContext, const MPath& path,
                           const double* along, bool reverse, uint32_t flags, double interval) {
    const bool testLabels = (flags & IconPathFlags::TestLabels) != 0;
    // An icon that sticks out of the area is drawn as far as it reaches in, as the picture
    // beside this one draws the rest of it (tested against the labels, icons must lie within
    // the area, and one that sticks out ends the walk).
    const TIconDrawParam param{&target, labelContext, target.Bounds(), testLabels, !testLabels};
    const double first = FirstIconDistance(icon, interval);
    // Icons are placed wherever they fall along the line, and drawn where they can show: with
    // their hot spot within the icon's reach of the area (tested against the labels, within
    // the area).
    const double r = testLabels ? 0 : icon.MaxRadius();
    const Rect& area = param.area;
    const RectFP box((area.minX - r) * 64, (area.minY - r) * 64, (area.maxX + r) * 64, (area.maxY + r) * 64);
    TIconTraverser traverser(icon, param, interval * 64, first, reverse, box);
    if (!(interval > 0)) {
        // One icon, on the first segment of the line.
        if (path.ContourCount() > 0 && !(along && along[0] != 0)) {
            const ContourView contour = path.Contour(0);
            if (contour.PointCount() > 1) {
                traverser.MoveToPoint(contour.Point(0).ToPoint());
                traverser.LineToPoint(contour.Point(1).ToPoint());
            }
        }
        return traverser.Code();
    }
    if (!along) {
        path.Traverse(traverser, nullptr);
        return traverser.Code();
    }
    const double step = traverser.Step();
    for (size_t i = 0; i < path.ContourCount() && traverser.Code() == 0; ++i) {
        // The icons before the part's start moved the next one on by whole steps.
        const double before = along[i] * 64;
        double next = first - before;
        if (next < 0) {
            next = std::fmod(-next, step);
            next = next > 0 ? step - next : 0;
        }
        traverser.SetDistance(next);
        path.Contour(i).Traverse(traverser, nullptr);
    }
    return traverser.Code();
}

}  // namespace OrvalisCore
