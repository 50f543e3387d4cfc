#pragma once
// The OpenLR encoder: locations given as points in any coordinate type become location
// references. Locations along roads are first turned into routes on the road network
// through the framework; then one operation per location type, which a concrete encoder
// implements, writes the reference.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/CoordSet.h"
#include "base/Point.h"

namespace OrvalisCore {

class MString;
class Route;

namespace OpenLR {

class MEncoderFramework;

// Side of road and orientation of a point location (0 to 3).
namespace SideOfRoad {
inline constexpr int32_t OnRoadOrUnknown = 0, Right = 1, Left = 2, Both = 3;
}
namespace Orientation {
inline constexpr int32_t Unknown = 0, WithLineDirection = 1, AgainstLineDirection = 2, Both = 3;
}

class CEncoder {
public:
    // The framework must outlive the encoder.
    explicit CEncoder(MEncoderFramework& framework) : iFramework(&framework) {}
    virtual ~CEncoder() = default;
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;

    // One operation per location type. Points are in degrees, routes in map units; every
    // operation throws 15 for an empty id.
    //
    // A line along the route's segments, with the route's start and end pieces as offsets.
    virtual void WriteLine(const MString& id, const Route& route) = 0;
    virtual void WriteGeoCoordinate(const MString& id, const Point2<double>& point) = 0;
    // A point on the route at location (map units): the segment nearest to it, with a
    // point of interest (null for a plain point along a line).
    virtual void WritePointAlongLine(const MString& id, const Route& route, Point location,
                                     const Point2<double>* pointOfInterest, int32_t sideOfRoad,
                                     int32_t orientation) = 0;
    // radius in metres.
    virtual void WriteCircle(const MString& id, const Point2<double>& centre, double radius) = 0;
    virtual void WriteRectangle(const MString& id, const Point2<double>& lowerLeft,
                                const Point2<double>& upperRight) = 0;
    virtual void WriteGrid(const MString& id, const Point2<double>& lowerLeft, const Point2<double>& upperRight,
                           int32_t columns, int32_t rows) = 0;
    virtual void WritePolygon(const MString& id, const std::vector<Point2<double>>& corners) = 0;
    // An area bounded by the route; the route's start and end pieces are not part of it.
    virtual void WriteClosedLine(const MString& id, const Route& route) = 0;

    // Locations in a coordinate type (0 degrees, 1 display pixels, 2 map units, 3 map
    // metres). A failing conversion, road search or route planning is thrown.
    //
    // The route through the points (at least 2), then WriteLine.
    void EncodeLine(const MString& id, const CoordSet& points, int32_t coordinateType);
    // The route through the points (at least 3) back to the first, then WriteClosedLine.
    void EncodeClosedLine(const MString& id, const CoordSet& points, int32_t coordinateType);
    void EncodeGeoCoordinate(const MString& id, Point2<double> point, int32_t coordinateType);
    // The road nearest to the point, then WritePointAlongLine.
    void EncodePointAlongLine(const MString& id, Point2<double> point, int32_t coordinateType, int32_t sideOfRoad,
                              int32_t orientation);
    void EncodePoiWithAccessPoint(const MString& id, Point2<double> accessPoint, Point2<double> pointOfInterest,
                                  int32_t coordinateType, int32_t sideOfRoad, int32_t orientation);
    void EncodeCircle(const MString& id, Point2<double> centre, int32_t coordinateType, double radius);
    void EncodeRectangle(const MString& id, Point2<double> lowerLeft, Point2<double> upperRight,
                         int32_t coordinateType);
    void EncodeGrid(const MString& id, Point2<double> lowerLeft, Point2<double> upperRight, int32_t coordinateType,
                    int32_t columns, int32_t rows);
    // Result 15 for fewer than 3 points.
    void EncodePolygon(const MString& id, const CoordSet& points, int32_t coordinateType);

protected:
    MEncoderFramework& Framework() const { return *iFramework; }
    // The point converted to degrees; a failing conversion is thrown.
    Point2<double> ToDegrees(Point2<double> point, int32_t coordinateType) const;

private:
    std::unique_ptr<Route> RouteThroughPoints(const CoordSet& points, int32_t coordinateType, bool closed);
    void EncodePointOnRoad(const MString& id, Point2<double> point, const Point2<double>* pointOfInterest,
                           int32_t coordinateType, int32_t sideOfRoad, int32_t orientation);

    MEncoderFramework* iFramework;
};

}  // namespace OpenLR
}  // namespace OrvalisCore
