// Navigator turns: made from two segments, the test that combines turns taken as one
// manoeuvre, and the merge.

#include <gtest/gtest.h>

#include "routing/route/NavigatorTurn.h"
#include "routing/route/RouteProfile.h"

using namespace OrvalisCore;

namespace {

// Builds a turn from the fields the tests below vary, leaving time, names, refs, position and
// headings at their defaults. A test that needs those sets them on the returned turn. The default
// of one choice stands for a junction with no alternative road.
TNavigatorTurn Make(TurnType type, bool continues, double distance, double angle = 0, int32_t choices = 1,
                    int32_t left = 0, int32_t right = 0, RoundaboutState state = RoundaboutState::None) {
    TNavigatorTurn t;
    t.turn.type = type;
    t.turn.continues = continues;
    t.turn.angle = angle;
    t.turn.choices = choices;
    t.turn.leftCount = left;
    t.turn.rightCount = right;
    t.turn.roundaboutState = state;
    t.distance = distance;
    return t;
}

}  // namespace

TEST(NavigatorTurn, MadeFromSegments) {
    const TNavigatorTurn empty;
    EXPECT_EQ(empty.turn.type, TurnType::None);
    // A default turn counts as continuing although its type is None, so Make sets the flag
    // explicitly for each turn.
    EXPECT_TRUE(empty.turn.continues);
    EXPECT_EQ(empty.fromFeatureInfo.Value(), FeatureInfo::DefaultRouteValue);
    EXPECT_EQ(empty.toFeatureInfo.Value(), FeatureInfo::DefaultRouteValue);

    RouteSegment from, to;
    from.name = String("Mill Lane");
    from.ref = String("B12");
    from.featureInfo = FeatureInfo(FeatureType(10));
    // The two points differ so that the position check below can tell the path's end (320, 640)
    // from its start (0, 0).
    from.path.Points() = {{0, 0}, {320, 640}};
    to.name = String("Church Road");
    to.turn.type = TurnType::Left;
    to.turn.angle = -90;
    // Distance comes before time in the arguments. The turn itself is taken from the second
    // segment, while the position comes from the first segment's path.
    const TNavigatorTurn t(from, to, 123, 45);
    EXPECT_EQ(t.turn.type, TurnType::Left);
    EXPECT_EQ(t.distance, 123);
    EXPECT_EQ(t.time, 45);
    EXPECT_EQ(t.fromName.ToUtf8(), "Mill Lane");
    EXPECT_EQ(t.fromRef.ToUtf8(), "B12");
    EXPECT_EQ(t.toName.ToUtf8(), "Church Road");
    EXPECT_EQ(t.fromFeatureInfo, from.featureInfo);
    EXPECT_EQ(t.position, (Point{320, 640}));
    // With no points there is no last point to take, so the position falls back to the origin.
    RouteSegment pathless;
    EXPECT_EQ(TNavigatorTurn(pathless, to, 0, 0).position, (Point{0, 0}));
}

