// Waypoints attached to a TECH network for one search: the nodes of the nearest road split
// at the waypoint into temporary halves, a temporary access node for the way between the
// waypoint and the road, and temporary arcs joining them with the costs of the turn.

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/TECHRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr double kUnitsPerMetre = 32;
// Closer than this to its road, a waypoint is attached on the road itself.
constexpr double kOnRoadMetres = 10;
// An attaching arc turning at least this far (radians) from the way in costs a U-turn.
constexpr double kUTurnAngle = 3 * std::numbers::pi / 4;

uint32_t NoRoad(bool isStart) { return isStart ? ErrorCode::NoRoadsNearStart : ErrorCode::NoRoadsNearEnd; }

double Atan2OrZero(double y, double x) { return x == 0 && y == 0 ? 0 : std::atan2(y, x); }

// An angle brought into [-pi, pi] by one turn at most.
double WithinHalfTurn(double a) {
    if (a > std::numbers::pi) return a - 2 * std::numbers::pi;
    if (a < -std::numbers::pi) return a + 2 * std::numbers::pi;
    return a;
}

// One node reference of a "_p" text: a decimal number of 0 and above within int64, else 10.
int64_t NodeReference(const std::string& digits) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        throw Result(ErrorCode::Corrupt);
    return value;
}

// The node references of a road: "_p" holds the forward one, then after one separator
// character the backward one (0 when nothing follows). A road without "_p" names none.
std::pair<int64_t, int64_t> NodeReferencesOfRoad(const MapObject& road) {
    const Text text = road.StringAttributes().Attribute(Text(u"_p"));
    std::string ascii;
    for (size_t i = 0; i < text.Length(); i++) {
        if (text[i] > 0x7F) throw Result(ErrorCode::Corrupt);
        ascii.push_back(char(text[i]));
    }
    if (ascii.empty()) return {0, 0};
    const size_t digits = ascii.find_first_not_of("0123456789");
    if (digits == std::string::npos) return {NodeReference(ascii), 0};
    const int64_t forward = NodeReference(ascii.substr(0, digits));
    if (digits + 1 >= ascii.size()) return {forward, 0};
    return {forward, NodeReference(ascii.substr(digits + 1))};
}

uint32_t PositiveCost(int32_t cost) { return uint32_t(std::max(cost, 0)); }

}  // namespace

void CTECHRouterForProfile::ClearAttachments() {
    iTemporaryNodes.clear();
    iTemporaryArcs.clear();
    iSplits.clear();
}

CTECHRouterForProfile::TNearestRoad CTECHRouterForProfile::FindNearestRoad(const TRouterWaypoint& waypoint,
                                                                           bool isStart) {
    TRouterWaypoint matched = waypoint;
    matched.roadMatchParams.Normalize();
    const double half = matched.roadMatchParams.maxRoadDistance * kUnitsPerMetre;
    if (!(half >= 0)) throw Result(ErrorCode::InvalidArgument);
    const Point p = waypoint.point;
    const Rect square(RoundClamped(p.x - half), RoundClamped(p.y - half), RoundClamped(p.x + half),
                      RoundClamped(p.y + half));
    std::vector<std::unique_ptr<MapObject>> objects;
    for (const TTECHDataSource& source : *iSources) {
        const size_t first = objects.size();
        source.dataBase->FindObjectsInto(iLayerName, TClipRegion(square), objects);
        for (size_t i = first; i < objects.size(); i++) {
            SetFeatureInfoForVersion(*objects[i]);
            objects[i]->SetUserData(source.tileNumber);
        }
    }
    if (objects.empty()) throw Result(NoRoad(isStart));

    TNearestRoad best;
    double bestScore = DBL_MAX;
    size_t bestIndex = objects.size();
    for (size_t i = 0; i < objects.size(); i++) {
        const MapObject& object = *objects[i];
        auto [forward, backward] = NodeReferencesOfRoad(object);
        if (!HasRoadLine(object)) continue;
        TRoadMatchResult match;
        const double score = matched.MatchRoad(RoadLine(object), nullptr, nullptr, &match);
        if (!(score <= bestScore && score < DBL_MAX)) continue;
        // Of equal scores the later road wins.
        bestScore = score;
        bestIndex = i;
        if (iWidth) {
            const uint64_t tile = uint64_t(uint32_t(object.UserData())) << iShift;
            if (forward) forward = int64_t(uint64_t(forward) + tile);
            if (backward) backward = int64_t(uint64_t(backward) + tile);
        }
        best.nearest = match.nearestPoint;
        best.direction = match.direction;
        best.onLeft = match.onLeft;
        best.forward = forward;
        best.backward = backward;
    }
    if (bestIndex == objects.size()) throw Result(NoRoad(isStart));
    best.road = std::move(objects[bestIndex]);
    return best;
}

