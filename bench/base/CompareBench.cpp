// Comparison of names of typical length under the folding and fuzzy flags, the grading
// of found names and the wildcard matching of layer names.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "base/Compare.h"

using namespace OrvalisCore;

namespace {

// Street and place names beside what a user might type for them: other case, accents
// and punctuation, and small misspellings.
const std::vector<std::pair<String, String>>& Pairs() {
    // Built on the first call and kept for the life of the program. The benchmarks here that use
    // the pairs fetch them before their loop starts, so making the strings is not timed.
    static const std::vector<std::pair<String, String>> pairs = [] {
        const char* names[][2] = {
            {"Zürich Hauptbahnhof", "ZURICH HAUPTBAHNHOF"},
            {"St. Gallen, Bahnhofstrasse 12", "st gallen bahnhofstrasse 12"},
            {"Hauptstraße", "hauptstrase"},
            {"Avenue des Champs-Élysées", "avenue des champs elysees"},
            {"Main Street", "Mian Street"},
            {"Rue de l'Église", "rue de l eglise"},
            {"Łódź Fabryczna", "lodz fabryczna"},
            {"Königsallee", "Konigsalle"},
            {"Oxford Street", "oxford st"},
            {"Piazza San Marco", "piazza san marco"},
            {"Calle de Alcalá", "calle de alcala"},
            {"Strandvägen", "strandvagen"},
        };
        std::vector<std::pair<String, String>> v;
        for (auto& n : names) v.emplace_back(String(n[0]), String(n[1]));
        return v;
    }();
    return pairs;
}

// Shared body of the four Compare benchmarks, which differ only in the flags they pass, so their
// figures can be set side by side. One iteration compares all pairs once, the found name on the
// left and the typed query on the right. DoNotOptimize takes each result so that the compiler
// cannot drop a call whose value is unused.
void CompareWith(benchmark::State& state, TCompareFlags flags) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        for (const auto& [name, query] : pairs) benchmark::DoNotOptimize(name.Compare(query, flags));
    }
    // An item is one comparison, not one pass: with 12 pairs, 1,000 iterations count as 12,000
    // items. The count follows the table when pairs are added.
    state.SetItemsProcessed(int64_t(state.iterations() * pairs.size()));
}

void CompareExact(benchmark::State& state) { CompareWith(state, TCompareFlags::Exact); }
void CompareFold(benchmark::State& state) { CompareWith(state, TCompareFlags::Fold); }
void CompareLoose(benchmark::State& state) { CompareWith(state, TCompareFlags::Loose); }
void CompareFuzzy(benchmark::State& state) { CompareWith(state, TCompareFlags::Fuzzy); }

// Looks for the query inside the name instead of comparing the two as wholes, with the same flag
// as CompareLoose, so the two differ only in the operation.
void FindLoose(benchmark::State& state) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        for (const auto& [name, query] : pairs) benchmark::DoNotOptimize(name.Find(query, TCompareFlags::Loose));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * pairs.size()));
}

void GradeMatch(benchmark::State& state) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        for (const auto& [name, query] : pairs) benchmark::DoNotOptimize(MatchQuality(name, query));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * pairs.size()));
}

// Tries each of the 5 names against each of the 4 patterns, so matches and mismatches are both in
// the figure. The strings are made before the loop and only the matching is timed.
void WildMatchLayers(benchmark::State& state) {
    const String names[] = {String("roads/major/motorway"), String("roads/minor"), String("water/river"),
                            String("landuse/forest"), String("poi/restaurant")};
    const String patterns[] = {String("roads/"), String("*/river"), String("poi/re*ant"), String("land?se/*")};
    for (auto _ : state) {
        for (const String& n : names)
            for (const String& p : patterns) benchmark::DoNotOptimize(n.WildMatchPath(p));
    }
    // 20 is 5 names times 4 patterns, written as a number. It has to change along with either
    // array, or the items per second will be wrong.
    state.SetItemsProcessed(int64_t(state.iterations() * 20));
}

BENCHMARK(CompareExact);
BENCHMARK(CompareFold);
BENCHMARK(CompareLoose);
BENCHMARK(CompareFuzzy);
BENCHMARK(FindLoose);
BENCHMARK(GradeMatch);
BENCHMARK(WildMatchLayers);

}  // namespace
