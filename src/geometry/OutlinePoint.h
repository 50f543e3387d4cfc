#pragma once
// A point of a contour: an integer position and whether it lies on the outline or is a
// control point of a quadratic or cubic Bezier curve.

#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

namespace PointType {
inline constexpr int32_t OnCurve = 0;
inline constexpr int32_t Quadratic = 1;  // control point of a quadratic Bezier curve
inline constexpr int32_t Cubic = 2;      // one of the two control points of a cubic Bezier curve
}  // namespace PointType

struct OutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = PointType::OnCurve;

    constexpr OutlinePoint() = default;
    constexpr OutlinePoint(int32_t ax, int32_t ay, int32_t aType = PointType::OnCurve) : x(ax), y(ay), type(aType) {}
    constexpr explicit OutlinePoint(const Point& p, int32_t aType = PointType::OnCurve) : x(p.x), y(p.y), type(aType) {}

    constexpr Point ToPoint() const { return {x, y}; }
    constexpr bool SamePosition(const OutlinePoint& p) const { return x == p.x && y == p.y; }
    constexpr bool operator==(const OutlinePoint&) const = default;
};

// An outline point of doubles: the form of points between the passes of the band clipper
// and in contour sets.
struct OutlinePointFP {
    double x = 0;
    double y = 0;
    int32_t type = PointType::OnCurve;

    constexpr OutlinePointFP() = default;
    constexpr OutlinePointFP(double ax, double ay, int32_t aType = PointType::OnCurve) : x(ax), y(ay), type(aType) {}
    constexpr explicit OutlinePointFP(const OutlinePoint& p) : x(p.x), y(p.y), type(p.type) {}
    constexpr explicit OutlinePointFP(const PointFP& p, int32_t aType = PointType::OnCurve)
        : x(p.x), y(p.y), type(aType) {}

    constexpr PointFP ToPointFP() const { return {x, y}; }
    constexpr bool operator==(const OutlinePointFP&) const = default;
};

// The mean of two coordinates truncated toward zero; the sum is formed in 64 bits so that
// coordinates near the ends of the int32 range cannot overflow.
constexpr int32_t Midpoint(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) / 2); }

// Reading a plain point as an outline point gives an on-curve point.
constexpr OutlinePoint ToOutlinePoint(const Point& p) { return OutlinePoint(p); }
constexpr OutlinePoint ToOutlinePoint(const OutlinePoint& p) { return p; }

}  // namespace OrvalisCore
