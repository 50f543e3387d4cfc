// Routing through the framework: the navigator made on first need (or collected from its
// background creation), the route profiles in use, router waypoints from points in any
// coordinate type, route creation here or on the routing worker, installing routes, and
// the route queries and output.

#include <future>
#include <utility>

#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RoutePointList.h"

namespace OrvalisCore {

namespace {

// A point of the type in map units, rounded half away from zero; 15 outside int32.
Point RoundedPoint(double x, double y) {
    return Point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
}

// The points of the set without headings; Result 15 for a set that cannot be what it says.
TRoutePointList PointListOf(const CoordSet& coords, int32_t coordinateType, const TRoadMatchParams& params) {
    // The set is checked before its count is used to size the list and its coordinates are read.
    RequireCoordSet(coords);
    TRoutePointList list;
    list.coordinateType = coordinateType;
    list.points.resize(coords.count);
    for (uint64_t i = 0; i < coords.count; ++i) {
        list.points[i].point = PointFP(coords.X(i), coords.Y(i));
        // The points share the same parameters here. Fields that are zero are filled in later by
        // CreateRouterWaypoints.
        list.points[i].matchParams = params;
    }
    return list;
}

}  // namespace

// On return iNavigator is set; otherwise this throws, so callers run it inside Guarded. A creation
// already under way is waited for, and without one the navigator is made on the calling thread, so
// the first call can take long.
void Framework::EnsureNavigator() {
    // Databases unloaded through another framework on the set take the navigator along.
    DropNavigatorIfDataSetChanged();
    if (iNavigator) return;
    TNavigatorCreation creation;
    if (iPendingNavigator) {
        // Taken out of the member before waiting, because a future gives its result once. If get
        // throws, the member is already empty and the next call starts a new creation.
        const std::unique_ptr<TPendingNavigator> pending = std::move(iPendingNavigator);
        creation = pending->future.get();
    } else {
        creation = MakeNavigator(iMap, iPreferredRouterType);
    }
    iPendingNavigator.reset();
    // Thrown before anything is installed, so iNavigator stays empty and a later call tries again.
    if (creation.first.Code() != ErrorCode::None) throw creation.first;
    // A pending creation was started for the preferred type: a change of type parks it.
    SetNavigator(std::move(creation.second), iPreferredRouterType);
}

// Brings a new navigator to the framework's state. The settings, profiles and locale are kept in
// the framework's own members, so a navigator can be dropped and made again without losing them;
// the routes are not restored.
void Framework::SetNavigator(std::unique_ptr<CNavigator> navigator, RouterType type) {
    iNavigator = std::move(navigator);
    iNavigatorRouterType = type;
    iNavigator->SetMap(iMap);
    iNavigator->SetObserver(this);
    iNavigator->Settings() = iNavigationSettings;
    // Entry 0 is the main profile and is read unchecked, so iCurrentProfiles must not be empty.
    // The others follow in list order, which keeps the navigator's profiles in step with the list.
    iNavigator->SetMainProfile(iCurrentProfiles[0]);
    for (size_t i = 1; i < iCurrentProfiles.size(); ++i) iNavigator->AddProfile(iCurrentProfiles[i]);
    iNavigator->SetLocale(iLocale);
    iNavigator->GetRouter().SetLocale(iLocale);
}

// Returns whether displayed route objects were deleted. Telling the observers is left to the
// caller, as SetPreferredRouterType does.
bool Framework::DropNavigator() {
    iNavigator.reset();
    if (iPendingNavigator) ParkNavigatorCreation(std::move(iPendingNavigator));
    // The routes went with the navigator; a display of them would show what is not there.
    return RemoveRouteDisplay();
}

void Framework::SetPreferredRouterType(RouterType type) {
    // Compared before the member is overwritten, so that setting the same type again does not make
    // the workers' copies out of date.
    if (type != iPreferredRouterType) CopiedInputsChanged();
    iPreferredRouterType = type;
    // An existing navigator is compared by the type it was made for. Asking for that type again
    // keeps it, together with its routes and their display.
    if (type == (Navigator() ? iNavigatorRouterType : RouterType::Default)) return;
    if (DropNavigator()) NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
}

// The profile is recorded in iCurrentProfiles even when there is no navigator yet; SetNavigator
// hands it over once one is made. An existing navigator gets it at once.
uint32_t Framework::AddProfile(const RouteProfile& profile) {
    return Guarded([&] {
        // With built-in profiles the choice is made by index through SelectBuiltInProfile, and
        // profiles from the caller are refused.
        if (!iBuiltInProfiles.empty()) throw Result(ErrorCode::Unimplemented);
        iCurrentProfiles.push_back(profile);
        CopiedInputsChanged();
        if (CNavigator* navigator = Navigator()) navigator->AddProfile(profile);
    });
}

uint32_t Framework::SetMainProfile(const RouteProfile& profile) {
    return Guarded([&] {
        if (!iBuiltInProfiles.empty()) throw Result(ErrorCode::Unimplemented);
        // Replaces entry 0 alone; profiles added by AddProfile keep their places behind it.
        iCurrentProfiles[0] = profile;
        CopiedInputsChanged();
        if (CNavigator* navigator = Navigator()) navigator->SetMainProfile(profile);
    });
}

uint32_t Framework::SelectBuiltInProfile(uint64_t index) {
    return Guarded([&] {
        // Without built-in profiles the size is 0, so this refuses whatever index is given.
        if (index >= iBuiltInProfiles.size()) throw Result(ErrorCode::InvalidArgument);
        EnsureNavigator();
        iNavigator->SelectBuiltInProfile(size_t(index));
        // Recorded after the navigator has taken the selection. If making the navigator or
        // selecting throws, the current profiles stay as they were.
        iCurrentProfiles[0] = iBuiltInProfiles[size_t(index)];
        CopiedInputsChanged();
    });
}

// Converts the points to rounded map units and fills in missing match parameters. It throws for a
// point outside the integer range, so one bad point fails the whole list, and callers need a
// Guarded around it.
std::vector<TRouterWaypoint> Framework::CreateRouterWaypoints(const TRoutePointList& points) const {
    std::vector<TRouterWaypoint> waypoints;
    waypoints.reserve(points.points.size());
    // A copy is normalized, so the framework's own parameters stay as they were set.
    TRoadMatchParams defaults = iLocationMatchParams;
    defaults.Normalize();
    CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
    for (const TRoutePoint& point : points.points) {
        double x = point.point.x, y = point.point.y;
        if (points.coordinateType != CoordinateType::MapUnits)
            iMap->ConvertPoint(x, y, points.coordinateType, CoordinateType::MapUnits, perspective);
        TRouterWaypoint waypoint;
        waypoint.point = RoundedPoint(x, y);
        const TRoadMatchParams& own = point.matchParams;
        // Zero means not given, and the three fields are decided separately. A point with location
        // accuracy 0 and heading accuracy 10 gets the default location accuracy but keeps its 10.
        waypoint.roadMatchParams.locationAccuracy = own.locationAccuracy ? own.locationAccuracy : defaults.locationAccuracy;
        waypoint.roadMatchParams.headingAccuracy = own.headingAccuracy ? own.headingAccuracy : defaults.headingAccuracy;
        waypoint.roadMatchParams.maxRoadDistance = own.maxRoadDistance ? own.maxRoadDistance : defaults.maxRoadDistance;
        // x and y are in map units by now, whatever type the list had, and are used unrounded. A
        // point without a known heading leaves the waypoint's heading at its initial value.
        if (point.headingKnown)
            waypoint.heading =
                HeadingToMapVector(iMapDataSet->MainMapDataBase(), x, y, CoordinateType::MapUnits, point.heading);
        waypoints.push_back(waypoint);
    }
    return waypoints;
}

// The common path of the CreateRoute and CreateBestRoute overloads. The fixed ends and the number
// of tries matter for the best order alone, and iRouteStatistics is passed for the plain order
// alone. The route goes to the caller and is not installed in the navigator.
std::unique_ptr<Route> Framework::CreateRouteInternal(uint32_t& code, const RouteProfile& profile,
                                                      const TRoutePointList& points, bool bestOrder, bool startFixed,
                                                      bool endFixed, uint64_t tries) {
    std::unique_ptr<Route> route;
    code = Guarded([&] {
        // Converted before the navigator is needed, so bad points fail without the cost of making
        // one.
        const std::vector<TRouterWaypoint> waypoints = CreateRouterWaypoints(points);
        EnsureNavigator();
        route = bestOrder ? iNavigator->CreateBestRoute(profile, waypoints, startFixed, endFixed, size_t(tries))
                          : iNavigator->CreateRoute(profile, waypoints, true, &iRouteStatistics);
    });
    // Keeps the rule that a failure code comes with a null route.
    if (code != ErrorCode::None) route.reset();
    return route;
}

std::unique_ptr<Route> Framework::CreateRoute(uint32_t& code, const RouteProfile& profile,
                                              const TRoutePointList& points) {
    return CreateRouteInternal(code, profile, points, false, false, false, 0);
}

std::unique_ptr<Route> Framework::CreateRoute(uint32_t& code, const RouteProfile& profile, const CoordSet& points,
                                              int32_t coordinateType) {
    TRoutePointList list;
    // PointListOf throws for a bad coordinate set, and this runs outside the Guarded of
    // CreateRouteInternal, so it needs its own. On success the code is written again by the call
    // below.
    code = Guarded([&] { list = PointListOf(points, coordinateType, iLocationMatchParams); });
    if (code != ErrorCode::None) return nullptr;
    return CreateRoute(code, profile, list);
}

std::unique_ptr<Route> Framework::CreateBestRoute(uint32_t& code, const RouteProfile& profile,
                                                  const TRoutePointList& points, bool startFixed, bool endFixed,
                                                  uint64_t tries) {
    return CreateRouteInternal(code, profile, points, true, startFixed, endFixed, tries);
}

std::unique_ptr<Route> Framework::CreateBestRoute(uint32_t& code, const RouteProfile& profile, const CoordSet& points,
                                                  int32_t coordinateType, bool startFixed, bool endFixed,
                                                  uint64_t tries) {
    TRoutePointList list;
    // As in CreateRoute, a bad coordinate set becomes a code here, before a navigator is asked
    // for.
    code = Guarded([&] { list = PointListOf(points, coordinateType, iLocationMatchParams); });
    if (code != ErrorCode::None) return nullptr;
    return CreateBestRoute(code, profile, list, startFixed, endFixed, tries);
}

// Hands the route read from the text to the caller. Unlike LoadRoute it does not install the
// route, take over its profile or start navigation.
std::unique_ptr<Route> Framework::ReadRoute(uint32_t& code, const RouteProfile& profile, const MString& text) {
    std::unique_ptr<Route> route;
    code = Guarded([&] {
        EnsureNavigator();
        route = iNavigator->ReadRoute(profile, String(text));
    });
    if (code != ErrorCode::None) route.reset();
    return route;
}

// The points are converted here, on the caller's side, so the view and match parameters of this
// moment apply even if the request waits in the queue. The returned code covers conversion and
// queueing; how the route itself turned out is for the callback.
uint32_t Framework::QueueRoute(TRouteRequest request, const TRoutePointList& points, bool clearQueue) {
    return Guarded([&] {
        request.waypoints = CreateRouterWaypoints(points);
        // The requester does not make a navigator for this.
        const CNavigator* navigator = Navigator();
        request.builtInProfileIndex = navigator ? navigator->GetBuiltInProfileIndex() : 0;
        // Guarded returns what is thrown inside it, so the code of a refused request is thrown to
        // reach the caller.
        if (const uint32_t code = QueueRouteRequest(std::move(request), clearQueue)) throw Result(code);
    });
}

uint32_t Framework::StartCreateRoute(std::function<void(uint32_t, std::unique_ptr<Route>)> callback,
                                     const RouteProfile& profile, const TRoutePointList& points, bool clearQueue) {
    TRouteRequest request;
    request.profile = profile;
    request.callback = std::move(callback);
    // If the points cannot be converted the request is not queued, and the returned code is then
    // the report to rely on, not the callback.
    return QueueRoute(std::move(request), points, clearQueue);
}

uint32_t Framework::StartCreateBestRoute(std::function<void(uint32_t, std::unique_ptr<Route>)> callback,
                                         const RouteProfile& profile, const TRoutePointList& points, bool startFixed,
                                         bool endFixed, uint64_t tries, bool clearQueue) {
    TRouteRequest request;
    request.bestOrder = true;
    request.profile = profile;
    request.startFixed = startFixed;
    request.endFixed = endFixed;
    request.attemptCount = tries;
    request.callback = std::move(callback);
    return QueueRoute(std::move(request), points, clearQueue);
}

// Plans a queued request on this framework's navigator. Its waypoints were made by QueueRoute and
// are already in map units, so unlike CreateRouteInternal nothing is converted here.
std::unique_ptr<Route> Framework::CreateRouteForRequest(uint32_t& code, const TRouteRequest& request) {
    std::unique_ptr<Route> route;
    code = Guarded([&] {
        EnsureNavigator();
        route = request.bestOrder ? iNavigator->CreateBestRoute(request.profile, request.waypoints, request.startFixed,
                                                                request.endFixed, size_t(request.attemptCount))
                                  : iNavigator->CreateRoute(request.profile, request.waypoints, true, &iRouteStatistics);
    });
    if (code != ErrorCode::None) route.reset();
    return route;
}

// Clears the copies that OnTurn keeps, so that queries do not give turns of a route that is no
// longer followed. The observers are not told.
void Framework::ResetTurns() {
    iFirstTurn = TNavigatorTurn();
    iSecondTurn = TNavigatorTurn();
    iUncombinedFirstTurn = TNavigatorTurn();
    iDistanceLeft = 0;
    iTimeLeft = 0;
}

uint32_t Framework::StartNavigation(const TRoutePointList& points) {
    return Guarded([&] {
        EnsureNavigator();
        // The navigator takes the waypoints only with the routes planned through them, and
        // the navigation starts only then: a start that fails leaves the route followed,
        // its turns and its display as they were.
        iNavigator->SetWaypoints(CreateRouterWaypoints(points));
        ResetTurns();
        // Set in the framework's own settings and then applied, so that a navigator made later
        // starts with it too, through SetNavigator.
        iNavigationSettings.navigationEnabled = true;
        ApplyNavigationSettings();
        // The navigator's routes stand; a failure to show them is not this operation's.
        DisplayRoutes();
    });
}

uint32_t Framework::StartNavigation(const CoordSet& points, int32_t coordinateType) {
    TRoutePointList list;
    // A nonzero code is a failure and is returned before the navigation in progress is touched.
    if (const uint32_t code = Guarded([&] { list = PointListOf(points, coordinateType, iLocationMatchParams); }))
        return code;
    return StartNavigation(list);
}

// The start and the end may have different coordinate types, but a point list has room for one.
// Both are therefore converted to map units first, and the list is marked as such so that they are
// not converted again.
uint32_t Framework::StartNavigation(double startX, double startY, int32_t startType, double endX, double endY,
                                    int32_t endType) {
    return Guarded([&] {
        CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
        if (startType != CoordinateType::MapUnits)
            iMap->ConvertPoint(startX, startY, startType, CoordinateType::MapUnits, perspective);
        if (endType != CoordinateType::MapUnits)
            iMap->ConvertPoint(endX, endY, endType, CoordinateType::MapUnits, perspective);
        TRoutePointList list;
        list.coordinateType = CoordinateType::MapUnits;
        list.points.resize(2);
        list.points[0].point = PointFP(startX, startY);
        list.points[1].point = PointFP(endX, endY);
        // The inner call has already turned its failure into a code; throwing it lets the outer
        // Guarded return the same one.
        if (const uint32_t code = StartNavigation(list)) throw Result(code);
    });
}

namespace {

// After routes were installed: the current profiles become those of the routes of the
// plan. A route installed beside the plan carries its profile for following it; the next
// plan (and a navigator made again) plans the profiles the plan had.
void TakeRouteProfiles(const CNavigator& navigator, std::vector<RouteProfile>& profiles) {
    if (navigator.GetRouteCount() == 0) return;
    std::vector<RouteProfile> ofPlan;
    // With two planned routes and a third installed beside them, the list becomes the profiles of
    // the two planned ones.
    for (const std::unique_ptr<Route>& route : navigator.Routes())
        if (!navigator.InstalledBeside(route.get())) ofPlan.push_back(route->Profile());
    // If the routes were all installed beside the plan, the old profiles stay. The list must not
    // become empty, because its entry 0 is read as the main profile.
    if (!ofPlan.empty()) profiles = std::move(ofPlan);
}

}  // namespace

// Installs a finished route and starts following it. The turns are cleared first, so they are gone
// even if the installation fails, whereas StartNavigation keeps them until its routes are planned.
uint32_t Framework::SetRoute(const Route& route, bool replace) {
    return Guarded([&] {
        ResetTurns();
        EnsureNavigator();
        iNavigator->SetRoute(route, replace);
        TakeRouteProfiles(*iNavigator, iCurrentProfiles);
        // The current profiles may just have changed, and the workers' copies carry them.
        CopiedInputsChanged();
        // Here a display failure is the operation's failure, unlike in StartNavigation. The route
        // stays in the navigator, but navigation is not switched on by this call.
        if (const uint32_t code = DisplayRoutes()) throw Result(code);
        iNavigationSettings.navigationEnabled = true;
        ApplyNavigationSettings();
    });
}

// Takes the same steps as SetRoute, with the route read from text. A change to the order in one of
// them most likely belongs in the other.
uint32_t Framework::LoadRoute(const MString& text, bool replace) {
    return Guarded([&] {
        ResetTurns();
        EnsureNavigator();
        iNavigator->LoadRoute(String(text), replace);
        TakeRouteProfiles(*iNavigator, iCurrentProfiles);
        CopiedInputsChanged();
        if (const uint32_t code = DisplayRoutes()) throw Result(code);
        iNavigationSettings.navigationEnabled = true;
        ApplyNavigationSettings();
    });
}

uint32_t Framework::ReverseWaypoints() {
    return Guarded([&] {
        CNavigator* navigator = Navigator();
        // No navigator is made for this: a new one would have no waypoints to reverse.
        if (!navigator) throw Result(ErrorCode::NoRouteAvailable);
        navigator->ReverseWaypoints();
        // The waypoints are already reversed, so a failure to show them is not returned.
        DisplayRoutes();
    });
}

uint32_t Framework::SelectRoute(uint64_t index) {
    return Guarded([&] {
        CNavigator* navigator = Navigator();
        if (!navigator) throw Result(ErrorCode::NoRouteAvailable);
        // The stored turns belong to the route followed so far and are cleared before the other
        // one is selected.
        ResetTurns();
        navigator->SelectRoute(size_t(index));
    });
}

// A route without points counts as no route. The pointer belongs to the navigator and dies with
// it, for example when DropNavigator runs, so callers must not keep it.
const Route* Framework::CurrentRoute() const {
    const CNavigator* navigator = NavigatorForQuery();
    if (!navigator) return nullptr;
    const Route* route = navigator->GetCurrentRoute();
    return route && route->Points().PointCount() ? route : nullptr;
}

// Returns a route even if it has no points, unlike CurrentRoute. The pointer is again the
// navigator's.
const Route* Framework::GetRoute(uint64_t index) const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetRoute(size_t(index)) : nullptr;
}

