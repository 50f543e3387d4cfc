#include "formats/kml/KmlWriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "geometry/Line.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// One ring of a polygon as written: its points and signed area, whether it is an outer
// ring, and for an outer ring the indices (into the list of rings) of its holes.
struct TPolygonRing {
    ContourView contour;
    double area = 0;
    bool outer = true;
    std::vector<size_t> holes;
};

// The rings to write for a polygon object, with the contours made for it when its own
// rings could not be written as they are.
struct TPolygonRings {
    std::vector<Contour> made;
    std::vector<TPolygonRing> rings;
};

// An edge of a ring: from point `index` of ring `ring` to the next point of that ring.
struct TKmlEdge {
    Point a, b;
    size_t ring = 0;
    size_t index = 0;

    Rect Bounds() const { return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}; }
    const Point& Lower() const { return a.y < b.y ? a : b; }
    const Point& Upper() const { return a.y < b.y ? b : a; }
};

// Where an edge crosses the line a hair above a height y (so that an edge ending at that
// height crosses it only when it goes up from there): x as the fraction numerator /
// denominator, and the edge's run per rise for crossings at one point, all exact.
struct TKmlCrossing {
    __int128 numerator = 0;
    int64_t denominator = 1;
    int64_t run = 0;

    static bool Of(const TKmlEdge& e, int32_t y, TKmlCrossing& crossing) {
        const Point& lower = e.Lower();
        const Point& upper = e.Upper();
        if (!(lower.y <= y && y < upper.y)) return false;
        crossing.denominator = int64_t(upper.y) - lower.y;
        crossing.run = int64_t(upper.x) - lower.x;
        crossing.numerator = __int128(lower.x) * crossing.denominator + __int128(int64_t(y) - lower.y) * crossing.run;
        return true;
    }
    // Whether the crossing lies left of x (at x only where the edge goes through (x, y)).
    bool Before(int64_t x) const { return numerator < __int128(x) * denominator; }
    bool After(int64_t x) const { return numerator > __int128(x) * denominator; }
    bool Before(const TKmlCrossing& other) const {
        const __int128 left = numerator * other.denominator;
        const __int128 right = other.numerator * denominator;
        if (left != right) return left < right;
        return __int128(run) * other.denominator < __int128(other.run) * denominator;
    }
};

// A static index of the bounds of the edges of rings: leaves of up to 8 edges that follow
// one another in a ring, sorted into tiles by x and then by y within slices of x, with
// levels of up to 8 nodes above them. Built once in O(n log n), searched without
// allocation.
class TKmlEdgeIndex {
public:
    // The edges' bounds in ring order; the rings' first edges, and the end after the last.
    void Build(std::vector<Rect> rects, const std::vector<size_t>& firsts) {
        iRects = std::move(rects);
        std::vector<TNode> level;
        for (size_t k = 0; k + 1 < firsts.size(); ++k) {
            for (size_t at = firsts[k]; at < firsts[k + 1]; at += kLeafSize) {
                TNode node{iRects[at], uint32_t(at), uint32_t(std::min(firsts[k + 1], at + kLeafSize))};
                for (size_t i = at + 1; i < node.end; ++i) node.bounds = Union(node.bounds, iRects[i]);
                level.push_back(node);
            }
        }
        const auto centreX = [](const TNode& a) { return int64_t(a.bounds.minX) + a.bounds.maxX; };
        const auto centreY = [](const TNode& a) { return int64_t(a.bounds.minY) + a.bounds.maxY; };
        std::sort(level.begin(), level.end(), [&](const TNode& a, const TNode& b) { return centreX(a) < centreX(b); });
        const size_t parents = (level.size() + kFanOut - 1) / kFanOut;
        const size_t slices = size_t(std::ceil(std::sqrt(double(parents))));
        const size_t sliceSize = std::max<size_t>(1, (parents + slices - 1) / slices) * kFanOut;
        for (size_t at = 0; at < level.size(); at += sliceSize) {
            std::sort(level.begin() + ptrdiff_t(at), level.begin() + ptrdiff_t(std::min(level.size(), at + sliceSize)),
                      [&](const TNode& a, const TNode& b) { return centreY(a) < centreY(b); });
        }
        iLevels.clear();
        iLevels.push_back(std::move(level));
        // Each level above covers runs of the level below, up to a level of one node.
        while (iLevels.back().size() > 1) {
            const std::vector<TNode>& below = iLevels.back();
            std::vector<TNode> above;
            for (size_t at = 0; at < below.size(); at += kFanOut) {
                TNode node{below[at].bounds, uint32_t(at), uint32_t(std::min(below.size(), at + kFanOut))};
                for (size_t i = at + 1; i < node.end; ++i) node.bounds = Union(node.bounds, below[i].bounds);
                above.push_back(node);
            }
            iLevels.push_back(std::move(above));
        }
    }

