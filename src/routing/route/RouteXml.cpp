/*
 * Turns route XML into a Route, and a Route back into XML or GPX. Parser events reach the handler,
 * whose flags record which elements are open and decide whether the next one is allowed; while a
 * profile is open, its events go on to the profile handler instead. A segment is added at its
 * start tag, and turns and points then attach to the last segment. The XML writer emits the names
 * and nesting that the reader accepts, and points pass between map units and degrees through the
 * projection given by the caller.
 */
#include "routing/route/RouteXml.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <string_view>

#include "base/GpxText.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Projection.h"
#include "routing/route/Route.h"
#include "routing/route/RouteProfileXml.h"

namespace OrvalisCore {

namespace {

// The name at index i stands for the enum value i + 1: "right" at index 2 is TurnType 3. Reading
// and writing both rely on this order, so moving an entry would make stored documents read as a
// different turn.
constexpr const char* kTurnTypeNames[] = {"ahead", "bear-right", "right", "sharp-right",
                                          "around", "sharp-left", "left", "bear-left"};
// Offset by one in the same way, since state 0 is the case for which no attribute is written.
constexpr const char* kRoundaboutNames[] = {"enter", "continue", "exit"};

void Write(MOutputStream& stream, std::string_view text) { stream.Write(text.data(), text.size()); }

// The point in degrees (lat, lon) of a point in map units.
PointFP ToDegrees(const Projection& projection, const Point& p) {
    // In degrees, x holds the longitude and y the latitude, the order WritePoint and StartPoint
    // also use.
    PointFP degrees;
    projection.MapUnitsToWrittenDegrees(PointFP{double(p.x), double(p.y)}, degrees);
    return degrees;
}

// GPX longitudes stop short of 180 (GpxLongitudeText); route documents keep it.
void WritePoint(MOutputStream& stream, const char* element, const PointFP& degrees, bool gpx) {
    Write(stream, fmt::format("<{} lat='{}' lon='{}'/>\n", element, LatitudeText(degrees.y),
                              gpx ? GpxLongitudeText(degrees.x) : LongitudeText(degrees.x)));
}

}  // namespace

// The handler keeps pointers to the route and the projection, so both must outlive the parse.
CRouteHandler::CRouteHandler(Route& target, const Projection& projection)
    : iTarget(&target), iProfileHandler(target.Profile()), iProjection(&projection) {}

// Unknown elements set no flag, so a known element nested in one is judged as if it stood directly
// in the nearest known parent.
void CRouteHandler::StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                                 const Sax::MAttributes& attributes) {
    if (iInProfile) {
        iProfileHandler.StartElement(uri, localName, qualifiedName, attributes);
    } else if (qualifiedName == "OrvalisRoute") {
        StartRoute(attributes);
    } else if (qualifiedName == "OrvalisRouteProfile") {
        // The profile must be a direct child of the route, but may come before, between or after
        // the segments. The flag is set before forwarding, so what follows bypasses the route's
        // own names until the profile closes.
        if (!iInRoute || iInSegment || iInPoint) throw Result(ErrorCode::Corrupt);
        iInProfile = true;
        iProfileHandler.StartElement(uri, localName, qualifiedName, attributes);
    } else if (qualifiedName == "segment") {
        StartSegment(attributes);
    } else if (qualifiedName == "turn") {
        StartTurn(attributes);
    } else if (qualifiedName == "point") {
        StartPoint(attributes);
    }
}

void CRouteHandler::EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) {
    if (iInProfile) {
        // The closing tag is still forwarded after the flag drops, because the profile handler
        // keeps open-element flags of its own.
        if (qualifiedName == "OrvalisRouteProfile") iInProfile = false;
        iProfileHandler.EndElement(uri, localName, qualifiedName);
    } else if (qualifiedName == "OrvalisRoute") {
        iInRoute = false;
    } else if (qualifiedName == "segment") {
        iInSegment = false;
    } else if (qualifiedName == "turn") {
        iInTurn = false;
    } else if (qualifiedName == "point") {
        iInPoint = false;
    }
}

