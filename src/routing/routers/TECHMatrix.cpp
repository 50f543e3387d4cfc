// Time and distance matrices of the TECH router from the hub labels stored with its nodes:
// no search runs, each pair of points costs four merges of sorted label lists. Points are
// found on their roads once each; nothing is attached and no region is opened.

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "base/Result.h"
#include "base/Rounding.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/TECHRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

// Seconds and metres of an entry are held at 2147483647.
constexpr int64_t kMost = INT32_MAX;

uint32_t Held(double v) {
    if (!(v > 0)) return 0;  // also NaN
    return uint32_t(std::min(Round64(std::min(v, double(kMost))), kMost));
}
int32_t Held(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, kMost)); }

}  // namespace

CTECHRouterForProfile::TMatrixEndpoint CTECHRouterForProfile::MakeMatrixEndpoint(const TRouterWaypoint& waypoint) {
    const TNearestRoad road = FindNearestRoad(waypoint, true);
    const ContourView g = RoadLine(road.road.get());
    const PointFP w(waypoint.point.x, waypoint.point.y);
    PointFP nearest;
    double position = 0;
    g.DistanceFromPoint(w, &nearest, nullptr, nullptr, nullptr, &position);
    const double b = ContourLengthInMetres(*iDataBase, g);
    const double a = std::min(ContourLengthInMetres(*iDataBase, g.Section(0, position)), b);

    TMatrixEndpoint e;
    const double t = RoadTime(iCompiledProfile, nullptr, road.road->GetFeatureInfo(), double(Round64(b)), true);
    const double q = b > 0 ? a / b : 0;
    e.node = road.forward ? road.forward : road.backward;
    e.timeTo = Held(t * q);
    e.timeFrom = Held(t - t * q);
    e.distanceTo = Held(a);
    e.distanceFrom = Held(b - a);

    // The straight way between the point and the road, at the speed of road type 9.
    const Point access[] = {waypoint.point, Point(RoundClamped(nearest.x), RoundClamped(nearest.y))};
    const double metres =
        ContourLengthInMetres(*iDataBase, std::span<const Point>(access, access[0] == access[1] ? 1 : 2));
    e.accessDistance = Held(metres);
    if (e.accessDistance > 0) {
        const double speed = iCompiledProfile.roadTypeCosts[FeatureInfo(FeatureType(9)).RouteTypeIndex()].speed;
        e.accessTime = speed > 0 ? Held(double(e.accessDistance) / (speed * 0.2777777777777778)) : uint32_t(kMost);
    }

    ReadHubLabels(road.forward, e.forwardLabels);
    ReadHubLabels(road.backward, e.backwardLabels);
    // Whether the road can be travelled in a direction: a node with labels; in a table
    // without labels, a node that exists and is passable.
    const auto usable = [&](int64_t node, const THubLabels& labels) {
        if (!labels.forward.empty()) return true;
        if (node == 0) return false;
        const auto [source, offset] = LocateReference(node);
        if (!source || source->hubLabels) return false;
        const auto stored = GetNode(node, true);
        return stored && stored->cost != kImpassable;
    };
    e.alongPoints = usable(road.forward, e.forwardLabels);
    e.againstPoints = usable(road.backward, e.backwardLabels);
    return e;
}

std::vector<std::pair<int32_t, int32_t>> CTECHRouterForProfile::GetCostMatrix(const std::vector<Point>& starts,
                                                                              const std::vector<Point>& ends,
                                                                              const TRoadMatchParams& params) {
    std::vector<std::pair<int32_t, int32_t>> result(starts.size() * ends.size(), {-1, -1});
    // One endpoint per distinct point; none for a point without a road near it.
    std::map<std::pair<int32_t, int32_t>, std::optional<TMatrixEndpoint>> endpoints;
    const auto endpoint = [&](Point p) -> const TMatrixEndpoint* {
        auto [at, added] = endpoints.try_emplace({p.x, p.y});
        if (added) {
            TRouterWaypoint w;
            w.point = p;
            w.roadMatchParams = params;
            try {
                at->second = MakeMatrixEndpoint(w);
            } catch (const Result& r) {
                if (r.Code() != ErrorCode::NoRoadsNearStart) throw;
            }
        }
        return at->second ? &*at->second : nullptr;
    };
    for (const Point& p : starts) endpoint(p);
    for (const Point& p : ends) endpoint(p);

    for (size_t i = 0; i < starts.size(); i++) {
        const TMatrixEndpoint* k = endpoint(starts[i]);
        if (!k) continue;
        for (size_t j = 0; j < ends.size(); j++) {
            const TMatrixEndpoint* l = endpoint(ends[j]);
            if (!l) continue;
            std::pair<int32_t, int32_t>& entry = result[i * ends.size() + j];
            if (k == l) {
                entry = {0, 0};
                continue;
            }
            const int64_t m = int64_t(k->accessTime) + l->accessTime;
            const int64_t n = int64_t(k->accessDistance) + l->accessDistance;
            if (k->node == l->node) {
                // One road: only along it, never off it and back.
                if (k->alongPoints && k->timeTo < l->timeTo)
                    entry = {Held(m + l->timeTo - k->timeTo), Held(n + int64_t(l->distanceTo) - k->distanceTo)};
                else if (k->againstPoints && k->timeFrom < l->timeFrom)
                    entry = {Held(m + l->timeFrom - k->timeFrom),
                             Held(n + int64_t(l->distanceFrom) - k->distanceFrom)};
                continue;
            }
            // The four pairs of the roads' nodes; a later pair wins only when cheaper.
            TMeetingLabel best{0, 0xFFFFFFFF, 0, 0};
            for (const THubLabels* from : {&k->forwardLabels, &k->backwardLabels})
                for (const THubLabels* to : {&l->forwardLabels, &l->backwardLabels}) {
                    const TMeetingLabel meeting = FindBestMeetingNode(from->forward, to->backward);
                    if (meeting.cost < best.cost) best = meeting;
                }
            if (best.cost != 0xFFFFFFFF) entry = {Held(best.value1 + m), Held(best.value2 + n)};
        }
    }
    return result;
}

}  // namespace Router
}  // namespace OrvalisCore