// The earlier turn is asked whether it can take in the later one. The step between them is the
// later turn's distance; the earlier turn's own 200 m is the same in every row.
TEST(NavigatorTurn, CombiningTest) {
    const RouteProfile car(RouteProfileType::Car), cycle(RouteProfileType::Cycle), walk(RouteProfileType::Walk);
    // Ahead at a junction with a road on the right only, then left 30 m later.
    const TNavigatorTurn aheadRightRoad = Make(TurnType::Ahead, false, 200, 0, 2, 0, 1);
    const TNavigatorTurn leftAfter30 = Make(TurnType::Left, false, 30, -90);
    struct Case {
        const char* what;
        TNavigatorTurn w, p;
        const RouteProfile* profile;
        bool combined;
    };
    // The early rows change one condition of the first at a time: the profile, the step, the side
    // roads or the number of choices. The roundabout rows outweigh the step length: entering 5 m
    // after a continue turn is refused for the car, yet Enter to Exit combines over 300 m. The
    // walker row repeats the refused pair and expects true.
    const Case cases[] = {
        {"car: ahead, then left to the empty side 30 m on", aheadRightRoad, leftAfter30, &car, true},
        {"cycle: 30 m is beyond its 15 m", aheadRightRoad, leftAfter30, &cycle, false},
        {"cycle at 14 m", aheadRightRoad, Make(TurnType::Left, false, 14, -90), &cycle, true},
        {"walk at 6 m (5 m near; 10 m short step not a continue)", aheadRightRoad,
         Make(TurnType::Left, false, 6, -90), &walk, true},
        {"car: a road on the left too", Make(TurnType::Ahead, false, 200, 0, 3, 1, 1), leftAfter30, &car, false},
        {"car: to the side that has the road", aheadRightRoad, Make(TurnType::Right, false, 30, 90), &car, false},
        {"car: no other choice at the first", Make(TurnType::Ahead, false, 200, 0, 1), leftAfter30, &car, false},
        {"a continue turn takes the next", Make(TurnType::Right, true, 200), Make(TurnType::Left, false, 300), &car,
         true},
        {"a short step", Make(TurnType::Right, false, 200), Make(TurnType::Left, false, 9.9), &car, true},
        {"a short step ahead is not", Make(TurnType::Right, false, 200), Make(TurnType::Ahead, false, 5), &car,
         false},
        {"into a roundabout stays apart", Make(TurnType::Right, true, 200),
         Make(TurnType::Left, false, 5, 0, 1, 0, 0, RoundaboutState::Enter), &car, false},
        {"round the roundabout", Make(TurnType::Right, false, 200, 0, 1, 0, 0, RoundaboutState::Enter),
         Make(TurnType::Left, false, 300, 0, 1, 0, 0, RoundaboutState::Exit), &car, true},
        {"out of it to a road", Make(TurnType::Right, false, 200, 0, 1, 0, 0, RoundaboutState::Continue),
         Make(TurnType::Left, true, 3), &car, false},
        {"walkers ignore roundabouts", Make(TurnType::Right, true, 200),
         Make(TurnType::Left, false, 5, 0, 1, 0, 0, RoundaboutState::Enter), &walk, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.w.CanCombineWith(c.p, *c.profile), c.combined) << c.what;
}

TEST(NavigatorTurn, MergeSumsAndRecomputesTheAngle) {
    TNavigatorTurn w = Make(TurnType::Ahead, true, 200, 0, 2, 0, 1);
    w.time = 20;
    w.turn.inHeading = 0;
    w.turn.outHeading = 0;
    w.fromName = String("Mill Lane");
    w.fromRef = String("B12");
    // The choices and right count differ from the first turn's, so the result shows whether
    // junctions were replaced (3 choices) or summed (2 + 3 = 5).
    TNavigatorTurn p = Make(TurnType::Left, false, 30, -90, 3, 1, 1);
    p.time = 4;
    p.turn.inHeading = 0;
    // A left turn raises the heading here, from 0 to 90, while its angle is negative, -90.
    p.turn.outHeading = 90;
    p.turn.junctionName = String("Nordkreuz");
    // The names agree but the refs differ, so one merge shows both outcomes for the road being
    // left.
    p.fromName = String("Mill Lane");
    p.fromRef = String("B13");
    p.toName = String("Church Road");
    p.position = {5, 6};
    p.turn.roundaboutState = RoundaboutState::Exit;
    p.turn.exitNumber = 0;

    // Merge changes the turn it is called on, so it works on a copy and leaves the first turn
    // intact for the second merge.
    TNavigatorTurn merged = w;
    merged.Merge(p);
    EXPECT_EQ(merged.distance, 230);
    EXPECT_EQ(merged.time, 24);
    EXPECT_EQ(merged.turn.type, TurnType::Left);
    EXPECT_EQ(merged.turn.angle, -90);
    EXPECT_EQ(merged.turn.choices, 3);  // the next turn's junction at 30 m
    EXPECT_FALSE(merged.turn.continues);
    EXPECT_EQ(merged.turn.junctionName.ToUtf8(), "Nordkreuz");
    EXPECT_EQ(merged.fromName.ToUtf8(), "Mill Lane");
    EXPECT_EQ(merged.fromRef.ToUtf8(), "");  // 16 m or more on: a differing ref is dropped
    EXPECT_EQ(merged.toName.ToUtf8(), "Church Road");
    EXPECT_EQ(merged.position, (Point{5, 6}));
    EXPECT_EQ(merged.turn.roundaboutState, RoundaboutState::Exit);

    // A step below 10 m sums the junctions and keeps this turn's in heading.
    p.distance = 8;
    // Differs from the first turn's 0, so the check can tell which in heading was kept.
    p.turn.inHeading = 45;
    // Starting afresh matters: merging into the earlier result would add to its 230 m and its
    // replaced junction counts.
    merged = w;
    merged.Merge(p);
    EXPECT_EQ(merged.turn.choices, 5);
    EXPECT_EQ(merged.turn.leftCount, 1);
    // One road on the right at each junction, 1 + 1; on the left it is 0 + 1.
    EXPECT_EQ(merged.turn.rightCount, 2);
    EXPECT_EQ(merged.turn.inHeading, 0);
    EXPECT_EQ(merged.fromRef.ToUtf8(), "B12");  // under 16 m the ref stays
}
