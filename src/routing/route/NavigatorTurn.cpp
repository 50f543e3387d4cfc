/*
 * Builds turns out of pairs of neighbouring segments and folds a turn into the one before it when
 * both make one manoeuvre. CanCombineWith only judges and changes nothing, while Merge folds
 * without testing, so the question has to come first. Turns must be merged in travel order,
 * because the result keeps the in heading or road of the earlier turn and takes the road after the
 * later one.
 */
#include "routing/route/NavigatorTurn.h"

#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

namespace {

const FeatureInfo kUnknownRoute(FeatureType(31));

bool OnRoundabout(const Turn& turn) { return turn.roundaboutState != RoundaboutState::None; }
bool EntersOrContinues(const Turn& turn) {
    return turn.roundaboutState == RoundaboutState::Enter || turn.roundaboutState == RoundaboutState::Continue;
}

}  // namespace

TNavigatorTurn::TNavigatorTurn() : fromFeatureInfo(kUnknownRoute), toFeatureInfo(kUnknownRoute) {}

TNavigatorTurn::TNavigatorTurn(const RouteSegment& from, const RouteSegment& to, double aDistance, double aTime)
    : turn(to.turn),
      distance(aDistance),
      time(aTime),
      fromName(from.name),
      fromRef(from.ref),
      fromFeatureInfo(from.featureInfo),
      toName(to.name),
      toRef(to.ref),
      toFeatureInfo(to.featureInfo) {
    if (!from.path.Points().empty()) position = from.path.Points().back();
}

bool TNavigatorTurn::CanCombineWith(const TNavigatorTurn& next, const RouteProfile& profile) const {
    const uint32_t flags = profile.vehicle.flags;
    const Turn& w = turn;
    const Turn& p = next.turn;
    if (flags & TVehicle::ObeysOneWay) {
        // Inside a roundabout the state of next alone decides, so no distance test can split the
        // passage. An exit followed by another entry falls to the next test and stays apart.
        if (EntersOrContinues(w))
            return p.roundaboutState == RoundaboutState::Continue || p.roundaboutState == RoundaboutState::Exit;
        if (OnRoundabout(p)) return false;
    }
    if (w.continues || (!p.continues && p.type != TurnType::Ahead && next.distance < 10)) return true;
    const double near = (flags & TVehicle::Pedestrian) ? 5 : (flags & TVehicle::Bicycle) ? 15 : 50;
    // With choices 2 and leftCount 0, straight on and then angle -90 after 40 m combine for a car
    // (limit 50) but not for a bicycle (limit 15).
    return w.type == TurnType::Ahead && p.type != TurnType::Ahead && next.distance < near && w.choices > 1 &&
           ((p.angle < 0 && w.leftCount == 0) || (p.angle > 0 && w.rightCount == 0));
}

void TNavigatorTurn::Merge(const TNavigatorTurn& next) {
    const Turn& n = next.turn;
    int32_t choices = n.choices, left = n.leftCount, right = n.rightCount;
    bool close = n.closeAlternative, moreImportant = n.leavesMoreImportantRoad;
    double inHeading = n.inHeading;
    // Junctions this close count as one, so their roads are added up and the first in heading
    // stays. Otherwise the figures and in heading of next are used alone.
    if (next.distance < 10 || turn.roundaboutState == RoundaboutState::Enter ||
        n.roundaboutState == RoundaboutState::Enter) {
        choices = turn.choices + n.choices;
        left = turn.leftCount + n.leftCount;
        right = turn.rightCount + n.rightCount;
        close = turn.closeAlternative || n.closeAlternative;
        moreImportant = turn.leavesMoreImportantRoad || n.leavesMoreImportantRoad;
        inHeading = turn.inHeading;
    }
    Turn::SetFromHeadings(turn, inHeading, n.outHeading, choices, left, right, close, moreImportant);
    if (!(turn.continues && n.continues)) {
        turn.continues = false;
        turn.junctionName = n.junctionName;
        turn.junctionRef = n.junctionRef;
    }
    distance += next.distance;
    time += next.time;
    // A linking road of 16 m or more with another name empties the from name, while a 12 m link
    // leaves it as it was.
    if (next.distance >= 16) {
        if (fromRef != next.fromRef) fromRef = String();
        if (fromName != next.fromName) fromName = String();
    }
    toName = next.toName;
    toRef = next.toRef;
    toFeatureInfo = next.toFeatureInfo;
    if (turn.roundaboutState == RoundaboutState::None) {
        turn.roundaboutState = n.roundaboutState;
        turn.exitNumber = n.exitNumber;
    }
    position = next.position;
}

}  // namespace OrvalisCore
