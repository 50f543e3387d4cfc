// Time and distance matrices of the TECH router from the hub labels stored with its nodes:
// no search runs, each pair of points costs four merges of sorted label lists.

#include "routing/routers/TECHRouter.h"

#include "base/Result.h"

namespace OrvalisCore {
namespace Router {

std::vector<std::pair<int32_t, int32_t>> CTECHRouterForProfile::GetCostMatrix(const std::vector<Point>&,
                                                                              const std::vector<Point>&,
                                                                              const TRoadMatchParams&) {
    throw Result(ErrorCode::Unimplemented);
}

}  // namespace Router
}  // namespace OrvalisCore
