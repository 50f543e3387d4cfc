/*
 * Validates point arrays reached by a byte stride and answers geometric questions about them.
 * RequireCoordSet belongs before any read, because X and Y compute addresses without checks of
 * their own. For a closed ring DistanceTo asks Contains first and measures the segments only when
 * the point lies outside.
 */
#include "base/CoordSet.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "base/Result.h"

namespace OrvalisCore {

void RequireCoordSet(const CoordSet& coords) {
    constexpr uint64_t kMaxOffset = uint64_t(std::numeric_limits<int64_t>::max());
    if (coords.count > kMaxCoordSetCount || coords.stride > kMaxOffset) throw Result(ErrorCode::InvalidArgument);
    if (coords.count == 0) return;
    if (!coords.x || !coords.y) throw Result(ErrorCode::InvalidArgument);
    // The offset of the last point, and the addresses of its x and y, must not wrap.
    const uint64_t last = coords.count - 1;
    // Dividing keeps the test itself from overflowing, and last > 0 keeps the divisor from being
    // zero.
    if (last > 0 && coords.stride > kMaxOffset / last) throw Result(ErrorCode::InvalidArgument);
    const uint64_t offset = last * coords.stride;
    for (const double* first : {coords.x, coords.y}) {
        if (offset > std::numeric_limits<uintptr_t>::max() - sizeof(double) - reinterpret_cast<uintptr_t>(first))
            throw Result(ErrorCode::InvalidArgument);
    }
}

bool CoordSet::Contains(double px, double py) const {
    if (count < 3) return false;
    bool inside = false;
    double xp = X(count - 1), yp = Y(count - 1);
    for (uint64_t i = 0; i < count; ++i) {
        double xc = X(i), yc = Y(i);
        // An end exactly at py counts with the upper side, so a ring passing through a vertex at
        // that height crosses once, and horizontal edges drop out.
        if ((py > yc) != (py > yp)) {
            if (px <= xp && px < xc) {
                inside = !inside;
            } else if (!(px > xp && px >= xc)) {
                // Here px lies between the ends, so the sign decides. Edge (4,0) to (6,10) with
                // point (4.5,5) gives 5 * -0.5 - 1.5 * -5 = 5, positive on a rising edge: the
                // crossing lies to the right and counts.
                double cross = (yc - py) * (xp - px) - (xc - px) * (yp - py);
                if ((cross > 0) == (yp < yc)) inside = !inside;
            }
        }
        xp = xc, yp = yc;
    }
    return inside;
}

double CoordSet::DistanceTo(bool closed, double px, double py, double& nearestX, double& nearestY) const {
    if (count == 0) {
        nearestX = nearestY = std::numeric_limits<double>::max();
        return std::numeric_limits<double>::max();
    }
    if (count == 1) {
        nearestX = X(0), nearestY = Y(0);
        return std::hypot(px - nearestX, py - nearestY);
    }
    if (closed && count > 2 && Contains(px, py)) {
        nearestX = px, nearestY = py;
        return 0;
    }
    double best = std::numeric_limits<double>::max();
    auto segment = [&](uint64_t i, uint64_t j) {
        double ax = X(i), ay = Y(i), bx = X(j), by = Y(j);
        double dx = bx - ax, dy = by - ay;
        // The projection stays scaled by len2, which delays the division. From (0,0) to (10,0)
        // with point (3,4), t is 30 and len2 100, giving (3,0) and d2 16.
        double t = (px - ax) * dx + (py - ay) * dy;
        double len2 = dx * dx + dy * dy;
        double qx, qy;
        if (t <= 0 || len2 == 0) qx = ax, qy = ay;
        else if (t >= len2) qx = bx, qy = by;
        else qx = ax + dx * t / len2, qy = ay + dy * t / len2;
        double d2 = (px - qx) * (px - qx) + (py - qy) * (py - qy);
        if (d2 < best) best = d2, nearestX = qx, nearestY = qy;
    };
    for (uint64_t i = 0; i + 1 < count; ++i) segment(i, i + 1);
    if (closed) segment(count - 1, 0);
    return std::sqrt(best);
}

}  // namespace OrvalisCore
