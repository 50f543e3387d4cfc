// Boolean operations, offsets and overlap tests of paths through Clipper. Points go into
// Clipper as they are (sign-extended to 64 bits, unscaled); point types are ignored, so
// control points count as vertices.

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <vector>

#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "geometry/Line.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;

Path ClipperPath(const ContourView& c) {
    const size_t n = c.PointCount();
    Path path;
    path.reserve(n);
    if (const OutlinePoint* p = c.OutlinePoints()) {
        for (size_t i = 0; i < n; ++i) path.emplace_back(cInt(p[i].x), cInt(p[i].y));
    } else if (const Point* q = c.Points()) {
        for (size_t i = 0; i < n; ++i) path.emplace_back(cInt(q[i].x), cInt(q[i].y));
    }
    return path;
}

bool IsOpenLine(const ContourView& c) { return !c.Closed() && c.PointCount() >= 2; }
bool IsPolygon(const ContourView& c) { return c.Closed() && c.PointCount() >= 3; }

// Adds a path: closed contours of at least three points; open contours of at least two
// points only as the subject, Clipper taking no open clip paths.
void AddPath(ClipperLib::Clipper& clipper, const MPath& path, ClipperLib::PolyType type) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) {
        const ContourView c = path.Contour(i);
        if (IsPolygon(c))
            clipper.AddPath(ClipperPath(c), type, true);
        else if (IsOpenLine(c) && type == ClipperLib::ptSubject)
            clipper.AddPath(ClipperPath(c), type, false);
    }
}

int32_t ResultCoordinate(cInt v) {
    if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    return int32_t(v);
}

// Every node of the tree, depth first: each outer contour followed by its holes and their
// islands.
Outline ToOutline(const ClipperLib::PolyTree& tree) {
    Outline out;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        Contour& c = out.AppendContour();
        c.SetClosed(!node->IsOpen());
        c.SetSize(node->Contour.size());
        OutlinePoint* p = c.OutlinePointData();
        for (const IntPoint& q : node->Contour) *p++ = OutlinePoint(ResultCoordinate(q.X), ResultCoordinate(q.Y));
    }
    return out;
}

Outline Execute(ClipperLib::ClipType type, const MPath& subject, const MPath& clip) {
    try {
        ClipperLib::Clipper clipper;
        AddPath(clipper, subject, ClipperLib::ptSubject);
        AddPath(clipper, clip, ClipperLib::ptClip);
        ClipperLib::PolyTree tree;
        clipper.Execute(type, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        return ToOutline(tree);
    } catch (const ClipperLib::clipperException&) {
        return Outline();
    }
}

// Whether Clipper's offsetter keeps the contour: an open one of any points, a closed one
// of at least three distinct points after repeats and closing repeats are dropped.
bool OffsetKeeps(const ContourView& c) {
    size_t n = c.PointCount();
    if (n == 0) return false;
    if (!c.Closed()) return true;
    while (n > 1 && c.Point(n - 1).SamePosition(c.Point(0))) --n;
    size_t distinct = 1;
    for (size_t i = 1; i < n && distinct < 3; ++i)
        if (!c.Point(i).SamePosition(c.Point(i - 1))) ++distinct;
    return distinct >= 3;
}

struct Segment {
    Point a, b;
    int32_t minX, maxX, minY, maxY;
    bool first;  // from this path, else from the other
};

void AddSegments(std::vector<Segment>& out, const MPath& path, bool first) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) {
        const ContourView c = path.Contour(i);
        if (!IsOpenLine(c)) continue;
        for (size_t j = 1, m = c.PointCount(); j < m; ++j) {
            const Point a = c.Point(j - 1).ToPoint(), b = c.Point(j).ToPoint();
            out.push_back(
                {a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), first});
        }
    }
}

// Whether an open contour of one path crosses or touches an open contour of the other: a
// sweep over x with the segments whose x span is still open on each side.
bool HasOpenLine(const MPath& path) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i)
        if (IsOpenLine(path.Contour(i))) return true;
    return false;
}

bool OpenLinesMeet(const MPath& a, const MPath& b) {
    std::vector<Segment> segments;
    AddSegments(segments, a, true);
    const size_t fromA = segments.size();
    AddSegments(segments, b, false);
    if (fromA == 0 || fromA == segments.size()) return false;
    std::sort(segments.begin(), segments.end(), [](const Segment& s, const Segment& t) { return s.minX < t.minX; });
    std::vector<const Segment*> active[2];
    for (const Segment& s : segments) {
        std::vector<const Segment*>& others = active[s.first ? 1 : 0];
        size_t kept = 0;
        for (const Segment* o : others) {
            if (o->maxX < s.minX) continue;  // closed before this one opens
            others[kept++] = o;
            if (o->minY <= s.maxY && s.minY <= o->maxY && SegmentsMeet(s.a, s.b, o->a, o->b)) return true;
        }
        others.resize(kept);
        active[s.first ? 0 : 1].push_back(&s);
    }
    return false;
}

}  // namespace

