// Location reference points along a route: one at the start of every stretch of road and
// then every 15 km at most, each with the road's class and form, the bearing of the road
// over the next 20 m and the distance to the next point; after the route's end the last
// point, with the bearing back along the road.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/openlr/XmlDocument.h"
#include "routing/route/Route.h"

namespace OrvalisCore::OpenLR {

namespace {

// Map units are 32nds of a metre.
constexpr double kMaxPointDistance = 480000;  // 15 km: the longest distance between points
constexpr double kBearingDistance = 640;      // 20 m: how far along the road a bearing looks

constexpr std::array<std::string_view, 8> kFormsOfWay = {"UNDEFINED",          "MOTORWAY",   "MULTIPLE_CARRIAGEWAY",
                                                         "SINGLE_CARRIAGEWAY", "ROUNDABOUT", "TRAFFICSQUARE",
                                                         "SLIPROAD",           "OTHER"};

namespace Fow {
inline constexpr int32_t Undefined = 0, Motorway = 1, MultipleCarriageway = 2, SingleCarriageway = 3, Roundabout = 4,
                         SlipRoad = 6;
}

// One stretch of road that location reference points are written along.
struct TPiece {
    const MContour* path;
    FeatureInfo featureInfo;
    bool routeEnd;  // the start or end piece of the route, not one of its segments
};

void WritePoint(TXmlDocument& document, const PointFP& point, TLineAttributes attributes, int32_t bearing,
                double distanceToNext, bool last) {
    if (attributes.fow < 0 || attributes.fow >= int32_t(kFormsOfWay.size())) throw Result(ErrorCode::Corrupt);
    TOpenElement element(document, last ? "LastLocationReferencePoint" : "LocationReferencePoint");
    document.MapCoordinates("Coordinates", point);
    document.Format("<LineAttributes><FRC>FRC{}</FRC>\n<FOW>{}</FOW>\n<BEAR>{}</BEAR>\n</LineAttributes>",
                    attributes.frc, kFormsOfWay[size_t(attributes.fow)], bearing);
    if (!last)
        document.Format("<PathAttributes><LFRCNP>FRC{}</LFRCNP>\n<DNP>{}</DNP>\n</PathAttributes>", attributes.frc,
                        RoundNonNegative(distanceToNext / 32));
    element.Close();
}

int32_t BearingBetween(const PointFP& from, const PointFP& to) { return Bearing(to.x - from.x, to.y - from.y); }

void WritePiece(TXmlDocument& document, const TPiece& piece, bool last) {
    TLineAttributes attributes = LineAttributesOf(piece.featureInfo);
    const MContour& path = *piece.path;
    const double length = path.Length();
    for (double g = 0; g < length;) {
        const double h = std::min(length, g + kMaxPointDistance);
        const PointFP p1 = path.PointAtDistance(g);
        const PointFP p2 = path.PointAtDistance(std::min(h, g + kBearingDistance));
        WritePoint(document, p1, attributes, BearingBetween(p1, p2), h - g, false);
        if (last && h == length) {
            // Beyond a road shorter than 20 m the bearing looks back to its start.
            const PointFP p3 = path.PointAtDistance(length), p4 = path.PointAtDistance(length - kBearingDistance);
            WritePoint(document, p3, attributes, BearingBetween(p3, p4), 0, true);
        }
        // Further points on the roads beyond the route's ends say nothing of the road.
        if (piece.routeEnd) attributes = TLineAttributes{7, Fow::Undefined};
        g = h;
    }
}

}  // namespace

TLineAttributes LineAttributesOf(FeatureInfo info) {
    struct TEntry {
        int32_t frc, fow;
    };
    // By road type: motorway, motorway link, trunk road, trunk road link, primary road,
    // primary road link, secondary road, secondary road link, tertiary, unclassified and
    // residential road.
    static constexpr TEntry kByRoadType[] = {
        {0, Fow::Motorway},          {0, Fow::SlipRoad},          {1, Fow::MultipleCarriageway}, {1, Fow::SlipRoad},
        {2, Fow::SingleCarriageway}, {2, Fow::SlipRoad},          {3, Fow::SingleCarriageway},   {3, Fow::SlipRoad},
        {4, Fow::SingleCarriageway}, {5, Fow::SingleCarriageway}, {6, Fow::SingleCarriageway}};
    const uint32_t type = uint32_t(info.Type());
    TLineAttributes attributes{7, Fow::SingleCarriageway};
    if (type < std::size(kByRoadType)) attributes = {kByRoadType[type].frc, kByRoadType[type].fow};
    if (info.Roundabout()) attributes.fow = Fow::Roundabout;
    return attributes;
}

int32_t Bearing(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    double degrees = std::atan2(dx, dy) * (180 / std::numbers::pi);
    if (degrees < 0) degrees += 360;
    int32_t bearing = RoundChecked(degrees, ErrorCode::Corrupt);
    if (bearing == 360) bearing = 0;
    if (bearing < 0 || bearing > 360) throw Result(ErrorCode::Corrupt);
    return bearing;
}

int32_t RoundNonNegative(double v) {
    const int32_t rounded = RoundChecked(v, ErrorCode::Corrupt);
    if (rounded < 0) throw Result(ErrorCode::Corrupt);
    return rounded;
}

void WriteLocationReferencePoints(TXmlDocument& document, const Route& route, size_t i) {
    const auto& segments = route.Segments();
    const RouteSegment& segment = *segments.at(i);
    if (segment.path.PointCount() < 2) throw Result(ErrorCode::Corrupt);
    const bool lastSegment = i + 1 == segments.size();
    TPiece pieces[3] = {};
    size_t count = 0;
    const TRouteEndRoad& start = route.StartRoad();
    const TRouteEndRoad& end = route.EndRoad();
    if (i == 0 && start.length != 0) pieces[count++] = {&start.path, start.firstFeatureInfo, true};
    pieces[count++] = {&segment.path, segment.featureInfo, false};
    if (lastSegment && end.length != 0) pieces[count++] = {&end.path, end.firstFeatureInfo, true};
    for (size_t k = 0; k < count; ++k) {
        // A piece beyond the route's ends with a length but no line would leave the route
        // without its last point; it is as corrupt as such a segment.
        if (pieces[k].routeEnd && pieces[k].path->PointCount() < 2) throw Result(ErrorCode::Corrupt);
        WritePiece(document, pieces[k], lastSegment && k + 1 == count);
    }
}

}  // namespace OrvalisCore::OpenLR
