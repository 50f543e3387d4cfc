#pragma once
// A path flattened into measured straight segments, for placing text along lines: the
// point at a distance, the stretch between two distances, and a straight chord around a
// distance.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/FlattenTraverser.h"
#include "geometry/Line.h"

namespace OrvalisCore {

class Contour;
class MPath;

class TFlatPath {
public:
    TFlatPath() = default;
    TFlatPath(const MPath& path, int32_t fractionalBits, double tolerance, const Rect* clip) {
        Set(path, fractionalBits, tolerance, clip);
    }

    // Replaces the segments by the path's lines (curves flattened to within tolerance,
    // points divided by 2^(fractionalBits mod 32)), clipped to clip when given. All
    // contours form one sequence: the gaps between them are not segments and add nothing
    // to the total length.
    void Set(const MPath& path, int32_t fractionalBits, double tolerance, const Rect* clip);

    // The start for distances of 0 or less, the end beyond the total; (0, 0) without
    // segments.
    PointFP PointAtDistance(double distance);
    // The open stretch from start (raised to 0) for length, in 64ths: the points at its
    // ends and the segment ends between them.
    std::unique_ptr<Contour> Section(double start, double length);
    // One segment of the given length centred on the point at distance, along the segment
    // under that point (extended beyond its ends where needed).
    std::unique_ptr<TFlatPath> ChordAt(double distance, double length);

    std::vector<TLineSegment>& Segments() { return iSegments; }
    double TotalLength() const { return iTotal; }

private:
    friend class TMyFlatPathTraverser;

    std::vector<TLineSegment> iSegments;
    double iTotal = 0;
};

// Collects flattened lines into a flat path, scaled down by 2^fractional bits.
class TMyFlatPathTraverser : public TFlattenTraverser {
public:
    TMyFlatPathTraverser(TFlatPath& path, double scale, double squaredTolerance)
        : TFlattenTraverser(squaredTolerance), iPath(&path), iScale(scale) {}

    void MoveTo(const PointFP& p) override;
    void LineTo(const PointFP& p) override;

private:
    TFlatPath* iPath;
    PointFP iLast;
    double iScale;
};

}  // namespace OrvalisCore