    // Calls found(i) for each edge i whose bounds overlap r (touching counts); found
    // returns false to stop. Returns false when stopped.
    template <class TFound>
    bool Search(const Rect& r, TFound&& found) const {
        if (iLevels.empty()) return true;
        return SearchIn(iLevels.size() - 1, 0, iLevels.back().size(), r, found);
    }

    // Calls leaf(begin, end, bounds) for each leaf: its edges begin to end and their
    // bounds; leaf returns false to stop. Returns false when stopped.
    template <class TLeaf>
    bool ForEachLeaf(TLeaf&& leaf) const {
        if (iLevels.empty()) return true;
        for (const TNode& node : iLevels.front())
            if (!leaf(size_t(node.begin), size_t(node.end), node.bounds)) return false;
        return true;
    }

    static bool Overlap(const Rect& a, const Rect& b) {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }

private:
    static constexpr size_t kLeafSize = 4;
    static constexpr size_t kFanOut = 8;
    struct TNode {
        Rect bounds;
        uint32_t begin = 0, end = 0;  // in the level below, or edges for a leaf
    };
    static Rect Union(const Rect& a, const Rect& b) {
        return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
    }
    template <class TFound>
    bool SearchIn(size_t level, size_t begin, size_t end, const Rect& r, TFound& found) const {
        for (size_t i = begin; i < end; ++i) {
            const TNode& node = iLevels[level][i];
            if (!Overlap(node.bounds, r)) continue;
            if (level > 0) {
                if (!SearchIn(level - 1, node.begin, node.end, r, found)) return false;
                continue;
            }
            for (size_t k = node.begin; k < node.end; ++k)
                if (Overlap(iRects[k], r) && !found(k)) return false;
        }
        return true;
    }

    std::vector<Rect> iRects;                 // the edges' bounds
    std::vector<std::vector<TNode>> iLevels;  // the leaves first, the root level last
};

// Sets of edges up to this size are searched edge by edge, without an index.
constexpr size_t kKmlFewEdges = 32;

