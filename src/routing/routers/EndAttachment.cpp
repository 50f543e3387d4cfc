// Attaching route ends to the A* road graph: the arc nearest to a waypoint, splitting it at
// the waypoint's road point, access arcs and the reset that undoes all of it.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <span>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Line.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/RoadGraph.h"
#include "search/AddressOfPoint.h"

namespace OrvalisCore {
namespace AStar {

TEndAttachment::TEndAttachment() = default;
TEndAttachment::~TEndAttachment() = default;

namespace {

constexpr double kUnitsPerMetre = 32;
// Within this many metres of a node, a waypoint without a heading takes the node.
constexpr double kNodeSnapMetres = 5;
// Beyond this many metres from its road point, a waypoint gets an access arc.
constexpr double kAccessArcMetres = 10;

uint32_t NoRoad(bool isStart) { return isStart ? ErrorCode::NoRoadsNearStart : ErrorCode::NoRoadsNearEnd; }

// Points lo to hi (inclusive) of a road contour of count points that the arc covers: forwards
// from its first point when that stretch ends at its second node, else backwards (an arc
// loaded under its later node). False when the arc does not lie in the contour.
bool Stretch(const CArc& arc, const MContour& contour, size_t& lo, size_t& hi) {
    const size_t count = contour.PointCount();
    if (arc.pointCount < 2) return false;
    const uint64_t last = uint64_t(arc.firstPoint) + arc.pointCount - 1;
    if (arc.geometry || (last < count && contour.Point(size_t(last)).ToPoint() == arc.second->position)) {
        if (last >= count) return false;
        lo = arc.firstPoint;
        hi = size_t(last);
        return true;
    }
    if (arc.firstPoint < count && uint64_t(arc.firstPoint) + 1 >= arc.pointCount) {
        lo = arc.firstPoint + 1 - arc.pointCount;
        hi = arc.firstPoint;
        return true;
    }
    return false;
}

// A candidate road: its contour, and the stretches of it (point ranges) that end
// attachments have split, which are matched on their copies instead.
struct TCandidate {
    const MapObject* road = nullptr;
    CMapDataBase* database = nullptr;
    ContourView contour;
    std::vector<std::pair<size_t, size_t>> excluded;
    const TEndAttachment* attachment = nullptr;  // for an attachment's copy

