/*
 * Assembles a route from the roads a search has found. FindBestMeetingNode joins the two halves of
 * a search from both ends, NextRouteSection numbers the leg to be added, and AddSegment takes its
 * roads one at a time. AddSegment judges each turn against the last segment stored, so the roads
 * must arrive in travel order. It updates the joined points and the totals first, then settles the
 * turn, and last either extends the previous segment or stores a new one.
 */
#include "routing/route/RouteBuilding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"

namespace OrvalisCore {

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// Road classes: roads of one class continue into each other without an instruction.
int32_t RoadClass(int32_t type) {
    // Types 2 and 5 both give 4, so passing from one to the other is no change of class, while
    // passing from 5 to 6 is. Types outside the table share class 31.
    switch (type) {
        case 0: case 1: return 0;
        case 2: case 3: case 4: case 5: return 4;
        case 6: case 7: case 8: return 6;
        case 9: case 10: case 11: case 12: case 22: case 23: return 9;
        case 13: case 16: return 13;
        case 18: case 19: case 21: case 28: case 29: return 18;
        case 14: case 15: case 17: case 20: case 24: case 25: case 26: case 27: case 30: return type;
        default: return 31;
    }
}

bool IsLink(int32_t type) { return type == 1 || type == 3 || type == 5 || type == 7; }
bool IsPathType(int32_t type) { return (type >= 17 && type <= 21) || type == 28 || type == 29; }
bool OnRoundabout(FeatureInfo info) { return info.IsRoute() && info.Roundabout(); }
bool TollRoute(FeatureInfo info) { return info.IsRoute() && info.Toll(); }
int32_t TypeOf(FeatureInfo info) { return int32_t(info.Type()); }

void AppendPoints(std::vector<Point>& to, const MContour& path, size_t from) {
    const size_t n = path.PointCount();
    // Without the min, a start index beyond the path would wrap the unsigned difference into a
    // huge reservation.
    to.reserve(to.size() + n - std::min(from, n));
    for (size_t i = from; i < n; i++) to.push_back(path.Point(i).ToPoint());
}

}  // namespace

int32_t NextRouteSection(const Route& route, Contour& previous) {
    previous = Contour();
    if (route.Segments().empty()) return 0;
    previous = Contour(route.Segments().back()->path);
    return route.Segments().back()->section + 1;
}

