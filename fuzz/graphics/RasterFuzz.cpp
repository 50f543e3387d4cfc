// Outline records read from arbitrary bytes after one byte of settings (which clip, and
// the engine's 64 KB cell buffer or a 1 KB one that makes bands split and overflow), filled
// by the scanline rasterizer into a small raster. Every span must lie inside the clip,
// sorted and apart, rows in order, coverage 1..255; the only exception allowed is the
// overflow of a band of one row.
#include <cstdlib>
#include <memory>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "geometry/Path.h"
#include "graphics/ScanlineRasterizer.h"

using namespace OrvalisCore;

namespace {

class TCheckingRaster final : public MRaster {
public:
    explicit TCheckingRaster(const Rect& clip) : iClip(clip) {}
    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        if (count < 1 || count > TScanlineRasterizer::kMaxSpans || y < iLastY || y < iClip.minY || y >= iClip.maxY)
            abort();
        iLastY = y;
        int64_t end = INT64_MIN;
        for (int32_t i = 0; i < count; ++i) {
            const TRasterSpan& s = spans[i];
            if (s.x < end || s.x < iClip.minX || s.length <= 0 || int64_t(s.x) + s.length > iClip.maxX ||
                s.coverage < 1 || s.coverage > 255)
                abort();
            end = int64_t(s.x) + s.length;
        }
    }
    const Rect* ClipRect() override { return &iClip; }

private:
    Rect iClip;
    int32_t iLastY = INT32_MIN;
};

struct alignas(16) TBuffer {
    uint8_t bytes[65536];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0];
    MemoryInputStream in(data + 1, size - 1);
    DataInputStream reader(in);
    Outline outline;
    try {
        outline = Outline(reader);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::EndOfData && r.Code() != ErrorCode::Corrupt) abort();
        return 0;
    }

    static const Rect clips[] = {{0, 0, 64, 48}, {-40, -40, 24, 8}, {-1000, 200, -960, 260}, {5, 5, 6, 300}};
    static auto buffer = std::make_unique<TBuffer>();
    TScanlineRasterizer rasterizer(buffer->bytes, settings & 4 ? 1024 : sizeof buffer->bytes);
    TCheckingRaster raster(clips[settings & 3]);
    try {
        rasterizer.Render(outline, raster);
    } catch (int code) {
        if (code != TScanlineRasterizer::kOverflow) abort();
    }
    return 0;
}
