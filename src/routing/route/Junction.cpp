/*
 * Measures the headings at the ends of a road, names a turn from the headings before and after it,
 * and works out what one turn at a junction involves and costs. TJunctionInfo works in radians,
 * Turn::SetFromHeadings in degrees. The TJunctionInfo constructor passes once over the other arms
 * to fill counts and marks, then ends in SetCost, which condenses them into flags and gets cost
 * and time from those. A smaller road type number means a more important road.
 */
#include "routing/route/Junction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/Route.h"

namespace OrvalisCore {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNearlyStraight = 1.1780972450961724;  // 67.5 degrees
constexpr double kUTurn = 2.945243112740431;            // 168.75 degrees
constexpr double kMotorwayUTurn = 2.356194490192345;    // 135 degrees
constexpr uint32_t kRestrictionVehicles = 0x70000000;   // cycles, motor and emergency vehicles

// atan2 with 0 for a zero vector (atan2(-0, -0) would be -pi).
float Heading(double dy, double dx) { return dx == 0 && dy == 0 ? 0.0f : float(std::atan2(dy, dx)); }

// Walks inwards from each end to the first point far enough away. With points at x = 0, 100 and
// 400 and a minimum of 320 (squared 102400), the first end skips 100 and measures to 400; the last
// end skips 100 as well, being only 300 away, and measures to 0.
template <class P>
void EndHeadings(const P* first, const P* last, bool forward, double minSquared, float& start, float& end) {
    const ptrdiff_t n = last - first;
    if (n < 2) {
        start = end = 0;
        return;
    }
    // Coordinates are widened to double before subtracting, so that neither the difference nor its
    // square can overflow an integer.
    auto squared = [](const P& a, const P& b) {
        const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
        return dx * dx + dy * dy;
    };
    ptrdiff_t i = 1;
    while (i < n - 1 && squared(first[i], first[0]) < minSquared) i++;
    const double dx = double(first[i].x) - first[0].x, dy = double(first[i].y) - first[0].y;
    const P& back = first[n - 1];
    ptrdiff_t j = n - 2;
    while (j > 0 && squared(first[j], back) < minSquared) j--;
    const double ex = double(first[j].x) - back.x, ey = double(first[j].y) - back.y;
    // Both vectors point from an end into the line. Travel starts along such a vector but finishes
    // against it, hence the negated pair for whichever end is reached last.
    if (forward) {
        start = Heading(dy, dx);
        end = Heading(-ey, -ex);
    } else {
        end = Heading(-dy, -dx);
        start = Heading(ey, ex);
    }
}

// The angle brought into [-pi, pi] by adding or subtracting 2 pi once.
double Wrap(double a) {
    // One step is enough for the difference of two headings that each lie in [-pi, pi], since it
    // cannot exceed 2 pi either way.
    if (a > kPi) return a - 2 * kPi;
    if (a < -kPi) return a + 2 * kPi;
    return a;
}

// The angle brought into [0, 2 pi).
double Positive(double a) {
    // fmod keeps the sign of its first argument, so a negative remainder still needs a full circle
    // added.
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

bool OneWayRoute(FeatureInfo info) { return info.IsRoute() && info.OneWay(); }
int32_t TypeOf(FeatureInfo info) { return int32_t(info.Type()); }

}  // namespace

void GetEndHeadings(const Point* first, const Point* last, bool forward, double minSquared, float& start, float& end) {
    EndHeadings(first, last, forward, minSquared, start, end);
}

void GetEndHeadings3D(const OutlinePoint* first, const OutlinePoint* last, bool forward, double minSquared,
                      float& start, float& end) {
    EndHeadings(first, last, forward, minSquared, start, end);
}

// Only contour 0 is measured; a view with neither kind of points gives 0 for both headings.
void GetEndHeadings(const MContour& contour, bool forward, double minSquared, float& start, float& end) {
    const ContourView view = contour.Contour(0);
    if (const Point* p = view.Points())
        GetEndHeadings(p, p + view.PointCount(), forward, minSquared, start, end);
    else if (const OutlinePoint* q = view.OutlinePoints())
        GetEndHeadings3D(q, q + view.PointCount(), forward, minSquared, start, end);
    else
        start = end = 0;
}

// Headings grow anticlockwise, so in minus out is positive for a right turn: in 90, out 0 gives
// 90, Right. Across the wrap, in -170 and out 170 give -340, brought to 20, BearRight.
void Turn::SetFromHeadings(Turn& turn, double in, double out, int32_t choices, int32_t leftCount, int32_t rightCount,
                           bool closeAlternative, bool leavesMoreImportantRoad) {
    double d = in - out;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    turn.angle = d;
    TurnType type;
    // A value on a limit falls to the lower branch: 15 is still Ahead but -15 is BearLeft, 45 is
    // BearRight but -45 is Left.
    if (d > 120)
        type = TurnType::SharpRight;
    else if (d > 45)
        type = TurnType::Right;
    else if (d > 15)
        type = TurnType::BearRight;
    else if (d > -15)
        type = TurnType::Ahead;
    else if (d > -45)
        type = TurnType::BearLeft;
    else if (d > -120)
        type = TurnType::Left;
    else
        type = TurnType::SharpLeft;
    turn.inHeading = in;
    turn.outHeading = out;
    turn.choices = choices;
    turn.leftCount = leftCount;
    turn.rightCount = rightCount;
    turn.closeAlternative = closeAlternative;
    turn.leavesMoreImportantRoad = leavesMoreImportantRoad;
    // Straight on beside a close alternative, or off a more important road, still needs
    // telling: bear away from the side where the other roads are.
    if (type == TurnType::Ahead && (leavesMoreImportantRoad || (closeAlternative && choices == 2)))
        type = leftCount != 0 ? TurnType::BearRight : TurnType::BearLeft;
    // The type may now differ from what the angle alone suggests: 5 degrees with a road on the
    // left, off a more important one, is stored as BearRight with angle 5.
    turn.type = type;
}

TJunctionInfo::TJunctionInfo(const TCompiledRouteProfile& profile,
                             const std::vector<std::vector<uint32_t>>* restrictions, const TJunctionArm* arms,
                             size_t count, size_t in, size_t out, bool signals) {
    // With the lists dropped here, restricted stays false for the other vehicles.
    if (!(profile.vehicle.flags & kRestrictionVehicles)) restrictions = nullptr;
    const TJunctionArm& inArm = arms[in];
    const TJunctionArm& outArm = arms[out];
    // The in arm describes leaving along the road arrived on; arriving is the other way.
    inFeatureInfo = inArm.featureInfo;
    if (OneWayRoute(inFeatureInfo)) inFeatureInfo = FeatureInfo::FromValue(inFeatureInfo.Value() ^ FeatureInfo::WrongWayBit);
    outFeatureInfo = outArm.featureInfo;

    // The driving side comes from the first two-way road; only then is cross traffic known.
    bool twoWayFound = false, driveOnLeft = false;
    // Without a two-way arm twoWayFound stays false and crossCount stays 0.
    for (size_t i = 0; i < count; i++)
        if (!OneWayRoute(arms[i].featureInfo)) {
            twoWayFound = true;
            driveOnLeft = arms[i].featureInfo.DriveOnLeft();
            break;
        }

    choices = 1;
    // The in arm points away from the junction, so the travel heading is its opposite, with the
    // sign chosen to stay within [-pi, pi]. Arriving from the south, the arm is at -pi/2 and
    // travel at pi/2; leaving east at 0 gives a turn angle of pi/2.
    const double reverseIn = inArm.heading >= 0 ? inArm.heading - kPi : inArm.heading + kPi;
    turnAngle = std::fabs(Wrap(outArm.heading - reverseIn));

    const int32_t outType = TypeOf(outFeatureInfo);
    // Anticlockwise angle from the out arm to the in arm; arms met within it lie left of the out
    // road. In south and out north give pi: a west arm at pi/2 is left, an east arm at 3 pi/2 is
    // right.
    const double inAngle = Positive(inArm.heading - outArm.heading);
    for (size_t i = 0; i < count; i++) {
        if (i == in || i == out) continue;
        const TJunctionArm& arm = arms[i];
        const FeatureInfo info = arm.featureInfo;
        const TRoadTypeCost& entry = profile.roadTypeCosts[info.RouteTypeIndex()];
        const uint32_t wrongWay = info.IsRoute() ? info.Value() & FeatureInfo::WrongWayBit : 0;
        // An arm is a choice unless its road type costs -1, or it leads the wrong way and both the
        // type's mask and the vehicle's flags carry that bit.
        if (entry.cost != -1 && (wrongWay & entry.restrictionMask & profile.vehicle.flags) == 0) {
            choices++;
            if (!OneWayRoute(info)) twoWayChoice = true;
        }
        // From here on arms that may not be entered count too, as traffic can still come out of
        // them and they can still confuse the traveller.
        const bool left = inAngle >= Positive(arm.heading - outArm.heading);
        if (left)
            leftCount++;
        else
            rightCount++;
        const int32_t type = TypeOf(info);
        // A one-way road leading away from the junction brings no traffic into it, so it is left
        // out.
        if (twoWayFound && type < outType && left == driveOnLeft && !(info.IsRoute() && info.OneWayForward()))
            crossCount++;
        if (type < lowestOtherRoadType) lowestOtherRoadType = int16_t(type);
        if (std::fabs(Wrap(outArm.heading - arm.heading)) < kPi / 8) closeAlternative = true;
    }
    leavesMoreImportantRoad = TypeOf(inFeatureInfo) < outType;
    trafficSignals = signals;

    // A restriction forbids the turn when the in arm takes part in it as the road arrived
    // on (role bits not 2, flag bit 2 clear) and the out arm takes part in it at all.
    if (restrictions && inArm.restrictionList > 0 && outArm.restrictionList > 0 &&
        size_t(inArm.restrictionList) <= restrictions->size() && size_t(outArm.restrictionList) <= restrictions->size()) {
        const std::vector<uint32_t>& inList = (*restrictions)[size_t(inArm.restrictionList) - 1];
        const std::vector<uint32_t>& outList = (*restrictions)[size_t(outArm.restrictionList) - 1];
        for (uint32_t a : inList) {
            if ((a & 4) || (a & 3) == 2) continue;
            // Equal bits from 3 up mean the same restriction: entries 41 and 42 both name 5, with
            // roles 1 and 2, and so forbid the turn; 41 and 50 name 5 and 6 and do not.
            for (uint32_t b : outList)
                if ((b & 3) && ((a ^ b) >> 3) == 0) restricted = true;
        }
    }
    // Must come last, since the flags read nearly every field set above.
    SetCost(profile);
}

uint32_t TJunctionInfo::GetTurnFlags() const {
    using namespace TurnFlag;
    const int32_t inType = TypeOf(inFeatureInfo), outType = TypeOf(outFeatureInfo);
    const int32_t smaller = std::min(inType, outType);
    uint32_t flags = 0;
    if (turnAngle < kNearlyStraight) flags |= NearlyStraight;
    if (turnAngle >= kUTurn) flags |= UTurn;
    // Cross traffic is ignored where all roads are minor: in and out type 10 with a lowest other
    // type of 9 give no flag, with 7 they do.
    if (crossCount > 0 && !(smaller > 8 && lowestOtherRoadType > 8)) flags |= CrossTraffic;
    if (trafficSignals) flags |= TrafficSignals;
    if (choices > 1) flags |= Choice;
    if (restricted) flags |= Restricted;
    if (inType <= 1 && outType <= 1 && OneWayRoute(inFeatureInfo) && OneWayRoute(outFeatureInfo) && twoWayChoice &&
        turnAngle > kMotorwayUTurn)
        flags |= MotorwayUTurn;
    // In and out type 5 beside an arm of type 4 qualify; in and out type 3 never do, nor does
    // arriving on a road more important than every other arm.
    if ((smaller <= 10 || lowestOtherRoadType <= 10) && (inType > 3 || outType > 3) && inType >= lowestOtherRoadType)
        flags |= ImportantJunction;
    return flags;
}

// Can be called again with another profile, but choices, twoWayChoice and restricted keep the
// values found under the constructor's profile.
void TJunctionInfo::SetCost(const TCompiledRouteProfile& profile) {
    const auto [cost, time] = GetTurnCostAndTime(GetTurnFlags(), profile);
    turnCost = cost;
    turnTime = uint32_t(time);
}

}  // namespace OrvalisCore
