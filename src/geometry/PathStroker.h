#pragma once
// A small path stroker for envelopes: straight offset lines on both sides of each
// segment, round outer joins, inner corners cut back to where the sides cross, curves flattened first,
// and butt, round or square caps. The drawing engine's full stroker (curves offset as
// curves, every join kind) takes its place.

#include <cstddef>
#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/GraphicsContext.h"

namespace OrvalisCore {

class CEnvelope;
class CFastPath;
class ContourView;

class PathStroker {
public:
    // Begins an open contour in each side path of the envelope: the left side (normal
    // (-dy, dx) of a segment (dx, dy)) in its result path, the right side in its work path,
    // each width x 32 units off the centre line. Result 15 for a width that is not finite.
    PathStroker(CEnvelope& envelope, bool closed, const TStroke& stroke);

    // Feeds a contour; null or the full-range rectangle means no clip.
    void Traverse(const ContourView& contour, const Rect* clip);
    // The steps of a traversal: a start, then lines. Result 17 for a side point outside
    // int32.
    void MoveTo(const Point& p);
    void LineTo(const Point& q);

    // For a closed contour back at its first point: joins the last segment to the first
    // and makes each side's first point its last.
    void CloseContour();
    // Turns the sides into contours of the result path: for a closed contour, or without
    // stroke mode, the left side and then the right side reversed as a second contour; for
    // an open contour in stroke mode one closed contour with the pen's caps.
    void EndContour(bool strokeMode);

    size_t ContoursAtStart() const { return iContoursAtStart; }
    double SideOffset() const { return iSideOffset; }
    int32_t CurveStep() const { return iCurveStep; }

private:
    struct Segment {
        Point a0, a1;  // left side
        Point b0, b1;  // right side
        int64_t dx = 0, dy = 0;
    };

    Segment Offset(const Point& from, const Point& to) const;
    void Join(const Point& vertex, const Segment& previous, const Segment& next);
    void AddCap(const Point& centre, const Point& from, const Point& to, int64_t dx, int64_t dy);

    size_t iContoursAtStart;
    bool iClosed;
    CFastPath* iSideA;
    CFastPath* iSideB;
    const TStroke* iStroke;
    double iSideOffset;
    int32_t iCurveStep;

    Point iFirst;
    Point iCurrent;
    size_t iSegments = 0;
    bool iPieceStarted = false;
    Segment iFirstSegment;
    Segment iLastSegment;
};

// Feeds a contour into the stroker: nothing for fewer than two points; a contour that
// needs clipping is clipped first and each piece fed in turn; a closed contour gets a
// last segment back to its first point.
void TraverseToStroker(const ContourView& contour, PathStroker& stroker, const Rect* clip);

}  // namespace OrvalisCore
