#pragma once
// Icons repeated along a line (one-way arrows, symbols of a line style), each turned to
// the direction of the segment it falls on.

#include <cstdint>

#include "geometry/AffineTransform.h"
#include "geometry/FlattenTraverser.h"
#include "style/Icon.h"

namespace OrvalisCore {

class MPath;

// Flags of DrawIconsAlongPath.
namespace IconPathFlags {
inline constexpr uint32_t TestLabels = 2;
inline constexpr uint32_t AllowOutside = 4;  // only without TestLabels
}  // namespace IconPathFlags

// Walks flattened lines (1/64 pixel) and draws the icon every step along them, starting
// at the given distance; the distance carries over from one line to the next.
class TIconTraverser final : public TFlattenTraverser {
public:
    // A step of 0 or less draws one icon, on the first segment given; a positive step is
    // at least one pixel. Icons are drawn only with their hot spot inside the placement box.
    TIconTraverser(CIcon& icon, const TIconDrawParam& param, double step, double distance, bool reverse,
                   const RectFP& placementBox);

    void MoveTo(const PointFP& p) override { iPrevious = p; }
    void LineTo(const PointFP& p) override;
    // The distance to the next icon from the next point moved to.
    void SetDistance(double distance) { iDistance = distance; }
    double Step() const { return iStep; }

    // The first DrawTransformed code that ended the walk, 0 while none did.
    int32_t Code() const { return iResult; }

private:
    CIcon& iIcon;
    TIconDrawParam iParam;
    double iStep;
    double iDistance;  // to the next icon from iPrevious
    bool iReverse;
    RectFP iPlacementBox;
    PointFP iPrevious{0, 0};
    int32_t iResult = 0;
};

// Draws the icon along the path (1/64 pixel) every interval pixels, the first half an
// interval in (after the part of the icon that reaches back before its hot spot); an
// interval of 0 or less draws one icon on the first segment. Reverse turns every icon by
// 180 degrees. The first failing DrawTransformed code is returned and ends the drawing,
// except that without the label test an icon outside the area (2) is only left out.
int32_t DrawIconsAlongPath(CIcon& icon, GraphicsContext& target, CLabelGraphicsContext* labelContext,
                           const MPath& path, bool reverse, uint32_t flags, double interval);

// The same icons placed by their distance along a whole line, whatever cut it, so that a line
// shows the same icons in every picture that holds that part of it: the path is the whole line
// (along null), or parts of it, contour i beginning along[i] pixels along the line. Each part
// is walked whole, the icons drawn where they can show, also those that stick out of the area
// (unless tested against the labels); with an interval of 0 or less the one icon goes on the
// line's first segment.
int32_t DrawIconsAlongLine(CIcon& icon, GraphicsContext& target, CLabelGraphicsContext* labelContext, const MPath& path,
                           const double* along, bool reverse, uint32_t flags, double interval);

}  // namespace OrvalisCore