// The rings of a polygon object as edges between distinct points (repeated points, the
// closing repeat among them, dropped); rings of fewer than three distinct points enclose
// nothing and get no edges.
class TKmlRingEdges {
public:
    explicit TKmlRingEdges(const MapObject& object)
        : iFirst(object.ContourCount() + 1, 0), iAnticlockwise(object.ContourCount(), false) {
        size_t points = 0;
        for (size_t k = 0; k < object.ContourCount(); ++k) points += object.Contour(k).PointCount();
        iEdges.reserve(points);
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            const ContourView contour = object.Contour(k);
            const size_t start = iEdges.size();
            for (size_t i = 0; i < contour.PointCount(); ++i) {
                const Point p = contour.Point(i).ToPoint();
                if (iEdges.size() == start || iEdges.back().a != p) iEdges.push_back({p, p, k, iEdges.size() - start});
            }
            while (iEdges.size() > start + 1 && iEdges.back().a == iEdges[start].a) iEdges.pop_back();
            if (iEdges.size() < start + 3) iEdges.resize(start);
            __int128 twiceArea = 0;
            for (size_t i = start; i < iEdges.size(); ++i) {
                TKmlEdge& edge = iEdges[i];
                edge.b = iEdges[i + 1 < iEdges.size() ? i + 1 : start].a;
                twiceArea += __int128(int64_t(edge.a.x) * edge.b.y) - __int128(int64_t(edge.b.x) * edge.a.y);
                iMaxX = std::max(iMaxX, edge.a.x);
            }
            iAnticlockwise[k] = twiceArea > 0;
            iFirst[k + 1] = iEdges.size();
        }
        if (iEdges.size() > kKmlFewEdges) {
            std::vector<Rect> bounds(iEdges.size());
            for (size_t i = 0; i < iEdges.size(); ++i) bounds[i] = iEdges[i].Bounds();
            iIndex.Build(std::move(bounds), iFirst);
        }
    }

    bool Encloses(size_t contour) const { return iFirst[contour + 1] > iFirst[contour]; }
    // The ring's direction, from its area worked out exactly.
    bool Anticlockwise(size_t contour) const { return iAnticlockwise[contour]; }

    // Whether any two edges meet other than where one follows the other: rings that cross
    // or touch themselves or each other, or turn back along their own line.
    bool AnyMeet() const {
        if (iEdges.size() <= kKmlFewEdges) {
            for (size_t i = 0; i < iEdges.size(); ++i)
                for (size_t j = i + 1; j < iEdges.size(); ++j)
                    if (Meet(i, j)) return true;
            return false;
        }
        // The edges of one leaf of the index at a time against those near the leaf.
        return !iIndex.ForEachLeaf([&](size_t begin, size_t end, const Rect& bounds) {
            return iIndex.Search(bounds, [&](size_t j) {
                const Rect near = iEdges[j].Bounds();
                for (size_t i = begin; i < end && i < j; ++i)
                    if (TKmlEdgeIndex::Overlap(iEdges[i].Bounds(), near) && Meet(i, j)) return false;
                return true;
            });
        });
    }

    // The contour's rightmost point (the highest of them), from which a ray towards
    // growing x meets no edge of the contour's own ring and no ring inside it.
    Point RightmostPoint(size_t contour) const {
        Point best = iEdges[iFirst[contour]].a;
        for (size_t i = iFirst[contour]; i < iFirst[contour + 1]; ++i) {
            const Point& p = iEdges[i].a;
            if (p.x > best.x || (p.x == best.x && p.y > best.y)) best = p;
        }
        return best;
    }

    // The edge of another ring that the ray from the contour's point p towards growing x
    // (a hair above p, so that it passes no point) meets first, or SIZE_MAX when none:
    // searched for in strips that double in width from the ring's own width, so that a
    // near edge is found without looking at the far ones.
    size_t FirstEdgeRightOf(size_t contour, const Point& p, int64_t width) const {
        size_t best = SIZE_MAX;
        TKmlCrossing bestCrossing;
        const auto consider = [&](size_t i) {
            TKmlCrossing crossing;
            if (iEdges[i].ring == contour || !TKmlCrossing::Of(iEdges[i], p.y, crossing) || !crossing.After(p.x))
                return;
            if (best == SIZE_MAX || crossing.Before(bestCrossing)) {
                best = i;
                bestCrossing = crossing;
            }
        };
        if (iEdges.size() <= kKmlFewEdges) {
            for (size_t i = 0; i < iEdges.size(); ++i) consider(i);
            return best;
        }
        int64_t low = p.x;
        for (int64_t step = std::max<int64_t>(width, 1);; step *= 2) {
            const int64_t high = std::min<int64_t>(p.x + step, iMaxX);
            if (high < low) break;
            iIndex.Search(Rect(int32_t(low), p.y, int32_t(high), p.y), [&](size_t i) {
                consider(i);
                return true;
            });
            if ((best != SIZE_MAX && !bestCrossing.After(high)) || high >= iMaxX) break;
            low = high;
        }
        return best;
    }

    const TKmlEdge& Edge(size_t i) const { return iEdges[i]; }

