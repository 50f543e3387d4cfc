// A configuration of 10,000 abbreviations read into the engine, beside a bare Expat parse
// of the same bytes (element callbacks that do nothing).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "base/InputStream.h"
#include "engine/Engine.h"

using namespace OrvalisCore;

namespace {

// The type cycles with i: entry 0 has none, 1 is "start", 2 is "end", 3 has none again. That makes
// 3,334 entries without a type and 3,333 of each other kind.
std::string TenThousandAbbreviations() {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvalisConfig>\n<abbreviations clear=\"yes\">\n";
    for (int i = 0; i < 10000; i++)
        document += "  <abbrev long=\"Longword" + std::to_string(i) + "\" short=\"Lw" + std::to_string(i) + "\"" +
                    (i % 3 == 1   ? " type=\"start\""
                     : i % 3 == 2 ? " type=\"end\""
                                  : "") +
                    "/>\n";
    return document + "</abbreviations>\n</OrvalisConfig>\n";
}

void BM_Config10000Abbreviations(benchmark::State& state) {
    const std::string document = TenThousandAbbreviations();
    // One engine serves all rounds, so creating it is not timed. The stream is made anew in each
    // round because reading uses it up.
    CEngine engine;
    for (auto _ : state) {
        MemoryInputStream stream(document.data(), document.size());
        engine.LoadConfig(stream);  // clear="yes" starts each round afresh
        benchmark::DoNotOptimize(engine.AbbreviationDictionary().words.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// Empty, but still registered, so Expat makes its call for each element start and end. What the
// engine's benchmark takes beyond this is mostly its own work.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}

void BM_ExpatOnly10000Abbreviations(benchmark::State& state) {
    const std::string document = TenThousandAbbreviations();
    for (auto _ : state) {
        // A parser reads one document, so each round creates and frees its own, and that cost is
        // timed.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        // The final 1 marks this as the last piece of input, so an element left open is reported
        // as an error.
        const auto status = XML_Parse(parser, document.data(), int(document.size()), 1);
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK) state.SkipWithError("not well-formed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

}  // namespace

BENCHMARK(BM_Config10000Abbreviations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatOnly10000Abbreviations)->Unit(benchmark::kMillisecond);
