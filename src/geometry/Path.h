#pragma once
// Paths and contours. A path is a sequence of contours; a contour is a sequence of points
// with a closed flag. Every algorithm reaches geometry through MPath and the ContourView
// of each contour, so it works on any storage: OutlinePoint arrays that may hold Bezier
// control points, or plain Point arrays that never do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/OutlinePoint.h"

namespace OrvalisCore {

class DataInputStream;
class DataOutputStream;
class ContourView;
class Contour;
class Outline;
class Projection;
class TFlattenTraverser;
class TBandClipper;
class TRunClipper;
class TLineCrossings;
class TClipRegion;
struct TAffineTransform;

// Boolean operations of two paths; the values are Clipper's clip types.
enum class ClipOperation : int32_t {
    Intersection = 0,
    Union = 1,
    Difference = 2,  // this path minus the other
    ExclusiveOr = 3,
};

// How two paths or contours lie to each other.
namespace PathRelation {
inline constexpr int32_t Apart = 1;     // also when either is empty
inline constexpr int32_t Touching = 2;  // touching or crossing, or the same contour
inline constexpr int32_t Contains = 3;  // this one contains the other
inline constexpr int32_t Inside = 4;    // this one lies inside the other
}  // namespace PathRelation

// MPath::DistanceInfo: the relation, the distance and the nearest points of both paths.
struct PathDistanceInfo {
    int32_t relation = PathRelation::Apart;
    double distance = 0;
    PointFP nearestOnThis;
    PointFP nearestOnOther;
};

// MPath::LastPoint: the last point of the last contour that has one.
struct LastPointResult {
    Point point;
    bool found = false;
};

// Transforms one point in place, its coordinates having the given number of fractional
// bits; a non-zero result is an error code.
class MPointTransformer {
public:
    virtual ~MPointTransformer() = default;
    virtual int32_t Transform(Point& p, int32_t fractionalBits) = 0;
};
class MPointProjector;
class CEngine;

// What clipping to a rectangle does with the segments of an open contour that cross the
// rectangle's edges: cut them there, rounding the cut points to whole units (a cut curve then
// strays from the curve by up to a unit, a cut line turns by up to half a unit at the cut);
// keep the curves whole with their own points, so that such a piece runs exactly where the
// curve runs (and reaches beyond the rectangle), cutting the lines (KeptWhole); or keep every
// segment that reaches the rectangle whole, lines as curves, each run beginning with the
// segment before it, for a drawing that clips them again where it strokes them
// (AllKeptWhole, see MContour::AppendClippedToRect).
enum class CurvesAtEdges { Cut, KeptWhole, AllKeptWhole };

// How an arc runs from its start angle to its end angle.
enum class ArcDirection : int32_t {
    Shorter = 0,     // the sweep as normalised into [-pi, pi]
    Longer = 1,      // the other way round
    Increasing = 2,  // always with increasing angle
    Decreasing = 3,  // always with decreasing angle
};

class MPath {
public:
    virtual ~MPath() = default;

    virtual size_t ContourCount() const = 0;
    // A view of contour i, valid until the path is changed or destroyed.
    virtual ContourView Contour(size_t i) const = 0;
    // False guarantees that every point is on-curve (the points are stored as Points).
    virtual bool MayHaveCurves() const = 0;

