// The instruction writer: distances, durations, road names and turn phrases in six
// languages, and the phrase tables checked by hunspell's dictionaries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "../support/ResultCode.h"
#include "engine/Engine.h"
#include "routing/route/InstructionWriter.h"
#include "routing/route/NavigatorTurn.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

constexpr double kYard = 0.9144;     // metres, exactly
constexpr double kMile = 1609.344;  // metres, exactly

// The engine may stay null because only abbreviating road names uses its dictionary here.
TInstructionWriter Writer(const char* locale = "en", bool metric = true, bool abbreviate = false,
                          bool roundabouts = true, std::shared_ptr<CEngine> engine = nullptr) {
    return TInstructionWriter(std::move(engine), locale, metric, abbreviate, roundabouts);
}

// A toll road is made by setting the toll bit in the raw value, as the constructor is given only
// the type.
FeatureInfo Road(FeatureType type, bool toll = false) {
    const FeatureInfo info(type);
    return toll ? FeatureInfo::FromValue(info.Value() | FeatureInfo::TollBit) : info;
}

// Builds a turn without junction name or number; tests that need those set them afterwards.
Turn MakeTurn(TurnType type, RoundaboutState state = RoundaboutState::None, int32_t exit = 0) {
    Turn t;
    t.type = type;
    t.continues = false;
    t.roundaboutState = state;
    t.exitNumber = exit;
    return t;
}

}  // namespace

TEST(InstructionWriter, Distances) {
    struct Case {
        const char* locale;
        bool metric;
        bool abbreviate;
        int32_t rounding;
        // The input is in metres for imperial cases too; only the output changes unit.
        double metres;
        const char* expected;
    };
    // The unit is chosen before rounding, so 999.6 stays in metres and reads 1000 metres, not 1
    // km. Kilometres and miles get one decimal below 100, without a trailing .0, and none above:
    // 99940 gives 99.9 km and 123456 gives 123 km. Imperial text still uses yards at 440 yards, a
    // quarter of a mile, but 500 m, about 547 yards, is already 0.3 miles.
    const Case cases[] = {
        {"en", true, false, 1, 1, "1 metre"},
        {"en", true, false, 1, 999.4, "999 metres"},
        {"en", true, false, 1, 999.6, "1000 metres"},
        {"en", true, false, 1, 1000, "1 km"},
        {"en", true, false, 1, 1234, "1.2 km"},
        {"en", true, false, 1, 2000, "2 km"},
        {"en", true, false, 1, 99940, "99.9 km"},
        {"en", true, false, 1, 123456, "123 km"},
        {"en", true, false, 10, 344, "340 metres"},
        {"en", true, false, 10, 345, "350 metres"},
        {"en", true, false, 10, 1234, "1.2 km"},  // rounding only below 1 km
        {"en", true, false, 0, 344, "344 metres"},  // a unit of 0 or less counts as 1
        {"en", true, false, -5, 344, "344 metres"},
        {"en", true, true, 1, 5, "5 m"},
        {"en", true, true, 1, 1234, "1.2 km"},
        {"en", true, true, 1, 1000, "1 km"},
        {"en", false, false, 1, kYard, "1 yard"},
        {"en", false, false, 1, 2 * kYard, "2 yards"},
        {"en", false, false, 1, 440 * kYard, "440 yards"},
        {"en", false, false, 1, 500, "0.3 miles"},
        {"en", false, false, 1, kMile, "1 mile"},
        {"en", false, false, 1, 1.5 * kMile, "1.5 miles"},
        {"en", false, false, 1, 100 * kMile, "100 miles"},
        {"en", false, false, 1, 250 * kMile, "250 miles"},
        {"en", false, false, 100, 260 * kYard, "300 yards"},  // the unit counts yards here
        {"en", false, true, 1, 100 * kYard, "100 yd"},
        {"en", false, true, 1, kMile, "1 mi"},
        {"de", true, false, 1, 1, "1 m"},
        {"de", true, false, 1, 1234, "1,2 km"},
        {"de", false, false, 1, kMile, "1 Meile"},
        {"de", false, false, 1, 2 * kMile, "2 Meilen"},
        {"de", false, false, 1, kYard, "1 Elle"},
        {"sv", true, false, 1, 1, "1 meter"},
        {"fr", true, false, 1, 5500, "5,5 km"},
    };
    for (const Case& c : cases) {
        // The writer appends to its text, so each case needs a new one.
        TInstructionWriter w = Writer(c.locale, c.metric, c.abbreviate);
        w.rounding = c.rounding;
        w.AppendDistance(c.metres);
        EXPECT_EQ(w.text.ToUtf8(), c.expected) << c.locale << " " << c.metres << " m, rounding " << c.rounding;
    }
}

