// Route matrices of the turn-expanded router: every distinct point attached once, then one
// target-free expansion per start that stops when the last end is taken. The rows are
// split over worker threads, the first on the router itself and each other on a clone
// that shares the road nodes and owns its labels, arcs and database copies.

#include <algorithm>
#include <map>
#include <thread>

#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"
#include "routing/routers/WorkerThreads.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
// Each worker has at least about this many result values (two per entry) to produce.
constexpr size_t kValuesPerThread = 2500;

struct PointLess {
    bool operator()(Point a, Point b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

}  // namespace

size_t CTurnExpandedRouter::CostMatrixThreadCount(size_t hardwareThreads, size_t starts, size_t ends) {
    const size_t byWork = 2 * starts * ends / kValuesPerThread + 1;
    // A thread without a row of its own would only copy the router.
    return std::max<size_t>(std::min({std::max<size_t>(hardwareThreads, 1), byWork, starts}), 1);
}

std::pair<size_t, size_t> CTurnExpandedRouter::CostMatrixRowRange(size_t worker, size_t threads, size_t starts) {
    const size_t rows = starts / threads;
    return {worker * rows, worker + 1 == threads ? starts : (worker + 1) * rows};
}

void CTurnExpandedRouter::FillCaches() {
    for (CRoadNode& node : *iNodes) {
        node.Cost(iCompiledProfile);
        node.Time(iCompiledProfile);
    }
    for (CRoadNodeArc& arc : iArcs) RefreshTurnCost(arc);
}

std::vector<std::pair<int32_t, int32_t>> CTurnExpandedRouter::GetCostMatrix(const std::vector<Point>& starts,
                                                                            const std::vector<Point>& ends,
                                                                            const TRoadMatchParams& params) {
    ResetSearch();
    std::vector<std::pair<int32_t, int32_t>> matrix(starts.size() * ends.size(), {-1, -1});
    // Equal points share one waypoint node; a point that cannot be attached is tried again
    // when it comes again.
    std::map<Point, uint32_t, PointLess> attached;
    auto attach = [&](Point p) {
        if (const auto it = attached.find(p); it != attached.end()) return it->second;
        TRouterWaypoint waypoint;
        waypoint.point = p;
        waypoint.roadMatchParams = params;
        uint32_t node = kNone;
        try {
            node = AttachWaypoint(waypoint, false, true, false);
        } catch (const Result&) {
            return kNone;
        }
        attached.emplace(p, node);
        return node;
    };
    std::vector<uint32_t> startNodes, endNodes;
    startNodes.reserve(starts.size());
    endNodes.reserve(ends.size());
    for (Point p : starts) startNodes.push_back(attach(p));
    for (Point p : ends) endNodes.push_back(attach(p));
    for (size_t k = 0; k < starts.size(); ++k)
        for (size_t l = 0; l < ends.size(); ++l)
            if (startNodes[k] != kNone && startNodes[k] == endNodes[l]) matrix[k * ends.size() + l] = {0, 0};

    size_t hardware = std::thread::hardware_concurrency();
    if (iMatrixThreadLimit) hardware = std::min<size_t>(std::max<size_t>(hardware, 1), iMatrixThreadLimit);
    size_t threads = CostMatrixThreadCount(hardware, starts.size(), ends.size());
    std::vector<std::unique_ptr<CTurnExpandedRouter>> clones;
    // The workers share the nodes: their caches are filled now, so that they only read
    // them, and the turn caches before the clones copy them.
    if (threads > 1) FillCaches();
    try {
        for (size_t k = 1; k < threads; ++k) {
            auto clone = std::make_unique<CTurnExpandedRouter>(*this);
            // A database belongs to one thread: each clone reads through copies of its own.
            std::vector<CMapDataBase*> copies;
            for (CMapDataBase* database : iMapDataBases) {
                auto copy = database ? database->Copy(false) : nullptr;
                copies.push_back(copy.get());
                clone->iDataBaseCopies.emplace_back(database, std::move(copy));
            }
            clone->SetMapDataBases(std::move(copies));
            clones.push_back(std::move(clone));
        }
    } catch (const Result&) {
        // Databases that cannot be copied are read on the calling thread alone.
        clones.clear();
        threads = 1;
    }
    iLastMatrixThreads = threads;
    if (threads == 1) {
        CostMatrixRows(*this, matrix, startNodes, endNodes, 0, starts.size());
        return matrix;
    }
    RunOnWorkerThreads(threads, [&](size_t k) {
        const auto [first, end] = CostMatrixRowRange(k, threads, starts.size());
        CostMatrixRows(k == 0 ? *this : *clones[k - 1], matrix, startNodes, endNodes, first, end);
    });
    return matrix;
}

void CTurnExpandedRouter::CostMatrixRows(CTurnExpandedRouter& router, std::vector<std::pair<int32_t, int32_t>>& matrix,
                                         const std::vector<uint32_t>& startNodes,
                                         const std::vector<uint32_t>& endNodes, size_t first, size_t end) {
    std::vector<CRoadNode>& nodes = *router.iNodes;
    std::vector<CRoadNodeLabel>& labels = router.iLabels;
    const TCompiledRouteProfile& profile = router.iCompiledProfile;
    std::vector<CRoadNodeLabel*> targets(endNodes.size(), nullptr);
    for (size_t l = 0; l < endNodes.size(); ++l)
        if (endNodes[l] != kNone) targets[l] = &labels[endNodes[l]];
    for (size_t r = first; r < end; ++r) {
        const uint32_t s = startNodes[r];
        if (s == kNone) continue;
        router.iOpen.Clear();
        router.iPath.clear();
        router.iFound = false;
        ++router.iGeneration;
        CRoadNodeLabel& start = labels[s];
        CRoadNodeSearch search(router);
        search.Insert(start, 0, kNone);
        // Targets carry flag 2 while the row runs and flag 4 once taken; equal ends share
        // one label and count once.
        size_t left = 0;
        for (CRoadNodeLabel* t : targets)
            if (t && t != &start && !(t->flags & LabelFlag::Target)) {
                t->flags = uint8_t((t->flags & ~LabelFlag::Opened) | LabelFlag::Target);
                ++left;
            }
        while (left && !search.Open().Empty()) {
            CRoadNodeLabel& p = *search.Open().First();
            if (p.flags & LabelFlag::Target) {
                p.flags |= LabelFlag::Opened;
                if (--left == 0) {
                    search.Open().Remove(&p);
                    p.flags |= LabelFlag::Closed;
                    p.generation = router.iGeneration;
                    break;
                }
            }
            search.Expand(p);
        }
        for (CRoadNodeLabel* t : targets)
            if (t) t->flags &= uint8_t(~LabelFlag::Target);
        // Time and distance along the path found, both end nodes included.
        for (size_t l = 0; l < endNodes.size(); ++l) {
            CRoadNodeLabel* t = targets[l];
            if (!t || t == &start || !(t->flags & LabelFlag::Opened) || t->generation != router.iGeneration) continue;
            uint64_t time = 0, distance = 0;
            size_t steps = 0;
            for (uint32_t i = endNodes[l];;) {
                CRoadNode& node = nodes[i];
                time += uint64_t(std::max(node.Time(profile), 0));
                distance += uint64_t(std::max(node.length, 0));
                if (i == s) break;
                const uint32_t arc = labels[i].arc;
                if (arc >= router.iArcs.size() || ++steps > nodes.size()) throw Result(ErrorCode::Corrupt);
                time += router.iArcs[arc].time;
                i = router.iArcs[arc].from;
            }
            matrix[r * endNodes.size() + l] = {int32_t(std::min<uint64_t>(time, INT32_MAX)),
                                               int32_t(std::min<uint64_t>(distance, INT32_MAX))};
        }
    }
}

}  // namespace Router
}  // namespace OrvalisCore