    // True when no contour has a point.
    bool IsEmpty() const;
    size_t PointCount() const;
    // True when a contour stored as OutlinePoints holds a control point.
    bool HasCurves() const;
    // All points, control points included. A path without contours gives the zero
    // rectangle; contours without points leave it inverted (and so empty).
    Rect Bounds() const;
    // Same contour and point counts and equal points (a Point compares as on-curve);
    // closed flags are not compared.
    bool operator==(const MPath& other) const;
    // Writes the contour count and every contour record.
    void Write(DataOutputStream& stream) const;
    // A copy of every contour, empty ones included, all left open.
    Outline OpenCopy() const;
    // The offset line of each contour at a distance: for a positive distance the right
    // side (normal (dy, -dx) of a segment (dx, dy)) in reverse order, for a negative one
    // the left side in path order, with round outer joins; 0 gives OpenCopy. Contours
    // without a segment give nothing (positive) or an empty contour (negative). Result 15
    // for a distance that is not finite, 17 for a point outside int32.
    Outline Envelope(double distance) const;
    // Up to three horizontal places for a label inside the path's polygons (every contour
    // taken as closed, even-odd), each the two end points of a span as (start x, y, end
    // x, y): spans at least a quarter of labelWidth wide on the lines bounds.minY + 64 k,
    // wide and near the centroid first, their label boxes (heightAbove x 64 above the line,
    // heightBelow x 64 below) apart. Places not found are zero rectangles at the end. An up
    // vector other than (0, 1) turns the search so that the spans run along (up.y, up.x);
    // a perspective context searches on its flat plane. bounds (null: the path's) limits
    // the lines; a clip cuts the path first when the bounds reach out of it.
    std::array<Rect, 3> FindInteriorLabelPositions(MPointProjector* context, int32_t labelWidth, int32_t heightAbove,
                                                   int32_t heightBelow, const Point2<double>& up, const Rect* bounds,
                                                   const Rect* clip) const;
    // Contours of more than two points with a quadratic control point on every edge whose
    // two corners are gentle (turns of at most about 45 degrees) and turn the same way; the
    // ends of open contours count as sharp. Other contours are copied.
    Outline SmoothCorners() const;
    // Whether SmoothCorners would add a control point.
    bool CanSmoothCorners() const;
    // The path with its curves replaced by lines deviating at most by tolerance.
    Outline Flatten(double tolerance) const;

    // Measures. Point types are ignored: control points count as vertices.
    //
    // The signed area of the contours with more than two points, closing edges included
    // whatever the closed flag; positive for anticlockwise contours with y up.
    double Area() const;
    // The area-weighted centroid of the contours with more than two points; the first
    // point when that area is 0, (0, 0) without points.
    PointFP Centroid() const;
    // The length of the lines between successive points; closing edges are not counted.
    double Length() const;
    // The point at a distance along the lines that Length measures: the first point for
    // distances <= 0, the last point beyond the end, (0, 0) without points.
    PointFP PointAtDistance(double distance) const;
    LastPointResult LastPoint() const;
    // An integer bound on the distance of any point from the origin: the largest absolute
    // coordinate times 1.42, rounded up, saturated at INT32_MAX.
    int32_t MaxRadius() const;
    // Even-odd containment over all contours together, each with its closing edge.
    bool Contains(double x, double y) const;
    // The smallest distance to any contour (0 inside a closed contour unless closed
    // contours are treated as lines); DBL_MAX, outs untouched, without contours.
    double DistanceFromPoint(const PointFP& point, PointFP* nearest = nullptr, size_t* contourIndex = nullptr,
                             size_t* segmentIndex = nullptr, double* position = nullptr,
                             bool treatClosedAsLines = false) const;
    // The smallest distance between the paths and their relation (PathRelation).
    double DistanceTo(const MPath& other, PointFP* nearestOnThis = nullptr, PointFP* nearestOnOther = nullptr,
                      int32_t* relation = nullptr) const;
    PathDistanceInfo DistanceInfo(const MPath& other) const;
    // Whether any contour meets the rectangle (points in it half-open, crossing segments,
    // or a closed contour around it).
    bool IntersectsRect(const Rect& r) const;
    // A coarse test for quick rejection; true may be wrong, false is not. With a margin,
    // every side of r that is not at the extreme of the int32 range moves outwards by it.
    bool MayIntersectRect(const Rect& r) const;
    bool MayIntersectRect(const Rect& r, int32_t margin) const;
    // One contour that is an axis-aligned rectangle (MContour::IsRectangle).
    bool IsRect(Rect* rect = nullptr) const;
    // One contour of one point.
    bool IsSinglePoint() const;
    // No point lies outside r (edges inside); always true for the full int32 range.
    bool IsInsideRect(const Rect& r) const;
    // The bounds are wider or higher than size.
    bool ExtentExceeds(int32_t size) const;
    // Geodesic area (square metres) and length (metres) on the WGS84 ellipsoid of the
    // contours with more than one point, converted to degrees by the projection: closed
    // contours as polygons (perimeter as length), open ones as lines. Result 15 when both
    // outs are null; projection failures propagate.
    void GetGeodesicAreaAndLength(const Projection& projection, double* area, double* length) const;
    // A copy of the non-empty contours with every point transformed. The first failing
    // point's code goes to error and the result is empty.
    Outline TransformPoints(int32_t& error, MPointTransformer& transformer, int32_t fractionalBits) const;
    // A copy of the non-empty contours, points transformed and rounded half away from zero;
    // Result 17 for a result outside int32 or not finite.
    Outline TransformAffine(const TAffineTransform& m) const;
    // MContour::RemoveConcavities of each contour; empty results are left out.
    Outline RemoveConcavities(double distance, int32_t orientation) const;
    // MContour::Truncate of each contour; results of fewer than two points are left out.
    Outline Truncate(double startDistance, double endDistance) const;

