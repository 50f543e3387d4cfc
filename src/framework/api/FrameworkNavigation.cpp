// Navigation through the framework: the last fix and position, switching navigation on
// and off, the next segment, object watches and the texts of distances, durations and
// route instructions in the framework's language.

#include <cmath>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "mapdata/MapObject.h"
#include "routing/route/InstructionWriter.h"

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
        if (!iNavigator) throw Result(kNotNavigating);
        double mapAngle = 0;
        iNavigator->GetLastFix(fix, mapAngle);
        course = mapAngle * kDegreesPerRadian;
    });
}

uint32_t Framework::GetLastPosition(Point2<double>& point, int32_t coordinateType) const {
    point = Point2<double>();
    return Guarded([&] {
        if (!iNavigator) throw Result(kNotNavigating);
        double longitude = 0;
        double latitude = 0;
        double time = 0;
        iNavigator->GetLastPosition(longitude, latitude, time);
        Point2<double> converted(longitude, latitude);
        ConvertCoordsOrThrow(converted.x, converted.y, CoordinateType::Degrees, coordinateType);
        point = converted;
    });
}

const RouteSegment* Framework::NextRouteSegment() const { return iNavigator ? iNavigator->GetNextSegment() : nullptr; }

std::vector<std::unique_ptr<MapObject>> Framework::GetWatchedObjects() const {
    std::vector<std::unique_ptr<MapObject>> copies;
    if (!iNavigator) return copies;
    const std::shared_ptr<TWatchedObjects> watched = iNavigator->GetWatchedObjects();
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