TEST(InstructionWriter, DistancesThatCannotBeCountedFail) {
    // The last two are finite, but far too large to count as whole units, so a test for infinity
    // alone would let them through.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, -1e300};
    for (bool metric : {true, false}) {
        for (double x : bad) {
            TInstructionWriter w = Writer("en", metric);
            EXPECT_EQ(CodeOf([&] { w.AppendDistance(x); }), 15u) << x << (metric ? " metric" : " imperial");
            // The failure must come before anything is appended, or half a phrase would be left
            // behind.
            EXPECT_TRUE(w.text.IsEmpty());
        }
    }
}

TEST(InstructionWriter, Durations) {
    struct Case {
        const char* locale;
        double seconds;
        const char* expected;
    };
    // Below one minute only seconds are written, below five minutes also minutes, from 300 seconds
    // minutes alone, and from 3600 hours and minutes. So 301 loses its odd second, and 7322.9 is 2
    // hours plus 122.9 seconds, giving 2 minutes. Zero parts are still written, as in "1 hour 0
    // minutes".
    const Case cases[] = {
        {"en", 0, "0 seconds"},
        {"en", 1, "1 second"},
        {"en", 59, "59 seconds"},
        {"en", 59.9, "59 seconds"},  // truncated
        {"en", 61, "1 minute 1 second"},
        {"en", 299, "4 minutes 59 seconds"},
        {"en", 300, "5 minutes"},
        {"en", 301, "5 minutes"},
        {"en", 3600, "1 hour 0 minutes"},
        {"en", 3661, "1 hour 1 minute"},
        {"en", 7322.9, "2 hours 2 minutes"},
        {"de", 61, "1 Minute 1 Sekunde"},
        {"es", 7200, "2 horas 0 minutos"},
        {"se", 120, "2 minuter 0 sekunder"},
    };
    for (const Case& c : cases) {
        TInstructionWriter w = Writer(c.locale);
        w.AppendDuration(c.seconds);
        EXPECT_EQ(w.text.ToUtf8(), c.expected) << c.locale << " " << c.seconds << " s";
    }
    // Durations that are not finite or beyond int64 seconds are bad arguments.
    for (double x : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19, -1e19}) {
        // The int64 limit is about 9.22e18, so 1e19 is finite and yet out of range.
        TInstructionWriter w = Writer();
        EXPECT_EQ(CodeOf([&] { w.AppendDuration(x); }), 15u) << x;
    }
}

TEST(InstructionWriter, PhraseTablesByLocale) {
    const auto& all = AllPhraseTables();  // en, de, fr, es, sv, pt
    struct Case {
        const char* locale;
        size_t table;
    };
    // Only the first two letters count, and only in lower case: de_AT finds German while DE falls
    // back to English. Null, empty, one-letter and unsupported locales also give English. Both sv
    // and se select Swedish.
    const Case cases[] = {{nullptr, 0}, {"", 0},      {"d", 0},     {"en_GB", 0}, {"it", 0},   {"DE", 0},
                          {"de", 1},    {"de_AT", 1}, {"fr_CA", 2}, {"es", 3},    {"sv", 4},   {"sv_SE", 4},
                          {"se", 4},    {"pt_BR", 5}};
    for (const Case& c : cases) {
        // Compares addresses, so the lookup must return the shared table itself and not a copy.
        EXPECT_EQ(&GetPhraseTable(c.locale), all[c.table]) << (c.locale ? c.locale : "null");
        EXPECT_EQ(&Writer(c.locale).Phrases(), all[c.table]);
    }
    // The corrected spellings.
    for (int i = 8; i <= 12; i++) EXPECT_NE(std::string((*all[1])[i]).find("Ausfahrt"), std::string::npos) << i;
    // Slots 1 and 7 hold the slight turns; a turn phrase sits one below its turn type, which is 2
    // for slightly right and 8 for slightly left.
    EXPECT_STREQ((*all[2])[1], "tournez légèrement à droite");
    EXPECT_STREQ((*all[2])[7], "tournez légèrement à gauche");
}

