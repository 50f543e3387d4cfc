/*
 * Keeps contours back to back in a point store that outlives each use, and builds offset sides and
 * pen outlines into a pair of such stores. Build and Stroke empty both, then drive one
 * TPathStroker for each contour: traverse, close if the contour is closed, finish. MPath::Envelope
 * reuses one CEnvelope for all its contours, so it has to copy a side out before the next Build
 * clears it.
 */
#include "geometry/FastPath.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "geometry/Stroke.h"
#include "geometry/PathStroker.h"

namespace OrvalisCore {

void CFastPath::SetSize(size_t n) {
    if (!iContoursInUse) return;
    ContourRecord& last = Last();
    const size_t end = last.first + n;
    const size_t stored = iPoints.size();
    // With first 10, count 2, n 5 and 13 stored points, the end is 15: resize adds entries 13 and
    // 14 and the fill resets entry 12. When shrinking, from is not below to and nothing is
    // written.
    if (end > stored) iPoints.resize(end);
    // Kept entries that become part of the contour are new points as well.
    const size_t from = last.first + last.count, to = std::min(end, stored);
    if (from < to) std::fill(iPoints.begin() + ptrdiff_t(from), iPoints.begin() + ptrdiff_t(to), OutlinePoint());
    last.count = n;
    iPointsInUse = end;
}

void CFastPath::AppendPoint(const OutlinePoint& p) {
    if (!iContoursInUse) return;
    // Entries past iPointsInUse are leftovers of earlier use and are overwritten before the vector
    // grows.
    if (iPointsInUse < iPoints.size())
        iPoints[iPointsInUse] = p;
    else
        iPoints.push_back(p);
    ++iPointsInUse;
    ++Last().count;
}

void CFastPath::BeginContour(bool closed) {
    ContourRecord record{iPointsInUse, 0, closed};
    if (iContoursInUse < iRecords.size())
        iRecords[iContoursInUse] = record;
    else
        iRecords.push_back(record);
    ++iContoursInUse;
}

void CFastPath::Clear() {
    iPointsInUse = 0;
    iContoursInUse = 0;
    // Shrinking a vector by resize keeps its capacity, so later appends up to the old size need no
    // allocation.
    if (iPoints.size() > kKeptPoints) iPoints.resize(kKeptPoints);
    if (iRecords.size() > kKeptContours) iRecords.resize(kKeptContours);
}

void CEnvelope::Build(const ContourView& contour, double distance, const Rect* clip) {
    iResult.Clear();
    iWork.Clear();
    TStroke pen;
    pen.width = distance;
    pen.lineCap = TStroke::RoundCap;
    pen.lineJoin = TStroke::RoundJoin;
    pen.miterLimit = 2.0;
    TPathStroker stroker(*this, contour.Closed(), pen);
    stroker.TraverseContour(contour, clip);
    if (contour.Closed()) stroker.Close();
    stroker.Finish(false);
}

void CEnvelope::Stroke(const MPath& path, const TStroke& stroke, const Rect* clip) {
    iResult.Clear();
    iWork.Clear();
    if (clip && *clip == Rect::Everything()) clip = nullptr;
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) {
        ContourView contour = path.Contour(i);
        const bool closed = contour.Closed();
        if (contour.PointCount() < (closed ? 3u : 2u)) continue;
        TPathStroker stroker(*this, closed, stroke);
        stroker.KeepLinesWholeAtClip();
        stroker.TraverseContour(contour, clip);
        if (closed) stroker.Close();
        stroker.Finish(true);
    }
}

Outline MPath::Envelope(double distance) const {
    if (!std::isfinite(distance)) throw Result(ErrorCode::InvalidArgument);
    // The stroker sets each side width x 32 units off: a width of distance / 32 puts the
    // side at the distance itself.
    double d = distance * 0.03125;
    // A distance of 64 gives a width of 2, and 2 x 32 is 64 again. The sign just picks the side:
    // contour 0 for negative distances, contour 1 for positive ones.
    const bool negative = d < 0;
    d = std::fabs(d);
    if (d == 0) return OpenCopy();
    Outline result;
    CEnvelope envelope;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        envelope.Build(Contour(i), d, nullptr);
        if (envelope.ContourCount() < (negative ? 1u : 2u)) continue;
        ContourView side = envelope.Contour(negative ? 0 : 1);
        OrvalisCore::Contour& out = result.AppendContour();
        out.SetClosed(side.Closed());
        out.AppendContour(side);
    }
    return result;
}

}  // namespace OrvalisCore
