#pragma once
// The road of a map nearest to a point under a route profile, as the framework asks for it
// and as track points are moved onto roads.

#include <string>

#include "base/Point.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CMap;
class RouteProfile;
struct TRoadMatchParams;

struct TNearestRoadInfo {
    FeatureInfo featureInfo = FeatureInfo::FromValue(FeatureInfo::DefaultValue);
    String name;                // in the locale
    String ref;                 // in the locale
    Point nearestPoint;         // map units: the road's point nearest to the given one
    double distance = 0;        // metres from the given point to the road
    double heading = 0;         // degrees: the road's direction at the nearest point (azimuth)
    Point2<double> direction;   // map units: the road's direction vector there
    Contour path;               // the road's geometry in its direction of travel
};

// Finds the road that a waypoint at point (map units) with heading (degrees; negative for
// none) and the match parameters (null: the defaults) matches best among the roads of all
// the map's databases within the maximum road distance that the profile (null: the car)
// may use, ferries included. A one-way road stored against its direction comes with its
// path reversed and the wrong-way bit clear. Result 6, info reset, when no road is in
// reach; 15 for a point outside the int32 range or values that are not finite.
void FindNearestRoad(const CMap& map, const std::string& locale, TNearestRoadInfo& info, const RouteProfile* profile,
                     Point2<double> point, double heading, const TRoadMatchParams* matchParams);

}  // namespace OrvalisCore
