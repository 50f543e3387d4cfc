// Waypoints attached to a contraction-hierarchy network: the arc of the best-matching road
// of the routing layer, split at the point nearest the waypoint into two temporary pieces,
// and a temporary waypoint node joined to both pieces by connectors, so that a search
// enters the road at the waypoint and leaves it in either direction.

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "geometry/Line.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/ContractionHierarchyRouter.h"

namespace OrvalisCore {
namespace Router {
namespace {

// Headings are measured at least this far from a geometry's end (10 m, squared map units).
constexpr double kHeadingMinSquared = 102400.0;
constexpr double kDegree = std::numbers::pi / 180.0;

// Brings an angle into -pi to pi, so that a difference of 350 degrees counts as -10 and its
// absolute value is the smaller turn between two headings.
double NormalizedAngle(double a) {
    a = std::remainder(a, 2 * std::numbers::pi);
    return a;
}

// The arc reference a routing-layer road names: its feature word, else its "_p" text.
int64_t ArcReferenceOfRoad(const MapObject& road) {
    if (const uint32_t word = road.GetFeatureInfo().Value()) return word;
    size_t position = 0;
    Text key, value;
    while (road.NextStringAttribute(position, key, value)) {
        if (key.View() != u"_p") continue;
        std::string digits;
        for (size_t i = 0; i < value.Length(); ++i) {
            // Checked before the narrowing to char, which would keep just the low byte: U+0131
            // would pass for the digit 1.
            if (value[i] > 0x7F) throw Result(ErrorCode::Corrupt);
            digits.push_back(char(value[i]));
        }
        int64_t reference = 0;
        // The number must use up the whole text, so "12a", an empty text and a value beyond 64
        // bits all count as corrupt.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), reference);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            throw Result(ErrorCode::Corrupt);
        return reference;
    }
    return 0;
}

// Copies count points from first. There is no range check, so first + count must not exceed the
// size of points.
Contour Points(const std::vector<OutlinePoint>& points, size_t first, size_t count) {
    Contour contour;
    for (size_t i = first; i < first + count; ++i) contour.AppendPoint(points[i]);
    return contour;
}

}  // namespace

// True within 5 m, at 32 map units to the metre: offsets of 96 and 128 units give 160, exactly 5
// m, which still counts. The subtraction is done in double so that far-apart coordinates cannot
// overflow.
bool CContractionHierarchyRouterForProfile::LabelForNearbyNode(const TNode& node,
                                                               const TRouterWaypoint& waypoint) const {
    const double dx = double(node.x) - waypoint.point.x, dy = double(node.y) - waypoint.point.y;
    return std::sqrt(dx * dx + dy * dy) / 32.0 <= 5.0;
}

// Must run before a new leg is attached: a reference left in iReplacedArcs would hide that road
// from FindNearestArc, and old split points would mix with the new ones. The value -1 stands for
// no replaced arc.
void CContractionHierarchyRouterForProfile::ClearAttachments() {
    for (auto& arc : iTemporaryArcs) arc.reset();
    for (auto& node : iTemporaryNodes) node.reset();
    for (auto& geometry : iTemporaryGeometry) geometry = Contour();
    iReplacedArcs[0] = iReplacedArcs[1] = -1;
    iSplitPoints.clear();
}

// Scores the roads of the routing layer around the waypoint and the temporary arcs already made,
// and returns the arc with the lowest score, its points in geometry. Arcs that an earlier
// attachment has split are passed over, so that the end of a leg joins the start's pieces and not
// the whole road beneath them.
CContractionHierarchyRouterForProfile::TArcPtr CContractionHierarchyRouterForProfile::FindNearestArc(
    const TRouterWaypoint& waypoint, Contour& geometry, bool isStart) {
    const uint32_t none = isStart ? ErrorCode::NoRoadsNearStart : ErrorCode::NoRoadsNearEnd;
    TRouterWaypoint matched = waypoint;
    matched.roadMatchParams.Normalize();
    const double half = matched.roadMatchParams.maxRoadDistance * 32.0;
    // Written as a negation so that a NaN distance is rejected as well as a negative one.
    if (!(half >= 0)) throw Result(ErrorCode::InvalidArgument);
    auto clamp = [](double v) { return RoundClamped(v); };
    const Rect square(clamp(waypoint.point.x - half), clamp(waypoint.point.y - half), clamp(waypoint.point.x + half),
                      clamp(waypoint.point.y + half));
    std::vector<std::unique_ptr<MapObject>> objects;
    for (const TRoutingDataSource& source : *iSources) {
        const size_t first = objects.size();
        source.dataBase->FindObjectsInto(iLayerName, TClipRegion(square), objects);
        // Only the objects this source has just added are marked; the tile number is needed again
        // below, when the sources are no longer told apart.
        for (size_t i = first; i < objects.size(); ++i) objects[i]->SetUserData(source.tileNumber);
    }
    if (objects.empty()) throw Result(none);

    auto replaced = [&](int64_t reference) { return reference == iReplacedArcs[0] || reference == iReplacedArcs[1]; };
    double best = DBL_MAX;
    const MapObject* bestObject = nullptr;
    int64_t bestReference = -1;
    for (const auto& object : objects) {
        if (!HasRoadLine(*object)) continue;
        int64_t reference = ArcReferenceOfRoad(*object);
        // The tile number goes above the arc's own bits, which makes references from different
        // tiles distinct.
        if (iReferenceWidth) reference |= object->UserData() << iShift;
        const double score = matched.MatchRoad(RoadLine(*object), nullptr, nullptr, nullptr);
        // On equal scores the later object wins. A score of DBL_MAX is never taken, so bestObject
        // stays null if no road matches.
        if (score <= best && score < DBL_MAX && !replaced(reference)) {
            best = score;
            bestObject = object.get();
            bestReference = reference;
        }
    }
    int64_t bestTemporary = -1;
    for (int64_t i = 0; i < kTemporaryArcs; ++i) {
        const Contour& points = iTemporaryGeometry[size_t(i)];
        if (points.PointCount() == 0 || replaced(i)) continue;
        const double score = matched.MatchRoad(points, nullptr, nullptr, nullptr);
        // A temporary arc must be strictly better than the best road. Among equal temporary arcs
        // the lower slot stays, which puts a road piece before the connectors of the same
        // waypoint.
        if (score < best) {
            best = score;
            bestTemporary = i;
        }
    }
    if (bestTemporary >= 0) {
        geometry = iTemporaryGeometry[size_t(bestTemporary)];
        return GetArc(bestTemporary, false);
    }
    if (!bestObject) throw Result(none);
    geometry = Contour();
    const ContourView points = RoadLine(*bestObject);
    for (size_t i = 0; i < points.PointCount(); ++i) geometry.AppendPoint(points.Point(i));
    return GetArc(bestReference, false);
}

// Returns the reference of the node where the search begins or ends. Without a heading this may be
// an existing end node of the arc within 5 m, and then nothing temporary is made; otherwise the
// arc is split and the new waypoint node is returned. The start has to be attached before the end,
// whose nearest arc may be one of the start's pieces.
int64_t CContractionHierarchyRouterForProfile::AttachWaypoint(const TRouterWaypoint& waypoint, bool isStart) {
    Contour road;
    const TArcPtr arc = FindNearestArc(waypoint, road, isStart);
    // Arc slots are k + 1 and k + 2 for the pieces, k + 3 and k + 4 for the connectors: 5 to 8 for
    // the start, 1 to 4 for the end. The two attachments therefore never overwrite each other.
    const int64_t k = isStart ? 4 : 0;
    const bool heading = waypoint.HasHeading();

    const TNodePtr startNode = GetNode(arc->start, true);
    const TNodePtr endNode = GetNode(arc->end, true);
    if (!heading) {
        if (startNode && LabelForNearbyNode(*startNode, waypoint)) return startNode->reference;
        if (endNode && LabelForNearbyNode(*endNode, waypoint)) return endNode->reference;
    }
    const size_t n = road.PointCount();
    if (n < 2) throw Result(ErrorCode::Corrupt);
    std::vector<OutlinePoint> g;
    for (size_t i = 0; i < n; ++i) g.push_back(road.Point(i));
    auto at = [](const OutlinePoint& p, const TNode& node) {
        return p.x == node.x && p.y == node.y && p.type == PointType::OnCurve;
    };
    // Tells whether the geometry runs from the arc's start to its end. A node that is null cannot
    // contradict this, so with neither node at hand the geometry is taken as forward.
    const bool forward = (!startNode || at(g.front(), *startNode)) && (!endNode || at(g.back(), *endNode));
    // Set only after the early returns above, because a waypoint that uses an existing node leaves
    // the arc whole.
    iReplacedArcs[isStart ? 0 : 1] = arc->reference;

    // The nearest segment (the first of equal distances) and its nearest point S.
    double nearest = DBL_MAX, sx = 0, sy = 0;
    // The index of the nearest segment's end point, from 1 to n - 1, so S is always inserted
    // between two points of the road.
    size_t h = 1;
    for (size_t i = 1; i < n; ++i) {
        double x = 0, y = 0;
        const double d = SquaredDistanceToSegment(g[i - 1].x, g[i - 1].y, g[i].x, g[i].y, waypoint.point.x,
                                                  waypoint.point.y, &x, &y);
        if (d < nearest) {
            nearest = d;
            sx = x;
            sy = y;
            h = i;
        }
    }
    const Point s(Round(sx), Round(sy));
    // Taken before the insertion, which moves the segment's end from h to h + 1.
    const Point segmentFrom = g[h - 1].ToPoint(), segmentTo = g[h].ToPoint();
    g.insert(g.begin() + ptrdiff_t(h), ToOutlinePoint(s));
    // Kept for AnalyseJunction, which gets these points when the route is assembled.
    iSplitPoints.insert(iSplitPoints.end(), {segmentFrom, s, segmentTo});

    const int64_t p = isStart ? 5 : 2, q = isStart ? 6 : 3, w = isStart ? 4 : 1;
    auto node = [&](int64_t reference, Point position, std::vector<int64_t> arcs) {
        auto made = std::make_shared<TNode>();
        made->reference = reference;
        made->x = position.x;
        made->y = position.y;
        made->arcs = std::move(arcs);
        iTemporaryNodes[size_t(reference)] = made;
    };
    // Two nodes share the place S. No arc made here joins them directly; the link between the
    // pieces leads through the waypoint node.
    node(p, s, {k + 1});
    node(q, s, {k + 2});

    // The two pieces cost as much as the whole arc.
    const CMapDataBase& db = *iDataBase;
    auto piece = [&](int64_t reference, Contour geometry, int64_t from, int64_t to) {
        // Starting from a copy keeps the cost and feature info of the split arc; only the
        // reference, ends and length are replaced.
        auto made = std::make_shared<TArc>(*arc);
        made->reference = reference;
        made->start = from;
        made->end = to;
        made->length = int32_t(std::min<uint32_t>(ArcLengthInMetres(ContourLengthInMetres(db, geometry)), INT32_MAX));
        iTemporaryGeometry[size_t(reference)] = std::move(geometry);
        iTemporaryArcs[size_t(reference)] = made;
    };
    // S belongs to both pieces: with 4 points and h = 2, g now holds 5, and each piece gets 3,
    // points 0 to 2 and 2 to 4. Where the geometry runs backwards, its first piece begins at the
    // arc's end node, so the outer nodes change places.
    piece(k + 1, Points(g, 0, h + 1), forward ? arc->start : arc->end, p);
    piece(k + 2, Points(g, h, g.size() - h), q, forward ? arc->end : arc->start);

    // The waypoint node: at S when the waypoint lies within 10 m of the road, else at the
    // waypoint; a waypoint with a heading near the road stands 1 m behind S (start) or
    // beyond it (end) along the road direction its heading agrees with, but only below 10 m,
    // where its connectors have no length: one exactly 10 m off joins from its own place,
    // where the leg before a via point arrives, not over a 1 m stub the route would carry.
    const double r = std::hypot(double(waypoint.point.x) - s.x, double(waypoint.point.y) - s.y) / 32.0;
    Point wPosition = r < 10 ? s : waypoint.point;
    if (r < 10 && heading) {
        const double segment = std::atan2(double(segmentTo.y) - segmentFrom.y, double(segmentTo.x) - segmentFrom.x);
        const double wanted = std::atan2(double(waypoint.heading.y), double(waypoint.heading.x));
        // Within 45 degrees of the segment the heading snaps to it, from 135 degrees on to its
        // opposite, and in between it is used as given. With the segment at 0 and a heading of 170
        // degrees, the direction is 180, and a start is placed 32 units towards positive x, behind
        // S for that travel.
        const double difference = std::fabs(NormalizedAngle(wanted - segment));
        double direction = wanted;
        if (difference <= 45 * kDegree) direction = segment;
        if (difference >= 135 * kDegree) direction = segment + std::numbers::pi;
        const double sign = isStart ? -32.0 : 32.0;
        wPosition = Point(RoundClamped(s.x + sign * std::cos(direction)), RoundClamped(s.y + sign * std::sin(direction)));
    }
    node(w, wPosition, {k + 3, k + 4});
    Contour link;
    link.AppendPoint(ToOutlinePoint(wPosition));
    link.AppendPoint(ToOutlinePoint(s));

    uint32_t costs[2] = {0, 0};
    // Unlike the placement above, this includes exactly 10 m. A connector that meets its piece at
    // 135 degrees or more is charged the U-turn cost, so going against the heading stays possible
    // but dear.
    if (r <= 10 && heading) {
        float h1 = 0, h2 = 0, h3 = 0, unused = 0;
        GetEndHeadings(iTemporaryGeometry[size_t(k + 1)], forward, kHeadingMinSquared, h1, unused);
        GetEndHeadings(iTemporaryGeometry[size_t(k + 2)], !forward, kHeadingMinSquared, h2, unused);
        GetEndHeadings(link, false, kHeadingMinSquared, unused, h3);
        // A negative cost would turn into a huge one in the unsigned type.
        const uint32_t uTurn = uint32_t(std::max(iCompiledProfile.uTurnCost, 0));
        if (std::fabs(NormalizedAngle(double(h1) - h3)) >= 135 * kDegree) costs[0] = uTurn;
        if (std::fabs(NormalizedAngle(double(h2) - h3)) >= 135 * kDegree) costs[1] = uTurn;
    }
    // Only now may the link shrink to S twice: its heading had to be read while it still had a
    // direction. Two equal points make both connectors zero metres long.
    if (r < 10) link = Points({ToOutlinePoint(s), ToOutlinePoint(s)}, 0, 2);

    // The connectors drop the road's direction bits, while the pieces keep them through the copied
    // arc.
    FeatureInfo info = arc->featureInfo;
    if (info.IsRoute())
        info = FeatureInfo::FromValue(info.Value() &
                                      ~(FeatureInfo::OneWayBit | FeatureInfo::DriveOnLeftBit | FeatureInfo::WrongWayBit));
    // The order matches the arc list of the waypoint node: k + 3 leads to p, k + 4 to q.
    for (int64_t i = 0; i < 2; ++i) {
        auto made = std::make_shared<TArc>();
        made->reference = k + 3 + i;
        made->start = w;
        made->end = i == 0 ? p : q;
        made->length = int32_t(std::min<uint32_t>(ArcLengthInMetres(ContourLengthInMetres(db, link)), INT32_MAX));
        made->featureInfo = info;
        made->cost = costs[i];
        iTemporaryGeometry[size_t(k + 3 + i)] = link;
        iTemporaryArcs[size_t(k + 3 + i)] = made;
    }
    return w;
}

}  // namespace Router
}  // namespace OrvalisCore
