#pragma once
// The three calls the OpenLR encoder makes of the framework that owns it: converting
// coordinates, finding the road nearest to a point and planning a route. The framework
// implements them; the encoder, a lower layer, knows nothing else of it.

#include <cstdint>
#include <memory>

namespace OrvalisCore {

class Route;
class RouteProfile;
struct TNearestRoadInfo;
struct TRoutePointList;

namespace OpenLR {

class MEncoderFramework {
public:
    virtual ~MEncoderFramework() = default;

    // Converts a point in place between coordinate types (0 degrees, 1 display pixels,
    // 2 map units, 3 map metres); returns a Result code, 0 on success.
    virtual uint32_t ConvertCoords(double& x, double& y, int32_t fromType, int32_t toType) const = 0;
    // Fills info with the road nearest to (x, y) in the coordinate type: its path in map
    // units and the nearest point on it. heading is in degrees, negative for none; display
    // moves the view to the road. Returns a Result code.
    virtual uint32_t FindNearestRoad(TNearestRoadInfo& info, double x, double y, int32_t coordinateType, double heading,
                                     bool display) = 0;
    // The route through the points with the profile, and in code its Result code (0 on
    // success, when the route is not null).
    virtual std::unique_ptr<Route> CreateRoute(uint32_t& code, const RouteProfile& profile,
                                               const TRoutePointList& points) = 0;

protected:
    MEncoderFramework() = default;
    MEncoderFramework(const MEncoderFramework&) = default;
    MEncoderFramework& operator=(const MEncoderFramework&) = default;
};

}  // namespace OpenLR
}  // namespace OrvalisCore
