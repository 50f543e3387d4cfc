// Style-sheet values on arbitrary input. The first byte picks what is read; every kind
// returns or throws one of its Result codes, never anything else.
//
// Dimensions: bytes 1 to 3 pick the map's scale, pixels per metre and pixel size from
// values that include 0, negatives, NaN and infinities, byte 4 the flags and the label
// font size; every further byte is one UTF-16 code unit of the dimension text.
//
// Path icons: bytes 1 to 3 pick the icon's scale, border width and the interval from the
// same values, byte 4 the flags (mirror, reverse, paints, DrawIconsAlongPath's flags);
// the rest is the icon's path text, then after a '|' the line's path text in pixels. The
// icon is drawn at a point and along the line on a 64 x 64 context that is also the
// label layer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "StubMapView.h"
#include "base/Result.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/IconsAlongPath.h"
#include "style/PathIcon.h"
#include "style/StyleSheetUnits.h"
#include "style/svg/PathData.h"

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

// Result codes a path icon may give: malformed path data, coordinates or a border beyond
// int32 and the fixed-point limits, the drawing's own failures.
bool PathIconCode(uint32_t code) {
    return code == ErrorCode::Corrupt || code == ErrorCode::Overflow || code == ErrorCode::InvalidArgument;
}

void FuzzPathIcon(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const double scale = MapValue(data[1]);
    const double borderWidth = MapValue(data[2]);
    const double interval = MapValue(data[3]);
    const uint8_t flags = data[4];
    const std::string rest(data + 5, data + size);
    const size_t bar = rest.find('|');
    const std::string iconText = rest.substr(0, bar);
    const std::string lineText = bar == std::string::npos ? "M 0 0 L 64 64" : rest.substr(bar + 1);
    const TPaint fill{flags & 4 ? 0xFF3300CCu : 0u, nullptr};
    const TPaint border{flags & 8 ? 0xFF663300u : 0u, nullptr};
    C32BitColorBitmapGraphicsContext context(nullptr, 64, 64);
    try {
        CPathIcon icon(String(iconText), scale, fill, border, borderWidth, flags & 1);
        (void)icon.Bounds();
        (void)icon.MaxRadius();
        (void)icon.PathStartOffset();
        icon.Draw(context, {32, 32}, flags & 16 ? 0xFF00FF00u : 0u);
        icon.TestOverlap(context, {20, 40}, flags & 32);
        Outline line;
        Svg::ParsePathData(line, String(lineText), 64);
        const uint32_t code =
            uint32_t(DrawIconsAlongPath(icon, context, &context, line, flags & 2, flags & 0xC0 ? (flags >> 5) & 6 : 0,
                                        interval));
        if (code > 2 && !PathIconCode(code)) __builtin_trap();
    } catch (const Result& r) {
        if (!PathIconCode(r.Code())) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr uint8_t kKinds = 2;
    switch (data[0] % kKinds) {
        case 0:
            FuzzDimension(data, size);
            break;
        case 1:
            FuzzPathIcon(data, size);
            break;
    }
    return 0;
}
