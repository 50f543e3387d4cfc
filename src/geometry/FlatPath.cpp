/*
 * Turns a path into a list of straight segments and answers questions about distances along it.
 * Set has the traverser flatten the path, which appends each line scaled down and adds its length
 * to the total. The queries then walk the segments from the front, summing lengths until they
 * reach the distance asked for, so their cost grows with the number of segments.
 */
#include "geometry/FlatPath.h"

#include "base/Rounding.h"
#include "geometry/Path.h"

namespace OrvalisCore {

void TMyFlatPathTraverser::MoveTo(const PointFP& p) { iLast = PointFP(p.x / iScale, p.y / iScale); }

void TMyFlatPathTraverser::LineTo(const PointFP& p) {
    const PointFP q(p.x / iScale, p.y / iScale);
    TLineSegment& s = iPath->iSegments.emplace_back(iLast.x, iLast.y, q.x, q.y);
    iPath->iTotal += s.Length();
    iLast = q;
}

void TFlatPath::Set(const MPath& path, int32_t fractionalBits, double tolerance, const Rect* clip) {
    iSegments.clear();
    iTotal = 0;
    const double scale = double(uint32_t(1) << (uint32_t(fractionalBits) & 31));
    const double t = scale * tolerance;
    // Flattening happens before the points are scaled down, so the tolerance is scaled up and
    // squared: 6 bits and a tolerance of 0.5 give 32 and then 1024.
    TMyFlatPathTraverser traverser(*this, scale, t < 0.001 ? 1e-6 : t * t);
    path.Traverse(traverser, clip);
}

PointFP TFlatPath::PointAtDistance(double distance) {
    if (iSegments.empty()) return PointFP(0, 0);
    if (distance <= 0) return PointFP(iSegments.front().startX, iSegments.front().startY);
    double before = 0;
    for (TLineSegment& s : iSegments) {
        const double length = s.Length();
        // With segments of 10 and 5, distance 12 passes the first and is answered 2 along the
        // second.
        if (before + length >= distance) return s.PointAtDistance(distance - before);
        before += length;
    }
    return PointFP(iSegments.back().endX, iSegments.back().endY);
}

std::unique_ptr<Contour> TFlatPath::Section(double start, double length) {
    auto section = std::make_unique<Contour>();
    if (start < 0) start = 0;
    const double end = start + length;
    std::vector<OutlinePoint> points;
    auto add = [&](const PointFP& p) {
        points.emplace_back(RoundChecked(p.x * 64, ErrorCode::Overflow), RoundChecked(p.y * 64, ErrorCode::Overflow));
    };
    double begin = 0;
    for (TLineSegment& s : iSegments) {
        if (!(begin < end)) break;
        const double finish = begin + s.Length();
        if (finish > start) {
            // Holds just for the segment where the stretch begins. For three segments of 10, start
            // 5 and length 10, the first adds its points at 5 and 10, the second its point 5
            // along, and the third is not reached.
            if (begin <= start) add(begin == start ? PointFP(s.startX, s.startY) : s.PointAtDistance(start - begin));
            add(finish > end ? s.PointAtDistance(end - begin) : PointFP(s.endX, s.endY));
        }
        begin = finish;
    }
    // Repeated points are kept: each marks a segment end.
    section->AppendContour(ContourView(points.data(), points.size(), false));
    return section;
}

std::unique_ptr<TFlatPath> TFlatPath::ChordAt(double distance, double length) {
    auto chord = std::make_unique<TFlatPath>();
    if (iSegments.empty()) return chord;
    // The first segment that reaches the distance, else the last one.
    size_t i = 0;
    double before = 0;
    for (; i + 1 < iSegments.size(); ++i) {
        const double length = iSegments[i].Length();
        if (before + length >= distance) break;
        before += length;
    }
    TLineSegment* under = &iSegments[i];
    const double along = distance - before;
    // Half the length goes to each side: 2 along a segment, a chord of 8 runs from -2 to 6.
    const PointFP a = under->PointAtDistance(along - length / 2), b = under->PointAtDistance(along + length / 2);
    TLineSegment& s = chord->iSegments.emplace_back(a.x, a.y, b.x, b.y);
    chord->iTotal = s.Length();
    return chord;
}

}  // namespace OrvalisCore
