/*
 * Plain coordinate pairs that start at zero: an integer one, and a template with arithmetic that
 * returns new values and leaves its operands alone.
 */
#pragma once

#include <cstdint>

namespace OrvalisCore {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t ax, int32_t ay) : x(ax), y(ay) {}
    constexpr bool operator==(const Point&) const = default;
};

template <class T>
struct Point2 {
    T x{};
    T y{};

    constexpr Point2() = default;
    constexpr Point2(T ax, T ay) : x(ax), y(ay) {}
    // Exact comparison: for double, 0 equals -0 and a NaN coordinate makes a point unequal to
    // itself.
    constexpr bool operator==(const Point2&) const = default;
    constexpr Point2 operator+(const Point2& p) const { return {x + p.x, y + p.y}; }
    constexpr Point2 operator-(const Point2& p) const { return {x - p.x, y - p.y}; }
    constexpr Point2 operator*(T s) const { return {x * s, y * s}; }
};

using PointFP = Point2<double>;

}  // namespace OrvalisCore
