#pragma once
// References of the Ordnance Survey national grid of Great Britain as text: two letters
// naming a 100 km square (the first a 500 km square, the second one of the 25 squares
// inside it, lettered A to Z without I in rows of five from the north-west), then equal
// numbers of easting and northing digits narrowing it down ("TQ 300 800" is the 100 m
// square whose south-west corner lies 530000 m east and 180000 m north of the grid's
// origin). Points on the grid are (easting, northing) in metres; the conversions to and
// from degrees go through the process-wide national-grid projection.

#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"

namespace OrvalisCore {

// The reference of the square of the point with digits (kept to 0 .. 5) figures each for
// easting and northing, cut rather than rounded so that the square contains the point.
// Empty for a point off the grid (easting outside 0 .. 700000, northing outside
// 0 .. 1300000) or in one of the squares without land (NQ NV SA SB SF SG SL TW).
String UKGridReferenceFromEastingNorthing(const Point2<double>& point, int32_t digits);
// The same from longitude and latitude; empty outside longitudes -10 .. 4 and latitudes
// 49 .. 62. A failed projection throws its Result.
String UKGridReferenceFromDegrees(const Point2<double>& point, int32_t digits);
// The square a reference names (spaces left out, letters of either case): min x, min y,
// max x, max y in grid metres. (-1, -1, -1, -1) for a text that is no reference.
RectFP UKGridReferenceToRect(const MString& reference);
// The centre of that square in grid metres, or in degrees ((0, 0) for a text that is no
// reference; a failed projection throws its Result).
Point2<double> UKGridReferenceToPoint(const MString& reference);
Point2<double> UKGridReferenceToDegrees(const MString& reference);

}  // namespace OrvalisCore
