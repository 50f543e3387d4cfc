// Reachable-area outlines and waypoint road matching on arbitrary point lists. Byte 0
// thins the coordinates (shifted right by 0 to 31 bits, so that both crowded and
// continent-wide grids occur), byte 1 sets the number of points per line, the next 24 bytes
// are the match parameters as raw doubles (NaN and infinities included) and 8 bytes the
// waypoint's heading; the rest are points of two int32 each, the first being the waypoint.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "base/Result.h"
#include "geometry/Path.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouterWaypoint.h"

using namespace OrvalisCore;

namespace {

constexpr size_t kHeader = 2 + 24 + 8;
constexpr size_t kMaxPoints = 4096;

template <class T>
T Read(const uint8_t* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader + 8) return 0;
    const int shift = data[0] & 31;
    const size_t perLine = 2 + data[1] % 15;
    TRouterWaypoint waypoint;
    waypoint.roadMatchParams.locationAccuracy = Read<double>(data + 2);
    waypoint.roadMatchParams.headingAccuracy = Read<double>(data + 10);
    waypoint.roadMatchParams.maxRoadDistance = Read<double>(data + 18);
    waypoint.heading = Point(Read<int32_t>(data + 26), Read<int32_t>(data + 30));

    std::vector<Point> points;
    for (size_t at = kHeader; at + 8 <= size && points.size() < kMaxPoints; at += 8)
        points.emplace_back(Read<int32_t>(data + at) >> shift, Read<int32_t>(data + at + 4) >> shift);
    waypoint.point = points[0];

    Outline lines;
    for (size_t i = 1; i < points.size(); i += perLine) {
        Contour& line = lines.AppendContour();
        for (size_t j = i; j < std::min(points.size(), i + perLine); ++j) line.AppendPoint(ToOutlinePoint(points[j]));
    }

    const Outline area = TraceAreaOutline(lines);
    for (size_t i = 0; i < area.ContourCount(); ++i)
        if (!area.Contour(i).Closed() || area.Contour(i).PointCount() < 2) abort();
    // Every point of the lines lies inside the area, but where the area's corners beyond
    // the int32 range are held at its edge: within three of the largest cells of it.
    constexpr int64_t kEdge = int64_t(3) << 23;
    for (size_t i = 1; i < points.size(); ++i) {
        const Point& p = points[i];
        if (std::min<int64_t>(int64_t(p.x) - INT32_MIN, int64_t(INT32_MAX) - p.x) < kEdge ||
            std::min<int64_t>(int64_t(p.y) - INT32_MIN, int64_t(INT32_MAX) - p.y) < kEdge)
            continue;
        if (!area.Contains(p.x, p.y)) abort();
    }

    for (size_t i = 0; i < lines.ContourCount(); ++i) {
        TRoadMatchResult result;
        double score = 0;
        try {
            score = waypoint.MatchRoad(lines.Contour(i), nullptr, nullptr, &result);
        } catch (const Result& r) {
            if (r.Code() != 15) abort();  // match parameters that are not numbers
            continue;
        }
        if (score == DBL_MAX ? result.nearestPoint.x != DBL_MAX : !(score >= 0) || result.nearestPoint.x == DBL_MAX)
            abort();
    }
    return 0;
}
