// Style building from arbitrary variables and one sheet. The input is a flag byte, then
// variables as lines "name=value" up to the first zero byte, then the sheet. The style is
// built with check through the map; every failure must be a Result, an XML code must carry
// the place its report gives, and variables must never change a sheet's structure: the
// same sheet with every value replaced by "0" fails with the same parser error, or builds
// as many layers. Then the map draws its 64 x 64 view with the style and finds what lies
// around a point of it: a failed drawing leaves the map usable, and a point whose position
// in 1/64 pixel leaves int32 gives Result 15.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;

namespace {

std::unique_ptr<CMap> FreshMap() {
    static const auto engine = std::make_shared<CEngine>();
    static const auto dataSet = [] {
        auto set = std::make_shared<CMapDataBaseArray>();
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        uint64_t id = 0;
        const Outline land(Rect(3200000, 160000000, 3520000, 160320000));
        db->InsertMapObject(2, Text(u"land"), land, Text(u""), FeatureInfo(), id, true);
        db->InsertMapObject(1, Text(u"road"), land, Text(u"name=Main\0_color=red"), FeatureInfo(), id, true);
        set->Add(std::move(db));
        return set;
    }();
    return std::make_unique<CMap>(engine, dataSet, 64, 64);
}

// The code a call throws, 0 when it returns.
template <typename F>
uint32_t CodeOf(F&& f) {
    try {
        f();
    } catch (const Result& result) {
        return result.Code();
    }
    return 0;
}

// Draws the view twice, the second time without objects or labels after the first failed:
// the map must still draw; then finds around a point of the view and far outside int32.
void DrawAndFind(CMap& map, uint8_t flags) {
    C32BitColorBitmapGraphicsContext target(map.Engine(), 64, 64);
    CMapDrawParam param;
    param.drawLabels = flags & 8;
    param.backgroundWithinViewLimits = flags & 16;
    param.threeDimensional = flags & 32;
    const uint32_t code = CodeOf([&] { map.Draw(target, param, 0); });
    if (code != 0 && map.BuiltStyle()) {
        CMapDrawParam plain;
        plain.drawObjects = false;
        plain.drawLabels = false;
        if (CodeOf([&] { map.DrawWithParam(target, plain); }) != 0) std::abort();
    }
    CodeOf([&] { map.FindInDisplay(Point(flags & 63, flags >> 2), flags >> 4, 8); });
    if (CodeOf([&] { map.FindInDisplay(Point(INT32_MAX / 64 + 1 + (flags & 7), 0), 1, 8); }) !=
        ErrorCode::InvalidArgument)
        std::abort();
}

bool IsXmlCode(uint32_t code) { return code >= ErrorCode::XmlFirst && code <= ErrorCode::XmlLast; }

struct Outcome {
    uint32_t code = 0;
    size_t layers = 0;
};

Outcome Build(CMap& map, const VariableDictionary& variables, const StyleSheetData& sheet) {
    const std::vector<StyleSheetData> sheets{sheet};
    Outcome outcome;
    TStyleSheetErrorReport report;
    try {
        map.SetStyleSheets(&sheets, &variables, nullptr, &report);
        outcome.layers = map.SharedMapStyle()->layers.size();
    } catch (const Result& result) {
        outcome.code = result.Code();
        if (IsXmlCode(outcome.code) && (outcome.code & 0xFFFFFF) != ((uint32_t(report.columnNumber) & 0xFF) << 16 |
                                                                     (uint32_t(report.lineNumber) & 0xFFFF)))
            std::abort();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const char* end = static_cast<const char*>(std::memchr(text, 0, length));
    const size_t variablesLength = end ? size_t(end - text) : length;
    const std::string sheetText = end ? std::string(end + 1, text + length) : std::string();

    VariableDictionary variables, zeros;
    for (size_t start = 0; start < variablesLength;) {
        const char* line = text + start;
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', variablesLength - start));
        const size_t lineLength = lineEnd ? size_t(lineEnd - line) : variablesLength - start;
        const std::string entry(line, lineLength);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            const String name(entry.substr(0, equals).c_str());
            variables.SetVariable(name, String(entry.substr(equals + 1).c_str()));
            if (variables.Find(name)) zeros.SetVariable(name, Text(u"0"));
        }
        start += lineLength + 1;
    }
    if (sheetText.empty()) return 0;
    const StyleSheetData sheet = StyleSheetData::FromText(sheetText.data(), sheetText.size());

    std::unique_ptr<CMap> map = FreshMap();
    try {
        map->SetNightMode(flags & 1);
        if (flags & 2) map->SetScaleDenominator(5000.0 * (1 + (flags >> 4)));
        if (flags & 4) map->SetStyleScale(1000.0 * (flags >> 3));
    } catch (const Result&) {
    }
    const Outcome withVariables = Build(*map, variables, sheet);
    const Outcome withZeros = Build(*map, zeros, sheet);
    const bool parserOnly = (!IsXmlCode(withVariables.code) || (withVariables.code >> 24) != 0x10) &&
                            (!IsXmlCode(withZeros.code) || (withZeros.code >> 24) != 0x10);
    // Only a parser's error or success is fixed by the structure; the reader's own
    // rejections depend on values and end the reading early.
    if (parserOnly && (IsXmlCode(withVariables.code) || withVariables.code == 0) &&
        (IsXmlCode(withZeros.code) || withZeros.code == 0)) {
        if (withVariables.code != withZeros.code) std::abort();
        if (withVariables.code == 0 && withVariables.layers != withZeros.layers) std::abort();
    }
    // A style for another scale leaves the map usable.
    try {
        map->GetMapStyleForScale(nullptr, 12345, 0);
    } catch (const Result&) {
    }
    DrawAndFind(*map, flags);
    return 0;
}
