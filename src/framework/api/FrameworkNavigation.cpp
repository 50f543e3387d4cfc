// Navigation through the framework: the last fix and position, switching navigation on
// and off, the next segment, object watches and the texts of distances, durations and
// route instructions in the framework's language.

#include <cmath>
#include <utility>

#include "base/Result.h"
#include "engine/Map.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "mapdata/MapObject.h"
#include "routing/route/InstructionWriter.h"
#include "routing/route/NearestRoad.h"

namespace OrvalisCore {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// "not navigating; function not available"
constexpr uint32_t kNotNavigating = 51;

}  // namespace

bool Framework::LocaleIsImperial(const std::string& locale) {
    return locale == "en" || locale == "en_GB" || locale == "en_US";
}

void Framework::EndNavigation() {
    ResetTurns();
    iNavigationSettings.navigationEnabled = false;
    ApplyNavigationSettings();
    iNavigationState = 0;
}

bool Framework::EnableNavigation(bool enable) {
    const bool previous = iNavigationSettings.navigationEnabled;
    iNavigationSettings.navigationEnabled = enable;
    ApplyNavigationSettings();
    if (!enable) iNavigationState = 0;
    return previous;
}

uint32_t Framework::GetLastFix(TNavigatorFix& fix, double& course) const {
    fix = TNavigatorFix();
    course = 0;
    return Guarded([&] {
        const CNavigator* navigator = NavigatorForQuery();
        if (!navigator) throw Result(kNotNavigating);
        double mapAngle = 0;
        navigator->GetLastFix(fix, mapAngle);
        course = mapAngle * kDegreesPerRadian;
    });
}

uint32_t Framework::GetLastPosition(Point2<double>& point, int32_t coordinateType) const {
    point = Point2<double>();
    return Guarded([&] {
        const CNavigator* navigator = NavigatorForQuery();
        if (!navigator) throw Result(kNotNavigating);
        double longitude = 0;
        double latitude = 0;
        double time = 0;
        navigator->GetLastPosition(longitude, latitude, time);
        Point2<double> converted(longitude, latitude);
        ConvertCoordsOrThrow(converted.x, converted.y, CoordinateType::Degrees, coordinateType);
        point = converted;
    });
}

const RouteSegment* Framework::NextRouteSegment() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetNextSegment() : nullptr;
}

std::vector<std::unique_ptr<MapObject>> Framework::GetWatchedObjects() const {
    std::vector<std::unique_ptr<MapObject>> copies;
    const CNavigator* navigator = NavigatorForQuery();
    if (!navigator) return copies;
    const std::shared_ptr<TWatchedObjects> watched = navigator->GetWatchedObjects();
    if (!watched) return copies;
    for (const std::unique_ptr<MapObject>& object : *watched) {
        if (!object) continue;
        try {
            Result error;
            if (std::unique_ptr<MapObject> copy = object->Copy(error)) copies.push_back(std::move(copy));
        } catch (const Result&) {
            // An object that cannot be copied is left out.
        }
    }
    return copies;
}

uint32_t Framework::Navigate(const TNavigatorFix& fix) {
    return Guarded([&] {
        EnsureNavigator();
        bool positionChanged = false;
        bool estimated = false;
        bool watchedChanged = false;
        // A fix that leaves the route may make the navigator plan a new one (or take the
        // old one back when that fails): the map shows whichever route is now followed,
        // also when the navigator fails after that.
        iRouteReplaced = false;
        try {
            iNavigator->Navigate(fix, true, positionChanged, estimated, watchedChanged);
        } catch (...) {
            ShowReplacedRoute();
            throw;
        }
        ShowReplacedRoute();
        // A fix the navigator did not store changes nothing here either.
        if (!positionChanged) return;

        if (iTracking && !estimated) {
            TTrackPoint point;
            iNavigator->GetLastPosition(point.x, point.y, point.time);
            ConvertCoordsOrThrow(point.x, point.y, CoordinateType::Degrees, iTrack.coordinateType);
            if (iTrack.contours.empty()) iTrack.contours.emplace_back();
            iTrack.contours.back().push_back(point);
            if (iTrackDisplayed) UpdateTrackObject();
        }

        // The view follows the position while drawing is told that it is a navigation
        // update; the flag is put back whatever happens.
        const bool navigationRedraw = SetNavigationRedrawOption(true);
        Point position;
        Point headingVector;
        try {
            double heading = 0;
            double scale = 10000;
            iNavigator->GetNavigationView(position, heading, scale, &headingVector);
            const bool headingKnown = headingVector.x != 0 || headingVector.y != 0;
            FollowInView((iFollowMode & 1) ? std::optional(Point2<double>(position.x, position.y)) : std::nullopt,
                         (iFollowMode & 4) ? std::optional(scale) : std::nullopt,
                         (iFollowMode & 2) && headingKnown ? std::optional(heading) : std::nullopt);
            iDrawnState = 0;
            EnforceViewLimits();
            NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
            NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
        } catch (...) {
            SetNavigationRedrawOption(navigationRedraw);
            throw;
        }
        SetNavigationRedrawOption(navigationRedraw);

        DisplayPosition(position, headingVector);
        if (watchedChanged) DisplayNearbyObjects();
    });
}

