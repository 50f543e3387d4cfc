// Map objects: condition tests as map readers and queries run them for every object
// (quick forms against the same condition run as a program), copies and descriptions.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/String.h"
#include "mapdata/ExpressionParser.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"

using namespace OrvalisCore;

namespace {

// Times condition tests, copying and describing on one fixed object built by Town. QuickForm and
// Program pick a condition by the benchmark argument and show its text as the label, so rows with
// equal arguments can be set side by side. Conditions are parsed and the object is built before
// the timed loop, which leaves only the repeated work in the figures.
const char16_t* const kConditions[] = {u"@ == 2", u"@feature_type in {'cit','tow','vil'}", u"Type in [1, 5]",
                                       u"(@feature_type & 3) == 1", u"RoadType in {1, 2, 3, 4, 5, 6, 7}"};

std::unique_ptr<CBasicMapObject> Town() {
    auto o = std::make_unique<CBasicMapObject>(std::make_shared<String>("place/town"), MapObjectType::Polygon);
    o->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('v', 'i', 'l'), 3));
    // The length is given because the text holds null characters between attributes: 15 + 1 + 22 +
    // 1 + 15 = 54. Change it with the text.
    o->SetStringAttributes(String(u"Little Whinging\0name:de=Klein Whinging\0population=4000", 54));
    auto& c = o->AppendContour();
    c.SetClosed(true);
    for (int i = 0; i < 100; ++i) c.AppendPoint(OutlinePoint(i * 37 % 1000, i * i % 997));
    return o;
}

void QuickForm(benchmark::State& state) {
    const char16_t* condition = kConditions[state.range(0)];
    state.SetLabel(String(condition).ToUtf8());
    CMapAttributeTest test;
    test.SetCondition(Text(condition));
    // Stops the run with an error, so that a condition without a quick form is not timed under
    // this name.
    if (test.Kind() == CMapAttributeTest::QuickKind::None) state.SkipWithError("no quick form");
    auto town = Town();
    for (auto _ : state) benchmark::DoNotOptimize(test.Matches(*town));
    state.counters["tests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same conditions run as programs reading every variable by name.
void Program(benchmark::State& state) {
    const char16_t* condition = kConditions[state.range(0)];
    state.SetLabel(String(condition).ToUtf8());
    TExpressionProgram program;
    CompileExpression(Text(condition), program, nullptr);
    auto town = Town();
    for (auto _ : state) {
        // Built anew in each iteration, so its construction counts as part of the program's time.
        CMapObjectDictionary dictionary(*town);
        benchmark::DoNotOptimize(ProgramIsTrue(&dictionary, program));
    }
    state.counters["tests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ConditionOverAttributes(benchmark::State& state) {
    CMapAttributeTest test;
    test.SetCondition(Text(u"@feature_type in {'cit','tow','vil'} and population > 1000"));
    auto town = Town();
    for (auto _ : state) benchmark::DoNotOptimize(test.Matches(*town));
    state.counters["tests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Copy(benchmark::State& state) {
    auto town = Town();
    Result error;
    for (auto _ : state) benchmark::DoNotOptimize(town->Copy(error));
}

void Describe(benchmark::State& state) {
    auto town = Town();
    for (auto _ : state) benchmark::DoNotOptimize(town->Describe());
}

}  // namespace

// The range includes both ends, 0 to 4, matching the five entries of kConditions; a new condition
// needs a higher end here and for Program.
BENCHMARK(QuickForm)->DenseRange(0, 4);
BENCHMARK(Program)->DenseRange(0, 4);
BENCHMARK(ConditionOverAttributes);
BENCHMARK(Copy);
BENCHMARK(Describe);