private:
    bool Meet(size_t i, size_t j) const {
        const TKmlEdge& e = iEdges[i];
        const TKmlEdge& f = iEdges[j];
        if (e.ring == f.ring) {
            const size_t n = iFirst[e.ring + 1] - iFirst[e.ring];
            const bool fFollows = f.index == (e.index + 1) % n;
            if (fFollows || e.index == (f.index + 1) % n) {
                // They share a point; beyond it they meet only when the second goes back
                // along the first.
                const TKmlEdge& before = fFollows ? e : f;
                const TKmlEdge& after = fFollows ? f : e;
                if (TurnSign(before.a, before.b, after.b) != 0) return false;
                return __int128(int64_t(before.b.x) - before.a.x) * (int64_t(after.b.x) - after.a.x) +
                           __int128(int64_t(before.b.y) - before.a.y) * (int64_t(after.b.y) - after.a.y) <
                       0;
            }
        }
        return SegmentsMeet(e.a, e.b, f.a, f.b);
    }

    std::vector<TKmlEdge> iEdges;
    std::vector<size_t> iFirst;  // per contour the first of its edges, and the end at the last
    std::vector<bool> iAnticlockwise;
    int32_t iMaxX = INT32_MIN;
    TKmlEdgeIndex iIndex;  // of the edges' bounds, when there are more than a few
};

// The rings of a polygon object whose rings neither cross nor touch, in contour order, with
// their roles by nesting: a ring inside an even number of other rings is an outer ring, one
// inside an odd number a hole of the smallest ring around it. Rings that enclose nothing
// are left out. The ring directly around a ring is found from the first edge that a ray
// from its rightmost point meets: that edge's ring when the ray leaves it there, else the
// ring around that edge's ring, which lies further right and so was placed before.
void NestedRings(const MapObject& object, const TKmlRingEdges& edges, std::vector<TPolygonRing>& rings) {
    std::vector<size_t> ringOfContour(object.ContourCount(), SIZE_MAX);
    std::vector<size_t> contours;
    std::vector<Point> rightmost;
    std::vector<int64_t> widths;
    for (size_t k = 0; k < object.ContourCount(); ++k) {
        if (!edges.Encloses(k)) continue;
        const ContourView contour = object.Contour(k);
        ringOfContour[k] = rings.size();
        rings.push_back({contour, contour.Area(), true, {}});
        contours.push_back(k);
        rightmost.push_back(edges.RightmostPoint(k));
        const Rect bounds = contour.Bounds();
        widths.push_back(int64_t(bounds.maxX) - bounds.minX);
    }
    std::vector<size_t> order(rings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rightmost[a].x > rightmost[b].x; });
    std::vector<size_t> around(rings.size(), SIZE_MAX);
    std::vector<size_t> depth(rings.size(), 0);
    for (const size_t a : order) {
        const size_t hit = edges.FirstEdgeRightOf(contours[a], rightmost[a], widths[a]);
        if (hit == SIZE_MAX) continue;
        const TKmlEdge& edge = edges.Edge(hit);
        const size_t b = ringOfContour[edge.ring];
        // The ray comes from inside b where b's inside lies left of the edge: on the left of
        // an edge that goes up in an anticlockwise ring, or down in a clockwise one.
        const bool inside = (edge.b.y > edge.a.y) == edges.Anticlockwise(edge.ring);
        around[a] = inside ? b : around[b];
        depth[a] = around[a] == SIZE_MAX ? 0 : depth[around[a]] + 1;
    }
    for (size_t a = 0; a < rings.size(); ++a) {
        if (depth[a] % 2 == 0) continue;
        rings[a].outer = false;
        rings[around[a]].holes.push_back(a);  // in contour order
    }
}

// Whether a ring of Clipper's output passes through one point twice (touches itself).
bool KmlRingTouchesItself(const ClipperLib::Path& ring) {
    std::vector<std::pair<ClipperLib::cInt, ClipperLib::cInt>> points;
    points.reserve(ring.size());
    for (const ClipperLib::IntPoint& p : ring) points.emplace_back(p.X, p.Y);
    std::sort(points.begin(), points.end());
    return std::adjacent_find(points.begin(), points.end()) != points.end();
}

