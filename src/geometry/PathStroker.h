#pragma once
// The path stroker: turns the centre line of a thick line into the outline of the area the
// pen covers, so that thick lines, borders and envelopes are drawn by filling. It keeps two
// offset lines, one on each side of the centre line at half the pen width, joins
// consecutive pieces on each side (round, bevel or miter), offsets curve pieces as curves,
// and at the end turns the two sides into closed contours with the pen's caps.
//
// Coordinates are in 1/64 pixel; the pen's width and miter limit are in pixels. The two
// sides are the CFastPaths of a CEnvelope: side A (along the normal (-dy, dx) of a segment
// (dx, dy)) in its result path, side B in its work path.

#include <cstddef>
#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/OutlinePoint.h"
#include "geometry/Stroke.h"

namespace OrvalisCore {

class CEnvelope;
class CFastPath;
class ContourView;
class MPath;

class TPathStroker {
public:
    // Takes the envelope's two paths as sides and begins an open contour on each. Result
    // 15 for a width that is negative or not finite, or a miter limit that is not finite.
    TPathStroker(CEnvelope& envelope, bool closed, const TStroke& stroke);

    // Feeds a contour: clipped to the rectangle first when it needs clipping (null or the
    // full-range rectangle is no clip), each piece traversed in turn. The curves of an open
    // contour are not cut there but kept whole where they reach the rectangle, and halved as
    // they are everywhere, with the halves that lie far enough outside it to show nothing
    // stroked as their chords: what shows of a curve is then stroked from the same pieces
    // whether the contour crosses the rectangle or not (a picture of part of a curve is the
    // middle of a larger picture of it), at the cost of the halvings near the rectangle.
    // With KeepLinesWholeAtClip its lines are kept whole as well, each run of segments with
    // the segment before it (whose end shapes the join to the run's first segment), so that
    // what shows is joined as it is where the contour is stroked whole; the outline then
    // reaches beyond the rectangle (ReachesBeyondClip) and is cut to it by the caller.
    // (A contour reaching beyond 2^30, and a pen reaching as far, have their segments cut at
    // the rectangle, as closed contours do.)
    void TraverseContour(const ContourView& contour, const Rect* clip);
    // Points typed on-curve, quadratic or cubic control.
    void TraverseCurvedContour(const OutlinePoint* points, size_t count, bool closed);
    void TraversePoints(const Point* points, size_t count, bool closed);
    void TraversePath(const MPath& path, const Rect* clip);

    void LineTo(const Point& q);
    void QuadraticTo(const Point& control, const Point& end);
    void CubicTo(const Point& control1, const Point& control2, const Point& end);

    // For a closed contour after its traversal: joins the last segment to the first and
    // starts each side at the joined corner.
    void Close();
    // Builds the outline in side A's path: for a closed contour, or without caps, side A
    // and then side B reversed as a second contour; for an open contour with caps one
    // closed contour: side A, end cap, side B reversed, start cap (one for each piece of a
    // contour clipped with KeepLinesWholeAtClip, cut to the clip where the piece's segments
    // were kept whole beyond it: every point inside keeps the winding it had).
    void Finish(bool caps);

    // For an outline with caps (Finish(true)): keeps the lines of open contours that cross
    // the clip whole too (see TraverseContour), and gives each piece of a clipped contour an
    // outline of its own, cut to the clip where its segments reach beyond it (each piece but
    // the last is finished with caps as the next one starts).
    void KeepLinesWholeAtClip() { iLinesWholeAtClip = true; }

    // How far the outline of a stroke with the pen can reach from its centre line, in
    // pixels: half the width, times the square root of 2 for the corners of square caps,
    // and for bevel and miter joins (both are mitered up to the limit here) the corner of
    // a miter cut at the limit, at most sqrt(limit^2 + 1) half widths; a little more for
    // the curves of round caps and joins and for rounding. Infinity when nothing bounds
    // it: a width that is not a finite number of at least 0, or a corner cut at a miter
    // limit below 1, whose cut meets the sides anywhere.
    static double Reach(const TStroke& pen);

    size_t ContoursAtStart() const { return iContoursAtStart; }
    double HalfWidth() const { return iHalfWidth; }
    int32_t CurveStep() const { return iStep; }

private:
    struct Segment {
        Point start, end;
    };
    struct Direction {
        int64_t dx = 0, dy = 0;
    };
    enum { kCurrent = 0, kPrevious = 1, kThird = 2 };

    void StartContour(const Point& p);
    // Notes an end of a line of a clipped contour's piece that lies more than a pixel beyond
    // the curve box: the outline is then cut to the clip (see Finish).
    void NoteReach(const Point& p);
    // Goes on from p as a contour starts, with no join to what came before: the sides run
    // straight on to the offsets of the next segment.
    void JumpTo(const Point& p);
    void SetSegmentOffsets(const Point& v, const Point& q, const Direction& d, int slot);
    void FirstSegmentOrJoin(const Point& q);
    void Join();
    void InnerJoin(CFastPath& side, const Segment& p, const Segment& s);
    void OuterJoin(CFastPath& side, const Segment& p, const Segment& s, bool sideA);
    void StrokeCurve(const Point* points, int n);
    void StrokeFlatPiece(const Point* points, int n);
    bool IsFlat(const Point* points, int n) const;
    bool WithinStep(const Point& a, const Point& b) const;
    void SquareCaps();
    void CutOutlineToClip();
    void MoveEnd(CFastPath& side, bool first, const Point& p);

    size_t iContoursAtStart;
    bool iClosed;
    CFastPath* iSideA;
    CFastPath* iSideB;
    double iWidth;
    int32_t iCap;
    int32_t iJoin;
    double iMiterLimit;
    double iHalfWidth;
    Point iFirst;
    Point iCurrent;
    Direction iDirection;
    Direction iPreviousDirection;
    int32_t iStep;
    // While a clipped contour's pieces are traversed: curve pieces whose control points all
    // lie beyond one side of this box are stroked as chords (see TraverseContour).
    const Rect* iCurveBox = nullptr;
    bool iLinesWholeAtClip = false;
    bool iBeyondClip = false;  // lines of this piece kept whole reach beyond the box: cut its outline to iClip
    Rect iClip;
    int32_t iContoursStarted = 0;
    bool iLastWasCurve = false;
    bool iHasSegment = false;  // the current contour has had its first segment
    bool iHasFirstSegment = false;
    Point iFirstSegmentStart;
    Point iFirstSegmentEnd;
    Direction iFirstDirection;
    Segment iA[3];  // side A's current, previous and third segment
    Segment iB[3];
};

}  // namespace OrvalisCore
