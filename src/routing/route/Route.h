#pragma once
// The route model: a route is a list of segments, one per stretch of road with one name,
// reference number and kind of road, each opening with the turn that leads into it; with
// the joined geometry of the whole route, its totals, the profile it was planned with and
// the roads continuing behind its start and beyond its end. Positions on a route are found
// by point, distance or time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "geometry/PathWalker.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObjectContours.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

class CMap;
class MInputStream;
class MOutputStream;
class Projection;
struct TJunctionInfo;

enum class TurnType : int32_t {
    None = 0,
    Ahead = 1,
    BearRight = 2,
    Right = 3,
    SharpRight = 4,
    Around = 5,
    SharpLeft = 6,
    Left = 7,
    BearLeft = 8
};

enum class RoundaboutState : int32_t { None = 0, Enter = 1, Continue = 2, Exit = 3 };

// The turn at the start of a segment.
struct Turn {
    TurnType type = TurnType::None;
    bool continues = true;  // no instruction needed: the route goes on along the same road
    RoundaboutState roundaboutState = RoundaboutState::None;
    double angle = 0;       // degrees, (-180, 180], positive to the right
    double inHeading = 0;   // degrees anticlockwise from map east, arriving at the junction
    double outHeading = 0;  // the same, leaving it
    int32_t exitNumber = 0;  // in a roundabout: the exit to take, counted from this junction
    int32_t choices = 0;     // roads the traveller may take here, the chosen one included
    int32_t leftCount = 0;   // other roads on the left of the chosen one
    int32_t rightCount = 0;  // and on its right
    bool closeAlternative = false;        // another road leaves within 22.5 degrees
    bool leavesMoreImportantRoad = false;  // the road arrived on has a smaller road-type number
    String junctionName;  // of a junction object at the turn
    String junctionRef;

    // Classifies the turn from the headings in which the junction is reached and left
    // (degrees anticlockwise from map east) and stores them with the junction's counts.
    // Straight on becomes bearing away from the other roads beside a close alternative of
    // two choices or off a more important road; around is never chosen.
    static void SetFromHeadings(Turn& turn, double in, double out, int32_t choices, int32_t leftCount,
                                int32_t rightCount, bool closeAlternative, bool leavesMoreImportantRoad);
};

// The road behind a route's start (running towards it) or beyond its end (running away).
struct TRouteEndRoad {
    Contour path;
    FeatureInfo firstFeatureInfo;
    FeatureInfo lastFeatureInfo;
    double length = 0;  // metres
};

struct RouteSegment {
    FeatureInfo featureInfo;
    String name;
    String ref;
    double distance = 0;  // metres
    double time = 0;      // seconds, the turn time included
    double turnTime = 0;  // seconds spent on the turn into the segment
    OnCurveContour path;  // map units in travel order, at least two points
    int32_t section = 0;  // the route leg, 0 for the first
    Turn turn;

    std::unique_ptr<RouteSegment> Clone() const { return std::make_unique<RouteSegment>(*this); }
};

// A place on a route. The empty position has segment index -1 and every other field 0.
struct TRoutePosition {
    int32_t segmentIndex = -1;
    int32_t lineIndex = 0;  // the first point of the line of the segment's path holding the place
    PointFP point;          // map units
    double distanceFromRoute = 0;  // metres from the point searched for
    double distanceAlongRoute = 0;
    double distanceIntoSegment = 0;
    double timeAlongRoute = 0;  // seconds
    double timeIntoSegment = 0;
    double heading = 0;  // radians anticlockwise from map east

    bool Empty() const { return segmentIndex < 0; }
};

class Route {
public:
    // An empty route with the built-in car profile.
    Route();
    explicit Route(const RouteProfile& profile);
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;
    // An empty route with the car profile, then the route document of the stream read into
    // it with the projection of the map's first database. A misplaced element or a bad
    // point throws the XML reader's code of kind 0 (corrupt), malformed XML its own code.
    Route(MInputStream& stream, const Projection& projection);
    ~Route();

    // Deletes the segments, their legs and the geometry and zeroes the totals; the end
    // roads stay.
    void Clear(bool resetProfile);
    std::unique_ptr<Route> Copy() const;
    // A copy without the segments on private roads (closed to pedestrians, cycles and
    // motor vehicles alike), the remaining geometry joined; an end road is kept only when
    // the segment at its end is. A leg may lose all its segments, so the copy's legs each
    // start at their own waypoint.
    std::unique_ptr<Route> CopyWithoutPrivateRoads() const;
    // The route's points in map units as one open contour.
    TContourSet CreateGeometry() const;

