#pragma once
// Paths and contours. A path is a sequence of contours; a contour is a sequence of points
// with a closed flag. Every algorithm reaches geometry through MPath and the ContourView
// of each contour, so it works on any storage: OutlinePoint arrays that may hold Bezier
// control points, or plain Point arrays that never do.

#include <cstddef>
#include <cstdint>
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
    // The path with its curves replaced by lines deviating at most by tolerance.
    Outline Flatten(double tolerance) const;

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

    std::vector<OrvalisCore::Contour>& Contours() { return iContours; }
    const std::vector<OrvalisCore::Contour>& Contours() const { return iContours; }

private:
    std::vector<OrvalisCore::Contour> iContours;
};

}  // namespace OrvalisCore
