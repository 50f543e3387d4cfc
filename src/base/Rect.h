#pragma once
// Integer and floating-point rectangles. A rectangle is empty unless min x < max x and
// min y < max y.

#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

struct RectFP;

struct Rect {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t aMinX, int32_t aMinY, int32_t aMaxX, int32_t aMaxY)
        : minX(aMinX), minY(aMinY), maxX(aMaxX), maxY(aMaxY) {}
    // Each coordinate clamped to the int32 range and rounded half away from zero.
    explicit Rect(const RectFP& r);
    // The rectangle that means "no clipping".
    static constexpr Rect Everything() { return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }

    constexpr bool operator==(const Rect&) const = default;
    constexpr bool IsEmpty() const { return !(minX < maxX && minY < maxY); }
    constexpr int64_t Width() const { return int64_t(maxX) - minX; }
    constexpr int64_t Height() const { return int64_t(maxY) - minY; }
    constexpr bool Contains(const Point& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
    constexpr bool Contains(const Rect& r) const { return r.minX >= minX && r.maxX <= maxX && r.minY >= minY && r.maxY <= maxY; }

    void Combine(const Rect& r);
    void Combine(const Point& p);
    void Intersection(const Rect& r);
    // Rectangles that only touch do not intersect.
    constexpr bool Intersects(const Rect& r) const {
        return minX < r.maxX && r.minX < maxX && minY < r.maxY && r.minY < maxY;
    }
    constexpr bool OnEdgeLine(const Point& p) const { return p.x == minX || p.x == maxX || p.y == minY || p.y == maxY; }
    // Clips the segment a-b to the rectangle (boundaries inclusive); the clipped ends are
    // rounded half away from zero. Either output may be null.
    bool ClipLine(const Point& a, const Point& b, Point* aOut, Point* bOut) const;
};

struct RectFP {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    constexpr RectFP() = default;
    constexpr RectFP(double aMinX, double aMinY, double aMaxX, double aMaxY)
        : minX(aMinX), minY(aMinY), maxX(aMaxX), maxY(aMaxY) {}
    constexpr explicit RectFP(const Rect& r) : minX(r.minX), minY(r.minY), maxX(r.maxX), maxY(r.maxY) {}

    constexpr bool operator==(const RectFP&) const = default;
    constexpr bool IsEmpty() const { return !(minX < maxX && minY < maxY); }
    constexpr double Width() const { return maxX - minX; }
    constexpr double Height() const { return maxY - minY; }
    // Each coordinate rounded half away from zero, without clamping.
    Rect Rounded() const;
    void Combine(const RectFP& r);
    void Combine(const PointFP& p);
    bool ClipLine(const PointFP& a, const PointFP& b, PointFP* aOut, PointFP* bOut) const;
};

}  // namespace OrvalisCore