// Routes without points are counted too, so a loop over the indexes has to expect them.
uint64_t Framework::RouteCount() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetRouteCount() : 0;
}

// Enabled navigation is not enough: without a navigator and a current route there is nothing to
// follow, although the setting may already be on.
bool Framework::Navigating() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator && navigator->GetCurrentRoute() && iNavigationSettings.navigationEnabled;
}

uint32_t Framework::ViewRoute(uint64_t index, int32_t margin, int32_t minScaleDenominator) {
    return Guarded([&] {
        const CNavigator* navigator = Navigator();
        const Route* route = navigator ? navigator->GetRoute(size_t(index)) : nullptr;
        // A route that does not exist is not an error here: the view stays and the call reports
        // success.
        if (!route) return;
        if (const uint32_t code = SetViewToGeometry(route->CreateGeometry(), margin, minScaleDenominator))
            throw Result(code);
    });
}

// False means either that the points are not connected or that the check failed; the code tells
// the two apart.
bool Framework::PointsAreConnected(uint32_t& code, const std::vector<Point2<double>>& points, int32_t coordinateType,
                                   std::vector<int32_t>* groups) {
    bool connected = false;
    code = Guarded([&] {
        EnsureNavigator();
        std::vector<TRouterWaypoint> waypoints;
        waypoints.reserve(points.size());
        // Taken by value because ConvertPoint overwrites the coordinates, and the caller's points
        // must stay as they are.
        for (Point2<double> point : points) {
            iMap->ConvertPoint(point.x, point.y, coordinateType, CoordinateType::MapUnits, ActivePerspectiveContext());
            TRouterWaypoint waypoint;
            waypoint.point = RoundedPoint(point.x, point.y);
            waypoint.roadMatchParams = iLocationMatchParams;
            waypoints.push_back(waypoint);
        }
        connected = iNavigator->PointsAreConnected(waypoints, groups);
    });
    return code == ErrorCode::None && connected;
}

