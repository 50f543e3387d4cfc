#pragma once
// Splitting Bezier segments at a parameter and cutting them where a coordinate reaches a
// value, so that clipped curves stay curves. The integer forms round every new
// coordinate half away from zero. A split replaces the segment by its first half (start to
// split point) or its second half (split point to end).

#include "base/Point.h"
#include "base/Rect.h"

namespace OrvalisCore {

void SplitCubic(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double t, bool keepFirst);
void SplitCubic(Point& p0, Point& p1, Point& p2, Point& p3, double t, bool keepFirst);
void SplitQuadratic(PointFP& p0, PointFP& p1, PointFP& p2, double t, bool keepFirst);
void SplitQuadratic(Point& p0, Point& p1, Point& p2, double t, bool keepFirst);

// Cut where x (or y) reaches the value, to within a quarter unit. False, with nothing
// changed, unless the value lies strictly between the start's and the end's coordinate.
bool CutCubicAtX(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double x, bool keepFirst);
bool CutCubicAtY(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double y, bool keepFirst);
bool CutCubicAtX(Point& p0, Point& p1, Point& p2, Point& p3, double x, bool keepFirst);
bool CutCubicAtY(Point& p0, Point& p1, Point& p2, Point& p3, double y, bool keepFirst);
bool CutQuadraticAtX(PointFP& p0, PointFP& p1, PointFP& p2, double x, bool keepFirst);
bool CutQuadraticAtY(PointFP& p0, PointFP& p1, PointFP& p2, double y, bool keepFirst);
bool CutQuadraticAtX(Point& p0, Point& p1, Point& p2, double x, bool keepFirst);
bool CutQuadraticAtY(Point& p0, Point& p1, Point& p2, double y, bool keepFirst);

// Cuts a segment that is monotonic between its ends to the rectangle; false when its
// span misses the rectangle's open span on either axis.
bool ClipCubicToRect(Point& p0, Point& p1, Point& p2, Point& p3, const Rect& rect);
bool ClipQuadraticToRect(Point& p0, Point& p1, Point& p2, const Rect& rect);

}  // namespace OrvalisCore
