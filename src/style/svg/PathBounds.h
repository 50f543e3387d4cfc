#pragma once
// The bounding box of a shape's geometry as SVG measures it for paints in bounding-box
// units: the extent of the curves themselves, not of their control points.

#include "base/Rect.h"

namespace OrvalisCore {

class MPath;

namespace Svg {

// The bounds of the path (1/64 units) in whole units; the zero rectangle for a path
// without points. Quadratic and cubic pieces count with their extreme points.
RectFP PathBounds(const MPath& path);

}  // namespace Svg

}  // namespace OrvalisCore
