// A style sheet on arbitrary input, read over a stub map into a fresh style with the style
// variables declared as entities and given to if tests. Deep nesting, huge numbers,
// entity bombs and macro amplification must end in a Result code, in bounded time and memory.
#include <cstddef>
#include <cstdint>

#include "StubMapView.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "mapdata/ExpressionValue.h"
#include "style/MapStyle.h"
#include "style/StyleSheetHandler.h"

using namespace OrvalisCore;

namespace {

// scale, zoom and night, as the style building sets them.
class TVariables final : public MVariableDictionary {
public:
    bool FindById(int32_t, TExpressionValue&, const int64_t*, size_t) const override { return false; }
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t*, size_t) const override {
        if (name == "scale")
            value = TExpressionValue(25000.0);
        else if (name == "zoom")
            value = TExpressionValue(14.0);
        else if (name == "night")
            value = TExpressionValue(0.0);
        else
            return false;
        return true;
    }
};

constexpr char kEntities[] = "<!ENTITY scale \"25000\"><!ENTITY zoom \"14\"><!ENTITY night \"0\">";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrvalisTest::TStubMapView map;
    map.scaleDenominator = 25000;
    TVariables variables;
    TStyleSheetOptions options;
    options.variables = &variables;
    options.entityText = kEntities;
    CMapStyle style;
    MemoryInputStream stream(data, size);
    try {
        ReadStyleSheet(map, style, stream, options);
    } catch (const Result&) {
    }
    return 0;
}