void CRouteHandler::StartRoute(const Sax::MAttributes& attributes) {
    if (iInRoute || iInSegment || iInPoint) throw Result(ErrorCode::Corrupt);
    iInRoute = true;
    Route& route = *iTarget;
    // Clearing comes before the attribute loop, so it cannot undo the totals set there.
    route.Clear(true);
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        if (key == "distance")
            route.SetDistance(attributes.Value(i).ToDouble());
        else if (key == "time")
            route.SetTime(attributes.Value(i).ToDouble());
    }
}

void CRouteHandler::StartSegment(const Sax::MAttributes& attributes) {
    if (!iInRoute || iInSegment || iInPoint) throw Result(ErrorCode::Corrupt);
    iInSegment = true;
    auto segment = std::make_unique<RouteSegment>();
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "name")
            segment->name = String(value);
        else if (key == "ref")
            segment->ref = String(value);
        else if (key == "featureinfo")
            segment->featureInfo = FeatureInfo::FromValue(value.ToUint32());
        else if (key == "distance")
            segment->distance = value.ToDouble();
        else if (key == "time")
            segment->time = value.ToDouble();
        else if (key == "turntime")
            segment->turnTime = value.ToDouble();
        else if (key == "section")
            segment->section = value.ToInt32();
    }
    // The segment joins the route at its start tag rather than its end tag, because StartTurn and
    // StartPoint find it through Segments().back(). If a later element throws, the partly filled
    // segment is still in the route.
    iTarget->Segments().push_back(std::move(segment));
}

void CRouteHandler::StartTurn(const Sax::MAttributes& attributes) {
    if (!iInRoute || !iInSegment || iInTurn || iInPoint) throw Result(ErrorCode::Corrupt);
    iInTurn = true;
    Turn& turn = iTarget->Segments().back()->turn;
    // Only continue='yes' makes this true; an absent attribute or another value leaves it false,
    // whatever the segment started with.
    turn.continues = false;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "type") {
            // A name outside the table matches nothing and leaves the type as it was, so an
            // unknown turn name is not an error.
            for (int32_t t = 0; t < 8; t++)
                if (value == kTurnTypeNames[t]) turn.type = TurnType(t + 1);
        } else if (key == "continue") {
            if (value == "yes") turn.continues = true;
        } else if (key == "roundabout") {
            for (int32_t r = 0; r < 3; r++)
                if (value == kRoundaboutNames[r]) turn.roundaboutState = RoundaboutState(r + 1);
        } else if (key == "angle") {
            turn.angle = value.ToDouble();
        } else if (key == "exit") {
            turn.exitNumber = value.ToInt32();
        }
    }
}

void CRouteHandler::StartPoint(const Sax::MAttributes& attributes) {
    if (!iInRoute || !iInSegment || iInPoint) throw Result(ErrorCode::Corrupt);
    iInPoint = true;
    bool hasLat = false, hasLon = false;
    double lat = 0, lon = 0;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        if (key == "lat") {
            hasLat = true;
            lat = attributes.Value(i).ToDouble();
        } else if (key == "lon") {
            hasLon = true;
            lon = attributes.Value(i).ToDouble();
        }
    }
    // The latitude test is written as a negated range so that NaN, for which both comparisons are
    // false, is rejected too. The longitude need only be finite here; its range is left to the
    // projection and the rounding.
    if (!hasLat || !hasLon || !(lat >= -90 && lat <= 90) || !std::isfinite(lon)) throw Result(ErrorCode::Corrupt);
    PointFP map;
    try {
        iProjection->DegreesToMapUnits(PointFP{lon, lat}, map);
    } catch (const Result&) {
        // A failure of the projection is reported as a corrupt document, whatever code it carried,
        // since the coordinates came from the file.
        throw Result(ErrorCode::Corrupt);
    }
    const Point p{RoundChecked(map.x, ErrorCode::Corrupt), RoundChecked(map.y, ErrorCode::Corrupt)};
    // Each point is stored twice: in the outline of the whole route, which WriteAsGpx and
    // PathWalker use, and in the path of its segment, which WriteAsXml uses. Code that changes one
    // must keep the other in step.
    iTarget->Points().AppendPoint(OutlinePoint(p));
    iTarget->Segments().back()->path.Points().push_back(p);
}

