// The SVG value parsers on arbitrary text: each returns or throws a Result, opacities stay
// in 0..255, and style-attribute views lie inside the text. The first byte picks the
// parser and the dimension flags; every further byte is one UTF-16 code unit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "style/svg/RampFeetUnitConverter.h"
#include "style/svg/Values.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const std::u16string units(data + 1, data + size);
    const Text text(units);
    try {
        switch (selector & 7) {
        case 0: {
            static const TRampFeetUnitConverter converter;
            Svg::TDimensionParam param;
            param.unitsAllowed = selector & 8;
            param.percentageAllowed = selector & 16;
            param.clampListAllowed = selector & 32;
            param.percentageBase = 300;
            param.pixelsPerPoint = 1.5;
            if (selector & 64) param.converter = &converter;
            const double v = Svg::ParseDimension(param, text);
            if (v < param.minimum || v > param.maximum) __builtin_trap();
            break;
        }
        case 1: {
            const int32_t v = Svg::ParseOpacity(text);
            if (v < 0 || v > 255) __builtin_trap();
            break;
        }
        case 2: {
            std::vector<double> numbers;
            Svg::ParseNumberList(numbers, text);
            if (numbers.size() > text.Length()) __builtin_trap();
            break;
        }
        case 3: {
            std::vector<Text> parts;
            Svg::ParseStyleAttribute(parts, text);
            if (parts.size() % 2 != 0) __builtin_trap();
            for (const Text& part : parts) {
                if (part.Data() < text.Data() || part.Data() + part.Length() > text.Data() + text.Length())
                    __builtin_trap();
            }
            break;
        }
        default: {
            TAffineTransform transform;
            Svg::ParseTransformList(transform, text, 5, 5);
            break;
        }
        }
    } catch (const Result&) {
    }
    return 0;
}
