/*
 * Builds integer contours and outlines from literal point lists and reads their points back as
 * vectors, so a test can compare a whole contour in one expectation. The printers sit in the
 * namespace of the geometry types because GoogleTest finds PrintTo by argument-dependent lookup.
 */
#pragma once
// Small builders and readers of contours and outlines for the geometry tests.

#include <functional>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "base/Result.h"
#include "geometry/Path.h"
#include "../support/ResultCode.h"

namespace OrvalisCore {
inline void PrintTo(const OutlinePoint& p, std::ostream* os) {
    *os << '(' << p.x << ", " << p.y;
    // The type is printed for points off the curve, so two points that differ just in type read
    // differently in a failure message.
    if (p.type != PointType::OnCurve) *os << " t" << p.type;
    *os << ')';
}
inline void PrintTo(const PointFP& p, std::ostream* os) { *os << '(' << p.x << ", " << p.y << ')'; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << '(' << r.minX << ", " << r.minY << ", " << r.maxX << ", " << r.maxY << ')';
}
}  // namespace OrvalisCore

namespace OrvalisTest {

using OrvalisCore::Contour;
using OrvalisCore::Outline;
using OrvalisCore::OutlinePoint;

// A contour of exactly these points (repeats kept).
inline Contour MakeContour(std::vector<OutlinePoint> points, bool closed) {
    Contour c;
    c.SetClosed(closed);
    // Sized before the loop so that each index exists when SetPoint writes to it.
    c.SetSize(points.size());
    for (size_t i = 0; i < points.size(); ++i) c.SetPoint(i, points[i]);
    return c;
}

inline Contour Closed(std::vector<OutlinePoint> points) { return MakeContour(std::move(points), true); }
inline Contour Open(std::vector<OutlinePoint> points) { return MakeContour(std::move(points), false); }

inline Outline MakeOutline(std::initializer_list<Contour> contours) {
    Outline o;
    for (const Contour& c : contours) o.Contours().push_back(c);
    return o;
}

// The points are copied out, so the result stays valid after the path is gone.
inline std::vector<OutlinePoint> PointsOf(const OrvalisCore::MPath& path, size_t contour) {
    OrvalisCore::ContourView v = path.Contour(contour);
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < v.PointCount(); ++i) out.push_back(v.Point(i));
    return out;
}

}  // namespace OrvalisTest
