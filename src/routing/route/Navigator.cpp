// The navigator object: its router, the routes it keeps (one per profile), the forwarders
// to the router, and the reset of the state of following a route.

#include "routing/route/Navigator.h"

#include <algorithm>

#include "base/Result.h"

namespace OrvalisCore {

// The map is checked before it is dereferenced, and the router must exist before Start, which asks
// it for its profile.
CNavigator::CNavigator(std::shared_ptr<CMap> map, RouterType type) : iMap(std::move(map)) {
    if (!iMap) throw Result(ErrorCode::NotFound);
    const TRoutingDataChoice choice = ChooseRoutingData(*iMap, type);
    if (choice.kind == 0) throw Result(ErrorCode::NotFound);
    iRouter = MakeRouter(iMap.get(), choice);
    Start();
}

CNavigator::CNavigator(std::shared_ptr<CMap> map, std::unique_ptr<Router::CRouter> router)
    : iMap(std::move(map)), iRouter(std::move(router)) {
    // Tests the member, as the parameter has been moved from.
    if (!iRouter) throw Result(ErrorCode::InvalidArgument);
    Start();
}

CNavigator::~CNavigator() = default;

// Establishes what the other methods rely on without checking: iRoutes has a first element and
// iCurrentRoute is not null. The current route is set directly, since no observer can be
// registered yet.
void CNavigator::Start() {
    // Routers that serve only the profiles of their data start with the one they were
    // made for; the others with the car.
    iRoutes.push_back(std::make_unique<Route>(iRouter->CanSetProfile() ? RouteProfile(RouteProfileType::Car)
                                                                        : iRouter->Profile()));
    iCurrentRoute = iRoutes.front().get();
    iRouter->SetLocale(iLocale);
}

// Routes are held by pointer, so iCurrentRoute stays valid when the vector grows.
void CNavigator::AddProfile(const RouteProfile& profile) { iRoutes.push_back(std::make_unique<Route>(profile)); }

void CNavigator::SetMainProfile(const RouteProfile& profile) { iRoutes.front()->SetProfile(profile); }

void CNavigator::SelectRoute(size_t index) {
    Route* route = GetRoute(index);
    if (!route) throw Result(ErrorCode::NotFound);
    // The reset derives the new state from the current route, so the switch comes first. Selecting
    // the route already current sends no OnRoute but still restarts navigation.
    MakeCurrent(route);
    ResetNavigation();
}

Route* CNavigator::GetRoute(size_t index) const {
    if (index >= iRoutes.size() || iRoutes[index]->Segments().empty()) return nullptr;
    return iRoutes[index].get();
}

// Null here means that the current route is empty; iCurrentRoute itself still points to it.
Route* CNavigator::GetCurrentRoute() const {
    return iCurrentRoute->Segments().empty() ? nullptr : iCurrentRoute;
}

size_t CNavigator::GetRouteCount() const {
    // A route planned again from a position off it (the current profile's only) leaves the
    // others empty, the first among them: the routes still count while any has segments.
    const bool any = std::any_of(iRoutes.begin(), iRoutes.end(),
                                 [](const std::unique_ptr<Route>& route) { return !route->Segments().empty(); });
    // Counts places, not filled routes: with three profiles and only the second route planned the
    // result is 3, and GetRoute(0) gives null.
    return any ? iRoutes.size() : 0;
}

// The route objects survive, so iCurrentRoute remains valid and no OnRoute is sent. With all of
// them emptied, the reset ends in state None.
void CNavigator::ClearRoutes() {
    iWaypoints.clear();
    for (const std::unique_ptr<Route>& route : iRoutes) route->Clear(false);
    iInstalledBeside.clear();
    ResetNavigation();
}

void CNavigator::MakeCurrent(Route* route) {
    if (route == iCurrentRoute) return;
    // Assigned before the observer is called, so that a callback asking the navigator already sees
    // the new route.
    iCurrentRoute = route;
    if (iObserver) iObserver->OnRoute(route);
}

void CNavigator::SetState(NavigationState state) {
    if (state == iState) return;
    iState = state;
    if (iObserver) iObserver->OnNavigationState(int32_t(state));
}

// Waypoints, settings and the choice of current route are kept; only the progress along it is
// forgotten.
void CNavigator::ResetNavigation() {
    iSection = 0;
    iLastFix = TNavigatorFix();
    iPosition = Point();
    iPositionKnown = false;
    iLastOnRouteTime = 0;
    iRoutePosition = TRoutePosition();
    iWatches.ClearFound();
    // Comes last, so that an observer told of the change finds the fields above already reset.
    SetState(iCurrentRoute->Segments().empty() ? NavigationState::None : NavigationState::NoPosition);
}

size_t CNavigator::GetBuiltInProfileCount() const { return iRouter->GetBuiltInProfileCount(); }

const RouteProfile* CNavigator::GetBuiltInProfile(size_t index) const { return iRouter->GetBuiltInProfile(index); }

// Reaches only the router; the profiles held by the routes stay as they are.
void CNavigator::SelectBuiltInProfile(size_t index) { iRouter->SelectBuiltInProfile(index); }

size_t CNavigator::GetBuiltInProfileIndex() const { return iRouter->GetBuiltInProfileIndex(); }

// Traffic changes go to the router alone: routes already planned keep their course until they are
// calculated again.
void CNavigator::AddTrafficInfoForRoads(int64_t id, const std::vector<TArcRef>& roads, double speed,
                                        uint32_t vehicleTypes) {
    iRouter->AddTrafficInfoForRoads(id, roads, speed, vehicleTypes);
}

void CNavigator::AddTrafficInfoForPolygon(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes) {
    iRouter->AddTrafficInfoForPolygon(id, polygon, speed, vehicleTypes);
}

void CNavigator::DeleteTrafficInfo(int64_t id) { iRouter->DeleteTrafficInfo(id); }

double CNavigator::GetTrafficInfoNearPoint(Point point, uint32_t vehicleTypes, double distance) {
    return iRouter->GetTrafficInfoNearPoint(point, vehicleTypes, distance);
}

void CNavigator::ClearTrafficInfo() { iRouter->ClearTrafficInfo(); }

bool CNavigator::PointsAreConnected(const std::vector<TRouterWaypoint>& points, std::vector<int32_t>* groups) {
    return iRouter->PointsAreConnected(points, groups);
}

}  // namespace OrvalisCore