std::shared_ptr<CTECHRouterForProfile::TNode> CTECHRouterForProfile::AttachWaypoint(const TRouterWaypoint& waypoint,
                                                                                    bool isStart) {
    TNearestRoad road = FindNearestRoad(waypoint, isStart);
    const PointFP n = road.nearest;
    Point d = road.direction;
    bool onLeft = road.onLeft;
    int64_t f = road.forward, b = road.backward;

    // The road is already split in this search (by the route's other end): attach to the
    // halves of the part the nearest point lies on.
    const auto split = std::find_if(iSplits.begin(), iSplits.end(), [&](const TSplitRecord& r) {
        return (f && r.split == f) || (b && r.split == b);
    });
    if (split != iSplits.end()) {
        const TTemporaryNode& first = iTemporaryNodes.at(size_t(-split->first - 1));
        const TTemporaryNode& second = iTemporaryNodes.at(size_t(-split->second - 1));
        const TTemporaryNode& chosen =
            first.geometry.DistanceFromPoint(n) < second.geometry.DistanceFromPoint(n) ? first : second;
        if (chosen.node->flags & kReversed) {
            d = Point(-d.x, -d.y);
            onLeft = !onLeft;
        }
        if (iTemporaryNodes.empty()) throw Result(ErrorCode::Corrupt);
        const Contour geometry = chosen.geometry;
        f = b = 0;
        for (const TTemporaryNode& t : iTemporaryNodes)
            if (t.node->road != 0 && t.geometry == geometry) (t.node->flags & kReversed ? b : f) = t.node->reference;
    }
    if (f == 0 && b == 0) throw Result(ErrorCode::Corrupt);

    // The start joins the parts of its road after its point, the end the parts before it.
    const PointFP w(waypoint.point.x, waypoint.point.y);
    std::shared_ptr<TNode> forwardHalf, backwardHalf;
    if (f) {
        const TSplitRecord r = SplitNode(f, w);
        forwardHalf = GetNode(isStart ? r.second : r.first, false);
    }
    if (b) {
        const TSplitRecord r = SplitNode(b, w);
        backwardHalf = GetNode(isStart ? r.second : r.first, false);
    }

    // The access node runs from the waypoint to the road for the start, back for the end;
    // within 10 m of the road it has no length and the waypoint's heading (if any) stands
    // for its direction.
    PointFP from = isStart ? w : n, to = isStart ? n : w;
    PointFP h(to.x - from.x, to.y - from.y);
    if (std::hypot(h.x, h.y) / kUnitsPerMetre <= kOnRoadMetres) {
        from = to = n;
        h = PointFP(waypoint.heading.x, waypoint.heading.y);
    }
    const std::shared_ptr<TNode> access = MakeTemporaryNode(0, &from, &to);

    double dF = 0, dB = 0;
    if (h.x != 0 || h.y != 0) {
        const double a = Atan2OrZero(d.y, d.x), reverse = Atan2OrZero(-double(d.y), -double(d.x));
        const double c = std::atan2(h.y, h.x);
        dF = WithinHalfTurn(isStart ? a - c : c - a);
        dB = WithinHalfTurn(isStart ? reverse - c : c - reverse);
    }

    FeatureInfo info = road.road->GetFeatureInfo();
    if (iVersion < 4) info = FeatureInfo::FromLayerAndType(iLayerName, road.road->StringAttributes(), info.Value());
    const bool minor = info.Type() > 7;
    const bool leftHandTraffic = info.DriveOnLeft();
    const bool crossesTraffic = iDataBase->DrivingSideKnown() && !minor && onLeft != leftHandTraffic;
    const auto attach = [&](const std::shared_ptr<TNode>& half, double angle) {
        if (!half) return;
        uint64_t cost = PositiveCost(iCompiledProfile.turnCost);
        if (std::fabs(angle) >= kUTurnAngle) cost += PositiveCost(iCompiledProfile.uTurnCost);
        if (crossesTraffic) cost += PositiveCost(iCompiledProfile.crossTrafficTurnCost);
        const uint32_t c = uint32_t(std::min<uint64_t>(cost, kImpassable));
        if (isStart)
            AddTemporaryArc(*access, *half, c);
        else
            AddTemporaryArc(*half, *access, c);
    };
    attach(forwardHalf, dF);
    attach(backwardHalf, dB);
    return access;
}