    // Boolean operations through Clipper, both paths filled even-odd; results hold on-curve
    // points only. Open contours of this path take part as lines; open contours of the
    // other path are ignored. Clipper's own failures give an empty outline; a result
    // coordinate outside int32 throws Result 17.
    Outline Clip(ClipOperation op, const MPath& other) const;
    Outline Intersection(const MPath& other) const;
    // Grows (positive) or shrinks (negative) by distance with round joins and round ends of
    // open contours (miter limit 2, arc tolerance 0.25). Result 15 for a distance that is
    // not finite, 17 when the result leaves int32.
    Outline Offset(double distance) const;
    // Whether the paths overlap; bounds, when given, are this path's bounds.
    bool Intersects(const MPath& other, const Rect* bounds = nullptr) const;
    // ClipToRect for an exact region, else the intersection with the region's outline.
    Outline ClipToRegion(const TClipRegion& region) const;

    // Clipping to rectangles: closed contours as polygons, open ones as polylines split
    // into their runs inside, curves cut at the clip lines or, in open contours, kept whole
    // where they reach the rectangle.
    Outline ClipToRect(const Rect& clip, CurvesAtEdges curves = CurvesAtEdges::Cut) const;
    // 0 no clipping needed (every point inside, edges included, or the full-range
    // rectangle, or no contours), 1 clipping needed, 2 clipping needed and the path has
    // off-curve points.
    int32_t ClipState(const Rect& clip) const;
    bool NeedsClipping(const Rect& clip) const { return ClipState(clip) != 0; }

    // Walks every contour into a receiver; a contour that needs clipping against clip
    // (null or the full range: none) is clipped first and its pieces are walked.
    void Traverse(TFlattenTraverser& t, const Rect* clip) const;
    void Traverse(TBandClipper& t, const Rect* clip) const;
    void Traverse(TRunClipper& t, const Rect* clip) const;
    void Traverse(TLineCrossings& t, const Rect* clip) const;

protected:
    MPath() = default;
    MPath(const MPath&) = default;
    MPath& operator=(const MPath&) = default;
};

class MContour : public MPath {
public:
    size_t ContourCount() const override { return 1; }

    virtual size_t PointCount() const = 0;
    virtual OutlinePoint Point(size_t i) const = 0;
    virtual bool Closed() const = 0;

    // Writes the contour record: count, flags, then delta-coded points.
    void Write(DataOutputStream& stream) const;

    // Measures and tests. Points are read as integers and computed with in doubles; point
    // types are ignored. Positions are doubles whose integer part is a point index and whose
    // fraction runs along the line to the next point.
    //
    // The turn at the lowest-leftmost point; false for fewer than three points.
    bool IsAnticlockwise() const;
    // 0 not closed or fewer than three points, 1 clockwise, 2 anticlockwise.
    int32_t Orientation() const;
    // Closed, of four points (or five, the fifth repeating the first) on an axis-aligned
    // rectangle, written to rect with min and max in order.
    bool IsRectangle(Rect* rect = nullptr) const;
    // The distance to the nearest point (0 inside a closed contour unless treatAsLine), with
    // optional outs: the nearest point, the distance along the contour to it, whether the
    // query lies to the left of the nearest segment, that segment's index and the position
    // of the nearest point. Without points DBL_MAX and segment index SIZE_MAX.
    double DistanceFromPoint(const PointFP& point, PointFP* nearest = nullptr, double* distanceAlong = nullptr,
                             bool* leftSide = nullptr, size_t* segmentIndex = nullptr, double* position = nullptr,
                             bool treatAsLine = false) const;
    // The relation to another contour (PathRelation), with the distance and the nearest
    // points of both.
    int32_t DistanceTo(const MContour& other, double* distance = nullptr, PointFP* nearestOnThis = nullptr,
                       PointFP* nearestOnOther = nullptr) const;
    // The point at a position, rounded half away from zero between two points; positions
    // at or beyond the last index give the last point, or wrap to the first when closed.
    OutlinePoint PointAtPosition(double position) const;
    // The point at a distance along the lines between successive points, moved by offset
    // to the left of its segment; the last point beyond the end. segmentIndex receives the
    // segment (-1 without a segment).
    PointFP PointAtDistance(double distance, double offset = 0, int32_t* segmentIndex = nullptr) const;
    // Directions (radians) from the first point to the point at distance, and from the last
    // point to the point at distance from the end; both 0 for fewer than two points.
    void EndDirections(double distance, double& startAngle, double& endAngle) const;
    // The centroid and the unit vector of the principal axis; returns IsAnticlockwise.
    bool PrincipalAxis(PointFP& centroid, PointFP& axis) const;

