#pragma once
// Router::CRouter: the base of every router. It keeps the map routed on, the current
// route profile and its compiled form, the traffic information shared with the compiled
// profile, and the flags and caches the route builder reads; the routers supply the
// searches through the virtual operations.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Rect.h"
#include "geometry/Path.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

class CMap;
class CMapDataBase;
class MContour;
class MapObject;
class String;
class Route;
struct TJunctionInfo;
struct Turn;
struct TRoadMatchParams;
struct TRouterWaypoint;

// The router families. A navigator is asked for one of the first five (Default prefers the
// turn-expanded contraction hierarchy); a router reports its family as 1 to 4, under the
// short names.
enum class RouterType : int32_t {
    Default = 0,
    StandardAStar = 1,
    TurnExpandedAStar = 2,
    StandardContractionHierarchy = 3,
    TECH = 4,
    AStar = StandardAStar,
    TurnExpanded = TurnExpandedAStar,
    ContractionHierarchy = StandardContractionHierarchy,
    Tech = TECH
};

namespace Router {

struct TExtendedRoadType;
// The navigator's record of one search: times and four counters the routers fill.
struct TRouterStatistics;

class CRouter {
public:
    // map may be null (a router over databases alone).
    explicit CRouter(CMap* map);
    virtual ~CRouter();
    CRouter(const CRouter&) = delete;
    CRouter& operator=(const CRouter&) = delete;

    virtual RouterType GetRouterType() const = 0;
    // The cheapest path between two waypoints, kept for AppendPathToRoute and
    // GetPathGeometry. Result 59, 60 or 61 when there is none.
    virtual void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes,
                               uint64_t* cost, TRouterStatistics* statistics) = 0;
    virtual void AppendPathToRoute(Route& route) = 0;
    virtual void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) = 0;
    // Base: none.
    virtual std::vector<TArcRef> FindNearbyRoads(const TRouterWaypoint& point, double distance);
    virtual void ResetSearch() = 0;
    // False for routers that serve only the profiles stored with their routing data.
    virtual bool CanSetProfile() const = 0;
    // The profiles stored with the routing data. Base: 0, null, Result 7 and 0.
    virtual size_t GetBuiltInProfileCount() const;
    virtual const RouteProfile* GetBuiltInProfile(size_t index) const;
    virtual void SelectBuiltInProfile(size_t index);
    virtual size_t GetBuiltInProfileIndex() const;
    virtual bool SupportsDynamicRouting() const = 0;
    virtual bool DrivingSideKnown() const = 0;
    // Base: none.
    virtual std::shared_ptr<std::vector<TExtendedRoadType>> GetExtendedRoadTypes() const;
    // Base: false, so areas of traffic information change nothing.
    virtual bool RoadIsInArea(uint64_t arc, const TDynamicRoutingArea& area) const;
    // The area reachable from start within the limit. Base: GetReachableAreaOnRoads with the
    // router's own profile.
    virtual void GetReachableArea(Outline& area, Point start, uint32_t limit);
    // The area reachable from start within the limit under the profile (any profile, also
    // for routers with built-in profiles, whose own profile stays as it is), as measured by
    // the auxiliary A* router: the one kept from before while the square of the reach
    // around start (ReachInMapUnits) lies inside its extent, else a new one over the map's
    // roads in that square grown by half, which replaces it. Result 15 for a profile that
    // cannot be compiled, and for no roads without databases; 59 when no road is near the
    // start; 13 when the map's projection cannot convert the start.
    void GetReachableAreaOnRoads(Outline& area, Point start, uint32_t limit, const RouteProfile& profile);
    // Time in seconds and distance in metres from every start to every end, row by row.
    // Base: Result 7.
    virtual std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                                   const std::vector<Point>& ends,
                                                                   const TRoadMatchParams& params);
    // Base: Result 7.
    virtual bool PointsAreConnected(const std::vector<TRouterWaypoint>& points, std::vector<int32_t>* groups);
    // Base: an empty rectangle.
    virtual Rect GetExtent() const;

    // Takes the profile and compiles it when it differs from the current one (or when
    // forced); without a known driving side, cross-traffic turns cost a plain turn. 7 for
    // routers that cannot take profiles; 15 (the router unchanged) for a profile holding
    // numbers that are not finite; else 0.
    int32_t SetProfile(const RouteProfile& profile, bool force);

    // Traffic information, kept in the router's store and given to the compiled profile
    // while it is in use and not empty. Result 7 for routers without dynamic routing, 15
    // for a speed that is not finite (nothing changed either way).
    void AddTrafficInfoForRoads(int64_t id, const std::vector<TArcRef>& arcs, double speed, uint32_t vehicleTypes);
    void AddTrafficInfoForPolygon(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes);
    void DeleteTrafficInfo(int64_t id);
    // Empties the traffic information and leaves the compiled profile without a store.
    void ClearTrafficInfo();
    // Turns the use of the traffic information on or off; the previous setting.
    bool EnableTrafficInfo(bool enable);
    // The lowest speed in km/h that the traffic information imposes on the vehicle types
    // on the roads within distance metres of the point: 0 closed, 255 none. Result 15 for
    // a distance that is not finite.
    double GetTrafficInfoNearPoint(Point point, uint32_t vehicleTypes, double distance);

    // The junction at point, where the road of inPath (null for a route's first road) meets
    // the road taken along outPath (both in travel order, the junction at one end): the
    // turn (type, headings, counts, junction name and ref) and the junction record with
    // its cost. The roads come from the junction cache, refilled per 65536-unit tile and
    // compiled profile. roadOut, when given and null, receives the cached road taken.
    // splits: triples (A, M, B) of a point M to put between A and B on the cached roads,
    // where a router has split a road. Defaults are left for a router without a map or
    // databases, or for paths of fewer than two points.
    void AnalyseJunction(Point point, const MContour* inPath, const MContour& outPath, Turn& turn,
                         TJunctionInfo& junction, const MapObject** roadOut = nullptr,
                         const std::vector<Point>* splits = nullptr);
    // A route with a copy of the current profile holding the last path found.
    std::unique_ptr<Route> CreateRouteFromPath();
    // The databases of the map routed on, the first one first; none means no map.
    void SetMapDataBases(std::vector<CMapDataBase*> dataBases) { iMapDataBases = std::move(dataBases); }
    const std::vector<CMapDataBase*>& MapDataBases() const { return iMapDataBases; }
    // Times the junction cache was filled.
    uint64_t JunctionCacheFills() const { return iJunctionCacheFills; }

    CMap* Map() const { return iMap; }
    const RouteProfile& Profile() const { return iProfile; }
    const TCompiledRouteProfile& CompiledProfile() const { return iCompiledProfile; }
    const std::string& Locale() const { return iLocale; }
    void SetLocale(std::string locale) { iLocale = std::move(locale); }
    const std::shared_ptr<CDynamicRoutingInfo>& DynamicRoutingInfo() const { return iDynamicRoutingInfo; }
    bool UseDynamicRoutingInfo() const { return iUseDynamicRoutingInfo; }
    bool HasGradients() const { return iHasGradients; }
    uint64_t NodesExpanded() const { return iNodesExpanded; }
    // Map units per metre on the ground at a point, from the projection of the first
    // database (about 32 / cos(latitude) on Web Mercator maps); 32 without one. Result 13
    // where the projection cannot convert the point.
    double MapUnitsPerMetreAt(Point point) const;
    // The distance in map units (at most INT32_MAX) a limit of GetReachableArea reaches
    // from start: a cost at the profile's fastest speed, or metres for a shortest-distance
    // profile, in map units at the start, so that the square of this half-width around it
    // holds every road within the limit at every latitude.
    int64_t ReachInMapUnits(uint32_t limit, Point start) const;
    static int64_t ReachInMapUnits(uint32_t limit, const RouteProfile& profile, const TCompiledRouteProfile& compiled,
                                   double mapUnitsPerMetre);
    // What a route segment takes from its road: the name in the router's locale, the "ref"
    // text and the feature information; empty texts and 2048 without a road.
    void SegmentRoadTexts(const MapObject* road, String& name, String& ref, FeatureInfo& info) const;