// The object's rings filled by the even-odd rule (Clipper's union), into the tree; rings
// that touch themselves are split where they do when asked (strictly simple output).
void KmlEvenOddTree(const MapObject& object, bool strictlySimple, ClipperLib::PolyTree& tree) {
    try {
        ClipperLib::Clipper clipper;
        clipper.StrictlySimple(strictlySimple);
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            const ContourView contour = object.Contour(k);
            ClipperLib::Path path;
            path.reserve(contour.PointCount());
            for (size_t i = 0; i < contour.PointCount(); ++i) {
                const OutlinePoint p = contour.Point(i);
                path.emplace_back(ClipperLib::cInt(p.x), ClipperLib::cInt(p.y));
            }
            clipper.AddPath(path, ClipperLib::ptSubject, true);  // false for a ring that encloses nothing
        }
        clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    } catch (const ClipperLib::clipperException&) {
        throw Result(ErrorCode::Overflow);
    }
}

// The area that the object's rings fill by the even-odd rule, as rings that neither cross
// nor touch themselves, each outer ring followed by its holes and their islands. Clipper's
// strictly simple output costs time in the square of a ring's points, so it is asked for
// only when the plain union has a ring that touches itself.
void EvenOddRings(const MapObject& object, TPolygonRings& result) {
    ClipperLib::PolyTree tree;
    KmlEvenOddTree(object, false, tree);
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        if (KmlRingTouchesItself(node->Contour)) {
            tree.Clear();
            KmlEvenOddTree(object, true, tree);
            break;
        }
    }
    std::vector<const ClipperLib::PolyNode*> nodes;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        // Unions of int32 points stay within int32.
        Contour& contour = result.made.emplace_back();
        for (const ClipperLib::IntPoint& p : node->Contour)
            contour.AppendPoint(OutlinePoint(int32_t(p.X), int32_t(p.Y)));
        contour.SetClosed(true);
        nodes.push_back(node);
    }
    for (const Contour& contour : result.made) {
        const ContourView view = contour.View();
        result.rings.push_back({view, view.Area(), true, {}});
    }
    std::unordered_map<const ClipperLib::PolyNode*, size_t> numbers;
    for (size_t i = 0; i < nodes.size(); ++i) numbers.emplace(nodes[i], i);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]->IsHole()) continue;
        result.rings[i].outer = false;
        result.rings[numbers.at(nodes[i]->Parent)].holes.push_back(i);
    }
}

// The rings to write for a polygon object. Rings that neither cross nor touch are written
// as they are, with their roles by nesting; otherwise the area that the engine fills is
// worked out again (Clipper), so that every reader sees that area in valid polygons.
// Rings of fewer than three distinct points enclose nothing and are left out either way.
TPolygonRings PolygonRings(const MapObject& object) {
    TPolygonRings result;
    TKmlRingEdges edges(object);
    if (edges.AnyMeet())
        EvenOddRings(object, result);
    else
        NestedRings(object, edges, result.rings);
    return result;
}

class TKmlWriter {
public:
    TKmlWriter(CMapDataBase& dataBase, MOutputStream& stream) : iDataBase(dataBase), iOut(stream) {}

    void Write();

private:
    void Literal(std::string_view text) { iOut.Write(text.data(), text.size()); }
    void Escaped(const MString& text) { iOut.WriteXmlText(text); }
    // The layer count after the writable database has brought its list up to date.
    size_t RefreshedLayerCount();
    void WriteObject(const MapObject& object);
    // placemark counts the placemarks already written for the object.
    void PlacemarkStart(const MapObject& object, std::string_view element, size_t contourIndex, size_t placemark);
    // A ring repeats its first point at the end; other contours only when closed.
    void Coordinates(const MContour& contour, bool ring = false);
    // A polygon's ring (of that signed area) as a boundary, written anticlockwise.
    void Boundary(const ContourView& contour, double area, bool outer);
    void Polygon(const MapObject& object);

    CMapDataBase& iDataBase;
    DataOutputStream iOut;
    const Projection* iProjection = nullptr;
};

