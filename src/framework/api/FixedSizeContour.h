#pragma once
// A contour of a fixed number of points held inline, without allocation: the framework
// fills one with the four corners of a rectangle when it needs the rectangle as a path.

#include <array>
#include <cstddef>

#include "geometry/Path.h"

namespace OrvalisCore {

template <size_t PointCountValue, bool ClosedValue>
class FixedSizeContour final : public MContour {
public:
    FixedSizeContour() = default;
    explicit FixedSizeContour(const std::array<OutlinePoint, PointCountValue>& points) : iPoints(points) {}

    ContourView Contour(size_t) const override { return ContourView(iPoints.data(), PointCountValue, ClosedValue); }
    bool MayHaveCurves() const override { return true; }
    size_t PointCount() const override { return PointCountValue; }
    OutlinePoint Point(size_t i) const override { return iPoints[i]; }
    bool Closed() const override { return ClosedValue; }

    OutlinePoint& operator[](size_t i) { return iPoints[i]; }

private:
    std::array<OutlinePoint, PointCountValue> iPoints{};
};

}  // namespace OrvalisCore
