// Style-sheet values on arbitrary input. The first byte picks what is read; every kind
// returns or throws one of its Result codes, never anything else.
//
// Dimensions: bytes 1 to 3 pick the map's scale, pixels per metre and pixel size from
// values that include 0, negatives, NaN and infinities, byte 4 the flags and the label
// font size; every further byte is one UTF-16 code unit of the dimension text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "StubMapView.h"
#include "base/Result.h"
#include "base/String.h"
#include "style/StyleSheetUnits.h"

using namespace OrvalisCore;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMapValues[] = {1,     10, 100,  10000, 1e6,    2.5,  0.175, 1e-300,
                                 1e300, 0,  -0.0, -1,    -1e300, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};

double MapValue(uint8_t byte) { return kMapValues[byte % std::size(kMapValues)]; }

void FuzzDimension(const uint8_t* data, size_t size) {
    if (size < 5) return;
    OrvalisTest::TStubMapView map;
    map.scaleDenominator = MapValue(data[1]);
    map.pixelsPerMeter = MapValue(data[2]);
    map.pixelSize = MapValue(data[3]);
    const TStyleSheetUnitConverter units(map);
    Svg::TDimensionParam param = units.BaseDimensionParam();
    const uint8_t flags = data[4];
    param.clampListAllowed = flags & 1;
    if (flags & 2) {
        param.minimum = 0;
        param.maximum = 32767;
    }
    if (flags & 4) SetLabelFontSize(param, flags >> 3);
    const std::u16string units16(data + 5, data + size);
    try {
        const double v = Svg::ParseDimension(param, Text(units16));
        if (!(v >= param.minimum && v <= param.maximum)) __builtin_trap();
    } catch (const Result& r) {
        const uint32_t code = r.Code();
        if (code != ErrorCode::Corrupt && code != ErrorCode::DivideByZero && code != StyleSheetError) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr uint8_t kKinds = 1;
    switch (data[0] % kKinds) {
        case 0:
            FuzzDimension(data, size);
            break;
    }
    return 0;
}