// The matrix has one entry for each pair of start and destination: 3 starts and 2 destinations
// need 6. A failure gives an empty matrix together with the code.
TRouteCostMatrix Framework::GetCostMatrix(uint32_t& code, const std::vector<Point2<double>>& starts,
                                          const std::vector<Point2<double>>& destinations, int32_t coordinateType) {
    TRouteCostMatrix matrix;
    code = Guarded([&] {
        EnsureNavigator();
        const auto inMapUnits = [&](const std::vector<Point2<double>>& from) {
            std::vector<Point> to;
            to.reserve(from.size());
            for (Point2<double> point : from) {
                iMap->ConvertPoint(point.x, point.y, coordinateType, CoordinateType::MapUnits,
                                   ActivePerspectiveContext());
                to.push_back(RoundedPoint(point.x, point.y));
            }
            return to;
        };
        // Both lists are converted before the statistics are cleared, so a point out of range
        // leaves the earlier statistics in place.
        const std::vector<Point> from = inMapUnits(starts), to = inMapUnits(destinations);
        // Only the path time is filled in below; without the reset it would stand beside figures
        // of an earlier route.
        iRouteStatistics = TRouteStatistics();
        iNavigator->GetCostMatrix(matrix.entries, from, to, iLocationMatchParams, &iRouteStatistics.pathSeconds);
        matrix.startCount = from.size();
        matrix.destinationCount = to.size();
        // Readers find an entry from the two counts, so a size that does not match them would lead
        // outside the entries.
        if (matrix.entries.size() != from.size() * to.size()) throw Result(ErrorCode::InvalidArgument);
    });
    if (code != ErrorCode::None) matrix = TRouteCostMatrix();
    return matrix;
}

