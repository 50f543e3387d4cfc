/*
 * Builds the wording of route instructions from the phrases of a locale: distances, durations,
 * road names and turns. Each call adds to the end of one shared text and none clears it, so the
 * order of calls is the order of the words. Numbers are made whole, or whole tenths, before the
 * singular or plural unit is picked, so the unit fits the number shown. Measuring system,
 * abbreviation and roundabout wording come from the constructor, while the rounding step for short
 * distances is read at each call.
 */
#include "routing/route/InstructionWriter.h"

#include <fmt/format.h>

#include <cmath>

#include "base/Result.h"
#include "engine/Engine.h"
#include "routing/route/NavigatorTurn.h"
#include "routing/route/Route.h"

namespace OrvalisCore {

namespace {

// Yards per metre as the writer has always converted; 1 / 0.9144 to nine places.
constexpr double kYardsPerMetre = 1.093613298;
constexpr double kYardsPerMile = 1760;

// Rounds half away from zero into int64; a value that is not finite or would not fit is a
// bad argument.
int64_t RoundToCount(double v) {
    // The test is negated so that NaN, for which both comparisons are false, throws too. The upper
    // bound is 2 to the 63rd, the first value that int64 cannot hold.
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) throw Result(ErrorCode::InvalidArgument);
    // The cast cuts towards zero, so the half is added away from zero: 2.5 gives 3 and -2.5 gives
    // -3.
    return int64_t(v >= 0 ? v + 0.5 : v - 0.5);
}

bool MotorwayOrTrunk(FeatureInfo info) {
    const FeatureType t = info.Type();
    return t == RoadTypes::Motorway || t == RoadTypes::TrunkRoad;
}

}  // namespace

// The phrase table is kept by address and must outlive the writer. The engine may be null; road
// names are then written unshortened even when abbreviation is on.
TInstructionWriter::TInstructionWriter(std::shared_ptr<CEngine> engine, const char* locale, bool metric,
                                       bool abbreviate, bool roundaboutPhrases)
    : iEngine(std::move(engine)),
      iPhrases(&GetPhraseTable(locale)),
      iMetric(metric),
      iAbbreviate(abbreviate),
      iRoundaboutPhrases(roundaboutPhrases) {}

void TInstructionWriter::AppendCount(int64_t n, const char* unit) {
    fmt::memory_buffer out;
    fmt::format_to(std::back_inserter(out), "{} {}", n, unit);
    text.Append(std::string_view(out.data(), out.size()));
}

// Leaves out a zero decimal: 15 is written as 1.5 with the plural, 10 as 1 with the singular. The
// value must not be negative, as the sign would also appear after the separator; AppendDistance
// calls this only for longer, positive distances.
void TInstructionWriter::AppendTenths(int64_t tenths, const char* abbreviation, int32_t one, int32_t many) {
    const int64_t w = tenths / 10, d = tenths % 10;
    const PhraseTable& p = *iPhrases;
    if (d != 0) {
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out), "{}{}{} {}", w, p[Phrase::DecimalSeparator], d,
                       iAbbreviate ? abbreviation : p[many]);
        text.Append(std::string_view(out.data(), out.size()));
    } else {
        AppendCount(w, iAbbreviate ? abbreviation : p[w == 1 ? one : many]);
    }
}

