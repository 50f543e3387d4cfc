#pragma once
// The three framework calls of the OpenLR encoder served as the framework serves them: a
// map over one in-memory database converts coordinates and finds the nearest road, and a
// navigator with an A* router over the same roads plans routes. It records what it was
// asked, and can be told to fail a conversion.

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/openlr/EncoderFramework.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/RoutePointList.h"
#include "routing/routers/AStarRouter.h"

namespace OrvalisTest {

class TNavigatorEncoderFramework final : public OrvalisCore::OpenLR::MEncoderFramework {
public:
    explicit TNavigatorEncoderFramework(std::unique_ptr<OrvalisCore::CMemoryMapDataBase> roads) {
        using namespace OrvalisCore;
        CMapDataBase* data = roads.get();
        auto set = std::make_shared<CMapDataBaseArray>();
        set->Add(std::move(roads));
        map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
        navigator = std::make_unique<CNavigator>(
            nullptr, std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{data}, false));
    }

    uint32_t ConvertCoords(double& x, double& y, int32_t fromType, int32_t toType) const override {
        if (++conversions == failConversionAt) return failConversionCode;
        return Guard([&] { map->ConvertPoint(x, y, fromType, toType); });
    }
    uint32_t FindNearestRoad(OrvalisCore::TNearestRoadInfo& info, double x, double y, int32_t coordinateType,
                             double heading, bool) override {
        using namespace OrvalisCore;
        ++roadSearches;
        info = TNearestRoadInfo();
        return Guard([&] {
            if (coordinateType != CoordinateType::MapUnits)
                map->ConvertPoint(x, y, coordinateType, CoordinateType::MapUnits);
            OrvalisCore::FindNearestRoad(*map, "", info, nullptr, {x, y}, heading, nullptr);
        });
    }
    std::unique_ptr<OrvalisCore::Route> CreateRoute(uint32_t& code, const OrvalisCore::RouteProfile& profile,
                                                    const OrvalisCore::TRoutePointList& points) override {
        using namespace OrvalisCore;
        routedPoints = points;
        routedProfile = profile;
        std::unique_ptr<Route> route;
        code = Guard([&] {
            std::vector<TRouterWaypoint> waypoints;
            for (const TRoutePoint& p : points.points) {
                double x = p.point.x, y = p.point.y;
                if (points.coordinateType != CoordinateType::MapUnits)
                    map->ConvertPoint(x, y, points.coordinateType, CoordinateType::MapUnits);
                TRouterWaypoint w;
                w.point =
                    Point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
                w.roadMatchParams = p.matchParams;
                w.roadMatchParams.Normalize();
                waypoints.push_back(w);
            }
            route = navigator->CreateRoute(profile, waypoints, true, nullptr);
        });
        return route;
    }

    std::shared_ptr<OrvalisCore::CMap> map;
    std::unique_ptr<OrvalisCore::CNavigator> navigator;
    mutable int32_t conversions = 0;
    int32_t failConversionAt = 0;  // 1-based; 0 never
    uint32_t failConversionCode = 13;
    int32_t roadSearches = 0;
    OrvalisCore::TRoutePointList routedPoints;  // of the last CreateRoute
    OrvalisCore::RouteProfile routedProfile;

private:
    // The framework's frame: a Result gives its code, out of memory 2, anything else 1.
    template <typename F>
    static uint32_t Guard(F&& f) {
        try {
            f();
        } catch (const OrvalisCore::Result& r) {
            return r.Code();
        } catch (const std::bad_alloc&) {
            return 2;
        } catch (...) {
            return 1;
        }
        return 0;
    }
};

}  // namespace OrvalisTest