size_t TKmlWriter::RefreshedLayerCount() {
    if (MWritableMapDataBase* writable = iDataBase.Writable()) writable->UpdateLayers();
    return iDataBase.LayerCount();
}

void TKmlWriter::Write() {
    Literal("<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'>\n<Document>\n");
    if (!iDataBase.DataSetName().IsEmpty()) {
        Literal("<name>");
        Escaped(iDataBase.DataSetName());
        Literal("</name>");
    }
    for (size_t i = 0; i < RefreshedLayerCount(); ++i) {
        Literal("<Style id='");
        Escaped(*iDataBase.Layer(i));
        Literal("'>\n<LineStyle><color>80C0C0C0</color><width>2</width></LineStyle>\n"
                "<PolyStyle><color>80808080</color></PolyStyle>\n</Style>\n");
    }

    iProjection = iDataBase.Projection().get();
    {
        TArena arena;
        TArenaUse arenaUse(iDataBase, arena);
        for (size_t i = 0; i < RefreshedLayerCount(); ++i) {
            // The name stays alive should the list change while the layer is read.
            const std::shared_ptr<String> layer = iDataBase.Layer(i);
            TMapDataQuery query;
            query.layer = layer.get();
            std::unique_ptr<CMapDataContext> context = iDataBase.CreateContext();
            if (!context->StartQuery(query)) continue;
            while (std::unique_ptr<MapObject> object = context->Next()) WriteObject(*object);
        }
    }
    Literal("</Document>\n</kml>\n");
}

void TKmlWriter::WriteObject(const MapObject& object) {
    switch (object.Type()) {
    case MapObjectType::Point: {
        // A point object of several points is a MultiGeometry of Points, which the reader
        // takes back as one object.
        size_t count = 0;
        for (size_t k = 0; k < object.ContourCount(); ++k) count += object.Contour(k).PointCount() > 0;
        if (count == 0) break;
        PlacemarkStart(object, count == 1 ? "Point" : "MultiGeometry", 0, 0);
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            if (object.Contour(k).PointCount() == 0) continue;
            if (count > 1) Literal("<Point>\n");
            Coordinates(object.Contour(k));
            Literal("</Point>\n");
        }
        Literal(count == 1 ? "</Placemark>\n" : "</MultiGeometry>\n</Placemark>\n");
        break;
    }
    case MapObjectType::Line: {
        size_t placemark = 0;
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            const ContourView contour = object.Contour(k);
            if (contour.PointCount() == 0) continue;
            PlacemarkStart(object, "LineString", k, placemark++);
            Literal("<tessellate>1</tessellate>");
            Coordinates(contour);
            Literal("</LineString>\n</Placemark>\n");
        }
        break;
    }
    case MapObjectType::Polygon:
        Polygon(object);
        break;
    default:
        break;
    }
}

void TKmlWriter::PlacemarkStart(const MapObject& object, std::string_view element, size_t contourIndex,
                                size_t placemark) {
    // KML's order: name, description, styleUrl, ExtendedData, then the geometry.
    Literal("<Placemark>\n");
    const Text attributes = object.StringAttributes();
    const Text label = object.Label();
    if (!label.IsEmpty()) {
        Literal("<name>");
        Escaped(label);
        Literal("</name>\n");
    }
    const Text description = attributes.Attribute(Text(u"desc"));
    if (!description.IsEmpty()) {
        Literal("<description>");
        Escaped(description);
        Literal("</description>\n");
    }
    Literal("<styleUrl>#");
    Escaped(object.LayerNameText());
    Literal("</styleUrl>\n");

    bool extendedData = false;
    const FeatureInfo info = object.GetFeatureInfo();
    const uint32_t subType = info.IsRoute() ? 0 : info.Value() >> 21;
    if (subType != 0) {
        Literal("<ExtendedData>\n<Data name='Type'><value>");
        Literal(contourIndex == 0 ? fmt::format("{}", subType) : fmt::format("{}-{}", subType, contourIndex));
        Literal("</value></Data>\n");
        extendedData = true;
    }
    size_t position = 0;
    Text key;
    Text value;
    while (object.NextStringAttribute(position, key, value)) {
        if (key.IsEmpty() || key.View() == u"desc") continue;
        if (!extendedData) {
            Literal("<ExtendedData>\n");
            extendedData = true;
        }
        Literal("<Data name='");
        Escaped(key);
        Literal("'><value>");
        Escaped(value);
        Literal("</value></Data>\n");
    }
    if (extendedData) Literal("</ExtendedData>\n");

    // The placemarks of one line object share its id; from the second on the contour
    // index is appended, so that ids stay unique in the document.
    Literal(fmt::format("<{} id='{}", element, object.Id()));
    if (placemark != 0) Literal(fmt::format("-{}", contourIndex));
    Literal("'>\n");
}