void TInstructionWriter::AppendDistance(double x) {
    if (!std::isfinite(x)) throw Result(ErrorCode::InvalidArgument);
    const PhraseTable& p = *iPhrases;
    // A rounding step of 0 or less counts as 1, which also keeps the divisions below from dividing
    // by zero.
    const int64_t unit = rounding > 0 ? rounding : 1;
    if (iMetric) {
        if (x < 1000) {
            // Rounds to the nearest multiple of the step: with a step of 50, 130 m is 2.6 steps,
            // so 3, giving 150. The range is chosen before rounding, so 999.6 m with step 1 is
            // written as 1000 metres.
            const int64_t n = unit * RoundToCount(x / double(unit));
            AppendCount(n, iAbbreviate ? "m" : p[n == 1 ? Phrase::Metre : Phrase::Metres]);
        } else if (x < 100000) {
            // Dividing by 100 gives tenths of a kilometre: 1540 m is 15.4, rounded to 15 and
            // written as 1.5.
            AppendTenths(RoundToCount(x / 100), "km", Phrase::Kilometre, Phrase::Kilometres);
        } else {
            const int64_t w = RoundToCount(x / 1000);
            AppendCount(w, iAbbreviate ? "km" : p[w == 1 ? Phrase::Kilometre : Phrase::Kilometres]);
        }
        return;
    }
    const double y = x * kYardsPerMetre;
    // Up to a quarter of a mile the distance stays in yards; 441 yards is 2.506 tenths of a mile
    // and is written as 0.3.
    if (y <= 440) {
        const int64_t n = unit * RoundToCount(y / double(unit));
        AppendCount(n, iAbbreviate ? "yd" : p[n == 1 ? Phrase::Yard : Phrase::Yards]);
        return;
    }
    const double m = y / kYardsPerMile;
    if (m < 100) {
        AppendTenths(RoundToCount(m * 10), "mi", Phrase::Mile, Phrase::Miles);
    } else {
        const int64_t w = RoundToCount(m);
        AppendCount(w, iAbbreviate ? "mi" : p[w == 1 ? Phrase::Mile : Phrase::Miles]);
    }
}

void TInstructionWriter::AppendDuration(double x) {
    // Checked before the cast, which is undefined for NaN and for values outside int64.
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) throw Result(ErrorCode::InvalidArgument);
    // Fractions of a second are cut, not rounded: 59.9 counts as 59.
    const int64_t s = int64_t(x);
    const int64_t h = s / 3600, m = (s / 60) % 60, r = s % 60;
    const PhraseTable& p = *iPhrases;
    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    if (h >= 1) fmt::format_to(it, "{} {}", h, p[h == 1 ? Phrase::Hour : Phrase::Hours]);
    // Minutes follow an hour even when they are 0, so 3600 gives 1 hour 0 minutes.
    if (h >= 1 || m >= 1) {
        if (out.size()) out.push_back(' ');
        fmt::format_to(it, "{} {}", m, p[m == 1 ? Phrase::Minute : Phrase::Minutes]);
    }
    // Seconds are given only below five minutes: 125 gives 2 minutes 5 seconds, 600 just 10
    // minutes.
    if (h == 0 && m < 5) {
        if (out.size()) out.push_back(' ');
        fmt::format_to(it, "{} {}", r, p[r == 1 ? Phrase::Second : Phrase::Seconds]);
    }
    text.Append(std::string_view(out.data(), out.size()));
}

void TInstructionWriter::AppendBracketedDuration(double seconds) {
    text.Append(u" (");
    AppendDuration(seconds);
    text.Append(u')');
}

// Parts that are zero or negative are left out. With a duration but no distance, only the
// bracketed time is added, with its leading space.
void TInstructionWriter::AppendAfter(double metres, double seconds) {
    if (metres > 0) {
        AppendPhrase(Phrase::After);
        text.Append(u' ');
        AppendDistance(metres);
    }
    if (seconds > 0) AppendBracketedDuration(seconds);
}

void TInstructionWriter::AppendRoadName(FeatureInfo featureInfo, const MString& name, const MString& ref) {
    if (!name.IsEmpty()) {
        // The shortening works on a local String, so the caller's name stays whole.
        if (iAbbreviate && iEngine) {
            String shortened(name);
            shortened.Abbreviate(iEngine->AbbreviationDictionary(), false);
            text.Append(shortened);
        } else {
            text.Append(name);
        }
        // Relies on the numeric order of the road types: beside a name, the ref is written only
        // for types below TertiaryRoad. A ref without a name is written for every type.
        if (!ref.IsEmpty() && featureInfo.Type() < RoadTypes::TertiaryRoad) {
            text.Append(u" (");
            text.Append(ref);
            text.Append(u')');
        }
    } else if (!ref.IsEmpty()) {
        text.Append(ref);
    }
}

