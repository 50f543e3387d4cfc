// SVG path data and point lists on arbitrary text: each returns or throws Result 10, and
// every contour it appends has at least two points. The first byte picks the parser and
// the scale; every further byte is one UTF-16 code unit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "style/svg/PathData.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t selector = data[0];
    const std::u16string units(data + 1, data + size);
    const Text text(units);
    try {
        if (selector & 1) {
            Contour contour;
            Svg::ParsePoints(contour, text);
            if (contour.PointCount() > units.size()) __builtin_trap();
        } else {
            static const double scales[] = {64, 1, 0.25, 640, -64, 0, 1e6, 64 * 3.5};
            Outline outline;
            Svg::ParsePathData(outline, text, scales[(selector >> 1) & 7]);
            for (const Contour& c : outline.Contours()) {
                if (c.PointCount() < 2) __builtin_trap();
            }
        }
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt) __builtin_trap();
    }
    return 0;
}
