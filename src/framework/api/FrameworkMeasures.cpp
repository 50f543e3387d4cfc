// Geodesic lengths and areas of points of any coordinate type, terrain heights, the
// distance left on the current route and the text of a duration.

#include <exception>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "routing/route/InstructionWriter.h"

namespace OrvalisCore {

namespace {

// Measures points by handing them to geodesic routines in degrees, or to the map in map units for
// heights, converting them first where their type differs. Contour sets go through one shared
// helper that adds to the caller's totals, and those methods report a code, whereas the plain area
// and length queries turn a Result into 0. The height query marks points without a height with the
// value below. The remaining route distance comes from the navigator's current route and position.
constexpr int32_t kNoHeight = -32768;

}  // namespace

// The points of a set one by one in degrees, each converted as it is reached; a failed
// conversion is thrown out of the geodesic routine.
NextPointFunction Framework::NextPointInDegrees(const CoordSet& coords, int32_t type) const {
    // The closure keeps its own index and point between calls, so each function made here walks
    // the set once. The returned pointer refers to that stored point, which the next call
    // overwrites; null marks the end.
    return [this, coords, type, index = uint64_t(0), point = PointFP()]() mutable -> const PointFP* {
        if (index >= coords.count) return nullptr;
        point = PointFP(coords.X(index), coords.Y(index));
        if (type != CoordinateType::Degrees) ConvertCoordsOrThrow(point.x, point.y, type, CoordinateType::Degrees);
        ++index;
        return &point;
    };
}

// Adds to area and length without clearing them, so callers must zero both first.
void Framework::AddContourAreaAndLength(const TContourSet& set, size_t index, double& area, double& length) const {
    const std::vector<OutlinePointFP>& contour = set.contours[index];
    // Also keeps contour[0] below from being taken on an empty contour.
    if (contour.size() < 2) return;
    // Views the contour in place: the step of a whole OutlinePointFP leads from one x or y to the
    // next, past any other fields.
    const CoordSet coords{&contour[0].x, &contour[0].y, sizeof(OutlinePointFP), contour.size()};
    double contourArea = 0;
    double contourLength = 0;
    GeodesicAreaAndLength(NextPointInDegrees(coords, set.coordinateType), !set.closed, &contourArea, &contourLength);
    if (set.closed) area += contourArea;
    length += contourLength;
}

// If converting contour 2 fails, the sums of contours 0 and 1 stay in the outputs beside the error
// code.
uint32_t Framework::GetAreaAndLength(const TContourSet& set, double& area, double& length) const {
    area = 0;
    length = 0;
    return Guarded([&] {
        for (size_t i = 0; i < set.contours.size(); ++i) AddContourAreaAndLength(set, i, area, length);
    });
}

uint32_t Framework::GetContourAreaAndLength(const TContourSet& set, size_t index, double& area,
                                            double& length) const {
    area = 0;
    length = 0;
    return Guarded([&] {
        if (index >= set.contours.size()) throw Result(ErrorCode::InvalidArgument);
        AddContourAreaAndLength(set, index, area, length);
    });
}

// No code is returned, so 0 can mean a refused set, a failed conversion or a true area of zero.
double Framework::Area(const CoordSet& coords, int32_t type) const {
    try {
        RequireCoordSet(coords);
        return GeodesicArea(NextPointInDegrees(coords, type));
    } catch (const Result&) {
        return 0;
    }
}

double Framework::Length(const CoordSet& coords, int32_t type) const {
    try {
        RequireCoordSet(coords);
        return GeodesicLength(NextPointInDegrees(coords, type));
    } catch (const Result&) {
        return 0;
    }
}

std::vector<int32_t> Framework::Heights(uint32_t& code, const CoordSet& coords, int32_t type) const {
    std::vector<int32_t> heights;
    bool counted = false;
    code = Guarded([&] {
        RequireCoordSet(coords);
        // Set once the set has been accepted, so the fallback below knows that coords.count may be
        // used as a size.
        counted = true;
        if (type == CoordinateType::MapUnits) {
            heights = iMap->GetHeights(coords);
        } else {
            // Interleaves x and y, so point i sits at 2i and 2i + 1; three points make six values,
            // and the conversion is given that 6.
            std::vector<double> pairs(size_t(coords.count) * 2);
            for (uint64_t i = 0; i < coords.count; ++i) {
                pairs[2 * i] = coords.X(i);
                pairs[2 * i + 1] = coords.Y(i);
            }
            ConvertCoordsOrThrow(pairs.data(), pairs.size(), type, CoordinateType::MapUnits);
            // No points, no heights (and no first element to point the set at).
            if (pairs.empty()) return;
            heights = iMap->GetHeights(CoordSet{&pairs[0], &pairs[1], sizeof(double) * 2, coords.count});
        }
        for (int32_t height : heights) {
            // One real height is enough for success; NotFound is raised only when every point
            // lacks one, and heights keeps its markers then.
            if (height != kNoHeight) return;
        }
        if (!heights.empty()) throw Result(ErrorCode::NotFound);
    });
    // A set refused for its count gets no heights at all.
    if (counted && code != ErrorCode::None && code != ErrorCode::NotFound) {
        try {
            // After any other failure the caller still gets one entry per point, all marked as
            // having no height.
            heights.assign(size_t(coords.count), kNoHeight);
        } catch (...) {
            heights.clear();
        }
    }
    return heights;
}

// Total route length minus the distance already covered: 12000 with 4500 behind gives 7500.
// Without a navigator, a route or segments it is 0, the same as on arrival.
double Framework::DistanceToDestination() const {
    const CNavigator* navigator = NavigatorForQuery();
    if (!navigator) return 0;
    const Route* route = navigator->GetCurrentRoute();
    if (!route || route->Segments().empty()) return 0;
    return route->Distance() - navigator->RoutePosition().distanceAlongRoute;
}

String Framework::TimeToString(double seconds) const {
    String text;
    // AppendTime swallows its own failures, so a duration that cannot be written gives an empty
    // text.
    AppendTime(text, seconds);
    return text;
}

}  // namespace OrvalisCore
