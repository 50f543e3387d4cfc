// The navigator's choice of routing data and the router made for it. Each database counts
// for one kind of routing data only; a kind is usable when exactly one database holds it,
// except the tiled kinds 16 and 17, which may be spread over several.

#include <array>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/CompactTurnExpandedRouter.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/TECHRouter.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {

namespace {

// The kinds a database is asked for, in order: the first one it holds is its kind.
constexpr std::array<int32_t, 8> kKindsAsked = {10, 11, 13, 18, 14, 16, 15, 17};
// The kinds tried when the preferred one is not usable.
constexpr std::array<int32_t, 8> kFallbackKinds = {17, 15, 18, 13, 16, 14, 11, 10};

int32_t PreferredKind(RouterType type, const std::array<std::vector<CMapDataBase*>, 19>& lists) {
    switch (type) {
        case RouterType::StandardAStar:
            return 10;
        case RouterType::TurnExpandedAStar:
            return lists[18].empty() ? 13 : 18;
        case RouterType::StandardContractionHierarchy:
            return 11;
        default:
            return 15;
    }
}

bool Usable(int32_t kind, const std::vector<CMapDataBase*>& list) {
    return (kind == 16 || kind == 17) ? !list.empty() : list.size() == 1;
}

}  // namespace

TRoutingDataChoice ChooseRoutingData(const std::vector<CMapDataBase*>& dataBases, RouterType type) {
    std::array<std::vector<CMapDataBase*>, 19> lists;  // by kind
    bool any = false;
    for (CMapDataBase* db : dataBases) {
        if (!db) continue;
        for (int32_t kind : kKindsAsked)
            if (db->RoutingTableStream(kind)) {
                lists[size_t(kind)].push_back(db);
                any = true;
                break;
            }
    }
    TRoutingDataChoice choice;
    if (!any) return choice;
    int32_t kind = PreferredKind(type, lists);
    if (!Usable(kind, lists[size_t(kind)])) {
        kind = 0;
        for (int32_t k : kFallbackKinds)
            if (Usable(k, lists[size_t(k)])) {
                kind = k;
                break;
            }
    }
    if (kind == 0) return choice;
    choice.kind = kind;
    choice.dataBases = std::move(lists[size_t(kind)]);
    return choice;
}

TRoutingDataChoice ChooseRoutingData(const CMap& map, RouterType type) {
    const CMapDataBaseArray& set = map.DataSet();
    std::vector<CMapDataBase*> dataBases;
    dataBases.reserve(set.Count());
    for (size_t i = 0; i < set.Count(); ++i) dataBases.push_back(&set[i]);
    return ChooseRoutingData(dataBases, type);
}

std::unique_ptr<Router::CRouter> MakeRouter(CMap* map, const TRoutingDataChoice& choice) {
    switch (choice.kind) {
        case 10:
            return std::make_unique<AStar::CRouter>(map, choice.dataBases, true);
        case 11:
        case 14:
        case 16:
            return std::make_unique<Router::CContractionHierarchyRouter>(map, choice.dataBases, choice.kind);
        case 13:
            return std::make_unique<Router::CTurnExpandedRouter>(map, choice.dataBases, nullptr, true,
                                                                 Router::TRouterMessageCallback());
        case 15:
        case 17:
            return std::make_unique<Router::CTECHRouter>(map, choice.dataBases, choice.kind);
        case 18:
            return std::make_unique<Router::CTurnExpandedCompactRouter>(map, *choice.dataBases.front());
        default:
            throw Result(ErrorCode::NotFound);
    }
}

std::vector<RouteProfile> GetBuiltInProfiles(const CMap& map, RouterType type) {
    const TRoutingDataChoice choice = ChooseRoutingData(map, type);
    std::vector<RouteProfile> profiles;
    if (choice.dataBases.empty()) return profiles;
    for (const std::shared_ptr<RouteProfile>& profile : choice.dataBases.front()->RouteProfiles())
        if (profile) profiles.push_back(*profile);
    return profiles;
}

}  // namespace OrvalisCore