CTECHRouterForProfile::TSplitRecord CTECHRouterForProfile::SplitNode(int64_t reference, const PointFP& point) {
    // One "_p" naming a node for both directions would split it twice.
    for (const TSplitRecord& r : iSplits)
        if (r.split == reference) throw Result(ErrorCode::Corrupt);
    TSplitRecord record;
    record.split = reference;
    const std::shared_ptr<TNode> first = MakeTemporaryNode(reference, nullptr, &point);
    const std::shared_ptr<TNode> second = MakeTemporaryNode(reference, &point, nullptr);
    first->out.clear();
    second->in.clear();
    AddTemporaryArc(*first, *second);
    record.first = first->reference;
    record.second = second->reference;
    iSplits.push_back(record);
    return record;
}

std::shared_ptr<CTECHRouterForProfile::TNode> CTECHRouterForProfile::MakeTemporaryNode(int64_t reference,
                                                                                      const PointFP* from,
                                                                                      const PointFP* to) {
    auto node = std::make_shared<TNode>();
    Contour geometry;
    if (reference != 0) {
        const std::shared_ptr<TNode> x = GetNode(reference, false);
        Contour whole;
        if (reference < 0)
            whole = iTemporaryNodes.at(size_t(-reference - 1)).geometry;
        else if (x->road != 0)
            whole = Contour(RoadLine(RoadObjectOfNode(x->road).get()));
        else
            throw Result(ErrorCode::Corrupt);
        const bool reversed = x->flags & kReversed;
        const auto turn = [&](Contour& c) {
            if (reversed) std::reverse(c.OutlinePointData(), c.OutlinePointData() + c.PointCount());
        };
        const double length = ContourLengthInMetres(*iDataBase, whole);
        turn(whole);
        geometry = whole.SectionBetween(from, to);
        turn(geometry);
        const double part = ContourLengthInMetres(*iDataBase, geometry);
        // An impassable node stays impassable; rounding may make the part a little longer
        // than the whole, so a half never costs more than its node.
        uint32_t cost = 1;
        if (x->cost == kImpassable)
            cost = kImpassable;
        else if (length > 0)
            cost = uint32_t(std::min(double(x->cost) * part / length, double(x->cost)));
        node->in = x->in;
        node->out = x->out;
        node->road = x->road;
        node->flags = x->flags;
        node->cost = cost;
    } else {
        // Set point by point: an access node on the road keeps its two equal points.
        for (const PointFP* p : {from, to})
            if (p) {
                geometry.SetSize(geometry.PointCount() + 1);
                geometry.SetPoint(geometry.PointCount() - 1, OutlinePoint(RoundClamped(p->x), RoundClamped(p->y)));
            }
        node->flags = kClosed;
        node->cost = 0;
    }
    iTemporaryNodes.push_back({node, std::move(geometry)});
    node->reference = -int64_t(iTemporaryNodes.size());
    return node;
}

std::shared_ptr<CTECHRouterForProfile::TArc> CTECHRouterForProfile::AddTemporaryArc(TNode& from, TNode& to,
                                                                                   uint32_t cost) {
    auto arc = std::make_shared<TArc>();
    arc->from = from.reference;
    arc->to = to.reference;
    arc->cost = cost;
    iTemporaryArcs.push_back(arc);
    arc->reference = -int64_t(iTemporaryArcs.size());
    from.out.push_back(arc->reference);
    to.in.push_back(arc->reference);
    return arc;
}

int64_t CTECHRouterForProfile::RedirectSplit(int64_t reference, bool entered) const {
    // A half may itself be split (both ends of a route on one stretch): two levels.
    for (int level = 0; level < 2; level++) {
        for (const TSplitRecord& split : iSplits) {
            if (split.split == reference) {
                reference = entered ? split.first : split.second;
                break;
            }
        }
    }
    return reference;
}

double CTECHRouterForProfile::RoadTime(const TCompiledRouteProfile& profile, const MapObject* road, FeatureInfo info,
                                       double metres, bool forward) {
    if (!(metres > 0)) return 0;
    if (road && profile.dynamicRoutingInfo &&
        profile.dynamicRoutingInfo->Apply(TArcRef{road->Id(), uint8_t(forward)}, profile.vehicle.flags, info))
        return 2147483647.0;
    double speed = profile.roadTypeCosts[info.RouteTypeIndex()].speed;
    if (!(speed > 0)) return 2147483647.0;
    const uint32_t limit = info.SpeedLimit();
    if (limit != 0 && double(limit) < speed) speed = limit;
    return metres / (speed * 0.2777777777777778);
}

}  // namespace Router
}  // namespace OrvalisCore
