// Contours of arbitrary points (any coordinates and point types, repeated points,
// self-crossings) go through rectangle clipping, the clipped walks, the contour measures
// and sections, clip regions and the boolean operations. Every operation ends, in a
// result or in a Result that the operation documents; clipped points stay at the
// rectangle.
#include <cstdlib>
#include <cstring>

#include "base/Result.h"
#include "geometry/ClipRegion.h"
#include "geometry/ClipToRect.h"
#include "geometry/ContourMeasures.h"
#include "geometry/Path.h"
#include "geometry/Traverse.h"

using namespace OrvalisCore;

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        int32_t s;
        std::memcpy(&s, &v, 4);
        return s;
    }
    // Small values mostly, to meet the rectangle; the whole range now and then.
    int32_t Coordinate() {
        uint8_t kind = Byte();
        if (kind < 200) return int32_t(kind) - 100 + int32_t(int8_t(Byte())) * 4;
        return Int();
    }
};

void CheckInside(const Outline& o, const Rect& r) {
    for (size_t i = 0; i < o.ContourCount(); ++i) {
        ContourView c = o.Contour(i);
        for (size_t j = 0; j < c.PointCount(); ++j) {
            OutlinePoint p = c.Point(j);
            if (p.type != PointType::OnCurve) continue;
            if (int64_t(p.x) < int64_t(r.minX) - 2 || int64_t(p.x) > int64_t(r.maxX) + 2 ||
                int64_t(p.y) < int64_t(r.minY) - 2 || int64_t(p.y) > int64_t(r.maxY) + 2)
                abort();
        }
    }
}

// Only 17 (a result beyond int32) may come out of the operations that build new points.
template <class F>
void AllowOverflow(F f) {
    try {
        f();
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Overflow) abort();
    }
}

struct Counter : TFlattenTraverser {
    size_t steps = 0;
    Counter() : TFlattenTraverser(1e12) {}
    void MoveTo(const PointFP&) override { ++steps; }
    void LineTo(const PointFP&) override { ++steps; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t flags = in.Byte();
    Rect r;
    if (flags & 1) {
        r = Rect(in.Int(), in.Int(), in.Int(), in.Int());
    } else {
        r.minX = in.Coordinate();
        r.minY = in.Coordinate();
        r.maxX = in.Coordinate();
        r.maxY = in.Coordinate();
    }
    Outline path;
    size_t total = 0;
    while (in.More() && path.ContourCount() < 8 && total < 400) {
        uint8_t head = in.Byte();
        Contour& c = path.AppendContour();
        c.SetClosed(head & 0x80);
        for (int k = 0, n = head & 0x3F; k < n && in.More(); ++k, ++total) {
            int32_t x = in.Coordinate(), y = in.Coordinate();
            uint8_t type = in.Byte();
            c.SetSize(c.PointCount() + 1);
            c.SetPoint(c.PointCount() - 1, OutlinePoint(x, y, type < 200 ? type % 3 : type % 5));
        }
    }

    // Clipping and the clipped walks.
    path.ClipState(r);
    Outline clipped = path.ClipToRect(r);
    CheckInside(clipped, r);
    Counter counter;
    path.Traverse(counter, &r);
    TLineCrossings crossings(Point(r.minX, r.minY), Point(r.maxX, r.maxY));
    path.Traverse(crossings, nullptr);
    Outline runs;
    TRunClipper runner(runs, r);
    path.Traverse(runner, &r);

    // Measures and sections of each contour.
    const PointFP probe((double(r.minX) + r.maxX) / 2, (double(r.minY) + r.maxY) / 2);
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView c = path.Contour(i);
        c.IsAnticlockwise();
        c.IsRectangle();
        c.IntersectsRect(r);
        c.MayIntersectRect(r);
        double position = 0;
        c.DistanceFromPoint(probe, nullptr, nullptr, nullptr, nullptr, &position, flags & 2);
        c.PointAtPosition(position);
        c.PointAtDistance(double(flags) * 3, 2);
        double a, b;
        c.EndDirections(10, a, b);
        PointFP centroid, axis;
        c.PrincipalAxis(centroid, axis);
        AllowOverflow([&] { c.Section(position, position + flags % 5); });
        AllowOverflow([&] { c.Truncate(flags % 7, flags % 11); });
        c.Simplified(flags % 13);
        c.RemoveConcavities(flags % 17 + 1, flags % 3);
        Outline sides;
        AllowOverflow([&] { c.SplitByLine(sides, probe, PointFP(flags % 3, 1)); });
        if (i + 1 < path.ContourCount()) c.DistanceTo(path.Contour(i + 1));
    }
    path.Area();
    path.Centroid();
    path.Length();
    path.Contains(probe.x, probe.y);
    TClipRegion region(path);
    if (region.outline.PointCount() > path.PointCount()) abort();

    // Boolean operations of the first half of the contours with the second.
    Outline first, second;
    for (size_t i = 0; i < path.ContourCount(); ++i) (i % 2 ? second : first).Contours().push_back(path.Contours()[i]);
    first.Intersects(second);
    AllowOverflow([&] { first.Clip(ClipOperation(flags % 4), second); });
    AllowOverflow([&] { first.Offset(double(flags % 9) - 4); });
    return 0;
}
