// Style sheets read into a map style beside a bare Expat parse of the same bytes (element
// callbacks that do nothing), and a sheet of 1,000 macro calls beside its written-out form.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

#include "StubMapView.h"
#include "base/InputStream.h"
#include "style/MapStyle.h"
#include "style/StyleSheetHandler.h"

using namespace OrvalisCore;

namespace {

// About 250 bytes a layer: line, label and a condition with its own line.
std::string Layer(int i) {
    // Every third layer from 0 on is a road, and the condition's type runs from 0 to 6: layer 9
    // gets road "yes" and Type == 2, layer 10 "no" and Type == 3.
    const std::string n = std::to_string(i);
    return "<layer name=\"layer" + n + "\" road=\"" + (i % 3 ? "no" : "yes") +
           "\">\n  <line width=\"5\" fill=\"#ffffff\" border=\"#888888\" borderWidth=\"1\"/>\n"
           "  <label font-size=\"12\" color=\"#222222\" labelFormat=\"name\"/>\n"
           "  <condition exp=\"Type == " + std::to_string(i % 7) + "\"><line width=\"7\" fill=\"#ffcc00\"/></condition>\n"
           "</layer>\n";
}

std::string LargeSheet() {
    std::string sheet = "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet background=\"#e0e8f0\">\n";
    // The size is tested before each append, so the sheet passes 204,800 bytes by less than one
    // layer, plus the closing tag.
    for (int i = 0; sheet.size() < 200 * 1024; ++i) sheet += Layer(i);
    return sheet + "</OrvalisStyleSheet>\n";
}

// The same 1,000 layers through one macro with parameters, or written out.
std::string MacroSheet(bool written) {
    std::string sheet = "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>\n";
    // Names between tildes are the macro's parameters; each call below gives them as attributes of
    // the same names.
    if (!written)
        sheet += "<defs><macro id=\"road\"><layer name=\"~name~\"><line width=\"~width~\" fill=\"#ffffff\"/>"
                 "<condition exp=\"Type == ~type~\"><line width=\"7\"/></condition></layer></macro></defs>\n";
    for (int i = 0; i < 1000; ++i) {
        // Both forms take the same values, so they describe the same layers: i = 10 gives road10,
        // width 2 and type 3.
        const std::string name = "road" + std::to_string(i), width = std::to_string(1 + i % 9),
                          type = std::to_string(i % 7);
        if (written)
            sheet += "<layer name=\"" + name + "\"><line width=\"" + width + "\" fill=\"#ffffff\"/>"
                     "<condition exp=\"Type == " + type + "\"><line width=\"7\"/></condition></layer>\n";
        else
            sheet += "<macro ref=\"road\" name=\"" + name + "\" width=\"" + width + "\" type=\"" + type + "\"/>\n";
    }
    return sheet + "</OrvalisStyleSheet>\n";
}

// The caller builds the sheet beforehand, so only reading is timed. The stub map is shared by all
// passes.
void ReadIntoStyle(benchmark::State& state, const std::string& sheet) {
    OrvalisTest::TStubMapView map;
    for (auto _ : state) {
        // A new style for each pass keeps layers from piling up; making and destroying it is part
        // of the time.
        CMapStyle style;
        MemoryInputStream stream(sheet.data(), sheet.size());
        ReadStyleSheet(map, style, stream, {});
        benchmark::DoNotOptimize(style.layers.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.size()));
}

// Registered although empty, so that Expat still prepares names and attributes and makes the
// calls.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}

void BM_StyleSheet200K(benchmark::State& state) { ReadIntoStyle(state, LargeSheet()); }

void BM_ExpatOnly200K(benchmark::State& state) {
    const std::string sheet = LargeSheet();
    for (auto _ : state) {
        // A parser that has finished a document can't take another without a reset, so each pass
        // makes its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        // The last argument marks this buffer as the final one, so an unclosed element is an error
        // too.
        const auto status = XML_Parse(parser, sheet.data(), int(sheet.size()), 1);
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK) state.SkipWithError("not well-formed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.size()));
}

// Compare this pair by time, not by bytes per second: the written-out sheet is the longer one.
void BM_StyleSheet1000MacroCalls(benchmark::State& state) { ReadIntoStyle(state, MacroSheet(false)); }
void BM_StyleSheet1000WrittenOut(benchmark::State& state) { ReadIntoStyle(state, MacroSheet(true)); }

}  // namespace

BENCHMARK(BM_StyleSheet200K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatOnly200K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleSheet1000MacroCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleSheet1000WrittenOut)->Unit(benchmark::kMillisecond);
