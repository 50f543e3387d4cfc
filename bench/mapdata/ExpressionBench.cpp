// Conditions on map objects: compiled programs run over an object's attributes, the
// short numeric tests that read no attribute (which must allocate nothing), direct
// evaluation and compiling. Reports evaluations per second and heap allocations per
// evaluation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "mapdata/ExpressionParser.h"
#include "mapdata/FeatureInfo.h"

using namespace OrvalisCore;

// Every allocation of the program is counted. (GCC sees the replaced operators inlined
// and takes malloc and free as a mismatch with new.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<uint64_t> gAllocations{0};
}

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// The variables of one map object, as conditions read them: '@' properties, the
// sub-type, and string attributes of the label-and-attributes text.
class TObjectDictionary : public MVariableDictionary {
public:
    TObjectDictionary(int32_t type, FeatureInfo info, const MString& attributes)
        : iType(type), iInfo(info), iAttributes(attributes) {}

    bool FindById(int32_t id, TExpressionValue& value, const int64_t*, size_t) const override {
        if (id == 0)
            value = TExpressionValue(double(iInfo.Type()));
        else if (id == 1)
            value = TExpressionValue(double(iInfo.SubType()));
        else
            return false;
        return true;
    }

    bool FindByName(const MString& name, TExpressionValue& value, const int64_t*, size_t) const override {
        std::u16string_view n = name.View();
        if (n == u"@" || n == u"@type") return Number(iType, value);
        if (n == u"@feature_type") return Number(iInfo.Type(), value);
        if (n == u"@sub_type" || n == u"Type") return Number(iInfo.SubType(), value);
        if (n.empty() || n[0] == u'@') return false;
        Text attribute = Attribute(n);
        if (attribute.IsEmpty()) return false;
        value = TExpressionValue(attribute, false);
        return true;
    }

private:
    static bool Number(double number, TExpressionValue& value) {
        value = TExpressionValue(number);
        return true;
    }
    // The value of key among the items that follow the label, each after a zero unit.
    Text Attribute(std::u16string_view key) const {
        std::u16string_view s = iAttributes.View();
        size_t item = s.find(u'\0');
        while (item != std::u16string_view::npos) {
            size_t end = s.find(u'\0', item + 1);
            std::u16string_view entry = s.substr(item + 1, end == s.npos ? s.npos : end - item - 1);
            if (entry.size() > key.size() && entry[key.size()] == u'=' && entry.substr(0, key.size()) == key)
                return Text(entry.data() + key.size() + 1, entry.size() - key.size() - 1);
            item = end;
        }
        return Text();
    }

    int32_t iType;
    FeatureInfo iInfo;
    Text iAttributes;
};

const String& Attributes() {
    static const String attributes(
        std::u16string_view(u"London\0name:fr=Londres\0population=8799800\0wikidata=Q84\0place=city\0capital=yes", 78));
    return attributes;
}

TExpressionProgram Compiled(const char16_t* condition) {
    TExpressionProgram program;
    CompileExpression(Text(condition), program, nullptr);
    return program;
}

void Report(benchmark::State& state, uint64_t allocationsBefore) {
    uint64_t allocations = gAllocations.load() - allocationsBefore;
    state.counters["evaluations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations/evaluation"] = double(allocations) / double(std::max<int64_t>(state.iterations(), 1));
}

// A condition that reads string attributes: each attribute read makes a text value.
void CompiledConditionOverAttributes(benchmark::State& state) {
    TExpressionProgram program = Compiled(
        u"@feature_type in {'cit','tow','vil'} and name:fr eqw 'Lon*' and population > 1000000 and capital = 'yes'");
    TObjectDictionary dictionary(0, FeatureInfo(FeatureTypeFromLetters('c', 'i', 't')), Attributes());
    if (!ProgramIsTrue(&dictionary, program)) state.SkipWithError("condition failed");
    uint64_t before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(ProgramIsTrue(&dictionary, program));
    Report(state, before);
}

// Short conditions on the object type, feature type and sub-type: no attribute is read,
// and the run allocates nothing.
const char16_t* const kQuickConditions[] = {u"@ == 2", u"@feature_type in {'cit','tow'}", u"Type in [1, 5]",
                                            u"(@feature_type & 3) == 1", u"@feature_type notin {'cit'}"};

void QuickTest(benchmark::State& state) {
    const char16_t* condition = kQuickConditions[state.range(0)];
    state.SetLabel(String(condition).ToUtf8());
    TExpressionProgram program = Compiled(condition);
    TObjectDictionary dictionary(2, FeatureInfo(FeatureTypeFromLetters('t', 'o', 'w'), 3), Attributes());
    uint64_t before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(ProgramIsTrue(&dictionary, program));
    if (gAllocations.load() != before) state.SkipWithError("a quick test allocated");
    Report(state, before);
}

// The same kind of test with the variable read by id, as compiled object conditions do.
void QuickTestById(benchmark::State& state) {
    TExpressionProgram program = Compiled(u"@feature_type in {'cit','tow','vil'}");
    program[0].number = 0;
    TObjectDictionary dictionary(2, FeatureInfo(FeatureTypeFromLetters('v', 'i', 'l')), Attributes());
    uint64_t before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(ProgramIsTrue(&dictionary, program));
    if (gAllocations.load() != before) state.SkipWithError("a quick test allocated");
    Report(state, before);
}

// Parsing and evaluating in one go, as style sheets test their conditions.
void DirectCondition(benchmark::State& state) {
    Text condition(u"@feature_type in {'cit','tow','vil'} and name:fr eqw 'Lon*' and population > 1000000");
    TObjectDictionary dictionary(0, FeatureInfo(FeatureTypeFromLetters('c', 'i', 't')), Attributes());
    uint64_t before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateCondition(&dictionary, condition));
    Report(state, before);
}

void Compile(benchmark::State& state) {
    Text condition(u"@feature_type in {'cit','tow','vil'} and name:fr eqw 'Lon*' and population > 1000000");
    for (auto _ : state) {
        TExpressionProgram program;
        CompileExpression(condition, program, nullptr);
        benchmark::DoNotOptimize(program.data());
    }
    state.counters["compiles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(CompiledConditionOverAttributes);
BENCHMARK(QuickTest)->DenseRange(0, 4);
BENCHMARK(QuickTestById);
BENCHMARK(DirectCondition);
BENCHMARK(Compile);
