#pragma once
// What the route listing calls a place: the label of the nearest labelled pushpin or
// waypoint, else the address of the point.

#include "base/Point.h"
#include "base/String.h"

namespace OrvalisCore {

class CMap;

// The label of the nearest labelled object of the layers pushpin and waypoint within 800
// map units of the point (the first of equally near ones); otherwise the point's address
// on one line.
String WaypointName(const CMap& map, Point point, const char* locale);

}  // namespace OrvalisCore
