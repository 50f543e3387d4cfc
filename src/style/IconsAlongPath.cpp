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

void TIconTraverser::LineTo(const PointFP& p) {
    if (iResult != 0) return;
    const double dx = p.x - iPrevious.x, dy = p.y - iPrevious.y;
    double angle = 0;
    if (dx != 0 || dy != 0) angle = iReverse ? std::atan2(-dy, -dx) : std::atan2(dy, dx);
    TAffineTransform transform;
    transform.Rotate(angle);
    const double length = std::hypot(dx, dy);
    const bool once = !(iStep > 0);
    while (once || length > iDistance) {
        const double f = length > 0 ? iDistance / length : 0;
        const PointFP at(iPrevious.x + dx * f, iPrevious.y + dy * f);
        if (at.x >= iPlacementBox.minX && at.x <= iPlacementBox.maxX && at.y >= iPlacementBox.minY &&
            at.y <= iPlacementBox.maxY) {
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

int32_t DrawIconsAlongPath(CIcon& icon, GraphicsContext& target, CLabelGraphicsContext* labelContext,
                           const MPath& path, bool reverse, uint32_t flags, double interval) {
    const bool testLabels = (flags & IconPathFlags::TestLabels) != 0;
    const TIconDrawParam param{&target, labelContext, target.Bounds(), testLabels,
                               !testLabels && (flags & IconPathFlags::AllowOutside) != 0};

    // The first icon goes as far in as the icon reaches back before its hot spot, so that it
    // does not stick out before the line's start, then half an interval further. Turned
    // round, icons keep that start: a negative one would put them before the line's start,
    // off the line.
    double distance = -64 * icon.PathStartOffset();
    if (!(distance >= 0)) distance = 0;
    if (interval > 0) distance += interval * 32;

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

}  // namespace OrvalisCore