    // Appends the contour clipped to r: a closed contour as one polygon (none when nothing
    // is inside), an open one as one contour per run inside r. An empty rectangle (no width
    // or no height) holds nothing. With CurvesAtEdges::AllKeptWhole an open contour's runs
    // are its segments that reach r (edges included), each whole with its own points, and
    // each run begins with the segment before its first, whole too: where a stroke joins two
    // segments, the end of the first shapes the sides of the second (a join of a small turn
    // runs a side straight from the first segment's side to the second's end), so a run
    // stroked from there is stroked as the whole contour is inside r.
    void AppendClippedToRect(Outline& outline, const Rect& r, CurvesAtEdges curves = CurvesAtEdges::Cut) const;
    // Appends the parts left and right of the directed line through origin; returns the
    // number of contours on the left. Result 17 when the turned contour leaves int32.
    size_t SplitByLine(Outline& outline, const PointFP& origin, const PointFP& direction) const;

    // New contours made from this one; the source is not changed.
    //
    // The open stretch between two positions, at least two points.
    OrvalisCore::Contour Section(double start, double end) const;
    // The section between the points nearest to start and end; the contour's ends stand in
    // for absent points.
    OrvalisCore::Contour SectionBetween(const PointFP* start, const PointFP* end) const;
    // The open contour shortened by a distance at each end; two equal points when the cuts
    // meet, empty for fewer than two points.
    OrvalisCore::Contour Truncate(double startCut, double endCut) const;
    // A copy with points dropped while their accumulated triangle area stays below
    // tolerance squared.
    OrvalisCore::Contour Simplified(double tolerance) const;
    // A closed contour with concave notches narrower than distance bridged; orientation 0
    // takes the contour's own, 2 anticlockwise, others clockwise. Empty when three points
    // or fewer remain.
    OrvalisCore::Contour RemoveConcavities(double distance, int32_t orientation) const;
    OrvalisCore::Contour RemoveConcavitiesPass(double distance, bool anticlockwise) const;

    // A line inside this closed contour, clipped to clip, along which a label can be
    // written: the longer of the chords through the centroid along and across the principal
    // axis (only along x when horizontalOnly) when the centroid lies inside and the chord
    // reaches a third of the larger extent; else a path along the polygon's skeleton, from
    // a mask of at most 200 by 150 pixels. ends receives the chord's ends, (0, 0) twice for
    // a skeleton path. With sixtyFourths the points and the clip are in 64ths and the work
    // is done in whole units. Empty for an open contour or a clipped polygon of fewer than
    // three points.
    OrvalisCore::Contour FindInteriorLabelPath(std::shared_ptr<CEngine> engine, const Rect& clip, bool sixtyFourths,
                                               std::pair<OrvalisCore::Point, OrvalisCore::Point>& ends,
                                               bool horizontalOnly) const;
    // An integer vector along an axis of the polygon's second moments about centre, each
    // component within -2047 .. 2047; (0, 1) when the moments give none.
    OrvalisCore::Point PrincipalDirection(const OrvalisCore::Point& centre) const;
    // The longest stretch of the line through a and b inside the contour (clipped to clip
    // when given), between crossings with its edges; a twice when it crosses fewer than
    // two edges.
    void LongestChord(const OrvalisCore::Point& a, const OrvalisCore::Point& b, OrvalisCore::Point& end1,
                      OrvalisCore::Point& end2, const Rect* clip) const;

protected:
    MContour() = default;
    MContour(const MContour&) = default;
    MContour& operator=(const MContour&) = default;
};

class MWritableContour : public MContour {
public:
    // Point storage keeps x and y only.
    virtual void SetPoint(size_t i, const OutlinePoint& p) = 0;
    virtual void ReduceSize(size_t n) = 0;
    // New points are (0, 0), on-curve.
    virtual void SetSize(size_t n) = 0;
    virtual void SetClosed(bool closed) = 0;
    virtual void AppendPoint(const OutlinePoint& p) = 0;
    // Exactly one of these is non-null for a non-empty contour: the storage kind.
    virtual OutlinePoint* OutlinePointData() = 0;
    virtual OrvalisCore::Point* PointData() = 0;

