#pragma once
// The navigator: the routing front end of one map. It owns one router, chosen by the kind
// of routing data the map's databases hold, the routes planned with it (one per route
// profile, the first profile the main one), the waypoints of the plan and the state of
// following a position along the current route, and reports route changes, turns and
// state changes to one observer. It holds no lock: its owner calls it from one thread at
// a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "routing/route/NavigatorTurn.h"
#include "routing/route/ObjectWatch.h"
#include "routing/route/Route.h"
#include "routing/route/RouteProfile.h"
#include "routing/route/RouteStatistics.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

class Bitmap;
class CEngine;
class CMap;
class CMapDataBase;
class MInputStream;
class MPath;
class TColor;

// The states of following a route.
enum class NavigationState : int32_t {
    None = 0,           // no route
    NoPosition = 1,     // a route, but no position yet
    Turn = 2,           // following the route; the next turns are known
    OffRoute = 3,
    ReRouteNeeded = 4,  // re-routing announced or under way
    ReRouteDone = 5,    // a new route was just calculated and the position is on it
    TurnRound = 6,      // moving against the direction of the route
    Arrival = 7
};

// The tunable values of navigation, one block the owner copies its own settings over.
struct TNavigationSettings {
    int32_t minimumFixDistance = 5;       // metres: nearer fixes are not stored
    int32_t routeDistanceTolerance = 20;  // metres: farther from the route is off route
    int32_t routeTimeTolerance = 30;      // seconds off route before the route is recalculated
    bool immediateReRoute = true;         // false: the first fix past the tolerance only announces it
    bool navigationEnabled = true;        // false: fixes are stored but not followed

    bool operator==(const TNavigationSettings&) const = default;
};

// A position fix as a receiver supplies it.
struct TNavigatorFix {
    static constexpr int32_t kTimeValid = 1;
    static constexpr int32_t kPositionValid = 2;
    static constexpr int32_t kSpeedValid = 4;
    static constexpr int32_t kCourseValid = 8;

    int32_t validity = 0;  // the k...Valid bits
    double time = 0;       // seconds, on one scale for all fixes
    double longitude = 0;  // degrees
    double latitude = 0;
    double speed = 0;   // km/h
    double course = 0;  // degrees clockwise from north
    double extra = 0;   // kept with the fix, not used by navigation

    bool operator==(const TNavigatorFix&) const = default;
};

// What the navigator reports. Every operation of the base does nothing.
class MNavigatorObserver {
public:
    virtual ~MNavigatorObserver() = default;
    // The current route changed to another route object.
    virtual void OnRoute(const Route* /*route*/) {}
    // After each accepted fix on the route: the next turn, the one after it (or null), the
    // first turn before combining (or null), and the distance (metres) and time (seconds)
    // left.
    virtual void OnTurn(const TNavigatorTurn& /*first*/, const TNavigatorTurn* /*second*/,
                        const TNavigatorTurn* /*continuation*/, double /*distanceLeft*/, double /*timeLeft*/) {}
    // The navigation state changed (a NavigationState value).
    virtual void OnNavigationState(int32_t /*state*/) {}
};

// The navigation state as drawing code keeps it: the state, the turns as the observer
// received them, what is left of the route and the profile in use.
struct TNavigationState {
    int32_t state = 0;  // a NavigationState value
    TNavigatorTurn first;
    std::optional<TNavigatorTurn> second;
    std::optional<TNavigatorTurn> continuation;  // the first turn before combining
    double distanceLeft = 0;  // metres
    double timeLeft = 0;      // seconds
    RouteProfile profile;

    // The instruction for the first turn in the locale's language (English without one):
    // empty below state 2, the re-routing, turn-round and arrival phrases for states 4, 6
    // and 7, else the turn with its distance, a close second turn and what is left.
    static String GetInstructionText(const TNavigatorTurn& first, std::shared_ptr<CEngine> engine,
                                     const RouteProfile& profile, const char* locale, bool metric, bool abbreviate,
                                     int32_t state, const TNavigatorTurn* second, double distanceLeft,
                                     double timeLeft);
    // The arrow of the first turn in a square of at least 12 pixels a side, trimmed.
    static Bitmap CreateTurnBitmap(const TNavigatorTurn& first, std::shared_ptr<CEngine> engine,
                                   const RouteProfile& profile, int32_t size, TColor color);
};

// The routing data a navigator uses: the kind (a routing-table number) and the databases
// holding it; kind 0 and no databases when the map has none that is usable.
struct TRoutingDataChoice {
    int32_t kind = 0;
    std::vector<CMapDataBase*> dataBases;
};

