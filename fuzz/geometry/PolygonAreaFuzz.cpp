// Rings of any shape (crossing, touching, repeated, turning back, of one or two points) on
// grids from one map unit to the whole int32 range go through the valid even-odd area and the
// union of polygons. Both end in a result: the arrangement's faces always fit together
// (Result 17 would say they did not), every ring made has at least three points and every
// made polygon starts with an outer ring.
#include <cstdlib>

#include "base/Result.h"
#include "geometry/Path.h"
#include "geometry/arrangement/PolygonArea.h"

using namespace OrvalisCore;

namespace {

struct TReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in{data, size};
    // The grid: 1, 3 or 1,024 map units, or 2^24 (points reaching the ends of the int32 range).
    static const int64_t kSteps[] = {1, 3, 1024, int64_t(1) << 24};
    const int64_t step = kSteps[in.Byte() & 3];
    Outline outline;
    std::vector<size_t> starts;
    while (in.More() && outline.ContourCount() < 64) {
        const uint8_t head = in.Byte();
        if (head & 0x80 || starts.empty()) starts.push_back(outline.ContourCount());
        Contour& ring = outline.AppendContour();
        for (int i = 0, n = 1 + (head & 15); i < n; ++i) {
            const int64_t x = (int64_t(in.Byte()) - 128) * step;
            const int64_t y = (int64_t(in.Byte()) - 128) * step;
            ring.AppendPoint(OutlinePoint(int32_t(x), int32_t(y)));
        }
        ring.SetClosed(true);
    }
    try {
        const TAreaRings rings = EvenOddAreaRings(outline);
        for (const TAreaRing& ring : rings.rings)
            if (ring.contour.PointCount() < 3 || (!ring.outer && !ring.holes.empty())) abort();
        // The union's rings come last, after the rings of the polygons kept as given.
        const size_t made = starts.size() > 1 ? UnitePolygons(outline, starts) : 0;
        if (made != 0) {
            const size_t first = outline.ContourCount() - made;
            if (made > outline.ContourCount() || outline.Contour(first).Area() <= 0) abort();
            for (size_t k = first; k < outline.ContourCount(); ++k)
                if (outline.Contour(k).PointCount() < 3) abort();
        }
    } catch (const Result&) {
        abort();
    }
    return 0;
}
