// The address of a point or a map object.

#include "search/AddressOfPoint.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "search/AddressBuilder.h"
#include "search/SearchRect.h"

namespace OrvalisCore {

namespace {

// Describes a point or a map object as an address. For a point, the objects around it are filtered
// into candidates and reduced to the nearest building, roads and features. The building's address
// is tried first and may be discarded again, then one object is chosen to stand for the point, and
// a street is added only if none is set yet. The builder writes straight into the address being
// returned, so the order of its calls decides which values stand. For an object, the builder alone
// does the work.
constexpr int32_t kNoDistance = INT32_MAX;
constexpr double kLargeArea = 100000;  // square metres
// The area a point feature counts as when distances tie: a polygon of 5000 square metres beats it,
// one of 20000 does not.
constexpr double kPointArea = 10000;

// A found object that may describe the point: its geocode kind, its distance from the
// point in whole map units and whether it carries a name.
struct Candidate {
    // Borrowed from the vector of found objects, which has to outlive the candidates.
    const MapObject* object = nullptr;
    int32_t kind = 0;
    int32_t distance = kNoDistance;
    bool named = false;
};

bool IsNamed(const MapObject& object) {
    if (!object.Label().IsEmpty()) return true;
    size_t position = 0;
    Text key, value;
    while (object.NextStringAttribute(position, key, value)) {
        const std::u16string_view k = key.View();
        // A house number or name counts as a name, so an address point without a label still
        // passes the filter in GetAddressOfPoint.
        if (k.starts_with(u"name:") || k == u"ref" || k == u"addr:housename" || k == u"addr:housenumber") return true;
    }
    return false;
}

bool IsRoad(const Candidate& c) {
    return c.kind >= 11 && c.kind <= 20 && !c.object->GetFeatureInfo().IsTunnel();
}

// The nearest of a kind of candidate; a later one replaces it only when strictly nearer.
struct Nearest {
    const Candidate* c = nullptr;
    // With no candidate this is the largest int32_t, so comparisons come out right without a null
    // test.
    int32_t Distance() const { return c ? c->distance : kNoDistance; }
    void Offer(const Candidate& candidate) {
        if (!c || candidate.distance < c->distance) c = &candidate;
    }
};

// The nearest area, ties going to the smaller one.
struct NearestArea {
    const Candidate* c = nullptr;
    double area = 0;
    // Ties are common at distance 0, when the point lies inside several polygons: of 80000 and
    // 3000 square metres, the smaller is kept.
    void Offer(const Candidate& candidate, double a) {
        if (!c || candidate.distance < c->distance || (candidate.distance == c->distance && a < area)) {
            c = &candidate;
            area = a;
        }
    }
};

}  // namespace

Address GetAddressOfPoint(const CMap& map, double x, double y, int32_t coordinateType, GraphicsContext* context,
                          const char* locale, bool full) {
    // A point out of range is a bad argument in map units, a failed conversion otherwise.
    const uint32_t code = coordinateType == CoordinateType::MapUnits ? ErrorCode::InvalidArgument : ErrorCode::Overflow;
    map.ConvertPoint(x, y, coordinateType, CoordinateType::MapUnits, context);
    const Point p(RoundChecked(x, code), RoundChecked(y, code));
    // Distances are measured from the rounded point, the same one the search square is built
    // around.
    const PointFP pf(p.x, p.y);
    const double m = MapUnitsPerMeter(map);

    TFindParam param;
    param.layers = String("land/ waterway/ road/ railway/ path/ address/ building/ tourism/ amenity/");
    param.clip = SearchSquare(p, 250 * m);
    const std::vector<std::unique_ptr<MapObject>> found = map.Find(param);

    std::vector<Candidate> candidates;
    candidates.reserve(found.size());
    for (const auto& object : found) {
        if (object->Type() == MapObjectType::Array) continue;
        const int32_t kind = object->GeoCodeKind();
        if (kind < 2 || kind > 25) continue;
        const bool named = IsNamed(*object);
        // Unnamed objects stay only if they are of kind 3 or a road kind, 11 to 20, since these
        // can matter by position alone.
        if (!named && kind != 3 && (kind < 11 || kind > 20)) continue;
        const double d = object->DistanceFromPoint(pf);
        // Written as a negated comparison so that NaN is rejected too; the bound also keeps the
        // conversion to int32_t below in range. Kinds 2 and 3 must lie within 100 metres.
        if (!(d < 16777216) || (kind <= 3 && d > 100 * m)) continue;
        candidates.push_back({object.get(), kind, int32_t(d), named});
    }

    Nearest a, road, namedRoad, k5;
    NearestArea large, feature;
    std::vector<int32_t> roadDistances;
    for (const Candidate& c : candidates) {
        if (c.kind <= 3) {
            if (c.kind == 3 || c.object->Type() == MapObjectType::Point) a.Offer(c);
        } else if (c.kind >= 11 && c.kind <= 20) {
            if (!IsRoad(c)) continue;
            road.Offer(c);
            if (c.named) namedRoad.Offer(c);
            roadDistances.push_back(c.distance);
        } else if (c.kind == 5) {
            k5.Offer(c);
        } else if (c.object->Type() == MapObjectType::Point) {
            feature.Offer(c, kPointArea);
        } else if (c.object->Type() == MapObjectType::Polygon) {
            int32_t error = 0;
            const double area = c.object->AreaInSquareMeters(error);
            if (error) throw Result(uint32_t(error));
            if (area > kLargeArea)
                large.Offer(c, area);
            else
                feature.Offer(c, area);
        }
    }
    // A building is preferred unless two roads are nearer than it.
    int32_t referenceRoadDistance = kNoDistance;
    if (roadDistances.size() >= 2) {
        // Puts the second smallest distance at index 1. For roads at 40, 10 and 25 that is 25, so
        // a building at 20 is used and one at 30 is not. With fewer than two roads the limit stays
        // at the largest value.
        std::nth_element(roadDistances.begin(), roadDistances.begin() + 1, roadDistances.end());
        referenceRoadDistance = roadDistances[1];
    }
    const Nearest& streetRoad = namedRoad.c && namedRoad.Distance() <= 50 * m ? namedRoad : road;

    Address address;
    TAddressBuilder builder(map, nullptr, address, locale);
    bool keepA = false;
    if (a.c && a.Distance() <= referenceRoadDistance) {
        builder.SetObject(a.c->object);
        builder.AddBuildingAddress(&pf, a.Distance());
        // Only a filled building field counts as success, but whatever else the builder wrote,
        // such as a street, stays in the address.
        keepA = !address.Building.IsEmpty();
    }
    // Outside a building whose street is not the nearest named road, a named way nearer to
    // the building than that road says the building's address does not describe the point.
    if (keepA && a.Distance() != 0 && namedRoad.c && !(namedRoad.c->object->Label() == address.Street)) {
        const Candidate* nearestToA = nullptr;
        double best = DBL_MAX;
        for (const Candidate& c : candidates) {
            if (!c.named || c.kind < 5 || c.kind > 20 || c.distance > 100 * m) continue;
            // Measured to the building rather than to the point, to learn which named way the
            // building itself lies on.
            const double d = c.object->DistanceTo(*a.c->object);
            if (d < best) {
                best = d;
                nearestToA = &c;
            }
        }
        if (nearestToA && nearestToA != namedRoad.c) {
            address.Clear();
            // Goes together with clearing the address, because the same builder is used again
            // below and must not carry over what it took from the rejected building.
            builder.ResetBestValues();
            keepA = false;
        }
    }

    const MapObject* chosen = nullptr;
    bool chosenK = false;
    // A feature needs a lead of more than 10 metres over the named road: at 5 metres it wins
    // against a road at 20 but not against one at 12.
    if (feature.c && (!keepA || a.Distance() > 10 * m) &&
        (!namedRoad.c || feature.c->distance + 10 * m < namedRoad.Distance())) {
        chosen = feature.c->object;
        // The building field came from another object than the one now chosen; the street found
        // with it is kept.
        address.Building.Clear();
    } else if (keepA) {
        chosen = a.c->object;
    } else if (k5.c && k5.Distance() < road.Distance()) {
        chosen = k5.c->object;
        chosenK = true;
    } else if (streetRoad.c) {
        chosen = streetRoad.c->object;
    }
    // Declared out here because the builder keeps using the chosen object until the end of the
    // function.
    std::unique_ptr<CBasicMapObject> position;
    if (!chosen && feature.c) chosen = feature.c->object;
    if (!chosen && large.c) chosen = large.c->object;
    if (!chosen) {
        const CMapDataBaseArray& set = map.DataSet();
        // Without any open database there is no projection to take, and null is passed instead.
        position = std::make_unique<CBasicMapObject>(p, std::make_shared<String>("_position"),
                                                     set.Count() ? set[0].Projection() : nullptr, 0, 0);
        position->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('p', 'o', 's')));
        chosen = position.get();
    }
    builder.SetObject(chosen);

    if (address.Street.IsEmpty()) {
        if (streetRoad.c && !chosenK)
            builder.AddRoad(streetRoad.c->object, namedRoad.c ? namedRoad.c->object : nullptr, road.Distance());
        else if (k5.c)
            builder.AddRoad(k5.c->object, nullptr, k5.Distance());
    }
    if (full) builder.Complete(&pf, true);
    return address;
}

Address GetAddressOfObject(const CMap& map, const MapObject& object, const char* locale) {
    Address address;
    TAddressBuilder builder(map, &object, address, locale);
    builder.Complete(nullptr, false);
    return address;
}

Address GetAddressFromAttributes(const CMap& map, const MapObject& object, const char* locale, bool& specific) {
    Address address;
    TAddressBuilder builder(map, &object, address, locale);
    specific = builder.AddOwnAttributes();
    return address;
}

}  // namespace OrvalisCore