    // The place on the route nearest to point, or at distance metres, or at time seconds
    // (the first given counts); the empty position with none. Segments of the legs before
    // leg firstSection are passed over (legs as LegOfSegment counts them). A point search
    // scores each segment by its distance from the point plus the distance along the route
    // from expectedDistance in kilometres, doubled behind it; the lowest score wins, the
    // later segment on a tie.
    // Distances and times beyond the end give the end. Result 15 for a NaN number.
    TRoutePosition GetPosition(std::optional<Point> point, std::optional<double> distance,
                               std::optional<double> time, int32_t firstSection, double expectedDistance) const;
    TRoutePosition NearestPosition(Point point, int32_t firstSection, double expectedDistance) const;
    TRoutePosition PositionAtDistance(double distance) const;
    TRoutePosition PositionAtTime(double time) const;
    // Metres on toll roads.
    double TollDistance() const;
    // The leg (0 for the first) of the segment at index: legs are counted by the changes of
    // section along the segments, so that a route numbered otherwise than 0, 1, 2... (a
    // route document may be) has the legs its numbers mark, whatever the numbers are.
    int32_t LegOfSegment(size_t index) const;
    // The number of waypoints passed where a leg (as LegOfSegment counts legs) starts. A
    // route planned through waypoints may have a leg that found no road between its two
    // waypoints (the start given twice, a via point beside the one before it): that leg has
    // no segment, so no section, and every leg after it starts one waypoint further on than
    // its count. Without such legs set (a route read from a document, or installed, whose
    // waypoints are derived from its sections) leg k starts after k waypoints; the legs
    // beyond those set follow the last of them one waypoint each.
    int32_t WaypointsBeforeLeg(int32_t leg) const;
    // Sets the waypoints passed where each leg starts, from the first leg on; none for a
    // route whose legs each start at their own waypoint.
    void SetWaypointsBeforeLegs(std::vector<int32_t> counts) { iWaypointsBeforeLegs = std::move(counts); }

    // Appends a road of the path a router found, starting at a junction: a new segment, or
    // more of the last one when the junction offered no choice and the road goes on with
    // the same name, reference, kind and leg. Decides the turn into the road, whether it
    // needs an instruction (continue flag), and numbers roundabout exits. Paths of fewer
    // than two points are ignored.
    void AddSegment(const TJunctionInfo& junction, const MString& junctionName, const MString& junctionRef,
                    const MContour& path, const MString& name, const MString& ref, FeatureInfo featureInfo,
                    double distance, double time, int32_t section);
    // Appends clones of the other route's segments and its points; adds its totals to these
    // and returns the new distance.
    double Append(const Route& other);
    // A walker at the start of the route's points.
    TPathWalker PathWalker() const;

    // The route document (totals, profile, segments with turns and points in degrees) and
    // a GPX 1.1 route of the joined points. 0, or the code of what failed (2 out of
    // memory); what was written until then stays in the stream.
    int32_t WriteAsXml(MOutputStream& stream, const Projection& projection) const;
    int32_t WriteAsGpx(MOutputStream& stream, const Projection& projection) const;
    // The route as text: start and end, totals, then one time-stamped line per manoeuvre
    // with the turn and the road to follow, each leg headed by its waypoint's name
    // (RouteInstructions.cpp). Empty for a route without segments.
    String GetInstructionText(const CMap& map, const char* locale, bool metric, bool abbreviate) const;

    const std::vector<std::unique_ptr<RouteSegment>>& Segments() const { return iSegments; }
    std::vector<std::unique_ptr<RouteSegment>>& Segments() { return iSegments; }
    double Distance() const { return iDistance; }
    double Time() const { return iTime; }
    void SetDistance(double distance) { iDistance = distance; }
    void SetTime(double time) { iTime = time; }
    const OnCurveContour& Points() const { return iPoints; }
    OnCurveContour& Points() { return iPoints; }
    const TRouteEndRoad& StartRoad() const { return iStartRoad; }
    TRouteEndRoad& StartRoad() { return iStartRoad; }
    const TRouteEndRoad& EndRoad() const { return iEndRoad; }
    TRouteEndRoad& EndRoad() { return iEndRoad; }
    const RouteProfile& Profile() const { return iProfile; }
    RouteProfile& Profile() { return iProfile; }
    void SetProfile(const RouteProfile& profile) { iProfile = profile; }

private:
    std::vector<std::unique_ptr<RouteSegment>> iSegments;  // in travel order
    double iDistance = 0;  // metres, the segments' sum
    double iTime = 0;      // seconds, the segments' sum
    OnCurveContour iPoints;  // the segments' paths joined, shared points once; never closed
    TRouteEndRoad iStartRoad;
    TRouteEndRoad iEndRoad;
    RouteProfile iProfile;
    std::vector<int32_t> iWaypointsBeforeLegs;  // see WaypointsBeforeLeg
};

}  // namespace OrvalisCore
