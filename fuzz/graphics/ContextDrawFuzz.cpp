// Paths read from arbitrary outline-stream bytes are filled, stroked solid and dashed,
// filled and stroked under a transform, and tested and written as label priorities in a
// small 32-bit colour context: each ends in a result, a Result or the rasterizer's
// overflow, never a crash, an overrun or a hang. The first eight bytes choose the paint,
// the pen, the dash pattern and the transform; the rest is the outline record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/ScanlineRasterizer.h"

using namespace OrvalisCore;

namespace {

template <class F>
void Try(F f) {
    try {
        f();
    } catch (const Result&) {
    } catch (int overflow) {
        if (overflow != TScanlineRasterizer::kOverflow) abort();
    }
}

// Dash elements from a byte: zero, tiny, negative and ordinary lengths.
double Element(uint8_t b) {
    switch (b & 7) {
        case 0: return 0;
        case 1: return 1e-9;
        case 2: return -double(b >> 3);
        default: return double(b >> 3) * 0.5 + 0.25;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const uint8_t* h = data;
    MemoryInputStream in(data + 8, size - 8);
    DataInputStream reader(in);
    Outline path;
    try {
        path = Outline(reader);
    } catch (const Result&) {
        return 0;
    }
    // Enough for every branch; longer paths only cost time.
    if (path.PointCount() > 512 || path.ContourCount() > 64) return 0;

    C32BitColorBitmapGraphicsContext context(nullptr, 24 + (h[0] & 31), 24 + (h[1] & 31));
    context.SetColor(TColor(uint32_t(h[2]) << 24 | 0x3366CC));
    if (h[1] & 128) context.SetClip(Rect(h[3] & 15, h[4] & 15, 40 - (h[3] >> 4), 40 - (h[4] >> 4)));
    TStroke pen;
    pen.width = double(h[5] & 31) * 0.25;
    pen.lineCap = (h[5] >> 5) % 3;
    pen.lineJoin = (h[0] >> 5) % 3;
    pen.miterLimit = double(h[6] & 7);
    context.SetStroke(pen);

    Try([&] { context.FillPath(path); });
    Try([&] { context.WritePathPriority(path, h[3]); });
    Try([&] { context.TestPathOverlap(path, h[4]); });
    // The stroker cuts curves into pieces about a pen's width long (a pen thinner than
    // 5/64 pixel halves them to the depth of its stack), so a curve whose control points
    // lie far out costs minutes however little of it the clip keeps: strokes take curves
    // within +-1024 pixels with pens of at least 2 pixels, lines anywhere with any pen.
    const Rect bounds = path.Bounds();
    auto within = [&](int32_t limit) {
        return bounds.minX > -limit && bounds.minY > -limit && bounds.maxX < limit && bounds.maxY < limit;
    };
    if (path.HasCurves()) {
        if (!within(1 << 16)) return 0;
        pen.width = std::max(pen.width, 2.0);
        context.SetStroke(pen);
    }
    Try([&] { context.StrokePath(path, nullptr, true); });
    pen.dashArray = std::make_shared<DashArray>(DashArray{Element(h[6]), Element(h[7])});
    if (h[7] & 1) std::const_pointer_cast<DashArray>(pen.dashArray)->push_back(Element(h[3]));
    context.SetStroke(pen);
    Try([&] { context.StrokePath(path, nullptr, h[2] & 1); });
    // Under a transform nothing is clipped before stroking: the path is kept small then.
    if (within(1 << 12)) {
        const double k = double((h[4] & 7) + 1) / 4;
        const TAffineTransform t(k, 0.25, -0.25, k, double(h[3]) - 128, double(h[4]) - 128);
        TPaint border;
        border.color = 0xFF0000FF;
        Try([&] { context.FillAndStroke(path, border, &t); });
    }
    return 0;
}