protected:
    CMap* iMap;  // not owned
    RouteProfile iProfile;
    TCompiledRouteProfile iCompiledProfile;
    std::string iLocale;
    std::shared_ptr<CDynamicRoutingInfo> iDynamicRoutingInfo;
    bool iUseDynamicRoutingInfo = true;
    bool iHasGradients = false;  // set by routers from their routing data before compiling
    uint64_t iNodesExpanded = 0;  // search steps of the last path calculation
    std::unique_ptr<CRouter> iAuxiliaryRouter;  // an A* router answering GetReachableArea for the base

    // The junction cache of the route builder: the road objects of one tile, its junction
    // markers and traffic signals (true for a junction marker), the tile, and the serial
    // number of the compiled profile it was filled under.
    std::vector<std::unique_ptr<MapObject>> iJunctionCacheRoads;
    std::vector<std::pair<std::unique_ptr<MapObject>, bool>> iJunctionCacheSignals;
    Rect iJunctionCacheTile;
    uint32_t iJunctionCacheSerialNumber = 0;
    std::vector<Rect> iJunctionCacheRoadBounds;  // of each cached road, found once per fill
    uint64_t iJunctionCacheFills = 0;
    std::vector<CMapDataBase*> iMapDataBases;  // not owned

private:
    // GetReachableAreaOnRoads with the profile already compiled.
    void ReachableAreaOnRoads(Outline& area, Point start, uint32_t limit, const RouteProfile& profile,
                              const TCompiledRouteProfile& compiled);
};

}  // namespace Router
}  // namespace OrvalisCore
