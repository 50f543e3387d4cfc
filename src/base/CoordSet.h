#pragma once
// Views of points stored in interleaved or separate arrays of doubles: CoordSet reads them,
// WritableCoordSet also lets conversions change them in place.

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

// The most points a set handed to an operation may hold: as many as a route point list
// made from coordinates takes (its count is an int32), far more than any operation can use.
inline constexpr uint64_t kMaxCoordSetCount = 0x7FFFFFFF;

// Result 15 unless the set can be what it says, checked before anything is allocated for
// its points or read from them: at most kMaxCoordSetCount points, a stride that is no
// negative number seen unsigned (callers hold both signed), the last point within reach
// of the first at that stride, and arrays when there are points.
void RequireCoordSet(const CoordSet& coords);

struct WritableCoordSet {
    double* x = nullptr;
    double* y = nullptr;
    size_t stride = sizeof(double) * 2;  // bytes between consecutive points
    uint64_t count = 0;

    double& X(uint64_t i) const { return *reinterpret_cast<double*>(reinterpret_cast<char*>(x) + i * stride); }
    double& Y(uint64_t i) const { return *reinterpret_cast<double*>(reinterpret_cast<char*>(y) + i * stride); }
    // The same points, read only.
    operator CoordSet() const { return CoordSet{x, y, stride, count}; }
};

}  // namespace OrvalisCore
