#pragma once
// Writing routes and navigation states as text in one of six languages: distances in metric
// or imperial units, durations, road names and turn phrases, appended to a growing text.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CEngine;
struct Turn;
struct TNavigatorTurn;

// The 41 phrases of a language, UTF-8.
using PhraseTable = std::array<const char*, 41>;

// Indices into a phrase table; the turn types 1 to 8 use 0 to 7 and the first five
// roundabout exits 8 to 12.
namespace Phrase {
inline constexpr int32_t FirstTurn = 0;
inline constexpr int32_t TurnAround = 4;
inline constexpr int32_t FirstExit = 8;
inline constexpr int32_t ExitNumber = 13;
inline constexpr int32_t EnterRoundabout = 14;
inline constexpr int32_t NextExit = 15;
inline constexpr int32_t Arrival = 16;
inline constexpr int32_t DecimalSeparator = 17;
inline constexpr int32_t Kilometre = 18;
inline constexpr int32_t Kilometres = 19;
inline constexpr int32_t Metre = 20;
inline constexpr int32_t Metres = 21;
inline constexpr int32_t Mile = 22;
inline constexpr int32_t Miles = 23;
inline constexpr int32_t Yard = 24;
inline constexpr int32_t Yards = 25;
inline constexpr int32_t For = 26;
inline constexpr int32_t After = 27;
inline constexpr int32_t StayOn = 28;
inline constexpr int32_t Continue = 29;
inline constexpr int32_t And = 30;
inline constexpr int32_t Toll = 31;
inline constexpr int32_t Hour = 32;
inline constexpr int32_t Hours = 33;
inline constexpr int32_t Minute = 34;
inline constexpr int32_t Minutes = 35;
inline constexpr int32_t Second = 36;
inline constexpr int32_t Seconds = 37;
inline constexpr int32_t Rerouting = 38;
inline constexpr int32_t Then = 39;
inline constexpr int32_t OnTo = 40;
}  // namespace Phrase

// The phrase table of a locale by its first two characters: "de" German, "es" Spanish,
// "fr" French, "sv" or "se" Swedish, "pt" Portuguese; anything else, or none, English.
const PhraseTable& GetPhraseTable(const char* locale);
// Every language's table, for checks over all of them.
const std::array<const PhraseTable*, 6>& AllPhraseTables();

class TInstructionWriter {
public:
    TInstructionWriter(std::shared_ptr<CEngine> engine, const char* locale, bool metric, bool abbreviate,
                       bool roundaboutPhrases);

    // Metres below 1 km (440 yards) rounded to a multiple of the rounding unit, then tenths
    // of a kilometre (mile) below 100, whole ones above. Result 15 for a distance that is
    // not finite or too large to count.
    void AppendDistance(double metres);
    // Hours and minutes, with seconds below 5 minutes. Result 15 for a duration that is
    // not finite or beyond the int64 range of seconds.
    void AppendDuration(double seconds);
    // "after" and the distance when above 0, then the duration in brackets when above 0.
    void AppendAfter(double metres, double seconds);
    // The name (shortened when abbreviating), with the ref in brackets for roads up to
    // secondary links; the ref alone when there is no name.
    void AppendRoadName(FeatureInfo featureInfo, const MString& name, const MString& ref);
    // "stay on" and the road ("continue" without name and ref), toll, "for" the distance
    // and the duration in brackets, each part only when it applies.
    void AppendStayOn(FeatureInfo featureInfo, const MString& name, const MString& ref, double metres,
                      double seconds);
    // The phrase of a turn: roundabout entries and exits with roundabout phrases, the next
    // exit off a motorway or trunk road, else the turn type's phrase.
    void AppendTurn(const Turn& turn, FeatureInfo from, FeatureInfo to);
    void AppendNavigatorTurn(const TNavigatorTurn& turn);

    void AppendPhrase(int32_t index) { text.Append(std::string_view(iPhrases->at(size_t(index)))); }
    const PhraseTable& Phrases() const { return *iPhrases; }
    bool Metric() const { return iMetric; }
    bool Abbreviate() const { return iAbbreviate; }
    bool RoundaboutPhrases() const { return iRoundaboutPhrases; }

    String text;        // what has been written; callers may append to it
    int32_t rounding = 1;  // metres or yards; 0 or less counts as 1

private:
    // A whole number and a unit, or a number with one decimal and a unit.
    void AppendCount(int64_t n, const char* unit);
    // " (", the duration and ")".
    void AppendBracketedDuration(double seconds);
    void AppendTenths(int64_t tenths, const char* abbreviation, int32_t one, int32_t many);

    std::shared_ptr<CEngine> iEngine;
    const PhraseTable* iPhrases;
    bool iMetric;
    bool iAbbreviate;
    bool iRoundaboutPhrases;
};

}  // namespace OrvalisCore
