#pragma once
// Junctions as the route builder and the routers see them: the roads leaving a junction
// (arms), what kind of turn leads from the road arrived on to the road taken, whether the
// traveller had a choice there, and what the turn costs and how long it takes.
//
// Headings are radians anticlockwise from map east, map y pointing north.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

struct TCompiledRouteProfile;

// Arms are measured to the first point at least 10 m (320 map units) away, so that short
// kinks near a junction do not distort them.
inline constexpr double kJunctionHeadingMinSquared = 102400;

// The headings in which travel over the points begins (start) and finishes (end): forward
// from first to last, otherwise from last to first; each measured to the first point at
// least sqrt(minSquared) from the end point, else to the far end. Both 0 for fewer than two
// points. The 3D form reads points of three int32 (x, y and an ignored third value, such
// as an OutlinePoint's type).
void GetEndHeadings(const Point* first, const Point* last, bool forward, double minSquared, float& start,
                    float& end);
void GetEndHeadings3D(const OutlinePoint* first, const OutlinePoint* last, bool forward, double minSquared,
                      float& start, float& end);
// The same over a contour of either storage kind.
void GetEndHeadings(const MContour& contour, bool forward, double minSquared, float& start, float& end);

// One direction in which a road leaves a junction.
struct TJunctionArm {
    double heading = 0;
    // The road as seen leaving along the arm: for a route, the wrong-way bit set means that
    // leaving this way goes against the road's one-way direction.
    FeatureInfo featureInfo;
    // 1-based index into the caller's turn-restriction entry lists; 0 for none. Bits 3 and
    // up of an entry name a restriction, bits 0 and 1 the arm's role in it.
    int32_t restrictionList = 0;
};

// One turn at a junction: from the in arm to the out arm, with the other arms around.
struct TJunctionInfo {
    TJunctionInfo() = default;
    // Classifies the turn and sets its cost and time. restrictions (null: none) is used only
    // for profiles of vehicles that obey turn restrictions (cycles, motor and emergency
    // vehicles). in and out index into arms.
    TJunctionInfo(const TCompiledRouteProfile& profile, const std::vector<std::vector<uint32_t>>* restrictions,
                  const TJunctionArm* arms, size_t count, size_t in, size_t out, bool trafficSignals);

    // The TurnFlag bits of the turn.
    uint32_t GetTurnFlags() const;
    // Turn cost and time from the flags under the profile.
    void SetCost(const TCompiledRouteProfile& profile);

    FeatureInfo inFeatureInfo;   // of the road arrived on, for travel towards the junction
    FeatureInfo outFeatureInfo;  // of the road taken
    int16_t lowestOtherRoadType = 31;  // among the arms other than the in and out arms
    int32_t choices = 0;     // roads that may be taken, the out road included
    int32_t leftCount = 0;   // other arms on the left of the out road
    int32_t rightCount = 0;  // and on its right
    int32_t crossCount = 0;  // more important arms from which traffic arrives on the traffic side
    bool closeAlternative = false;        // another arm leaves within 22.5 degrees of the out arm
    bool leavesMoreImportantRoad = false;  // the in road's type is smaller than the out road's
    bool trafficSignals = false;
    bool twoWayChoice = false;  // one of the other allowed arms is not a one-way route
    bool restricted = false;    // a turn restriction forbids the turn
    double turnAngle = 0;       // absolute, 0 straight on to pi back
    int32_t turnCost = 0;       // router cost units; -1 forbidden
    uint32_t turnTime = 0;      // whole seconds
};

}  // namespace OrvalisCore