TContourSet Framework::GetReachableArea(uint32_t& code, const RouteProfile* profile, double x, double y,
                                        int32_t coordinateType, double limit, bool isTime) {
    TContourSet area(CoordinateType::MapUnits, true);
    code = Guarded([&] {
        EnsureNavigator();
        if (coordinateType != CoordinateType::MapUnits)
            iMap->ConvertPoint(x, y, coordinateType, CoordinateType::MapUnits, ActivePerspectiveContext());
        Outline outline;
        iNavigator->GetReachableArea(outline, profile, RoundedPoint(x, y), limit, isTime);
        for (size_t c = 0; c < outline.ContourCount(); ++c) {
            // A new contour is begun only when the last one has points, so an empty contour is
            // used again by the next. Outline contours of 4, 0 and 3 points give two contours, of
            // 4 and 3. This relies on the set starting out with one contour, since back needs one.
            if (!area.contours.back().empty()) area.contours.emplace_back();
            const ContourView contour = outline.Contour(c);
            for (size_t i = 0; i < contour.PointCount(); ++i) {
                const OutlinePoint point = contour.Point(i);
                // The point's type is carried along with its coordinates, so the information it
                // holds about the outline is not lost.
                area.contours.back().emplace_back(double(point.x), double(point.y), point.type);
            }
        }
    });
    return area;
}

