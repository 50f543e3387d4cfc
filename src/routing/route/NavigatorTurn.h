#pragma once
// A turn as the navigator reports it and as a route's instruction listing groups
// segments: the turn at a junction with the roads before and after it and the distance and
// time to it. Turns that a traveller takes as one manoeuvre are combined.

#include <memory>

#include "base/Point.h"
#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "routing/route/Route.h"

namespace OrvalisCore {

class CEngine;
class RouteProfile;

struct TNavigatorTurn {
    // The default turn, roads of the unknown route type, position (0, 0).
    TNavigatorTurn();
    // The turn into the to segment, with the roads of both segments; the position is the
    // last point of the from segment's path.
    TNavigatorTurn(const RouteSegment& from, const RouteSegment& to, double distance, double time);

    // Whether next may be merged into this turn (the one being built) under the profile:
    // roundabout passages stay together, short steps fold in, and straight on followed
    // closely by a turn to a side without roads is one manoeuvre.
    bool CanCombineWith(const TNavigatorTurn& next, const RouteProfile& profile) const;
    // Combines next into this turn: distances and times summed, the angle recomputed from
    // this turn's in heading to next's out heading.
    void Merge(const TNavigatorTurn& next);
    // Sets the instruction to this turn's navigation instruction (state Turn, no second
    // turn, nothing left).
    void SetInstructionText(std::shared_ptr<CEngine> engine, const RouteProfile& profile, const char* locale,
                            bool metric, bool abbreviate);

    Turn turn;
    double distance = 0;  // metres, from the position or the previous turn
    double time = 0;      // seconds over that distance
    String fromName;
    String fromRef;
    FeatureInfo fromFeatureInfo;
    String toName;
    String toRef;
    FeatureInfo toFeatureInfo;
    Point position;  // map units: the last point of the road before the turn
    String instruction;
};

}  // namespace OrvalisCore