// Chooses the routing data for a router type among the databases, in order: each database
// counts for the first of the kinds 10, 11, 13, 18, 14, 16, 15 and 17 it holds; the type's
// preferred kind is taken when exactly one database holds it (at least one for kinds 16
// and 17), else the first such kind of 17, 15, 18, 13, 16, 14, 11 and 10.
TRoutingDataChoice ChooseRoutingData(const std::vector<CMapDataBase*>& dataBases, RouterType type);
TRoutingDataChoice ChooseRoutingData(const CMap& map, RouterType type);
// The router for routing data the choice found. Result 6 for kind 0.
std::unique_ptr<Router::CRouter> MakeRouter(CMap* map, const TRoutingDataChoice& choice);

// The profiles stored with the routing data the navigator would choose (those of its first
// database); empty when the map has no usable routing data.
std::vector<RouteProfile> GetBuiltInProfiles(const CMap& map, RouterType type);

class CNavigator {
public:
    // A navigator over the router the map's routing data calls for. Result 6 when no
    // database holds usable routing data.
    CNavigator(std::shared_ptr<CMap> map, RouterType type);
    // A navigator over a router the caller made (map may be null when the router needs none).
    CNavigator(std::shared_ptr<CMap> map, std::unique_ptr<Router::CRouter> router);
    virtual ~CNavigator();
    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    void SetObserver(MNavigatorObserver* observer) { iObserver = observer; }
    MNavigatorObserver* Observer() const { return iObserver; }
    // The router and the object watches keep the map they were made with.
    void SetMap(std::shared_ptr<CMap> map) { iMap = std::move(map); }
    const std::shared_ptr<CMap>& Map() const { return iMap; }
    Router::CRouter& GetRouter() const { return *iRouter; }

    // Profiles and routes: one route per profile, the first one the main profile's.
    // AddProfile appends an empty route with a copy of the profile; SetMainProfile copies it
    // into the first route, whose segments stay until the next calculation.
    void AddProfile(const RouteProfile& profile);
    void SetMainProfile(const RouteProfile& profile);
    // Makes the route of a profile current (telling the observer when it changes) and resets
    // the navigation. Result 6 for an index out of range or a route without segments.
    void SelectRoute(size_t index);
    // Null for an index out of range or a route without segments.
    Route* GetRoute(size_t index) const;
    Route* GetCurrentRoute() const;
    // The number of routes (profiles); 0 while no route has segments. Some may be empty
    // (GetRoute gives null for them): a route planned again while it is followed leaves
    // the other profiles' routes empty.
    size_t GetRouteCount() const;
    // Every route, empty ones included, in the order of their profiles.
    const std::vector<std::unique_ptr<Route>>& Routes() const { return iRoutes; }
    // Whether the route was installed beside the plan rather than planned through it.
    bool InstalledBeside(const Route* route) const;
    // Empties every route, keeping one route per profile with its profile, and resets the
    // navigation.
    void ClearRoutes();
    // Back to the start of following a route: no position, no fix, state NoPosition with a
    // current route that has segments, else None (the observer told of a change).
    void ResetNavigation();

    // The profiles stored with the router's routing data.
    size_t GetBuiltInProfileCount() const;
    const RouteProfile* GetBuiltInProfile(size_t index) const;
    void SelectBuiltInProfile(size_t index);
    size_t GetBuiltInProfileIndex() const;

    // Traffic information of the router (Result 7 for routers without dynamic routing).
    void AddTrafficInfoForRoads(int64_t id, const std::vector<TArcRef>& roads, double speed, uint32_t vehicleTypes);
    void AddTrafficInfoForPolygon(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes);
    void DeleteTrafficInfo(int64_t id);
    double GetTrafficInfoNearPoint(Point point, uint32_t vehicleTypes, double distance);
    // Empties the router's traffic information and leaves its compiled profile without any.
    void ClearTrafficInfo();
    // Whether all points lie in one connected road network; groups, when given, receives
    // each point's network group.
    bool PointsAreConnected(const std::vector<TRouterWaypoint>& points, std::vector<int32_t>* groups);