    // Appends every point of the view, converting between the storage kinds; the closed
    // flag is not touched.
    void AppendContour(const ContourView& view);
    // Replaces the points and the closed flag by those of the source, which may be a
    // view of this contour's own points.
    void Assign(const MContour& source);
    // Drops points whose accumulated triangle area stays below threshold.
    void ReducePoints(double threshold);

    // Arcs in 64ths (26.6 fixed point). They write OutlinePoints and append nothing to a
    // contour that stores plain Points.
    void AppendCircularArc(const OrvalisCore::Point& centre, const OrvalisCore::Point& start,
                           const OrvalisCore::Point& end, ArcDirection direction, bool appendStart);
    // Half a circle as two quarter arcs; turn 3 turns by -90 degrees, anything else by +90.
    void AppendSemicircle(const OrvalisCore::Point& centre, const OrvalisCore::Point& start,
                          const OrvalisCore::Point& end, int32_t turn, bool appendStart);
    // One cubic piece around (cx, cy) from the start vector to the end vector (units;
    // output in 64ths). turn set: the arc leaves (sx, sy) towards (sy, -sx).
    void AppendArcPiece(double cx, double cy, double sx, double sy, double ex, double ey, double radius,
                        bool appendStart, bool exactQuarter, bool turn);
    // The same as one piece, or two when the angle exceeds 90 degrees.
    void AppendArcBetweenRadii(double cx, double cy, double sx, double sy, double ex, double ey, double radius,
                               bool appendStart, bool exactQuarter, bool turn);

protected:
    MWritableContour() = default;
    MWritableContour(const MWritableContour&) = default;
    MWritableContour& operator=(const MWritableContour&) = default;
};

// A non-owning view of a contour's points, of either storage kind; copied freely.
class ContourView final : public MContour {
public:
    ContourView() = default;
    ContourView(const OutlinePoint* points, size_t count, bool closed)
        : iData(points), iCount(count), iClosed(closed), iOutline(true) {}
    ContourView(const OrvalisCore::Point* points, size_t count, bool closed)
        : iData(points), iCount(count), iClosed(closed), iOutline(false) {}
    ContourView(const ContourView&) = default;
    ContourView& operator=(const ContourView&) = default;

    ContourView Contour(size_t) const override { return *this; }
    bool MayHaveCurves() const override { return iOutline; }
    size_t PointCount() const override { return iCount; }
    OutlinePoint Point(size_t i) const override {
        return iOutline ? OutlinePoints()[i] : ToOutlinePoint(static_cast<const OrvalisCore::Point*>(iData)[i]);
    }
    bool Closed() const override { return iClosed; }

    // The storage: exactly one of these is non-null (both null when the view is empty
    // and has no storage).
    bool HasOutlinePoints() const { return iOutline; }
    const OutlinePoint* OutlinePoints() const { return iOutline ? static_cast<const OutlinePoint*>(iData) : nullptr; }
    const OrvalisCore::Point* Points() const {
        return iOutline ? nullptr : static_cast<const OrvalisCore::Point*>(iData);
    }

private:
    const void* iData = nullptr;
    size_t iCount = 0;
    bool iClosed = false;
    bool iOutline = true;
};

namespace ContourDetail {
inline void Store(OrvalisCore::Point& to, const OutlinePoint& p) { to = p.ToPoint(); }
inline void Store(OutlinePoint& to, const OutlinePoint& p) { to = p; }
}  // namespace ContourDetail

// An owning contour of points of type T (OutlinePoint or Point).
template <class T>
class ContourBase : public MWritableContour {
public:
    ContourView Contour(size_t) const override { return ContourView(iPoints.data(), iPoints.size(), iClosed); }
    size_t PointCount() const override { return iPoints.size(); }
    OutlinePoint Point(size_t i) const override { return ToOutlinePoint(iPoints[i]); }
    bool Closed() const override { return iClosed; }
    void SetPoint(size_t i, const OutlinePoint& p) override { ContourDetail::Store(iPoints[i], p); }
    void ReduceSize(size_t n) override { iPoints.resize(n); }
    void SetSize(size_t n) override { iPoints.resize(n); }
    void SetClosed(bool closed) override { iClosed = closed; }

protected:
    ContourBase() = default;
    ContourBase(const ContourBase&) = default;
    ContourBase(ContourBase&& other) noexcept : iPoints(std::move(other.iPoints)), iClosed(other.iClosed) {}
    ContourBase& operator=(const ContourBase&) = default;
    ContourBase& operator=(ContourBase&& other) noexcept {
        iPoints = std::move(other.iPoints);
        iClosed = other.iClosed;
        return *this;
    }

