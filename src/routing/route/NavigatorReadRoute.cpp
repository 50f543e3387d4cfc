// Routes read from documents: a GPX route or track followed along the roads, refined where
// the planned route strays from the track, and route documents read as they are.

#include <string>

#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlErrorPosition.h"
#include "engine/Map.h"
#include "formats/gpx/GpxData.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/RouterWaypoint.h"

namespace OrvalisCore {

namespace {

const Projection* FirstProjection(const CMapDataBase* db) { return db ? db->Projection().get() : nullptr; }

// A stretch of the track between two planned waypoints: the track points from first up to,
// not including, end are compared with the route; done when the route already follows them.
struct TTrackSpan {
    Point start, end;
    int64_t first = 0, endIndex = 0;
    bool done = false;
};

// A track point where a span is cut, moved onto the nearest road the profile may use
// (within 100 m). Without a map, or with no road in reach, the point stays: the routers
// match it to a road when they plan the spans on either side.
Point CutPoint(const CMap* map, const std::string& locale, const RouteProfile& profile, Point point) {
    if (!map) return point;
    TNearestRoadInfo info;
    TRoadMatchParams params;
    params.maxRoadDistance = 100;
    try {
        FindNearestRoad(*map, locale, info, &profile, Point2<double>(point.x, point.y), -1, &params);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::NotFound) throw;
        return point;
    }
    return info.nearestPoint;
}

constexpr double kOnRouteMetres = 35;
constexpr int kRefinementPasses = 8;

}  // namespace

std::unique_ptr<Route> CNavigator::ReadRoute(const RouteProfile& profile, const String& text) {
    const std::u16string_view view = text.View();
    if (view.empty()) throw Result(ErrorCode::InvalidArgument);
    size_t start = 0;
    while (start < view.size() && (view[start] == u'\xFEFF' || view[start] == u' ' || view[start] == u'\t' ||
                                   view[start] == u'\r' || view[start] == u'\n'))
        ++start;
    std::string document;
    std::unique_ptr<MInputStream> stream;
    if (start < view.size() && view[start] == u'<') {
        document = String(view.data() + start, view.size() - start).ToUtf8();
        stream = std::make_unique<MemoryInputStream>(document.data(), document.size());
    } else {
        stream = std::make_unique<FileInputStream>(text.ToUtf8(), 65536, 32);
    }
    try {
        return ReadGpxRoute(profile, *stream);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt) throw;
    }
    // Not GPX: a route document.
    const Projection* projection = FirstProjection(FirstDataBase());
    if (!projection) throw Result(ErrorCode::NoProjection);
    stream->Seek(0);
    return std::make_unique<Route>(*stream, *projection);
}

std::unique_ptr<Route> CNavigator::ReadGpxRoute(const RouteProfile& profile, MInputStream& stream) {
    const Projection* projection = FirstProjection(FirstDataBase());
    if (!projection) throw Result(ErrorCode::NoProjection);
    TGpxData gpx;
    XmlErrorPosition position;
    gpx.Read(projection, stream, position);
    const bool isTrack = gpx.routes.empty();
    if (isTrack && gpx.tracks.empty()) throw Result(ErrorCode::NotFound);
    const std::vector<Point>& points = isTrack ? gpx.tracks.front().points : gpx.routes.front().points;
    if (points.size() < 2) throw Result(ErrorCode::NotFound);
    RouteProfile copy = profile;
    if (isTrack) copy.shortest = true;

    auto plan = [&](Point a, Point b) {
        std::vector<TRouterWaypoint> ends(2);
        ends[0].point = a;
        ends[1].point = b;
        return CreateRoute(copy, ends, true, nullptr);
    };
    std::vector<TTrackSpan> spans{{points.front(), points.back(), 0, int64_t(points.size()) - 1, false}};
    for (int pass = 0; pass < kRefinementPasses; ++pass) {
        std::vector<TTrackSpan> refined;
        for (const TTrackSpan& span : spans) {
            if (span.done) {
                refined.push_back(span);
                continue;
            }
            std::unique_ptr<Route> route;
            try {
                route = plan(span.start, span.end);
            } catch (const Result&) {
                refined.push_back(span);  // tried again in the next pass
                continue;
            }
            // Each run of track points off the route is cut at its middle point.
            TTrackSpan rest{span.start, span.end, span.first, span.endIndex, false};
            bool deviated = false;
            int64_t firstOff = -1;
            for (int64_t i = span.first; i <= span.endIndex; ++i) {
                bool on = i == span.endIndex;
                if (!on) {
                    const TRoutePosition p = route->NearestPosition(points[size_t(i)], 0, 0);
                    on = !p.Empty() && p.distanceFromRoute < kOnRouteMetres;
                }
                if (!on && firstOff < 0) firstOff = i;
                if (on && firstOff >= 0) {
                    const int64_t middle = (firstOff + i) / 2;
                    const Point cut = CutPoint(iMap.get(), iLocale, copy, points[size_t(middle)]);
                    refined.push_back({rest.start, cut, rest.first, middle, false});
                    rest.start = cut;
                    rest.first = middle;
                    firstOff = -1;
                    deviated = true;
                }
            }
            rest.done = !deviated;
            refined.push_back(rest);
        }
        const bool changed = refined.size() != spans.size();
        spans = std::move(refined);
        if (!changed) break;
    }

    std::vector<TRouterWaypoint> waypoints(spans.size() + 1);
    waypoints[0].point = spans.front().start;
    for (size_t i = 0; i < spans.size(); ++i) waypoints[i + 1].point = spans[i].end;
    std::unique_ptr<Route> route = CreateRoute(copy, waypoints, true, nullptr);
    // The whole route is one leg.
    for (const auto& segment : route->Segments()) segment->section = 0;
    route->SetWaypointsBeforeLegs({});
    return route;
}

void CNavigator::LoadRoute(const String& text, bool replace) {
    InstallRoute(ReadRoute(iCurrentRoute->Profile(), text), replace);
}

}  // namespace OrvalisCore
