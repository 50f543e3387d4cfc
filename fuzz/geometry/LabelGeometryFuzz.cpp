// Polygons and lines made from arbitrary bytes, at every scale up to the ends of the int32
// range, go through envelopes and strokes, path walks, flat paths, interior label places
// and interior label paths: each ends in a result or a Result, never a crash or a hang.
// Inputs are bounded so that a sanitized engine runs a thousand or more a second: at most
// 16 points (every branch of the code needs only a few); paths with curves kept within
// +-1024 units, since the stroker cuts a curve into pieces about a pen's width long (up to
// tens of thousands of them for a curve across the int32 range); label scans over a clip
// of 256 lines, and skeleton masks of at most 200 by 26 or 34 by 150 pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Result.h"
#include "geometry/FastPath.h"
#include "geometry/FlatPath.h"
#include "geometry/MaskFill.h"
#include "geometry/Stroke.h"
#include "geometry/Path.h"
#include "geometry/PathWalker.h"
#include "graphics/DrawingResources.h"
#include "graphics/MonoBitmapGraphicsContext.h"
#include "graphics/ScanlineRasterizer.h"

using namespace OrvalisCore;

namespace {

template <class F>
void Try(F f) {
    try {
        f();
    } catch (const Result&) {
    }
}

// The working memory of one drawing thread, made once as an engine's is, instead of 64 KiB
// made and cleared for each mask.
class TResources final : public MDrawingResources {
public:
    uint8_t* CellPool() override { return iCellPool.data(); }
    TScanlineRasterizer& Rasterizer() override { return iRasterizer; }
    CEnvelope& ScratchEnvelope() override { return iEnvelope; }

private:
    alignas(16) std::array<uint8_t, kCellPoolSize> iCellPool{};
    TScanlineRasterizer iRasterizer{iCellPool.data(), kCellPoolSize};
    CEnvelope iEnvelope;
};

}  // namespace

// The skeleton's masks are filled by the drawing library's monochrome context with one
// set of working memory, as the engine installs it with its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const auto resources = std::make_shared<TResources>();
    InstallMaskFill([](const std::shared_ptr<CEngine>&, const MPath& path, uint8_t* pixels, int32_t w, int32_t h) {
        FillMonoMask(resources, path, pixels, w, h);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    // Lines: 16-bit values shifted up to the int32 ends. Curves: 9-bit values shifted by
    // at most 2.
    const bool curves = mode & 64;
    const int shift = curves ? mode & 3 : mode & 31;
    const int drop = curves ? 7 : 0;
    const bool closed = mode & 32;
    data += 1;
    size -= 1;
    Outline path;
    Contour& contour = path.AppendContour();
    for (size_t i = 0; i + 4 <= size && contour.PointCount() < 16; i += 4) {
        int16_t x, y;
        std::memcpy(&x, data + i, 2);
        std::memcpy(&y, data + i + 2, 2);
        const int64_t scale = int64_t(1) << shift;
        auto coord = [&](int16_t v) { return int32_t(std::clamp<int64_t>((v >> drop) * scale, INT32_MIN, INT32_MAX)); };
        contour.AppendPoint(OutlinePoint(coord(x), coord(y), (x & 3) == 3 && curves ? PointType::Quadratic : 0));
    }
    contour.SetClosed(closed);
    const double distance = double((mode >> 6) + 1) * 37.5;

    Try([&] { path.Envelope(distance); });
    Try([&] { path.Envelope(-distance); });
    Try([&] {
        CEnvelope envelope;
        TStroke pen;
        pen.width = distance / 16;
        pen.lineCap = mode % 3;
        const Rect clip(-100000, -100000, 100000, 100000);
        envelope.Stroke(path, pen, (mode & 128) ? &clip : nullptr);
    });
    Try([&] {
        // Pens of every join and cap, widths up to where the sides leave int32, over
        // curves made of the same points typed as cubic controls too.
        CEnvelope envelope;
        TStroke pen;
        pen.width = std::ldexp(double((mode & 7) + 1), shift - 6);
        // A pen thinner than 5/64 pixel halves every curve to the depth of the stroker's
        // stack (2^17 pieces); the stroker's own tests cover it.
        if (curves) pen.width = std::max(pen.width, 2.0);
        pen.lineCap = (mode >> 3) % 3;
        pen.lineJoin = (mode >> 5) % 3;
        pen.miterLimit = (mode & 7) * 0.75;
        envelope.Stroke(path, pen, nullptr);
        Outline curved = path;
        Contour& c = curved.AppendContour();
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            OutlinePoint p = contour.Point(i);
            p.type = curves && (p.x & 12) == 12 ? PointType::Cubic : p.type;
            c.AppendPoint(p);
        }
        envelope.Stroke(curved, pen, nullptr);
    });
    Try([&] {
        TPathWalker walker(path);
        walker.Forward(distance * 10);
        walker.MoveToNearestPoint(PointFP(0, 0));
        walker.Forward(1e12);
        walker.NextContour();
    });
    Try([&] {
        TFlatPath flat(path, mode & 7, 0.5, nullptr);
        flat.PointAtDistance(flat.TotalLength() / 2);
        flat.Section(flat.TotalLength() / 4, flat.TotalLength() / 2);
        flat.ChordAt(flat.TotalLength() / 3, 10);
    });
    Try([&] {
        // The search scans one line per 64 units of the clip's height: 256 lines.
        const Rect clip(-(1 << 13), -(1 << 13), 1 << 13, 1 << 13);
        path.FindInteriorLabelPositions(nullptr, 640, 1, 1, PointFP(0, 1), nullptr, &clip);
        path.FindInteriorLabelPositions(nullptr, 640, 2, 1, PointFP(0.6, 0.8), nullptr, &clip);
    });
    Try([&] {
        // The skeleton's mask takes the size of the clipped polygon, scaled down to at
        // most 200 by 150 pixels: a window around the first point, long in one direction
        // (scaled down) and short in the other, keeps it to a few thousand pixels wherever
        // the polygon lies, the ends of the int32 range included.
        const int64_t unit = mode & 8 ? 64 : 1;
        const int64_t wide = (mode & 1 ? 160 : 16) * unit, high = (mode & 1 ? 12 : 120) * unit;
        const Point first = contour.PointCount() ? contour.Point(0).ToPoint() : Point();
        auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const Rect window(at(first.x - wide), at(first.y - high), at(first.x + wide), at(first.y + high));
        std::pair<Point, Point> ends;
        contour.FindInteriorLabelPath(nullptr, window, mode & 8, ends, mode & 16);
    });
    Try([&] { path.SmoothCorners(); });
    return 0;
}
