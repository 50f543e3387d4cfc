/*
 * Implements counting, bounds, comparison and copying for paths of either point storage. Paths are
 * read through ContourView, and the code branches on whether it holds OutlinePoints or plain
 * Points. MWritableContour::AppendContour is the shared bulk copier behind Assign, OpenCopy, the
 * copying Contour constructor and Outline::Assign; it keeps repeated points, while
 * Contour::AppendPoint drops some. A source may lie in the destination's own storage, so the
 * copiers detect that or build the result aside before they change anything.
 */
#include "geometry/Path.h"

#include <cstring>
#include <functional>

namespace OrvalisCore {

bool MPath::IsEmpty() const {
    for (size_t i = 0, n = ContourCount(); i < n; ++i)
        if (Contour(i).PointCount() != 0) return false;
    return true;
}

size_t MPath::PointCount() const {
    size_t total = 0;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) total += Contour(i).PointCount();
    return total;
}

bool MPath::HasCurves() const {
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        ContourView c = Contour(i);
        const OutlinePoint* p = c.OutlinePoints();
        // Plain Point storage gives null here and cannot hold control points.
        if (!p) continue;
        for (size_t j = 0, m = c.PointCount(); j < m; ++j)
            if (p[j].type != PointType::OnCurve) return true;
    }
    return false;
}

namespace {

template <class P>
void Widen(Rect& r, const P* p, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        if (p[j].x < r.minX) r.minX = p[j].x;
        // Not an else branch: against the inverted starting rectangle the first point has to set
        // both the minimum and the maximum.
        if (p[j].x > r.maxX) r.maxX = p[j].x;
        if (p[j].y < r.minY) r.minY = p[j].y;
        if (p[j].y > r.maxY) r.maxY = p[j].y;
    }
}

}  // namespace

Rect MPath::Bounds() const {
    size_t n = ContourCount();
    if (n == 0) return Rect();
    // Starting inverted keeps the origin out of the result: a single point (5, 7) gives 5 for both
    // x limits and 7 for both y limits.
    Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (size_t i = 0; i < n; ++i) {
        ContourView c = Contour(i);
        if (c.HasOutlinePoints())
            Widen(r, c.OutlinePoints(), c.PointCount());
        else
            Widen(r, c.Points(), c.PointCount());
    }
    return r;
}

bool MPath::operator==(const MPath& other) const {
    size_t n = ContourCount();
    if (other.ContourCount() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        ContourView a = Contour(i);
        ContourView b = other.Contour(i);
        size_t m = a.PointCount();
        if (b.PointCount() != m) return false;
        if (a.HasOutlinePoints() && b.HasOutlinePoints()) {
            // An OutlinePoint is three int32_t values without padding, so equal bytes mean equal
            // positions and types. Testing m first avoids passing null storage to memcmp.
            if (m && std::memcmp(a.OutlinePoints(), b.OutlinePoints(), m * sizeof(OutlinePoint)) != 0) return false;
        } else if (!a.HasOutlinePoints() && !b.HasOutlinePoints()) {
            if (m && std::memcmp(a.Points(), b.Points(), m * sizeof(Point)) != 0) return false;
        } else {
            // With mixed storage, Point(j) reads the plain side as on-curve, so a control point on
            // the other side makes the paths differ even at the same position.
            for (size_t j = 0; j < m; ++j)
                if (a.Point(j) != b.Point(j)) return false;
        }
    }
    return true;
}

Outline MPath::OpenCopy() const {
    Outline copy;
    size_t n = ContourCount();
    copy.Contours().reserve(n);
    // The inner call adds an empty open contour to the outline; the outer one copies points into
    // it and leaves its closed flag alone.
    for (size_t i = 0; i < n; ++i) copy.AppendContour().AppendContour(Contour(i));
    return copy;
}