void Route::AddSegment(const TJunctionInfo& junction, const MString& junctionName, const MString& junctionRef,
                       const MContour& path, const MString& name, const MString& ref, FeatureInfo featureInfo,
                       double distance, double time, int32_t section) {
    if (path.PointCount() < 2) return;
    auto segment = std::make_unique<RouteSegment>();
    AppendPoints(segment->path.Points(), path, 0);
    segment->path.SetClosed(path.Closed());
    segment->name = String(name);
    segment->ref = String(ref);
    segment->featureInfo = featureInfo;
    segment->distance = distance;
    segment->turnTime = double(junction.turnTime);
    segment->time = segment->turnTime + time;
    segment->section = section;
    segment->turn.continues = false;
    // The totals grow here, before the choice between merging and storing, so either way out below
    // counts the road exactly once.
    iDistance += segment->distance;
    iTime += segment->time;

    std::vector<Point>& points = iPoints.Points();
    const std::vector<Point>& own = segment->path.Points();
    // A junction point shared with the road before is stored once: after points ending in P, a
    // path P, Q adds only Q. The emptiness test must come first because back() needs a point.
    AppendPoints(points, path, !points.empty() && own.front() == points.back() ? 1 : 0);

    // The first segment has no road before it to turn from, so its turn keeps the defaults apart
    // from the cleared continue flag.
    if (iSegments.empty()) {
        iSegments.push_back(std::move(segment));
        return;
    }
    RouteSegment& prev = *iSegments.back();
    Turn& turn = segment->turn;
    // Each call yields headings for both ends of a path. The arrival is read at the end of the
    // previous path and the departure at the start of the new one; start only takes the values not
    // needed.
    float start = 0, inHeading = 0, outHeading = 0;
    GetEndHeadings(prev.path, true, kJunctionHeadingMinSquared, start, inHeading);
    GetEndHeadings(segment->path, true, kJunctionHeadingMinSquared, outHeading, start);
    Turn::SetFromHeadings(turn, inHeading * kDegreesPerRadian, outHeading * kDegreesPerRadian, junction.choices,
                          junction.leftCount, junction.rightCount, junction.closeAlternative,
                          junction.leavesMoreImportantRoad);
    turn.junctionName = String(junctionName);
    turn.junctionRef = String(junctionRef);

    const int32_t inType = TypeOf(junction.inFeatureInfo);
    bool continues = false;
    // A single choice continues whatever the angle, unless the incoming type is 31. Two or three
    // choices continue only straight on or bearing, and any other count begins as an instruction.
    if (junction.choices == 1)
        continues = inType != 31;
    else if (junction.choices == 2 || junction.choices == 3)
        continues = turn.type == TurnType::Ahead || turn.type == TurnType::BearRight || turn.type == TurnType::BearLeft;

    // With an incoming type of 31 the previous segment's features stand in for the comparisons
    // below.
    const FeatureInfo from = inType == 31 ? prev.featureInfo : junction.inFeatureInfo;
    const int32_t g = TypeOf(from);
    const int32_t h = TypeOf(junction.outFeatureInfo);
    const int32_t l = junction.lowestOtherRoadType;
    // A more important road leaving here takes the instruction-free way; a road of the
    // same type that stays above the side roads' rank keeps it.
    if (l != 31 && inType != 31) {
        // Going ahead from type 6 to type 6 while a type 2 road leaves needs an instruction, as 2
        // is below 6. Turning from type 4 to type 4 where the lowest other type is 8 needs none.
        if (continues)
            continues = !(l < h || l < g);
        else if (g == h && h < l && ((!IsLink(h) && IsLink(l)) || (h < 6 && l >= 6)))
            continues = true;
    }
    // The name is compared only when the new road has no reference, so a road that keeps its
    // reference while its name changes still continues.
    if (continues &&
        (RoadClass(h) != RoadClass(g) || TollRoute(junction.outFeatureInfo) != TollRoute(from) ||
         segment->ref != prev.ref || (segment->ref.IsEmpty() && segment->name != prev.name) ||
         (junction.choices > 1 && (IsPathType(h) || IsPathType(g)))))
        continues = false;
    // A new leg starts at a waypoint, so it is announced even on an unchanged road.
    if (segment->section != prev.section) continues = false;

    if (OnRoundabout(junction.outFeatureInfo)) {
        turn.roundaboutState = OnRoundabout(from) ? RoundaboutState::Continue : RoundaboutState::Enter;
        // Clearing the flag also prevents the merge below, so each junction on the roundabout
        // keeps its own segment for the exit count.
        continues = false;
    } else if (OnRoundabout(from)) {
        turn.roundaboutState = RoundaboutState::Exit;
        continues = false;
        // Number the exits back to the segment entering the roundabout: every junction
        // passed that offered a choice is one more exit to count.
        int32_t counter = 1;
        // Walks back from the exit, whose own segment is not stored yet. After an entry with one
        // choice and one further junction with two, the counter rises to 2 at that junction, and
        // both it and the entry get exit number 2.
        for (size_t i = iSegments.size(); i-- > 0;) {
            Turn& passed = iSegments[i]->turn;
            if (passed.roundaboutState == RoundaboutState::None || passed.roundaboutState == RoundaboutState::Exit)
                break;
            if (passed.choices > 1) {
                passed.continues = false;
                counter++;
            }
            passed.exitNumber = counter;
        }
    } else {
        turn.roundaboutState = RoundaboutState::None;
    }
    turn.continues = continues;

    // Merging needs more than the continue flag: with several choices, or with a changed name
    // under the same reference, the road stays a segment of its own.
    if (turn.choices == 1 && continues && segment->featureInfo == prev.featureInfo && segment->name == prev.name &&
        segment->ref == prev.ref && segment->section == prev.section) {
        prev.distance += segment->distance;
        // The added time includes the turn time of the merged road, while the previous segment's
        // turnTime still describes only the turn into it.
        prev.time += segment->time;
        std::vector<Point>& prevPoints = prev.path.Points();
        prevPoints.insert(prevPoints.end(), own.begin() + 1, own.end());
        return;
    }
    iSegments.push_back(std::move(segment));
}

void AppendPartOfPath(MWritableContour& dest, const MPath& path, double fullCost, double reachedCost) {
    if (path.ContourCount() == 0) return;
    const ContourView contour = path.Contour(0);
    const size_t n = contour.PointCount();
    if (n == 0) return;
    double share = fullCost > 0 ? reachedCost / fullCost : 1;
    // NaN has to be replaced before the clamp, whose comparisons would let it through.
    share = std::isnan(share) ? 1 : std::clamp(share, 0.0, 1.0);
    int32_t line = -1;
    // The share is applied to length: 50 spent out of 200 on a contour 400 long gives the point at
    // 100.
    const PointFP reached = contour.PointAtDistance(share * contour.Length(), 0, &line);
    const size_t last = line < 0 ? 0 : std::min(size_t(line), n - 1);
    for (size_t i = 0; i <= last; i++) dest.AppendPoint(contour.Point(i));
    // Coordinates between two int32 points round into int32.
    dest.AppendPoint(OutlinePoint(Round(reached.x), Round(reached.y)));
}

// Walks both sorted lists in step, moving on in the one with the smaller node, so a single pass
// finds the common nodes. Unsorted input would make it miss some.
TMeetingLabel FindBestMeetingNode(const std::vector<TMeetingLabel>& forward, const std::vector<TMeetingLabel>& backward) {
    TMeetingLabel best{0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    size_t i = 0, j = 0;
    while (i < forward.size() && j < backward.size()) {
        const TMeetingLabel& f = forward[i];
        const TMeetingLabel& b = backward[j];
        if (f.node < b.node) {
            i++;
        } else if (b.node < f.node) {
            j++;
        } else {
            // Adding in 64 bits keeps a large sum from wrapping into a small one that would win:
            // 0xF0000000 + 0x20000000 would become 0x10000000. A sum that passes the test fits 32
            // bits, and on a tie the lower node stays.
            const uint64_t sum = uint64_t(f.cost) + b.cost;
            if (sum < best.cost) best = {f.node, uint32_t(sum), SaturatingCostSum(f.value1, b.value1), SaturatingCostSum(f.value2, b.value2)};
            i++;
            j++;
        }
    }
    return best;
}

}  // namespace OrvalisCore
