/*
 * Builds lists of route points from a vector, a plain array or two strided coordinate arrays.
 * Whatever the source, each point gets the same matching parameters and no known heading, and the
 * order of the input is kept.
 */
#include "routing/route/RoutePointList.h"

#include <cstring>

#include "base/Result.h"

namespace OrvalisCore {

TRoutePointList::TRoutePointList(int32_t aCoordinateType, const std::vector<PointFP>& from,
                                 const TRoadMatchParams& params)
    : TRoutePointList(aCoordinateType, from.data(), from.size(), params) {}

TRoutePointList::TRoutePointList(int32_t aCoordinateType, const PointFP* from, size_t count,
                                 const TRoadMatchParams& params)
    : coordinateType(aCoordinateType) {
    points.reserve(count);
    for (size_t i = 0; i < count; i++) points.push_back({from[i], 0, false, params});
}

TRoutePointList::TRoutePointList(int32_t aCoordinateType, const double* x, const double* y, int32_t stride,
                                 int32_t count, const TRoadMatchParams& params)
    : coordinateType(aCoordinateType) {
    // The arrays may be null only when count is 0. A stride of 0 is accepted and reads the same
    // point count times.
    if (count < 0 || stride < 0 || (count > 0 && (!x || !y))) throw Result(ErrorCode::InvalidArgument);
    points.reserve(size_t(count));
    const auto* xBytes = reinterpret_cast<const unsigned char*>(x);
    const auto* yBytes = reinterpret_cast<const unsigned char*>(y);
    for (size_t i = 0; i < size_t(count); i++) {
        PointFP p;
        // The stride counts bytes and need not keep doubles aligned, so the value is copied out
        // rather than read through a double pointer.
        std::memcpy(&p.x, xBytes + i * size_t(stride), sizeof(double));
        std::memcpy(&p.y, yBytes + i * size_t(stride), sizeof(double));
        points.push_back({p, 0, false, params});
    }
}

}  // namespace OrvalisCore