void TKmlWriter::Coordinates(const MContour& contour, bool ring) {
    if (!iProjection) throw Result(ErrorCode::NoProjection);
    Literal("<coordinates>");
    const size_t count = contour.PointCount();
    const size_t n = contour.Closed() || ring ? count + 1 : count;
    fmt::memory_buffer text;
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = contour.Point(i % count);
        PointFP degrees;
        iProjection->MapUnitsToWrittenDegrees(PointFP(p.x, p.y), degrees);
        fmt::format_to(std::back_inserter(text), "{},{},0 ", degrees.x, degrees.y);
    }
    iOut.Write(text.data(), text.size());
    Literal("</coordinates>\n");
}

void TKmlWriter::Boundary(const ContourView& contour, double area, bool outer) {
    Literal(outer ? "<outerBoundaryIs>\n<LinearRing>\n" : "<innerBoundaryIs>\n<LinearRing>\n");
    if (area > 0) {
        Coordinates(contour, true);
    } else {
        Contour reversed(contour);
        const size_t count = reversed.PointCount();
        for (size_t i = 0; i < count / 2; ++i) {
            const OutlinePoint a = reversed.Point(i);
            reversed.SetPoint(i, reversed.Point(count - 1 - i));
            reversed.SetPoint(count - 1 - i, a);
        }
        Coordinates(reversed, true);
    }
    Literal(outer ? "</LinearRing>\n</outerBoundaryIs>\n" : "</LinearRing>\n</innerBoundaryIs>\n");
}

void TKmlWriter::Polygon(const MapObject& object) {
    // KML has one outer ring per Polygon, and readers do not agree on what ring direction
    // means, so each ring's role follows from where it lies (the even-odd rule by which
    // the engine fills and tests polygons): a ring inside an even number of others is an
    // outer ring, of a Polygon of its own, and one inside an odd number is a hole of the
    // innermost ring around it. Several Polygons go into a MultiGeometry. Rings that cross
    // or touch are first made into the rings of the area they fill.
    const TPolygonRings polygonRings = PolygonRings(object);
    const std::vector<TPolygonRing>& rings = polygonRings.rings;
    size_t outerCount = 0;
    for (const TPolygonRing& ring : rings) outerCount += ring.outer;
    if (outerCount == 0) return;  // no area: nothing a reader could take for a polygon
    const auto writePolygon = [&](size_t outer, bool withId) {
        if (withId)
            PlacemarkStart(object, "Polygon", 0, 0);
        else
            Literal("<Polygon>\n");
        Boundary(rings[outer].contour, rings[outer].area, true);
        for (const size_t hole : rings[outer].holes) Boundary(rings[hole].contour, rings[hole].area, false);
        Literal("</Polygon>\n");
    };
    if (outerCount == 1) {
        for (size_t i = 0; i < rings.size(); ++i) {
            if (rings[i].outer) writePolygon(i, true);
        }
    } else {
        PlacemarkStart(object, "MultiGeometry", 0, 0);
        for (size_t i = 0; i < rings.size(); ++i) {
            if (rings[i].outer) writePolygon(i, false);
        }
        Literal("</MultiGeometry>\n");
    }
    Literal("</Placemark>\n");
}

}  // namespace

void WriteKml(CMapDataBase& dataBase, MOutputStream& stream) { TKmlWriter(dataBase, stream).Write(); }

}  // namespace OrvalisCore
