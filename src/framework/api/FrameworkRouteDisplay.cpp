// What the framework shows of routing, as ordinary map objects in its default writable
// database for the style sheet to draw: the routes with their start, end and waypoints
// ("route", "route-start", "route-end", "waypoint"), and the position and direction on the
// route ("route-position", "route-vector"). Each refresh replaces the objects of the last
// one; the position objects are replaced in place under the same identifiers.

#include <algorithm>
#include <string>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"
#include "routing/route/InstructionWriter.h"

namespace OrvalisCore {

namespace {

// Feature information of the display objects: feature types "wpt" (waypoints) and "rut"
// (routes) at level 4 with the index as sub-type, and the default feature type at level
// 7 for the position and direction.
constexpr uint32_t kWaypointType = 24084;
constexpr uint32_t kRouteType = 19124;
constexpr uint32_t kPositionFeatureInfo = 2076;
constexpr size_t kMaxDisplayedRoutes = 16;

FeatureInfo DisplayFeatureInfo(uint32_t type, size_t index) {
    return FeatureInfo::FromValue((type << 6) | (4u << 2) | (uint32_t(index & 0x7FF) << 21));
}

MWritableMapDataBase& DefaultWritable(const FrameworkMapDataSet& set) {
    MWritableMapDataBase* writable = set.MapDataBase(0, false)->Writable();
    if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
    return *writable;
}

void AppendAttribute(String& attributes, const char* key, const MString& value) {
    attributes.Append(uint16_t(0));
    attributes.Append(std::string_view(key));
    attributes.Append(uint16_t('='));
    attributes.Append(value);
}

}  // namespace

bool Framework::DeleteRouteObjects() {
    uint64_t deleted = 0;
    if (!iRouteDisplayIds.empty())
        DefaultWritable(*iMapDataSet).DeleteObjectsById(iRouteDisplayIds.data(), iRouteDisplayIds.size(), deleted,
                                                         Text());
    iRouteDisplayIds.clear();
    return deleted != 0;
}

bool Framework::RemoveRouteDisplay() {
    bool deleted = false;
    try {
        deleted = DeleteRouteObjects();
    } catch (...) {
        // Objects that cannot be deleted stay; they are no longer this framework's.
    }
    iRouteDisplayIds.clear();
    if (deleted) iDrawnState = 0;
    return deleted;
}

uint32_t Framework::DisplayRoutes() {
    return Guarded([&] {
        const bool deleted = DeleteRouteObjects();
        if (deleted) iDrawnState = 0;
        const CNavigator* navigator = Navigator();
        if (!navigator || !navigator->GetCurrentRoute()) {
            if (deleted) NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
            throw Result(ErrorCode::NoRouteAvailable);
        }
        MWritableMapDataBase& dataBase = DefaultWritable(*iMapDataSet);
        const auto insertPoint = [&](const char16_t* layer, const Point& point, const MString& attributes,
                                     size_t subType) {
            uint64_t id = 0;
            dataBase.InsertPoint(Text(layer), point, attributes, DisplayFeatureInfo(kWaypointType, subType), id, true);
            iRouteDisplayIds.push_back(id);
        };
        const std::vector<TRouterWaypoint>& waypoints = navigator->Waypoints();
        const size_t count = waypoints.size();
        const bool twoOrMore = count >= 2;
        insertPoint(u"route-start", twoOrMore ? waypoints.front().point : Point(), Text(), 0);
        insertPoint(u"route-end", twoOrMore ? waypoints.back().point : Point(), Text(), count ? count - 1 : 0);
        for (size_t i = 1; i + 1 < count; ++i) {
            String attributes;
            AppendAttribute(attributes, "_route:waypoint_number", String(std::to_string(i).c_str()));
            insertPoint(u"waypoint", waypoints[i].point, attributes, i);
        }

        // Every route that has segments, under its profile's index: after a route planned
        // again while another profile's route is followed, the first ones may be empty.
        const size_t routes = std::min(navigator->GetRouteCount(), kMaxDisplayedRoutes);
        for (size_t j = 0; j < routes; ++j) {
            const Route* route = navigator->GetRoute(j);
            if (!route || route->Points().PointCount() == 0) continue;
            const std::string number = std::to_string(j);
            TInstructionWriter time(Engine(), iLocale.c_str(), true, false, true);
            time.AppendDuration(route->Time());
            TInstructionWriter distance(Engine(), iLocale.c_str(), !LocaleIsImperial(iLocale), true, true);
            distance.AppendDistance(route->Distance());
            String attributes(number.c_str());
            AppendAttribute(attributes, "_route:time", time.text);
            AppendAttribute(attributes, "_route:distance", distance.text);
            AppendAttribute(attributes, "_route:profile_number", String(number.c_str()));
            AppendAttribute(attributes, "_route:profile_name", String(route->Profile().name.c_str()));
            uint64_t id = 0;
            dataBase.InsertMapObject(int32_t(MapObjectType::Line), Text(u"route"), route->Points(), attributes,
                                     DisplayFeatureInfo(kRouteType, j), id, true);
            iRouteDisplayIds.push_back(id);
        }

        // Style sheets may draw routes by the main profile; only a change redraws.
        SetStyleVariable(Text(u"ROUTE_PROFILE"), String(iCurrentProfiles[0].name.c_str()));
        iDrawnState = 0;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
    });
}

void Framework::DisplayPosition(const Point& position, const Point& vector) {
    String attributes;
    if (const CNavigator* navigator = Navigator())
        if (const Route* route = navigator->GetCurrentRoute())
            AppendAttribute(attributes, "_route:profile_name", String(route->Profile().name.c_str()));
    MWritableMapDataBase& dataBase = DefaultWritable(*iMapDataSet);
    const FeatureInfo info = FeatureInfo::FromValue(kPositionFeatureInfo);
    dataBase.InsertPoint(Text(u"route-position"), position, attributes, info, iRoutePositionIds[0], true);

    // A fix without a heading keeps the direction shown last. When that object cannot be
    // loaded (the application may have deleted it) there is no direction to keep, and the
    // object is made again below.
    Point direction = vector;
    if (direction.x == 0 && direction.y == 0 && iRoutePositionIds[1] != 0) {
        uint32_t code = ErrorCode::None;
        const std::unique_ptr<MapObject> last = iMapDataSet->LoadMapObject(code, 0, iRoutePositionIds[1]);
        if (last && last->ContourCount() >= 1) {
            const ContourView contour = last->Contour(0);
            if (contour.PointCount() == 2) {
                const OutlinePoint a = contour.Point(0), b = contour.Point(1);
                direction = Point(SaturateInt32(int64_t(b.x) - a.x), SaturateInt32(int64_t(b.y) - a.y));
            }
        }
    }
    Contour line;
    line.AppendPoint(OutlinePoint(position));
    line.AppendPoint(OutlinePoint(SaturateInt32(int64_t(position.x) + direction.x),
                                  SaturateInt32(int64_t(position.y) + direction.y)));
    dataBase.InsertMapObject(int32_t(MapObjectType::Line), Text(u"route-vector"), line, attributes, info,
                             iRoutePositionIds[1], true);
    iDrawnState = 0;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
}

uint32_t Framework::DeleteRoutes() {
    return Guarded([&] {
        if (CNavigator* navigator = Navigator()) navigator->ClearRoutes();
        // The routes are gone; objects that could not be deleted are not reported.
        RemoveRouteDisplay();
        iDrawnState = 0;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
    });
}

}  // namespace OrvalisCore
