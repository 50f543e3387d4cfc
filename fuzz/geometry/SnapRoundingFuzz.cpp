// Segments of any kind (crossing, touching, along one another, of no length, many passing
// the same squares) on grids from one map unit to the whole int32 range, with weights from
// -2 to 2, are snap rounded and checked against rounding by brute force: the same hot squares,
// the same pieces with the same summed weights, and no two pieces meeting but at their ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SnapRoundingReference.h"
#include "geometry/arrangement/SnapRounding.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto byte = [&] { return at < size ? data[at++] : uint8_t(0); };
    // The grid: 1, 3 or 1,024 map units, or 2^24 (points reaching the ends of the int32 range).
    static const int64_t kSteps[] = {1, 3, 1024, int64_t(1) << 24};
    const int64_t step = kSteps[byte() & 3];
    std::vector<TSnapSegment> segments;
    std::vector<int32_t> weights;
    while (at < size && segments.size() < 48) {
        const uint8_t head = byte();
        const auto point = [&] {
            const int64_t x = (int64_t(byte()) - 128) * step;
            const int64_t y = (int64_t(byte()) - 128) * step;
            return Point(int32_t(x), int32_t(y));
        };
        const Point a = point();
        const Point b = point();
        // Copies: side by side, a unit apart across their length, or a fan from one end,
        // the other ends a unit apart (which pass the same squares near the first).
        const int copies = 1 + (head >> 4 & 7) * ((head & 0x80) ? 3 : 0);
        const bool fan = head & 0x08;
        const bool steep = std::abs(int64_t(b.y) - a.y) > std::abs(int64_t(b.x) - a.x);
        for (int k = 0; k < copies && segments.size() < 48; ++k) {
            const Point shift = steep ? Point(k, 0) : Point(0, k);
            const Point from = fan ? a : Point(a.x + shift.x, a.y + shift.y);
            segments.push_back({from, Point(b.x + shift.x, b.y + shift.y)});
            weights.push_back(int32_t(head & 3) - 2 + (k & 1));
        }
    }
    const std::string fault = OrvalisTest::RoundedArrangementFault(segments, weights, SnapRound(segments, weights));
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