    // Route planning. None of these change the navigator's routes or waypoints; the
    // router takes the call's profile for the call (when it allows any profile) and gets
    // its own back afterwards, also after an error. Result 15 for fewer than 2 waypoints.
    // CreateRoute's route tells the waypoints passed where each of its legs starts
    // (Route::WaypointsBeforeLeg): a leg between two waypoints that finds no road has no
    // segment.
    std::unique_ptr<Route> CreateRoute(const RouteProfile& profile, const std::vector<TRouterWaypoint>& waypoints,
                                       bool straightThroughViaPoints, TRouteStatistics* statistics);
    // The waypoints in the cheapest visiting order found in the given number of tries of
    // nearest-neighbour orders (at least 1 with a fixed start, at least n without).
    std::unique_ptr<Route> CreateBestRoute(const RouteProfile& profile, const std::vector<TRouterWaypoint>& waypoints,
                                           bool startFixed, bool endFixed, size_t tries);
    // The path through count points (map units, read stride bytes apart) appended to path,
    // and its roads to roads when given; the profile is not changed.
    void GetPathThroughPoints(const double* x, const double* y, size_t stride, size_t count, Contour& path,
                              std::vector<TArcRef>* roads, bool attachToNodes);
    // The router's cost matrix; seconds, when given, receives the time it took.
    void GetCostMatrix(std::vector<std::pair<int32_t, int32_t>>& matrix, const std::vector<Point>& starts,
                       const std::vector<Point>& ends, const TRoadMatchParams& params, double* seconds);
    // The area reachable within limit seconds (isTime) or metres, with the profile given
    // or the first route's: without its bonuses for a time, by the shortest distance for
    // metres. Routers with built-in profiles measure it with that profile too, and keep
    // their own for routes. Result 15 for a limit of 0 or less.
    void GetReachableArea(Outline& area, const RouteProfile* profile, Point start, double limit, bool isTime);

    // A route read from a GPX or route document given as text (starting with '<' after a
    // byte-order mark and white space) or from the file the text names: a GPX route, or
    // else track, is followed along the roads (a track by the shortest route); a document
    // that is not GPX is read as a route document. Result 15 for empty text, 24 without a
    // projection, 6 for a GPX document without a route or track of 2 points.
    std::unique_ptr<Route> ReadRoute(const RouteProfile& profile, const String& text);
    std::unique_ptr<Route> ReadGpxRoute(const RouteProfile& profile, MInputStream& stream);
    // Reads a route with the current route's profile and installs it.
    void LoadRoute(const String& text, bool replace);

    // Routes installed from outside: waypoints are derived from the route's sections. Not
    // replacing adds a further route, which must start and end at the navigator's first
    // and last waypoints (else Result 1), and which, followed and left, is planned again
    // through its own waypoints, not the navigator's; its profile is not one of the plan's,
    // so that the next plan (SetWaypoints, Recalculate of every profile) leaves the route
    // out. Result 28 for a route without segments, 10 for a segment of fewer than 2 points.
    void InstallRoute(std::unique_ptr<Route> route, bool replace);
    void SetRoute(const Route& route, bool replace) { InstallRoute(route.Copy(), replace); }
    // Waypoint changes recalculate the routes of every profile of the plan, dropping the
    // routes installed beside it. SetWaypoints plans them all before it takes the
    // waypoints: Result 28 for fewer than 2 waypoints, and a router error, change nothing.
    void SetWaypoints(const std::vector<TRouterWaypoint>& waypoints);
    void SetStartAndEnd(const TRouterWaypoint& start, const TRouterWaypoint& end);
    void ReverseWaypoints();
    // Plans every route of the plan (dropping those installed beside it), or the current
    // one, again through the waypoints. Result 28 for fewer than 2 waypoints; a router
    // error leaves the routes not yet planned empty.
    void Recalculate(bool allProfiles);

    TNavigationSettings& Settings() { return iSettings; }
    const TNavigationSettings& Settings() const { return iSettings; }
    // The locale of road names and instructions. The router took a copy at construction;
    // an owner changing it later sets the router's locale too.
    const std::string& Locale() const { return iLocale; }
    void SetLocale(std::string locale) { iLocale = std::move(locale); }

    // Following a moving position (NavigatorNavigate.cpp). The three results start false.
    // A fix is stored when it lies at least the minimum fix distance from the last one (or
    // is the first); a fix without position may be estimated along the route from the last
    // speed. Stored fixes are matched to the current route, which is planned again from
    // the position when it is left for longer than the time tolerance; the observer hears
    // the state changes and, on the route, the next turns. Result 15, nothing changed, for a
    // fix whose position, time, speed or course is not finite, whose longitude lies outside
    // [-180, 180] or latitude outside [-90, 90], or whose point leaves the map range.
    void Navigate(const TNavigatorFix& fix, bool allowEstimate, bool& positionChanged, bool& estimated,
                  bool& watchedObjectsChanged);
    // The last stored fix; mapAngle is 0, or with position and course the negated map angle
    // (radians) of the course at the position.
    void GetLastFix(TNavigatorFix& fix, double& mapAngle) const;
    // The last stored fix's longitude, latitude and time (0 without one). Result 6 without
    // a position.
    void GetLastPosition(double& longitude, double& latitude, double& time) const;
    // The stored position (map units), the heading of the course (radians; 0 and vector
    // (0, 0) without one) and a scale denominator growing with the speed, at least 4000.
    // Result 6 without a position.
    void GetNavigationView(Point& position, double& heading, double& scale, Point* headingVector) const;
    // The current route's segment at the route position and the one after it; null without.
    const RouteSegment* GetCurrentSegment() const;
    const RouteSegment* GetNextSegment() const;
    // Seconds left on the current route; 0 without one.
    double GetTimeLeft() const;

