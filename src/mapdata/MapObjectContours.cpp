/*
 * Both operations guard the point storage: one drops consecutive duplicates, the other refuses to
 * grow past the capacity.
 */
#include "mapdata/MapObjectContours.h"

#include "base/Result.h"

namespace OrvalisCore {

void OnCurveContour::AppendPoint(const OutlinePoint& p) {
    if (!iPoints.empty() && iPoints.back().x == p.x && iPoints.back().y == p.y) return;
    iPoints.emplace_back(p.x, p.y);
}

void SimpleContourData::SetSize(size_t n) {
    if (n > iCapacity) throw Result(ErrorCode::InvalidArgument);
    iCount = n;
}

}  // namespace OrvalisCore