void Framework::ShowReplacedRoute() {
    // The fix's code is the navigator's: a display that fails leaves the objects as far as
    // it got, as after StartNavigation.
    if (std::exchange(iRouteReplaced, false)) DisplayRoutes();
}

uint32_t Framework::FindNearestRoad(const TNavigatorFix& fix, TNearestRoadInfo* info) {
    if (!(fix.validity & TNavigatorFix::kPositionValid)) return ErrorCode::InvalidArgument;
    TNearestRoadInfo found;
    const double heading = (fix.validity & TNavigatorFix::kCourseValid) ? fix.course : -1;
    uint32_t code = FindNearestRoad(found, fix.longitude, fix.latitude, CoordinateType::Degrees, heading, true);
    if (code == ErrorCode::None && info) code = Guarded([&] { *info = found; });
    return code;
}

uint32_t Framework::AddObjectWatch(uint32_t& code, uint32_t id, const MString& layers, const MString& condition,
                                   double distance, uint64_t maxObjectCount) {
    uint32_t watch = 0;
    code = Guarded([&] {
        EnsureNavigator();
        bool changed = false;
        watch = iNavigator->AddObjectWatch(id, layers, condition, distance, size_t(maxObjectCount), changed);
        if (changed) DisplayNearbyObjects();
    });
    return code == ErrorCode::None ? watch : 0;
}

uint32_t Framework::SetFlaggedRoadWatch(uint32_t& code, double distance, uint64_t maxObjectCount) {
    uint32_t watch = 0;
    code = Guarded([&] {
        EnsureNavigator();
        bool changed = false;
        watch = iNavigator->SetFlaggedRoadWatch(distance, size_t(maxObjectCount), changed);
        if (changed) DisplayNearbyObjects();
    });
    return code == ErrorCode::None ? watch : 0;
}

// For the operations that report no code: a display that fails leaves the objects as far
// as it got.
void Framework::RefreshNearbyObjects() {
    try {
        DisplayNearbyObjects();
    } catch (...) {
    }
}

bool Framework::DeleteObjectWatch(uint32_t id) {
    CNavigator* navigator = Navigator();
    if (!navigator) return false;
    bool changed = false;
    const bool deleted = navigator->DeleteObjectWatch(id, changed);
    if (changed) RefreshNearbyObjects();
    return deleted;
}

bool Framework::ClearObjectWatches() {
    CNavigator* navigator = Navigator();
    if (!navigator) return false;
    const bool hadObjects = navigator->ClearObjectWatches();
    if (hadObjects) RefreshNearbyObjects();
    return hadObjects;
}

void Framework::AppendDistance(MString& text, double metres, bool metric, bool abbreviate) const {
    try {
        TInstructionWriter writer(Engine(), iLocale.c_str(), metric, abbreviate, true);
        writer.AppendDistance(metres);
        text.Append(writer.text);
    } catch (...) {
        // A distance that cannot be written (not finite, or beyond counting) adds nothing.
    }
}

String Framework::DistanceToString(double metres, bool metric, bool abbreviate) const {
    String text;
    AppendDistance(text, metres, metric, abbreviate);
    return text;
}

void Framework::AppendTime(MString& text, double seconds) const {
    try {
        TInstructionWriter writer(Engine(), iLocale.c_str(), true, false, true);
        writer.AppendDuration(seconds);
        text.Append(writer.text);
    } catch (...) {
        // A duration that is not finite, or beyond the int64 range, adds nothing.
    }
}

String Framework::RouteInstructions(const Route& route) const {
    return route.GetInstructionText(*iMap, iLocale.c_str(), !LocaleIsImperial(iLocale), false);
}

}  // namespace OrvalisCore