void TInstructionWriter::AppendStayOn(FeatureInfo featureInfo, const MString& name, const MString& ref,
                                      double metres, double seconds) {
    // A road with neither name nor ref gets the plain continue phrase, as there is nothing to stay
    // on by name.
    if (!name.IsEmpty() || !ref.IsEmpty()) {
        AppendPhrase(Phrase::StayOn);
        text.Append(u' ');
        AppendRoadName(featureInfo, name, ref);
    } else {
        AppendPhrase(Phrase::Continue);
    }
    if (featureInfo.Toll()) {
        text.Append(u" (");
        AppendPhrase(Phrase::Toll);
        text.Append(u')');
    }
    if (metres > 0) {
        text.Append(u' ');
        AppendPhrase(Phrase::For);
        text.Append(u' ');
        AppendDistance(metres);
    }
    if (seconds > 0) AppendBracketedDuration(seconds);
}

void TInstructionWriter::AppendTurn(const Turn& turn, FeatureInfo from, FeatureInfo to) {
    // Roundabout wording takes precedence over the turn type. When it is switched off, these turns
    // are worded like ordinary ones below.
    if (iRoundaboutPhrases && turn.roundaboutState != RoundaboutState::None) {
        switch (turn.roundaboutState) {
            case RoundaboutState::Exit: AppendPhrase(Phrase::NextExit); return;
            // Entering writes its own phrase and then goes on to the exit number; Continue writes
            // the exit number alone.
            case RoundaboutState::Enter:
                AppendPhrase(Phrase::EnterRoundabout);
                text.Append(u' ');
                AppendPhrase(Phrase::And);
                text.Append(u' ');
                break;
            case RoundaboutState::Continue: break;
            default: return;
        }
        // The five ordinal phrases must stand in sequence in the table: exit 3 takes FirstExit +
        // 2. Other numbers are written as digits after the exit phrase.
        if (turn.exitNumber >= 1 && turn.exitNumber <= 5) {
            AppendPhrase(Phrase::FirstExit + turn.exitNumber - 1);
        } else {
            fmt::memory_buffer out;
            fmt::format_to(std::back_inserter(out), "{} {}", (*iPhrases)[Phrase::ExitNumber], turn.exitNumber);
            text.Append(std::string_view(out.data(), out.size()));
        }
        return;
    }
    // Bearing off a motorway or trunk road onto another kind of road is worded as an exit, with
    // the junction's ref and name in brackets when known. Sharper turns, and changes between
    // motorways and trunk roads, keep the turn phrase.
    if (MotorwayOrTrunk(from) && !MotorwayOrTrunk(to) &&
        (turn.type == TurnType::BearRight || turn.type == TurnType::BearLeft)) {
        AppendPhrase(Phrase::NextExit);
        if (!turn.junctionRef.IsEmpty() || !turn.junctionName.IsEmpty()) {
            text.Append(u" [");
            text.Append(turn.junctionRef);
            if (!turn.junctionRef.IsEmpty() && !turn.junctionName.IsEmpty()) text.Append(u": ");
            text.Append(turn.junctionName);
            text.Append(u']');
        }
        return;
    }
    const int32_t type = int32_t(turn.type);
    // The turn phrases must follow the numeric order of TurnType: type 3 takes FirstTurn + 2.
    // Types outside 1 to 8 add nothing.
    if (type >= 1 && type <= 8) AppendPhrase(Phrase::FirstTurn + type - 1);
}

void TInstructionWriter::AppendNavigatorTurn(const TNavigatorTurn& turn) {
    AppendTurn(turn.turn, turn.fromFeatureInfo, turn.toFeatureInfo);
}

}  // namespace OrvalisCore