    std::vector<T> iPoints;
    bool iClosed = false;
};

// The owning contour of OutlinePoints.
class Contour : public ContourBase<OutlinePoint> {
public:
    Contour() = default;
    Contour(const Contour&) = default;
    Contour(Contour&&) noexcept = default;
    Contour& operator=(const Contour&) = default;
    Contour& operator=(Contour&&) noexcept = default;
    // A copy of any contour's points and closed flag.
    explicit Contour(const MContour& contour);
    // Reads one contour record.
    explicit Contour(DataInputStream& stream);

    bool MayHaveCurves() const override { return true; }
    // The view of all points (MPath::Contour, which the class name hides here).
    ContourView View() const { return ContourView(iPoints.data(), iPoints.size(), iClosed); }
    // Skips an on-curve point equal to a last point that is on-curve.
    void AppendPoint(const OutlinePoint& p) override;
    OutlinePoint* OutlinePointData() override { return iPoints.data(); }
    OrvalisCore::Point* PointData() override { return nullptr; }

    // Shapes in 64ths: the centre or corner in 64ths, sizes in whole units. Shapes and arcs
    // throw Result 15 for arguments that are not finite and 17 for a coordinate beyond int32.
    static Contour Circle(const OrvalisCore::Point& centre, double radius);
    static Contour Ellipse(const OrvalisCore::Point& centre, double rx, double ry, double rotation);
    static Contour Rectangle(const OrvalisCore::Point& corner, double width, double height);
    static Contour RoundedRectangle(const OrvalisCore::Point& corner, double width, double height, double rx,
                                    double ry);
    // Shapes in the contour's own units; they replace the points.
    void SetCircle(double cx, double cy, double radius);
    // Nothing when corners < 3.
    void SetRegularPolygon(double cx, double cy, double radius, int32_t corners);
    // The outline of a line of that width, its corners rounded when radius > 0.5.
    void SetThickLine(double x0, double y0, double x1, double y1, double width, double radius);
    // An elliptical arc around centre (64ths); radii in units, angles in radians.
    void AppendArc(const OrvalisCore::Point& centre, double rx, double ry, double rotation, double startAngle,
                   double endAngle, ArcDirection direction, bool appendStart);
    // The arc from start to end (64ths) in the endpoint form of SVG path data.
    void AppendEllipticalArc(const OrvalisCore::Point& start, double rx, double ry, double rotation, bool largeArc,
                             bool sweep, const OrvalisCore::Point& end, bool appendStart);
};

// The owning path of several contours.
class Outline : public MPath {
public:
    Outline() = default;
    Outline(const Outline&) = default;
    Outline(Outline&&) noexcept = default;
    Outline& operator=(const Outline&) = default;
    Outline& operator=(Outline&&) noexcept = default;
    explicit Outline(const MPath& path) { Assign(path); }
    explicit Outline(const Rect& rect) { SetRect(rect); }
    // Reads an outline record.
    explicit Outline(DataInputStream& stream);

    size_t ContourCount() const override { return iContours.size(); }
    ContourView Contour(size_t i) const override { return iContours[i].View(); }
    bool MayHaveCurves() const override { return true; }

    // Replaces the contours by copies of the path's, closed flags and repeated points kept.
    Outline& Assign(const MPath& path);
    // One closed contour of the four corners, starting at (min x, min y).
    Outline& SetRect(const Rect& rect);
    // Appends an empty open contour.
    OrvalisCore::Contour& AppendContour();

    // Points read as degrees times 2^n become map units, and back; n runs from 0 to 30
    // (Result 15 otherwise). Results are rounded half away from zero; Result 13 when one
    // leaves int32, projection failures propagate.
    void DegreesToMapUnits(const Projection& projection, int32_t n);
    void MapUnitsToDegrees(const Projection& projection, int32_t n);

    std::vector<OrvalisCore::Contour>& Contours() { return iContours; }
    const std::vector<OrvalisCore::Contour>& Contours() const { return iContours; }

private:
    std::vector<OrvalisCore::Contour> iContours;
};

}  // namespace OrvalisCore
