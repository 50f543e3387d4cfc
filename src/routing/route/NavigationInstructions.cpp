// The navigator's instruction for its next turn (TNavigationState::GetInstructionText) and
// the instruction stored with each reported turn.

#include "engine/Engine.h"
#include "routing/route/InstructionWriter.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// Beyond far the instruction is to stay on the road; between near and far the turn is
// announced with its distance. Both grow with the importance of the road.
struct TDistanceBand {
    double far;
    double near;
};

// The limits belong to the less important class: type 4 already gets 1000 and 100. On such a road
// a turn 800 m ahead is announced with its distance, one 80 m ahead without it.
TDistanceBand DistanceBand(FeatureType roadType) {
    if (roadType < 4) return {2000, 200};
    if (roadType < 6) return {1000, 100};
    if (roadType < 9) return {500, 50};
    return {250, 25};
}

// Distances are rounded coarser the faster the traveller moves.
int32_t RoundingUnit(const RouteProfile& profile) {
    // The motor vehicle bit is tested first, so it wins when a profile carries both bits.
    const uint32_t flags = profile.vehicle.flags;
    return (flags & TVehicle::MotorVehicle) ? 100 : (flags & TVehicle::Bicycle) ? 25 : 10;
}

// " on to" and the road after the turn, when it has a name or a ref.
void AppendOnTo(TInstructionWriter& w, const TNavigatorTurn& turn) {
    // Without a name or ref nothing is written, so the sentence does not end in a dangling "on
    // to".
    if (turn.toName.IsEmpty() && turn.toRef.IsEmpty()) return;
    w.text.Append(u' ');
    w.AppendPhrase(Phrase::OnTo);
    w.text.Append(u' ');
    w.AppendRoadName(turn.toFeatureInfo, turn.toName, turn.toRef);
}

String Capitalized(String text) {
    text.CapitalizeFirst();
    return text;
}

}  // namespace

// Builds the text in one writer: fixed phrases return early, other states go on to the distance
// bands, and the remaining distance and time follow on a separate line.
String TNavigationState::GetInstructionText(const TNavigatorTurn& first, std::shared_ptr<CEngine> engine,
                                            const RouteProfile& profile, const char* locale, bool metric,
                                            bool abbreviate, int32_t state, const TNavigatorTurn* second,
                                            double distanceLeft, double timeLeft) {
    // States None and NoPosition have no turn to describe.
    if (state < int32_t(NavigationState::Turn)) return String();
    const bool roundabouts = (profile.vehicle.flags & TVehicle::ObeysOneWay) != 0;
    TInstructionWriter w(std::move(engine), locale, metric, abbreviate, roundabouts);
    // These three phrases do not depend on the turn or on what is left. Turn, OffRoute and
    // ReRouteDone fall through to the code below.
    switch (NavigationState(state)) {
        case NavigationState::ReRouteNeeded:
            w.AppendPhrase(Phrase::Rerouting);
            return Capitalized(std::move(w.text));
        case NavigationState::TurnRound:
            w.AppendPhrase(Phrase::TurnAround);
            w.text.Append(u'.');
            return Capitalized(std::move(w.text));
        case NavigationState::Arrival:
            w.AppendPhrase(Phrase::Arrival);
            w.text.Append(u'.');
            return Capitalized(std::move(w.text));
        default: break;
    }

    const double e = first.distance;
    const TDistanceBand band = DistanceBand(first.fromFeatureInfo.Type());
    const bool far = e > band.far;
    const bool near = !far && e > band.near;
    // Has to be set before the first distance is appended; the prefix test below uses it too.
    w.rounding = RoundingUnit(profile);
    if (far || first.turn.type == TurnType::None) {
        w.AppendStayOn(first.fromFeatureInfo, first.fromName, first.fromRef, e, 0);
    } else {
        // A distance of at most half the rounding unit gets no prefix. For a motor vehicle (unit
        // 100) on a road of type 9, a turn 40 m ahead lies in the near band, but 40 is not above
        // 50, so only the turn is written.
        if (near && e > w.rounding / 2.0) {
            w.AppendAfter(e, 0);
            w.text.Append(u' ');
        }
        w.AppendNavigatorTurn(first);
        // A close second turn is joined on, and the road named is then the one after the second
        // turn, not the short piece between them. Roundabout turns are not combined.
        if (first.turn.roundaboutState == RoundaboutState::None && second && second->turn.type != TurnType::None &&
            second->distance <= 25) {
            w.text.Append(u' ');
            w.AppendPhrase(Phrase::Then);
            w.text.Append(u' ');
            w.AppendNavigatorTurn(*second);
            AppendOnTo(w, *second);
        } else {
            AppendOnTo(w, first);
        }
    }
    // An abbreviated name may already end in a full stop, which must not be doubled. The empty
    // test guards the index of the last character.
    if (w.text.IsEmpty() || w.text[w.text.Length() - 1] != u'.') w.text.Append(u'.');
    w.text.CapitalizeFirst();

    if (distanceLeft > 0 && timeLeft > 0) {
        // Close to the destination the coarse unit would hide the distance: with unit 100, the
        // last 60 m are written to the metre.
        if (distanceLeft < w.rounding) w.rounding = 1;
        w.text.Append(u"\n\n[");
        w.AppendDistance(distanceLeft);
        w.text.Append(u"; ");
        w.AppendDuration(timeLeft);
        w.text.Append(u']');
    }
    // The text is a member of a local object, so without the move it would be copied.
    return std::move(w.text);
}

// Passes no second turn and zeros for what is left, so the stored text holds this turn alone,
// without the bracketed line.
void TNavigatorTurn::SetInstructionText(std::shared_ptr<CEngine> engine, const RouteProfile& profile,
                                        const char* locale, bool metric, bool abbreviate) {
    instruction = TNavigationState::GetInstructionText(*this, std::move(engine), profile, locale, metric, abbreviate,
                                                       int32_t(NavigationState::Turn), nullptr, 0, 0);
}

}  // namespace OrvalisCore
