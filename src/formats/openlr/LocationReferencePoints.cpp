// Location reference points along a route: one at the start of every stretch of road and
// then every 15 km at most, each with the road's class and form, the bearing of the road
// over the next 20 m and the distance to the next point; after the route's end the last
// point (a closed line's last line), with the bearing back along the road. Distances are
// metres on the WGS84 ellipsoid.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/openlr/EncoderFramework.h"
#include "formats/openlr/XmlDocument.h"
#include "geometry/Path.h"
#include "routing/route/Route.h"

namespace OrvalisCore::OpenLR {

namespace {

// Metres on the WGS84 ellipsoid, as OpenLR measures.
constexpr double kMaxPointDistance = 15000;  // the longest distance between points
constexpr double kBearingDistance = 20;      // how far along the road a bearing looks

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

// A path in map units with the metres along it, measured on the ellipsoid through the
// framework's projection: map units stretch with the latitude (Web Mercator's by 1.62 at 52
// degrees), OpenLR's distances do not. Lines longer than 1000 map metres are measured in
// steps of that size, so that a place found by its metres lies within centimetres of the
// true one although the projection's scale changes along the line.
class TMeasuredPath {
public:
    TMeasuredPath(MEncoderFramework& framework, const MContour& path) {
        const size_t count = path.PointCount();
        PointFP previous;
        for (size_t i = 0; i < count; ++i) {
            const Point p = path.Point(i).ToPoint();
            const PointFP to(p.x, p.y);
            const size_t steps = i == 0 ? 1 : StepsOf(iPoints.back(), to);
            const PointFP from = i == 0 ? to : iPoints.back();
            for (size_t k = 1; k <= steps; ++k) {
                const double t = double(k) / double(steps);
                const PointFP at = k == steps ? to : PointFP(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y));
                const PointFP degrees = MapUnitsToDegrees(framework, at);
                iAlong.push_back(iPoints.empty() ? 0
                                                 : iAlong.back() + GeodesicDistance(previous.x, previous.y, degrees.x,
                                                                                    degrees.y));
                iPoints.push_back(at);
                previous = degrees;
            }
            iVertices.push_back(iPoints.size() - 1);
        }
    }
    double Length() const { return iAlong.empty() ? 0 : iAlong.back(); }
    // The point at the metres along the path, its first point before it and its last beyond.
    PointFP PointAtDistance(double metres) const {
        if (iPoints.empty()) return PointFP();
        if (!(metres > 0)) return iPoints.front();
        if (metres >= Length()) return iPoints.back();
        const size_t i = size_t(std::upper_bound(iAlong.begin(), iAlong.end(), metres) - iAlong.begin());
        const PointFP a = iPoints[i - 1], b = iPoints[i];
        const double span = iAlong[i] - iAlong[i - 1];
        const double t = span > 0 ? (metres - iAlong[i - 1]) / span : 0;
        return PointFP(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    }
    // The metres to a point on the path's line from its point `line` to the next.
    double MetresTo(size_t line, PointFP point) const {
        if (iVertices.empty() || line >= iVertices.size() - 1) return Length();
        const size_t first = iVertices[line], steps = iVertices[line + 1] - first;
        const PointFP a = iPoints[first], b = iPoints[first + steps];
        const double mapLength = std::hypot(b.x - a.x, b.y - a.y);
        const double t = mapLength > 0 ? std::clamp(std::hypot(point.x - a.x, point.y - a.y) / mapLength, 0.0, 1.0) : 0;
        const double position = t * double(steps);
        const size_t k = std::min(size_t(position), steps - 1);
        const double within = position - double(k);
        return iAlong[first + k] + within * (iAlong[first + k + 1] - iAlong[first + k]);
    }

private:
    static constexpr double kStep = 32000;  // map units

    static size_t StepsOf(const PointFP& a, const PointFP& b) {
        return size_t(std::max(1.0, std::ceil(std::hypot(b.x - a.x, b.y - a.y) / kStep)));
    }

    std::vector<PointFP> iPoints;   // the path's points and those between them
    std::vector<double> iAlong;     // metres to each of iPoints
    std::vector<size_t> iVertices;  // the index in iPoints of each point of the path
};

// Result 10 for a form of way outside the table.
std::string_view FormOfWayName(int32_t fow) {
    if (fow < 0 || fow >= int32_t(kFormsOfWay.size())) throw Result(ErrorCode::Corrupt);
    return kFormsOfWay[size_t(fow)];
}

// The FRC, FOW and bearing elements, written at once so that a failing stream leaves no
// element of them open.
std::string LineAttributesText(int32_t frc, std::string_view fow, int32_t bearing) {
    return fmt::format("<FRC>FRC{}</FRC>\n<FOW>{}</FOW>\n<BEAR>{}</BEAR>\n", frc, fow, bearing);
}

void WritePoint(TXmlDocument& document, const PointFP& point, TLineAttributes attributes, int32_t bearing,
                double distanceToNext, bool last) {
    const std::string_view fow = FormOfWayName(attributes.fow);
    TOpenElement element(document, last ? "LastLocationReferencePoint" : "LocationReferencePoint");
    document.MapCoordinates("Coordinates", point);
    document.Format("<LineAttributes>{}</LineAttributes>", LineAttributesText(attributes.frc, fow, bearing));
    if (!last)
        document.Format("<PathAttributes><LFRCNP>FRC{}</LFRCNP>\n<DNP>{}</DNP>\n</PathAttributes>", attributes.frc,
                        RoundNonNegative(distanceToNext));
    element.Close();
}

int32_t BearingBetween(const PointFP& from, const PointFP& to) { return Bearing(to.x - from.x, to.y - from.y); }

// What follows the last location reference point of a stretch.
enum class TStretchEnd {
    None,
    LastPoint,  // the last location reference point at its end
    LastLine,   // a closed line's last line: the attributes alone, the end being the start
};

// The location reference point g metres along the path with the distance to h, and what
// ends the stretch there.
void WriteStretch(TXmlDocument& document, const TMeasuredPath& path, TLineAttributes attributes, double g, double h,
                  TStretchEnd end) {
    const PointFP p1 = path.PointAtDistance(g);
    const PointFP p2 = path.PointAtDistance(std::min(h, g + kBearingDistance));
    WritePoint(document, p1, attributes, BearingBetween(p1, p2), h - g, false);
    if (end == TStretchEnd::None) return;
    // The end looks back along the road; a road shorter than 20 m looks back to its start.
    const PointFP p3 = path.PointAtDistance(h), p4 = path.PointAtDistance(h - kBearingDistance);
    if (end == TStretchEnd::LastPoint) {
        WritePoint(document, p3, attributes, BearingBetween(p3, p4), 0, true);
    } else {
        const std::string_view fow = FormOfWayName(attributes.fow);
        TOpenElement lastLine(document, "LastLine");
        document.Literal(LineAttributesText(attributes.frc, fow, BearingBetween(p3, p4)));
        lastLine.Close();
    }
}

void WritePiece(TXmlDocument& document, const TPiece& piece, TStretchEnd end) {
    TLineAttributes attributes = LineAttributesOf(piece.featureInfo);
    const TMeasuredPath path(document.Framework(), *piece.path);
    const double length = path.Length();
    for (double g = 0; g < length;) {
        const double h = std::min(length, g + kMaxPointDistance);
        WriteStretch(document, path, attributes, g, h, h == length ? end : TStretchEnd::None);
        // Further points on the roads beyond the route's ends say nothing of the road.
        if (piece.routeEnd) attributes = TLineAttributes{7, Fow::Undefined};
        g = h;
    }
}

// The pieces of segment i, in order: the route's start piece before the first segment and
// its end piece after the last, when they have a length. Result 10 for a segment's path of
// fewer than two points.
size_t PiecesOf(const Route& route, size_t i, TPiece (&pieces)[3]) {
    const auto& segments = route.Segments();
    const RouteSegment& segment = *segments.at(i);
    if (segment.path.PointCount() < 2) throw Result(ErrorCode::Corrupt);
    size_t count = 0;
    const TRouteEndRoad& start = route.StartRoad();
    const TRouteEndRoad& end = route.EndRoad();
    if (i == 0 && start.length != 0) pieces[count++] = {&start.path, start.firstFeatureInfo, true};
    pieces[count++] = {&segment.path, segment.featureInfo, false};
    if (i + 1 == segments.size() && end.length != 0) pieces[count++] = {&end.path, end.firstFeatureInfo, true};
    return count;
}

// A piece beyond the route's ends with a length but no line would leave the route without
// its last point; it is as corrupt as such a segment.
void RequireLine(const TPiece& piece) {
    if (piece.routeEnd && piece.path->PointCount() < 2) throw Result(ErrorCode::Corrupt);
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

void WriteLocationReferencePoints(TXmlDocument& document, const Route& route, size_t i, bool closed) {
    TPiece pieces[3] = {};
    const size_t count = PiecesOf(route, i, pieces);
    const bool lastSegment = i + 1 == route.Segments().size();
    for (size_t k = 0; k < count; ++k) {
        const bool last = lastSegment && k + 1 == count;
        RequireLine(pieces[k]);
        WritePiece(document, pieces[k], !last ? TStretchEnd::None : closed ? TStretchEnd::LastLine : TStretchEnd::LastPoint);
    }
}

double MetresAlong(MEncoderFramework& framework, const MContour& path, size_t line, Point2<double> point) {
    return TMeasuredPath(framework, path).MetresTo(line, point);
}

double WriteBracketingReferencePoints(TXmlDocument& document, const Route& route, double along) {
    TPiece pieces[3] = {};
    const size_t count = PiecesOf(route, 0, pieces);
    std::vector<TMeasuredPath> paths;
    for (size_t k = 0; k < count; ++k) {
        RequireLine(pieces[k]);
        paths.emplace_back(document.Framework(), *pieces[k].path);
    }
    // The first piece of a length that reaches beyond the place, else the last of a length;
    // the segment when none has a length.
    size_t chosen = pieces[0].routeEnd ? 1 : 0;
    double chosenStart = 0, start = 0;
    for (size_t k = 0; k < count; ++k) {
        const double length = paths[k].Length();
        if (length > 0) {
            chosen = k;
            chosenStart = start;
            if (along < start + length) break;
        }
        start += length;
    }
    // Points lie every 15 km from the start of the piece; the place is in the stretch from
    // the one at or before it to the next, or to the piece's end.
    const double length = paths[chosen].Length();
    const double into = std::clamp(along - chosenStart, 0.0, length);
    double g = std::floor(into / kMaxPointDistance) * kMaxPointDistance;
    if (g >= length && length > 0) g = (std::ceil(length / kMaxPointDistance) - 1) * kMaxPointDistance;
    const double h = std::min(length, g + kMaxPointDistance);
    TLineAttributes attributes = LineAttributesOf(pieces[chosen].featureInfo);
    if (pieces[chosen].routeEnd && g > 0) attributes = TLineAttributes{7, Fow::Undefined};
    WriteStretch(document, paths[chosen], attributes, g, h, TStretchEnd::LastPoint);
    return into - g;
}

}  // namespace OrvalisCore::OpenLR
