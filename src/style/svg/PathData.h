#pragma once
// The path data of SVG path elements and path icons, and the point lists of polyline and
// polygon elements, read into contours of integer points. Curves stay curves: control
// points keep their quadratic or cubic type, and arcs become cubic pieces.

#include "base/String.h"

namespace OrvalisCore {

class Outline;
class Contour;

namespace Svg {

// Appends the contours of the path data, coordinates multiplied by scale and rounded half
// away from zero (64 gives 26.6 fixed point); nothing happens when scale is 0. Arc radii
// keep their fractions and are scaled up where they cannot reach the arc's end; a smooth
// curve mirrors the previous control point only after a curve of its own kind. Malformed
// data throws Result 10, keeping the contours finished before the fault.
void ParsePathData(Outline& target, const MString& data, double scale);
// Appends the "x,y x,y ..." pairs in 1/64 units; an odd count or a partly numeric token
// throws Result 10. Whether the contour is closed is the caller's choice.
void ParsePoints(Contour& target, const MString& points);

}  // namespace Svg

}  // namespace OrvalisCore