Outline MPath::Clip(ClipOperation op, const MPath& other) const {
    const int32_t code = int32_t(op);
    if (code < 0 || code > 3) throw Result(ErrorCode::InvalidArgument);
    if (IsEmpty()) {
        if (op == ClipOperation::Union || op == ClipOperation::ExclusiveOr) return Outline(other);
        return Outline();
    }
    if (other.IsEmpty()) {
        if (op == ClipOperation::Intersection) return Outline();
        return Outline(*this);
    }
    return Execute(ClipperLib::ClipType(code), *this, other);
}

Outline MPath::Intersection(const MPath& other) const { return Execute(ClipperLib::ctIntersection, *this, other); }

Outline MPath::Offset(double distance) const {
    if (!std::isfinite(distance)) throw Result(ErrorCode::InvalidArgument);
    // Every path lies within a square of side 2^32. Shrinking by that much leaves nothing;
    // growing by that much leaves the int32 range, and the offsetter's arcs would need
    // steps beyond its own arithmetic.
    constexpr double kBeyondAnyPath = 4294967296.0;
    if (distance <= -kBeyondAnyPath) return Outline();
    if (distance >= kBeyondAnyPath) {
        for (size_t i = 0, n = ContourCount(); i < n; ++i)
            if (OffsetKeeps(Contour(i))) throw Result(ErrorCode::Overflow);
        return Outline();
    }
    try {
        ClipperLib::ClipperOffset offsetter(2.0, 0.25);
        for (size_t i = 0, n = ContourCount(); i < n; ++i) {
            const ContourView c = Contour(i);
            offsetter.AddPath(ClipperPath(c), ClipperLib::jtRound,
                              c.Closed() ? ClipperLib::etClosedPolygon : ClipperLib::etOpenRound);
        }
        ClipperLib::PolyTree tree;
        offsetter.Execute(tree, distance);
        return ToOutline(tree);
    } catch (const ClipperLib::clipperException&) {
        return Outline();
    }
}

bool MPath::Intersects(const MPath& other, const Rect* bounds) const {
    const Rect b1 = bounds ? *bounds : Bounds();
    const Rect b2 = other.Bounds();
    if (!b1.Intersects(b2)) {
        // Boxes that only touch (or boxes of no width or height, as straight lines have):
        // areas there meet at most along an edge, which does not count, but open lines
        // that touch do meet.
        const bool touch = b1.minX <= b2.maxX && b2.minX <= b1.maxX && b1.minY <= b2.maxY && b2.minY <= b1.maxY;
        return touch && HasOpenLine(*this) && HasOpenLine(other) && OpenLinesMeet(*this, other);
    }

    if (ContourCount() == 1 && Contour(0).IsRectangle()) {
        return other.IntersectsRect(b1);
    }
    if (other.ContourCount() == 1 && other.Contour(0).IsRectangle()) return IntersectsRect(b2);

    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        const ContourView c = Contour(i);
        if (c.PointCount() == 1) {
            const OutlinePoint p = c.Point(0);
            if (other.Contains(p.x, p.y)) return true;
        }
    }
    for (size_t i = 0, n = other.ContourCount(); i < n; ++i) {
        const ContourView c = other.Contour(i);
        if (c.PointCount() == 1) {
            const OutlinePoint p = c.Point(0);
            if (Contains(p.x, p.y)) return true;
        }
    }

    const bool thisHasLines = HasOpenLine(*this), otherHasLines = HasOpenLine(other);
    try {
        ClipperLib::Clipper clipper;
        ClipperLib::PolyTree tree;
        AddPath(clipper, other, ClipperLib::ptSubject);
        AddPath(clipper, *this, ClipperLib::ptClip);
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        if (tree.GetFirst()) return true;
        if (thisHasLines) {
            clipper.Clear();
            AddPath(clipper, other, ClipperLib::ptClip);
            AddPath(clipper, *this, ClipperLib::ptSubject);
            clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            if (tree.GetFirst()) return true;
        }
    } catch (const ClipperLib::clipperException&) {
        return false;
    }
    // Clipper does not intersect open paths with each other.
    return thisHasLines && otherHasLines && OpenLinesMeet(*this, other);
}

Outline MPath::ClipToRegion(const TClipRegion& region) const {
    return region.exact ? ClipToRect(region.bounds) : Intersection(region.outline);
}

}  // namespace OrvalisCore