// Every word of every phrase table is known to hunspell's dictionary of its language, or
// on the reviewed list below: unit names kept in English, and words the dictionaries lack.
TEST(InstructionWriter, PhraseTablesSpellCheck) {
    // A machine without hunspell fails the test instead of skipping it, so the spelling check
    // cannot drop out unnoticed.
    if (std::system("command -v hunspell > /dev/null") != 0)
        GTEST_FAIL() << "hunspell (scripts/install-deps.sh installs it)";
    struct Language {
        const char* dictionary;
        std::set<std::string> accepted;
    };
    // The entries are matched to the phrase tables by position, so they must keep the order of
    // AllPhraseTables: en, de, fr, es, sv, pt.
    const Language languages[] = {
        {"en_GB", {"rerouting"}},
        {"de_DE", {}},
        {"fr_FR", {}},
        // "pronunciadamente" and "recalculando" are regular Spanish the dictionary does not
        // list; "m" is the metre's symbol; mile and yard are the English unit names.
        {"es_ES", {"m", "mile", "yard", "yards", "pronunciadamente", "recalculando"}},
        {"sv_SE", {}},
        {"pt_BR", {"yard", "yards"}},
    };
    const auto& tables = AllPhraseTables();
    for (size_t k = 0; k < tables.size(); k++) {
        std::set<std::string> words;
        for (const char* phrase : *tables[k]) {
            std::string word;
            // The loop has no end condition because the terminating zero must be processed too: it
            // closes the last word before the break.
            for (const char* p = phrase;; p++) {
                const unsigned char ch = static_cast<unsigned char>(*p);
                // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as letters,
                // so "légèrement" stays whole. A hyphen or apostrophe is kept within a word but
                // cannot start one.
                if (ch >= 0x80 || std::isalpha(ch) || ((ch == '-' || ch == '\'') && !word.empty())) {
                    word += char(ch);
                    continue;
                }
                if (!word.empty()) words.insert(word);
                word.clear();
                if (!ch) break;
            }
        }
        // The process id keeps test processes running at the same time from writing over each
        // other's word list.
        const std::string file = testing::TempDir() + "orvalis-phrases-" + std::to_string(getpid()) + ".txt";
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const std::string& w : words) std::fprintf(f, "%s\n", w.c_str());
        std::fclose(f);
        // With -l hunspell prints only the words it does not know, so empty output means that all
        // are spelled correctly.
        const std::string command =
            std::string("hunspell -i utf-8 -l -d ") + languages[k].dictionary + " < '" + file + "'";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::set<std::string> unknown;
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            std::string w(line);
            while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
            if (!w.empty()) unknown.insert(w);
        }
        // A hunspell that failed to start would also print no words; its exit status tells that
        // apart from a perfect result.
        EXPECT_EQ(pclose(out), 0) << command;
        std::remove(file.c_str());
        // Guards against a splitter that finds few words, which would let the spelling check pass
        // with little tested.
        EXPECT_GT(words.size(), 40u);
        for (const std::string& w : unknown)
            EXPECT_TRUE(languages[k].accepted.count(w)) << languages[k].dictionary << ": " << w;
    }
}

TEST(InstructionWriter, RoadNamesAndStayOn) {
    const String name("High Street"), ref("A1"), none;
    struct Case {
        FeatureInfo road;
        const MString* name;
        const MString* ref;
        double metres;
        double seconds;
        const char* roadName;
        const char* stayOn;
    };
    // With both a name and a ref, the ref follows in brackets; without a name the ref takes its
    // place; with neither, the phrase turns into "continue". Distances and durations of zero or
    // less are left out, so -5 and -1 add nothing.
    const Case cases[] = {
        {Road(4), &name, &ref, 1234, 180, "High Street (A1)", "stay on High Street (A1) for 1.2 km (3 minutes 0 seconds)"},
        {Road(8), &name, &ref, 0, 0, "High Street", "stay on High Street"},  // refs only up to secondary links
        {Road(10), &none, &ref, 200, 0, "A1", "stay on A1 for 200 metres"},
        {Road(0, true), &none, &ref, 0, 30, "A1", "stay on A1 (toll) (30 seconds)"},
        {Road(10), &none, &none, 200, 0, "", "continue for 200 metres"},
        {FeatureInfo(FeatureType(500)), &name, &ref, -5, -1, "High Street", "stay on High Street"},
    };
    for (const Case& c : cases) {
        // Separate writers keep the bare road name apart from the full phrase built around it.
        TInstructionWriter a = Writer(), b = Writer();
        a.AppendRoadName(c.road, *c.name, *c.ref);
        b.AppendStayOn(c.road, *c.name, *c.ref, c.metres, c.seconds);
        EXPECT_EQ(a.text.ToUtf8(), c.roadName);
        EXPECT_EQ(b.text.ToUtf8(), c.stayOn);
    }
    // Abbreviating shortens names with the engine's dictionary and writes unit symbols.
    auto engine = std::make_shared<CEngine>();
    // Without this entry "Street" would have nothing to be shortened to. The ref A1 comes through
    // unchanged.
    engine->AddAbbreviation(String("Street"), String("St"), 0);
    TInstructionWriter w = Writer("en", true, true, true, engine);
    w.AppendStayOn(Road(4), name, ref, 300, 0);
    EXPECT_EQ(w.text.ToUtf8(), "stay on High St (A1) for 300 m");

    TInstructionWriter after = Writer();
    after.AppendAfter(200, 60);
    EXPECT_EQ(after.text.ToUtf8(), "after 200 metres (1 minute 0 seconds)");
    TInstructionWriter nothing = Writer();
    // With neither distance nor time, even the word "after" is left out.
    nothing.AppendAfter(0, 0);
    EXPECT_TRUE(nothing.text.IsEmpty());
}

