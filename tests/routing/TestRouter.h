#pragma once
// The least a router supplies, for tests of the router base and of what it keeps; the
// switches say what it answers, and tests derive from it for more.

#include <memory>
#include <string>
#include <vector>

#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObjectContours.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"
#include "routing/routers/Router.h"

namespace OrvalisTest {

class TTestRouter : public OrvalisCore::Router::CRouter {
public:
    explicit TTestRouter(OrvalisCore::CMap* map = nullptr) : CRouter(map) {}
    OrvalisCore::RouterType GetRouterType() const override { return OrvalisCore::RouterType::AStar; }
    void CalculatePath(const OrvalisCore::TRouterWaypoint&, const OrvalisCore::TRouterWaypoint&, bool, uint64_t*,
                       OrvalisCore::Router::TRouterStatistics*) override {}
    void AppendPathToRoute(OrvalisCore::Route&) override {}
    void GetPathGeometry(OrvalisCore::Contour&, std::vector<OrvalisCore::TArcRef>*) override {}
    void ResetSearch() override {}
    bool CanSetProfile() const override { return canSetProfile; }
    bool SupportsDynamicRouting() const override { return dynamicRouting; }
    bool DrivingSideKnown() const override { return drivingSideKnown; }
    std::shared_ptr<std::vector<OrvalisCore::Router::TExtendedRoadType>> GetExtendedRoadTypes() const override {
        return types;
    }

    bool canSetProfile = true;
    bool dynamicRouting = true;
    bool drivingSideKnown = true;
    std::shared_ptr<std::vector<OrvalisCore::Router::TExtendedRoadType>> types;
};

// A road of a test router's path: points in travel order and what the route keeps of it.
struct TTestRoad {
    std::vector<OrvalisCore::Point> points;
    std::string name;
    std::string ref;
    uint32_t featureInfo = 0;
    double distance = 0;
    double time = 0;
};

// A router whose last path is the roads it is given; it appends them to routes the way
// every router does: a junction analysis at the start of each road, then AddSegment.
class TPathRouter : public TTestRouter {
public:
    using TTestRouter::TTestRouter;
    void AppendPathToRoute(OrvalisCore::Route& route) override {
        using namespace OrvalisCore;
        const auto& segments = route.Segments();
        const int32_t section = segments.empty() ? 0 : segments.back()->section + 1;
        OnCurveContour previous;
        if (!segments.empty()) previous = segments.back()->path;
        bool hasPrevious = !segments.empty();
        for (const TTestRoad& road : path) {
            OnCurveContour contour;
            contour.Points() = road.points;
            Turn turn;
            TJunctionInfo junction;
            AnalyseJunction(road.points.front(), hasPrevious ? &previous : nullptr, contour, turn, junction);
            route.AddSegment(junction, turn.junctionName, turn.junctionRef, contour, String(road.name.c_str()),
                             String(road.ref.c_str()), FeatureInfo::FromValue(road.featureInfo), road.distance,
                             road.time, section);
            previous = std::move(contour);
            hasPrevious = true;
        }
    }

    std::vector<TTestRoad> path;
};

// In-memory map fixtures: roads (lines of layer "road") and junction markers and traffic
// signals (points of layer "amenity/minor" of feature type "jct" or "trf").
inline uint32_t RoadInfo(uint32_t roadType, uint32_t bits = 0) {
    return OrvalisCore::FeatureInfo(OrvalisCore::FeatureType(roadType)).Value() | bits;
}

inline void InsertRoad(OrvalisCore::CMemoryMapDataBase& db, const std::vector<OrvalisCore::Point>& points,
                       uint32_t featureInfo, const char* name = "") {
    using namespace OrvalisCore;
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(name), FeatureInfo::FromValue(featureInfo), id, false);
}

// A road whose text is the label, then key=value attributes each after a zero unit.
inline void InsertRoadWithAttributes(OrvalisCore::CMemoryMapDataBase& db, const std::vector<OrvalisCore::Point>& points,
                                     uint32_t featureInfo, const std::u16string& attributes) {
    using namespace OrvalisCore;
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(attributes.data(), attributes.size()),
                       FeatureInfo::FromValue(featureInfo), id, false);
}

// The "_R" attribute of turn-restriction codes (restriction number x 8 + role): two units
// each, the low bit of each unit set so that none is zero.
inline std::u16string RestrictionAttribute(const std::vector<uint32_t>& codes) {
    std::u16string text(u"\0_R=", 4);
    for (uint32_t code : codes) {
        text.push_back(char16_t(((code >> 15) << 1) | 1));
        text.push_back(char16_t(((code & 0x7FFF) << 1) | 1));
    }
    return text;
}

// attributes: the label, then key=value items each after a zero unit.
inline void InsertMarker(OrvalisCore::CMemoryMapDataBase& db, OrvalisCore::Point at, const char* type,
                         const std::u16string& attributes = u"") {
    using namespace OrvalisCore;
    Outline outline;
    outline.AppendContour().AppendPoint(ToOutlinePoint(at));
    uint64_t id = 0;
    db.InsertMapObject(0, String("amenity/minor"), outline, String(attributes.data(), attributes.size()),
                       FeatureInfo(FeatureTypeFromName(String(type))), id, false);
}

}  // namespace OrvalisTest