namespace {

// Type 7 writes the route's XML and type 8 writes GPX. Failures are thrown, including a nonzero
// code from the writers, so both callers wrap this in Guarded.
void WriteRoute(const Route& route, MOutputStream& stream, int32_t fileType, const CMapDataBase& dataBase) {
    if (fileType != 7 && fileType != 8) throw Result(ErrorCode::Unimplemented);
    const std::shared_ptr<Projection>& projection = dataBase.Projection();
    // The writers take the projection by reference, so a database without one has to be stopped
    // before they are called.
    if (!projection) throw Result(ErrorCode::NoProjection);
    const int32_t code = fileType == 7 ? route.WriteAsXml(stream, *projection) : route.WriteAsGpx(stream, *projection);
    if (code != 0) throw Result(uint32_t(code));
}

}  // namespace

uint32_t Framework::WriteRouteAsXml(const Route& route, const MString& fileName, int32_t fileType) const {
    return Guarded([&] {
        // Checked again in WriteRoute, but needed here as well: an unsupported type must be
        // refused before the stream is made for the file name.
        if (fileType != 7 && fileType != 8) throw Result(ErrorCode::Unimplemented);
        FileOutputStream stream(String(fileName).ToUtf8());
        WriteRoute(route, stream, fileType, iMapDataSet->MainMapDataBase());
        // Closed inside Guarded rather than left to the destructor, so that an error thrown while
        // closing becomes the returned code.
        stream.Close();
    });
}

uint32_t Framework::WriteRouteAsXml(const Route& route, std::string& text, int32_t fileType) const {
    // Emptied first, so that a failure does not leave the text of an earlier call behind.
    text.clear();
    return Guarded([&] {
        MemoryOutputStream stream;
        WriteRoute(route, stream, fileType, iMapDataSet->MainMapDataBase());
        // Copied by size, since the stream's data is a block of bytes and not a terminated string.
        text.assign(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    });
}

}  // namespace OrvalisCore
