#pragma once
// Whether a map object lies in or near a path, for selecting objects by an area.

#include "base/Rect.h"
#include "geometry/Path.h"

namespace OrvalisCore {

// False when the bounds do not intersect. With a squared distance other than 0: whether
// the centres of the two bounds lie closer than that. With 0: whether a point of the
// object lies inside the path (even-odd over all its contours).
bool ObjectInPath(const MPath& path, const Rect& pathBounds, double squaredDistance, const MPath& object,
                  const Rect& objectBounds);

}  // namespace OrvalisCore