TEST(InstructionWriter, TurnPhrases) {
    // Indexed by the turn type's number; type 0 writes nothing.
    const char* english[] = {"",           "go straight ahead", "turn slightly right",        "turn right",
                             "turn sharp right", "turn around where possible", "turn sharp left", "turn left",
                             "turn slightly left"};
    for (int type = 0; type <= 8; type++) {
        TInstructionWriter w = Writer();
        w.AppendTurn(MakeTurn(TurnType(type)), Road(10), Road(10));
        EXPECT_EQ(w.text.ToUtf8(), english[type]) << type;
    }

    // A slight turn with both junction details, used below for motorway-style exits; the two
    // copies each lose one detail to show the shorter brackets.
    Turn exit = MakeTurn(TurnType::BearRight);
    exit.junctionRef = String("12");
    exit.junctionName = String("Northtown");
    struct Case {
        Turn turn;
        FeatureInfo from, to;
        bool roundabouts;
        const char* locale;
        const char* expected;
    };
    Turn refOnly = exit, nameOnly = exit;
    refOnly.junctionName = String();
    nameOnly.junctionRef = String();
    // In roundabouts, exits up to the fifth are written as words and exits 6 and 7 as numbers.
    // Continuing leaves out the entering part, and leaving ignores the exit number. With
    // roundabouts turned off, the same turn gets its ordinary phrase. Elsewhere "take the next
    // exit" needs a slight turn, to either side, from a road of type 0 or 2 onto type 1, 3 or 5 in
    // these cases; a full right turn from 0 onto 1 stays "turn right".
    const Case cases[] = {
        {MakeTurn(TurnType::Right, RoundaboutState::Enter, 6), Road(10), Road(10), true, "en",
         "enter the roundabout and take exit number 6"},
        {MakeTurn(TurnType::Right, RoundaboutState::Enter, 2), Road(10), Road(10), true, "en",
         "enter the roundabout and take the second exit"},
        {MakeTurn(TurnType::Ahead, RoundaboutState::Continue, 5), Road(10), Road(10), true, "en",
         "take the fifth exit"},
        {MakeTurn(TurnType::Right, RoundaboutState::Exit, 3), Road(10), Road(10), true, "en", "take the next exit"},
        {MakeTurn(TurnType::Right, RoundaboutState::Enter, 6), Road(10), Road(10), false, "en", "turn right"},
        {MakeTurn(TurnType::Right, RoundaboutState::Enter, 1), Road(10), Road(10), true, "de",
         "fahren Sie in den Kreisverkehr und nehmen Sie die erste Ausfahrt"},
        {MakeTurn(TurnType::Right, RoundaboutState::Enter, 7), Road(10), Road(10), true, "sv",
         "kör in i rondellen och ta avfart nummer 7"},
        {exit, Road(0), Road(1), true, "en", "take the next exit [12: Northtown]"},
        {refOnly, Road(2), Road(3), true, "en", "take the next exit [12]"},
        {nameOnly, Road(0), Road(5), true, "en", "take the next exit [Northtown]"},
        {MakeTurn(TurnType::BearLeft), Road(0), Road(1), true, "en", "take the next exit"},
        {exit, Road(0), Road(2), true, "en", "turn slightly right"},   // onto a trunk road
        {exit, Road(4), Road(5), true, "en", "turn slightly right"},   // off a primary road
        {MakeTurn(TurnType::Right), Road(0), Road(1), true, "en", "turn right"},
        {MakeTurn(TurnType::Left), Road(10), Road(10), true, "fr", "tournez à gauche"},
        {MakeTurn(TurnType::SharpRight), Road(10), Road(10), true, "pt", "vire à direita, curva fechada"},
    };
    for (const Case& c : cases) {
        TInstructionWriter w = Writer(c.locale, true, false, c.roundabouts);
        w.AppendTurn(c.turn, c.from, c.to);
        EXPECT_EQ(w.text.ToUtf8(), c.expected);
    }

    // The navigator turn carries its own two roads, so this must give the same text as AppendTurn
    // called with them separately.
    TNavigatorTurn navigatorTurn;
    navigatorTurn.turn = exit;
    navigatorTurn.fromFeatureInfo = Road(0);
    navigatorTurn.toFeatureInfo = Road(1);
    TInstructionWriter w = Writer();
    w.AppendNavigatorTurn(navigatorTurn);
    EXPECT_EQ(w.text.ToUtf8(), "take the next exit [12: Northtown]");
}
