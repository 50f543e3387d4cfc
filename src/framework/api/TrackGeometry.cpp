/*
 * Turns a recorded track into an integer outline, dropping the times; each contour is sized before
 * its points are written through a raw pointer, so the writes stay within it.
 */
#include "framework/api/TrackGeometry.h"

#include "base/Rounding.h"

namespace OrvalisCore {

Outline TTrackGeometry::ToOutline() const {
    Outline out;
    out.Contours().reserve(contours.size());
    for (const std::vector<TTrackPoint>& points : contours) {
        Contour& c = out.AppendContour();
        c.SetClosed(closed);
        c.SetSize(points.size());
        OutlinePoint* p = c.OutlinePointData();
        for (const TTrackPoint& q : points)
            *p++ = OutlinePoint(RoundChecked(q.x, ErrorCode::Overflow), RoundChecked(q.y, ErrorCode::Overflow));
    }
    return out;
}

}  // namespace OrvalisCore