    // Segment i runs from point i - 1 to point i.
    bool SegmentAllowed(size_t i) const {
        for (const auto& [lo, hi] : excluded)
            if (lo < i && i <= hi) return false;
        return true;
    }
};

// The waypoint's score for the candidate, over the pieces of it outside the excluded
// stretches; the lowest, DBL_MAX when none qualifies.
double Score(const TRouterWaypoint& waypoint, const TCandidate& c, const MString* street) {
    if (c.excluded.empty()) return waypoint.MatchRoad(c.contour, c.road, street, nullptr);
    double best = DBL_MAX;
    const size_t count = c.contour.PointCount();
    for (size_t i = 1; i < count;) {
        if (!c.SegmentAllowed(i)) {
            ++i;
            continue;
        }
        size_t end = i;  // the piece's segments i to end - 1
        while (end < count && c.SegmentAllowed(end)) ++end;
        Contour piece;
        for (size_t k = i - 1; k < end; ++k) piece.AppendPoint(c.contour.Point(k));
        best = std::min(best, waypoint.MatchRoad(piece, c.road, street, nullptr));
        i = end;
    }
    return best;
}

// The allowed segment of the candidate nearest to the point (the first of equals); 0 when
// none.
size_t NearestSegment(const TCandidate& c, Point p) {
    size_t best = 0;
    double bestDistance = DBL_MAX;
    for (size_t i = 1; i < c.contour.PointCount(); ++i) {
        if (!c.SegmentAllowed(i)) continue;
        const OutlinePoint a = c.contour.Point(i - 1), b = c.contour.Point(i);
        const double d = SquaredDistanceToSegment(a.x, a.y, b.x, b.y, p.x, p.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

uint64_t Handle(const CArc& arc) { return uint64_t(reinterpret_cast<uintptr_t>(&arc)); }

// The square of half side d map units about p, formed in 64 bits and held in the int32 range.
Rect SquareAbout(Point p, int64_t d) {
    return Rect(SaturateInt32(int64_t(p.x) - d), SaturateInt32(int64_t(p.y) - d), SaturateInt32(int64_t(p.x) + d),
                SaturateInt32(int64_t(p.y) + d));
}

double DistanceInMetres(Point a, Point b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y) / kUnitsPerMetre;
}

}  // namespace

std::unique_ptr<CNode> CRoadGraph::MakeNode(Point p) const {
    auto node = std::make_unique<CNode>();
    node->position = p;
    double lon = 0, lat = 0;
    iDataBases.front()->MapUnitsToDegrees(PointFP(p.x, p.y), lon, lat);
    node->SetDegrees(lon, lat);
    return node;
}

bool CRoadGraph::IsSplit(const CArc& arc) const {
    for (const auto& attachment : iEndAttachments)
        if (attachment->splitArc == &arc) return true;
    return false;
}

TNearestArc CRoadGraph::FindNearestArc(const TRouterWaypoint& waypoint, const TCompiledRouteProfile& profile,
                                       bool isStart, bool useAddress) {
    TRoadMatchParams params = waypoint.roadMatchParams;
    params.Normalize();
    if (!(params.maxRoadDistance > 0)) throw Result(ErrorCode::InvalidArgument);
    const Rect square = SquareAbout(waypoint.point, Round64(params.maxRoadDistance * kUnitsPerMetre));

    std::vector<std::unique_ptr<MapObject>> roads;
    uint64_t pointCount = 0;
    GetRoadObjectsInRect(iDataBases, roads, square, pointCount, &profile, true, true);
    if (roads.empty()) throw Result(NoRoad(isStart));

    // The street of the waypoint's address makes roads of that name score better. It is
    // only a preference: an address that cannot be found leaves the match to distance.
    String street;
    if (useAddress && iMap) {
        try {
            street = GetAddressOfPoint(*iMap, waypoint.point.x, waypoint.point.y, 2, nullptr, nullptr, false).Street;
        } catch (const Result&) {
        }
    }

    std::vector<TCandidate> candidates;
    candidates.reserve(roads.size() + iEndAttachments.size());
    for (const auto& road : roads) {
        TCandidate& c = candidates.emplace_back();
        c.road = road.get();
        c.database = reinterpret_cast<CMapDataBase*>(intptr_t(road->UserData()));
        c.contour = RoadLine(*road);
        for (const auto& attachment : iEndAttachments) {
            const CArc* split = attachment->splitArc;
            if (!split || split->geometry || split->roadId != road->Id() || split->database != c.database) continue;
            size_t lo = 0, hi = 0;
            if (Stretch(*split, c.contour, lo, hi)) c.excluded.emplace_back(lo, hi);
        }
    }
    for (const auto& attachment : iEndAttachments) {
        if (!attachment->roadCopy || !attachment->roadCopy->Bounds().Intersects(square)) continue;
        TCandidate& c = candidates.emplace_back();
        c.road = attachment->roadCopy.get();
        c.database = attachment->database;
        c.contour = ContourView(attachment->points.data(), attachment->points.size(), attachment->closed);
        c.attachment = attachment.get();
        // A later attachment may have split one of this copy's arcs again.
        for (const auto& later : iEndAttachments) {
            const CArc* split = later->splitArc;
            if (split && split->geometry == &attachment->points)
                c.excluded.emplace_back(split->firstPoint, size_t(split->firstPoint) + split->pointCount - 1);
        }
    }

    const TCandidate* winner = nullptr;
    double best = DBL_MAX;
    for (const TCandidate& c : candidates) {
        const double score = Score(waypoint, c, street.IsEmpty() ? nullptr : &street);
        if (score != DBL_MAX && score <= best) {
            best = score;
            winner = &c;
        }
    }
    if (!winner) throw Result(NoRoad(isStart));

    TNearestArc nearest;
    nearest.segment = NearestSegment(*winner, waypoint.point);
    const size_t j = nearest.segment;
    auto covers = [&](const CArc& arc) {
        size_t lo = 0, hi = 0;
        return Stretch(arc, winner->contour, lo, hi) && lo < j && j <= hi;
    };
    if (const TEndAttachment* attachment = winner->attachment) {
        const CNode& node = *attachment->node;
        for (size_t i = 0; i < node.arcs.size() && !nearest.arc; ++i) {
            CArc* arc = node.arcs[i];
            if (arc->geometry == &attachment->points && arc->roadId == winner->road->Id() &&
                arc->database == winner->database && covers(*arc))
                nearest.arc = arc;
        }
    } else {
        const uint64_t id = winner->road->Id();
        auto i = std::lower_bound(iArcs.begin(), iArcs.end(), id,
                                  [](const CArc& arc, uint64_t value) { return arc.roadId < value; });
        for (; i != iArcs.end() && i->roadId == id && !nearest.arc; ++i)
            if (i->database == winner->database && !i->geometry && covers(*i) && !IsSplit(*i)) nearest.arc = &*i;
    }
    if (!nearest.arc || j == 0) throw Result(NoRoad(isStart));
    nearest.contour = Contour(winner->contour);
    return nearest;
}

CNode* CRoadGraph::AttachEnd(const TRouterWaypoint& waypoint, TCompiledRouteProfile& profile, bool nearestNodeOnly,
                             bool isStart, bool* attachedBehind) {
    const TNearestArc nearest = FindNearestArc(waypoint, profile, isStart, true);
    CArc& arc = *nearest.arc;
    const double d1 = DistanceInMetres(waypoint.point, arc.first->position);
    const double d2 = DistanceInMetres(waypoint.point, arc.second->position);
    CNode* result = d1 < d2 ? arc.first : arc.second;
    if (nearestNodeOnly || ((d1 <= kNodeSnapMetres || d2 <= kNodeSnapMetres) && !waypoint.HasHeading()))
        return result;

    const OutlinePoint a = nearest.contour.Point(nearest.segment - 1), b = nearest.contour.Point(nearest.segment);
    PointFP onRoad;
    SquaredDistanceToSegment(a.x, a.y, b.x, b.y, waypoint.point.x, waypoint.point.y, &onRoad.x, &onRoad.y);
    const Point p(Round(onRoad.x), Round(onRoad.y));
    const double t = DistanceInMetres(waypoint.point, p);
    if (p == arc.first->position)
        result = arc.first;
    else if (p == arc.second->position)
        result = arc.second;
    else
        result = SplitArc(arc, p, profile);

    Point access;
    const FeatureInfo info = ArcFeatureInfo(arc);
    const bool oneWay = info.IsRoute() && info.OneWay();
    if (isStart && waypoint.HasHeading() && !oneWay && t <= kAccessArcMetres) {
        // Start 1 m behind the road point, so that the route sets off in the heading's
        // direction along the road (or the heading's own, when it crosses the road).
        constexpr double pi = std::numbers::pi;
        const double v = std::atan2(double(waypoint.heading.y), double(waypoint.heading.x));
        const double gx = double(b.x) - a.x, gy = double(b.y) - a.y;
        double between = std::abs(v - std::atan2(gy, gx));
        if (between > pi) between = 2 * pi - between;
        double dx = std::cos(v), dy = std::sin(v);
        if (between <= pi / 4 || between >= 3 * pi / 4) {
            const double length = std::hypot(gx, gy), sign = between <= pi / 4 ? 1 : -1;
            dx = sign * gx / length;
            dy = sign * gy / length;
        }
        access = Point(RoundClamped(p.x - dx * kUnitsPerMetre), RoundClamped(p.y - dy * kUnitsPerMetre));
        if (attachedBehind) *attachedBehind = true;
    } else if (t > kAccessArcMetres) {
        access = waypoint.point;
    } else {
        return result;
    }

    // The access arc runs the way a route travels it: from a start, to an end, so that
    // the type of a one-way road it takes over lets the route use it.
    auto attachment = std::make_unique<TEndAttachment>();
    attachment->node = MakeNode(access);
    attachment->points = {OutlinePoint(access), OutlinePoint(result->position)};
    if (!isStart) std::swap(attachment->points[0], attachment->points[1]);
    attachment->firstArc = std::make_unique<CArc>();
    CArc& link = *attachment->firstArc;
    link.first = isStart ? attachment->node.get() : result;
    link.second = isStart ? result : attachment->node.get();
    const Point ends[2] = {attachment->points[0].ToPoint(), attachment->points[1].ToPoint()};
    link.length = ArcLengthInMetres(ContourLengthInMetres(*iDataBases.front(), std::span<const Point>(ends)));
    link.type = arc.type;
    link.pointCount = 2;
    GetEndHeadings(ends, ends + 2, true, kHeadingMinSquared, link.startHeading, link.endHeading);
    link.geometry = &attachment->points;
    link.Link();
    CNode* node = attachment->node.get();
    iEndAttachments.push_back(std::move(attachment));
    return node;
}

CNode* CRoadGraph::SplitArc(CArc& arc, Point point, TCompiledRouteProfile& profile) {
    if (arc.pointCount < 2) throw Result(ErrorCode::InvalidArgument);
    // A point on one of the arc's nodes splits nothing.
    if (point == arc.first->position) return arc.first;
    if (point == arc.second->position) return arc.second;
    Contour contour;
    arc.GetContour(contour);
    if (contour.PointCount() < 2) throw Result(ErrorCode::InvalidArgument);

    auto attachment = std::make_unique<TEndAttachment>();
    attachment->splitArc = &arc;
    attachment->node = MakeNode(point);
    if (arc.database && arc.roadId != 0) {
        if (const std::unique_ptr<MapObject> road = arc.database->LoadObject(arc.roadId)) {
            attachment->roadCopy = std::make_unique<CBasicMapObject>(*road);
            attachment->database = arc.database;
        }
    }

    // The point goes after the nearest segment's first point, unless it is that segment's
    // last point already: no arc gets a segment of length 0.
    size_t a = 0;
    contour.DistanceFromPoint(PointFP(point.x, point.y), nullptr, nullptr, nullptr, &a);
    const size_t n = contour.PointCount();
    if (a + 1 >= n) a = n - 2;
    if (a + 2 >= n && contour.Point(a + 1).ToPoint() == point) return arc.second;
    std::vector<OutlinePoint>& points = attachment->points;
    const bool onVertex = contour.Point(a + 1).ToPoint() == point;
    for (size_t i = 0; i < n; ++i) {
        points.push_back(contour.Point(i));
        if (i == a && !onVertex) points.push_back(OutlinePoint(point));
    }
    iSplitPoints.push_back(points[a]);
    iSplitPoints.push_back(points[a + 1]);
    iSplitPoints.push_back(points[a + 2]);
    if (attachment->roadCopy) {
        Outline outline;
        Contour& only = outline.AppendContour();
        for (const OutlinePoint& p : points) only.AppendPoint(p);
        static_cast<CBasicMapObject&>(*attachment->roadCopy).TakeContours(std::move(outline));
    }

    const CMapDataBase& measure = arc.database ? *arc.database : *iDataBases.front();
    auto makeArc = [&](CNode* from, CNode* to, size_t first, size_t count) {
        auto made = std::make_unique<CArc>(arc);
        made->first = from;
        made->second = to;
        made->firstPoint = uint32_t(first);
        made->pointCount = uint32_t(count);
        made->geometry = &points;
        std::vector<Point> stretch;
        for (size_t i = first; i < first + count; ++i) stretch.push_back(points[i].ToPoint());
        made->length = ArcLengthInMetres(ContourLengthInMetres(measure, stretch));
        GetEndHeadings(stretch.data(), stretch.data() + stretch.size(), true, kHeadingMinSquared,
                       made->startHeading, made->endHeading);
        for (uint8_t direction = 0; direction < 2; ++direction)
            profile.DuplicateArcDynamicInfo(TArcRef{Handle(arc), direction}, TArcRef{Handle(*made), direction});
        return made;
    };
    attachment->firstArc = makeArc(arc.first, attachment->node.get(), 0, a + 2);
    attachment->secondArc = makeArc(attachment->node.get(), arc.second, a + 1, points.size() - (a + 1));

    arc.Unlink();
    attachment->firstArc->Link();
    attachment->secondArc->Link();
    CNode* node = attachment->node.get();
    iEndAttachments.push_back(std::move(attachment));
    return node;
}

void CRoadGraph::RemoveEndAttachments(TCompiledRouteProfile& profile) {
    for (auto i = iEndAttachments.rbegin(); i != iEndAttachments.rend(); ++i) {
        TEndAttachment& attachment = **i;
        if (!attachment.node) continue;
        for (CArc* arc : {attachment.firstArc.get(), attachment.secondArc.get()}) {
            if (!arc) continue;
            arc->Unlink();
            for (uint8_t direction = 0; direction < 2; ++direction)
                profile.RemoveArcDynamicInfo(TArcRef{Handle(*arc), direction});
        }
        if (attachment.splitArc) attachment.splitArc->Link();
    }
    iEndAttachments.clear();
    iSplitPoints.clear();
}

}  // namespace AStar
}  // namespace OrvalisCore