void MWritableContour::AppendContour(const ContourView& view) {
    size_t n = view.PointCount();
    if (n == 0) return;
    // A view into this contour's own points would dangle once the storage grows.
    const void* source = view.HasOutlinePoints() ? static_cast<const void*>(view.OutlinePoints())
                                                 : static_cast<const void*>(view.Points());
    const char* own = OutlinePointData() ? reinterpret_cast<const char*>(OutlinePointData())
                                         : reinterpret_cast<const char*>(PointData());
    size_t ownBytes = PointCount() * (OutlinePointData() ? sizeof(OutlinePoint) : sizeof(OrvalisCore::Point));
    // The function objects give a total order over pointers, which the built-in operators do not
    // promise for pointers into different arrays.
    if (source && own && std::greater_equal<const void*>()(source, own) &&
        std::less<const void*>()(source, own + ownBytes)) {
        if (view.HasOutlinePoints()) {
            // The copy has storage of its own, so the nested call finds no overlap and appends
            // directly.
            std::vector<OutlinePoint> copy(view.OutlinePoints(), view.OutlinePoints() + n);
            AppendContour(ContourView(copy.data(), n, view.Closed()));
        } else {
            std::vector<OrvalisCore::Point> copy(view.Points(), view.Points() + n);
            AppendContour(ContourView(copy.data(), n, view.Closed()));
        }
        return;
    }

    size_t base = PointCount();
    SetSize(base + n);
    if (PointCount() <= base) return;
    // The data pointer is fetched only after SetSize, because growing may move the points. Writing
    // starts at base, behind the points already there.
    if (OutlinePoint* out = OutlinePointData()) {
        out += base;
        if (view.HasOutlinePoints()) {
            std::memcpy(out, view.OutlinePoints(), n * sizeof(OutlinePoint));
        } else {
            const OrvalisCore::Point* in = view.Points();
            for (size_t i = 0; i < n; ++i) out[i] = OutlinePoint(in[i]);
        }
    } else if (OrvalisCore::Point* out = PointData()) {
        out += base;
        if (view.HasOutlinePoints()) {
            const OutlinePoint* in = view.OutlinePoints();
            // Plain storage has no type, so control points become ordinary vertices.
            for (size_t i = 0; i < n; ++i) out[i] = in[i].ToPoint();
        } else {
            std::memcpy(out, view.Points(), n * sizeof(OrvalisCore::Point));
        }
    }
}

void MWritableContour::Assign(const MContour& source) {
    ContourView view = source.Contour(0);
    const bool closed = source.Closed();
    const size_t n = view.PointCount();
    const void* from = view.HasOutlinePoints() ? static_cast<const void*>(view.OutlinePoints())
                                               : static_cast<const void*>(view.Points());
    const char* own = OutlinePointData() ? reinterpret_cast<const char*>(OutlinePointData())
                                         : reinterpret_cast<const char*>(PointData());
    const size_t ownBytes = PointCount() * (OutlinePointData() ? sizeof(OutlinePoint) : sizeof(OrvalisCore::Point));
    // This test cannot be left to AppendContour: after ReduceSize(0) this contour's own byte range
    // is empty, and the overlap would go unnoticed.
    if (n > 0 && from && own && std::greater_equal<const void*>()(from, own) &&
        std::less<const void*>()(from, own + ownBytes)) {
        // Emptying this contour first would overwrite the source.
        OrvalisCore::Contour copy(source);
        ReduceSize(0);
        SetClosed(closed);
        AppendContour(copy.View());
        return;
    }
    ReduceSize(0);
    SetClosed(closed);
    AppendContour(view);
}

Contour::Contour(const MContour& contour) {
    iClosed = contour.Closed();
    // Copies in bulk without going through AppendPoint, so repeated points survive.
    AppendContour(contour.Contour(0));
}

void Contour::AppendPoint(const OutlinePoint& p) {
    // Only the last point is compared, and both must be on-curve. A control point on top of its
    // neighbour is kept, and so is a final point that repeats the first.
    if (!iPoints.empty() && p.type == PointType::OnCurve) {
        const OutlinePoint& last = iPoints.back();
        if (last.type == PointType::OnCurve && last.SamePosition(p)) return;
    }
    iPoints.push_back(p);
}

Outline& Outline::Assign(const MPath& path) {
    if (&path == this) return *this;
    // Built aside and swapped in, so that a path whose points live in this outline (one
    // of its contours, or a view of one) is read completely before it goes away.
    std::vector<OrvalisCore::Contour> contours;
    size_t n = path.ContourCount();
    contours.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        ContourView view = path.Contour(i);
        OrvalisCore::Contour& c = contours.emplace_back();
        c.SetClosed(view.Closed());
        c.AppendContour(view);
    }
    // The old contours now belong to the local vector and are freed on return, after the last read
    // from path. If a copy throws earlier, this outline is unchanged.
    iContours.swap(contours);
    return *this;
}

Outline& Outline::SetRect(const Rect& rect) {
    iContours.clear();
    OrvalisCore::Contour& c = AppendContour();
    // The corners run anticlockwise with y up. AppendPoint drops a corner equal to the one before,
    // so a rectangle of zero width, x 5 to 5 and y 5 to 9, yields two points instead of four.
    c.AppendPoint(OutlinePoint(rect.minX, rect.minY));
    c.AppendPoint(OutlinePoint(rect.maxX, rect.minY));
    c.AppendPoint(OutlinePoint(rect.maxX, rect.maxY));
    c.AppendPoint(OutlinePoint(rect.minX, rect.maxY));
    c.SetClosed(true);
    return *this;
}

// The reference is valid only until the contour list next grows or is replaced, so finish with it
// before appending another contour.
OrvalisCore::Contour& Outline::AppendContour() { return iContours.emplace_back(); }

}  // namespace OrvalisCore