    NavigationState State() const { return iState; }
    const std::vector<TRouterWaypoint>& Waypoints() const { return iWaypoints; }
    // The leg of the current route reached, counted from 0 by the changes of section.
    int32_t Section() const { return iSection; }
    const TNavigatorFix& LastFix() const { return iLastFix; }
    bool PositionKnown() const { return iPositionKnown; }
    Point Position() const { return iPosition; }
    const TRoutePosition& RoutePosition() const { return iRoutePosition; }
    double LastOnRouteTime() const { return iLastOnRouteTime; }

    // Object watches. Each change sets foundObjectsChanged to false first; when it took
    // effect and a position is known, the watches are refreshed at once and it tells
    // whether the found objects changed. AddObjectWatch: id 0 adds a watch under a new id,
    // another id adds or replaces that watch; returns the id, or 0 (nothing added) for
    // empty layers. Result 15 for a distance that is not finite.
    uint32_t AddObjectWatch(uint32_t id, const MString& layers, const MString& condition, double distance,
                            size_t maxObjectCount, bool& foundObjectsChanged);
    // The watch for roads whose access restrictions affect the vehicle of the current
    // route's profile; a distance of 0 or less means 1000 m. An existing one only takes the
    // distance. Returns its id.
    uint32_t SetFlaggedRoadWatch(double distance, size_t maxObjectCount, bool& foundObjectsChanged);
    bool DeleteObjectWatch(uint32_t id, bool& foundObjectsChanged);
    // Deletes every watch and found object; true when there were found objects.
    bool ClearObjectWatches();
    // The objects found at the last refresh; a refresh installs a new list, the clearing
    // and the navigation reset empty this one.
    std::shared_ptr<TWatchedObjects> GetWatchedObjects() const { return iWatches.Found(); }
    const ObjectWatchList& ObjectWatches() const { return iWatches; }

protected:
    // Makes route current, telling the observer when it is another one.
    void MakeCurrent(Route* route);
    // Changes the state, telling the observer when it changes.
    void SetState(NavigationState state);

    MNavigatorObserver* iObserver = nullptr;  // not owned
    std::shared_ptr<CMap> iMap;
    std::unique_ptr<Router::CRouter> iRouter;
    std::vector<std::unique_ptr<Route>> iRoutes;  // never empty
    Route* iCurrentRoute = nullptr;
    std::vector<TRouterWaypoint> iWaypoints;
    // The routes installed beside the plan (not replacing it): not planned through
    // iWaypoints, they go through the waypoints of their own sections. Their profiles are
    // for following them, not profiles of the plan: a new plan leaves them out.
    std::vector<const Route*> iInstalledBeside;
    // The leg of the current route reached (Route::LegOfSegment); the route tells the
    // number of its waypoints passed there (Route::WaypointsBeforeLeg).
    int32_t iSection = 0;
    TNavigatorFix iLastFix;
    Point iPosition;  // map units
    bool iPositionKnown = false;
    NavigationState iState = NavigationState::None;
    TRoutePosition iRoutePosition;
    double iLastOnRouteTime = 0;  // seconds; 0 none
    TNavigationSettings iSettings;
    std::string iLocale;
    ObjectWatchList iWatches{iMap};  // keeps the map the navigator was made with

    // Refreshes the watches for the stored position; true when the found objects changed.
    bool RefreshObjectWatches();

    // Plans the current route again from the stored position to the waypoints not yet
    // reached (those of the plan, or of the route's own sections for a route installed
    // beside it); when no new one is found, every route, profile and waypoint comes back as
    // it was before, and the section reached with them.
    void Reroute();
    // The waypoints a route's sections give: the first point of each section and the last
    // point of the route, without heading or match parameters. Result 10 for a segment of
    // fewer than 2 points.
    static std::vector<TRouterWaypoint> SectionWaypoints(const Route& route);
    // The map's first database (without a map, the router's first), which converts between
    // degrees and map units; null when there is none.
    const CMapDataBase* FirstDataBase() const;

private:
    // Moves a fix without position along the route by the distance the last speed covers
    // in elapsed seconds; false when it cannot be estimated.
    bool EstimatePosition(TNavigatorFix& fix, Point& point, double elapsed) const;
    // The next turns from the route position and the state they give (arrival, or Turn
    // unless the fix re-routed), reported to the observer.
    void ReportTurns(bool rerouted);

    // The first route (the car profile for routers that take any profile, else the router's
    // own) made current, and the router given the locale.
    void Start();
};

}  // namespace OrvalisCore
