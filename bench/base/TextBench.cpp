// Label-sized texts through the in-place text operations: display order, case,
// abbreviation and transliteration.
#include <benchmark/benchmark.h>

#include "base/Abbreviation.h"
#include "base/AbbreviationTables.h"
#include "base/Bidi.h"
#include "base/String.h"
#include "base/TextCase.h"

using namespace OrvalisCore;

namespace {

const char16_t* const kLatin = u"Avenue des Champs-Élysées 12";
// Right-to-left letters followed by digits and Latin words, so one text holds runs of both
// directions, unlike kLatin.
const char16_t* const kHebrew = u"\u05E8\u05D7\u05D5\u05D1 \u05D4\u05E8\u05E6\u05DC 12, Tel Aviv";
const char16_t* const kArabic = u"\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u064A\u0635\u0644 12";

// The operation changes its string in place, so each round first copies the source back into work.
// Without the copy, the second round would start from text that is already reordered. The copy is
// inside the timed loop and is part of the figure; the other benchmarks below work the same way.
void ReorderBidi(benchmark::State& state, const char16_t* text) {
    String source(text);
    String work;
    for (auto _ : state) {
        work = source;
        work.ReorderBidi(0, nullptr, true, false);
        benchmark::DoNotOptimize(work.Data());
    }
}
BENCHMARK_CAPTURE(ReorderBidi, Latin, kLatin);
BENCHMARK_CAPTURE(ReorderBidi, Hebrew, kHebrew);
BENCHMARK_CAPTURE(ReorderBidi, Arabic, kArabic);

void SetCase(benchmark::State& state, TextCase textCase) {
    // Static, so the word list is loaded once and shared by the Upper and Title runs. The
    // dictionary is needed only to make the loading call and goes away when the lambda returns.
    static TTitleCaseWords words = [] {
        TAbbreviationDictionary dictionary;
        TTitleCaseWords w;
        LoadBuiltInAbbreviations(dictionary, w);
        return w;
    }();
    String source(u"the house of the rising sun, straße");
    String work;
    for (auto _ : state) {
        work = source;
        work.SetCase(textCase, &words);
        benchmark::DoNotOptimize(work.Data());
    }
}
BENCHMARK_CAPTURE(SetCase, Upper, TextCase::Upper);
BENCHMARK_CAPTURE(SetCase, Title, TextCase::Title);

// The argument, 0 or 1, becomes the boolean passed to the operation. The tables are loaded again
// on each call of this function, but ahead of the loop, so loading stays out of the time.
void Abbreviate(benchmark::State& state) {
    TAbbreviationDictionary dictionary;
    TTitleCaseWords words;
    LoadBuiltInAbbreviations(dictionary, words);
    String source(u"North Oxford Street Hauptstraße");
    String work;
    for (auto _ : state) {
        work = source;
        work.Abbreviate(dictionary, state.range(0) != 0);
        benchmark::DoNotOptimize(work.Data());
    }
}
BENCHMARK(Abbreviate)->Arg(0)->Arg(1);

void Transliterate(benchmark::State& state) {
    // Greek and Cyrillic words in one text, with digits that belong to neither script.
    String source(u"Λεωφόρος Αθηνών, улица Щорса 12");
    String work;
    for (auto _ : state) {
        work = source;
        work.Transliterate(nullptr, nullptr);
        benchmark::DoNotOptimize(work.Data());
    }
}
BENCHMARK(Transliterate);

}  // namespace
