#pragma once
// The least a router supplies, for tests of the router base and of what it keeps; the
// switches say what it answers, and tests derive from it for more.

#include <memory>
#include <vector>

#include "routing/routers/Router.h"

namespace OrvalisTest {

class TTestRouter : public OrvalisCore::Router::CRouter {
public:
    TTestRouter() : CRouter(nullptr) {}
    OrvalisCore::RouterType GetRouterType() const override { return OrvalisCore::RouterType::AStar; }
    void CalculatePath(const OrvalisCore::TRouterWaypoint&, const OrvalisCore::TRouterWaypoint&, bool, uint64_t*,
                       OrvalisCore::Router::TRouterStatistics*) override {}
    void AppendPathToRoute(OrvalisCore::Route&) override {}
    void GetPathGeometry(OrvalisCore::Contour&, std::vector<OrvalisCore::TArcRef>*) override {}
    void ResetSearch() override {}
    bool CanSetProfile() const override { return canSetProfile; }
    bool SupportsDynamicRouting() const override { return dynamicRouting; }
    bool DrivingSideKnown() const override { return drivingSideKnown; }
    std::shared_ptr<std::vector<OrvalisCore::Router::TExtendedRoadType>> GetExtendedRoadTypes() const override {
        return types;
    }

    bool canSetProfile = true;
    bool dynamicRouting = true;
    bool drivingSideKnown = true;
    std::shared_ptr<std::vector<OrvalisCore::Router::TExtendedRoadType>> types;
};

}  // namespace OrvalisTest
