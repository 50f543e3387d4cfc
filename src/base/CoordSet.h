#pragma once
// A read-only view of points stored in interleaved or separate arrays of doubles.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

struct CoordSet {
    const double* x = nullptr;
    const double* y = nullptr;
    size_t stride = sizeof(double) * 2;  // bytes between consecutive points
    uint64_t count = 0;

    double X(uint64_t i) const { return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(x) + i * stride); }
    double Y(uint64_t i) const { return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(y) + i * stride); }

    // Even-odd test with the points taken as a closed ring.
    bool Contains(double px, double py) const;
    // The distance to the nearest point of the sequence (as a ring when closed; 0 inside a
    // closed ring), with that point. No points: the largest double in all three.
    double DistanceTo(bool closed, double px, double py, double& nearestX, double& nearestY) const;
};

}  // namespace OrvalisCore
