#pragma once
// Arc geometry shared by the shape builders of Contour and MWritableContour (Path.h).

#include "base/Point.h"

namespace OrvalisCore {

// The control distance of a cubic quarter circle, relative to the radius.
inline constexpr double QuarterCircleFactor = 0.551915024494;

// The centre of the ellipse (radii rx, ry, turned by rotation radians) through start and
// end, on the side chosen by side (SVG's large-arc flag XOR sweep flag), with the angles
// of start and end around it (rotation included). False when the ellipse cannot reach:
// a chord longer than the diameter by more than 1/64, a zero radius or equal points.
bool EllipticalArcCentre(const PointFP& start, const PointFP& end, double rx, double ry, double rotation, bool side,
                         PointFP& centre, double& startAngle, double& endAngle);

}  // namespace OrvalisCore