// The profile is constructed first because the handler takes a reference to it; Car is its
// starting point until a profile in the document fills it. An exception leaving Parse means no
// Route comes into being.
Route::Route(MInputStream& stream, const Projection& projection) : iProfile(RouteProfileType::Car) {
    CRouteHandler handler(*this, projection);
    Sax::CXmlReader reader(&handler);
    reader.Parse(stream);
}

// Exceptions are turned into the returned code, 0 meaning success. Output is written as it is
// produced, so after a failure the stream may hold the beginning of a document.
int32_t Route::WriteAsXml(MOutputStream& stream, const Projection& projection) const {
    try {
        Write(stream, fmt::format("<OrvalisRoute distance='{}' time='{}'>\n", iDistance, iTime));
        if (const int32_t code = iProfile.WriteAsXml(stream)) return code;
        for (const auto& segment : iSegments) {
            Write(stream, "<segment name='");
            WriteXmlAttributeValue(stream, segment->name);
            Write(stream, "' ref='");
            WriteXmlAttributeValue(stream, segment->ref);
            Write(stream, fmt::format("' featureinfo='{}' distance='{}' time='{}' turntime='{}' section='{}'>\n",
                                      segment->featureInfo.Value(), segment->distance, segment->time,
                                      segment->turnTime, segment->section));
            const Turn& turn = segment->turn;
            if (turn.type != TurnType::None) {
                const int32_t type = int32_t(turn.type), state = int32_t(turn.roundaboutState);
                // A value outside the table is written as "unknown", which the reader matches to
                // no name and so ignores.
                const char* typeName = type >= 1 && type <= 8 ? kTurnTypeNames[type - 1] : "unknown";
                std::string roundabout;
                if (state != 0)
                    roundabout = fmt::format(" roundabout='{}'", state >= 1 && state <= 3 ? kRoundaboutNames[state - 1]
                                                                                       : "unknown");
                const std::string exit = turn.exitNumber != 0 ? fmt::format(" exit='{}'", turn.exitNumber) : "";
                // The optional parts bring their own leading space. Type 3 with continues set,
                // state 1, angle 92.5 and exit 2 gives <turn type='right' continue='yes'
                // roundabout='enter' angle='92.5' exit='2'/>; an exit number of 0 is left out.
                Write(stream, fmt::format("<turn type='{}'{}{} angle='{}'{}/>\n", typeName,
                                          turn.continues ? " continue='yes'" : "", roundabout, turn.angle, exit));
            }
            for (const Point& p : segment->path.Points()) WritePoint(stream, "point", ToDegrees(projection, p), false);
            Write(stream, "</segment>\n");
        }
        Write(stream, "</OrvalisRoute>\n");
        return 0;
    } catch (...) {
        return int32_t(CurrentExceptionCode());
    }
}

int32_t Route::WriteAsGpx(MOutputStream& stream, const Projection& projection) const {
    try {
        Write(stream, kGpxStartTag);
        Write(stream, "<rte>\n");
        // The points come from the outline, so segment borders, names and turns do not appear in
        // the GPX.
        for (const Point& p : iPoints.Points()) WritePoint(stream, "rtept", ToDegrees(projection, p), true);
        Write(stream, "</rte>\n</gpx>\n");
        return 0;
    } catch (...) {
        return int32_t(CurrentExceptionCode());
    }
}

double Route::Append(const Route& other) {
    // Segments are cloned because each route owns its own; the profile of this route stays as it
    // is. The result is the new total, so 1200 followed by 800 returns 2000.
    for (const auto& segment : other.iSegments) iSegments.push_back(segment->Clone());
    for (const Point& p : other.iPoints.Points()) iPoints.AppendPoint(OutlinePoint(p));
    iDistance += other.iDistance;
    iTime += other.iTime;
    return iDistance;
}

TPathWalker Route::PathWalker() const { return TPathWalker(iPoints); }

}  // namespace OrvalisCore
