// The router's junction analysis over the roads of its junction cache, and routes made
// from the last path found.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/RoadLine.h"
#include "routing/route/Route.h"
#include "routing/routers/Router.h"

namespace OrvalisCore::Router {

namespace {

// The value must stay a power of two, since TileStart and TileEnd clear the low bits with a mask
// built from it.
constexpr int64_t kTileSize = 65536;
constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 180 / kPi;

// Masking rounds down for negative coordinates too: 70000 gives 65536, and -1 gives -65536, not 0.
int32_t TileStart(int32_t v) { return int32_t(int64_t(v) & ~(kTileSize - 1)); }
int32_t TileEnd(int32_t v) {
    // The sum is made in 64 bits and capped, because the end of the topmost tile, 2147483648, does
    // not fit an int32_t.
    return int32_t(std::min<int64_t>((int64_t(v) & ~(kTileSize - 1)) + kTileSize, INT32_MAX));
}

// Closed rectangles that share any point.
bool Meets(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// The point next to the junction on a path that starts or ends there.
Point ReferencePoint(const MContour& path, Point junction) {
    // Needs a path of at least two points, which AnalyseJunction checks before calling. A path
    // that does not start at the junction is taken to end there, so the answer is its last point
    // but one.
    const OutlinePoint first = path.Point(0);
    if (first.type == PointType::OnCurve && first.ToPoint() == junction) return path.Point(1).ToPoint();
    return path.Point(path.PointCount() - 2).ToPoint();
}

bool StartsAt(const MContour& path, Point junction) { return path.Point(0).ToPoint() == junction; }

// The heading is the one leaving the junction along the path, whichever end the junction is at, so
// it can be compared with the headings of the arms taken from cached roads.
float PathHeading(const MContour& path, Point junction) {
    float start = 0, end = 0;
    GetEndHeadings(path, StartsAt(path, junction), kJunctionHeadingMinSquared, start, end);
    return start;
}

// Puts M between the first consecutive A, B (or B, A) of the points, for each triple.
void InsertSplits(std::vector<OutlinePoint>& points, const std::vector<Point>& splits) {
    // Triples are applied in order and later ones see the points already put in: (A, M, B) then
    // (M, N, B) turns A, B into A, M, N, B. A trailing group of fewer than three points is
    // ignored.
    for (size_t t = 0; t + 2 < splits.size(); t += 3) {
        const Point a = splits[t], m = splits[t + 1], b = splits[t + 2];
        for (size_t i = 0; i + 1 < points.size(); i++) {
            const Point p = points[i].ToPoint(), q = points[i + 1].ToPoint();
            if ((p == a && q == b) || (p == b && q == a)) {
                points.insert(points.begin() + ptrdiff_t(i) + 1, OutlinePoint(m));
                break;
            }
        }
    }
}

}  // namespace

void CRouter::AnalyseJunction(Point point, const MContour* inPath, const MContour& outPath, Turn& turn,
                              TJunctionInfo& junction, const MapObject** roadOut, const std::vector<Point>* splits) {
    // Both results are reset before the early return, so a caller reusing its objects never sees
    // values from a previous junction.
    turn = Turn();
    junction = TJunctionInfo();
    // Junctions are analysed only for a router routing on a map: one made over bare
    // databases has no map to say which junctions and signals a route passes.
    if (!iMap || iMapDataBases.empty() || outPath.PointCount() < 2 || (inPath && inPath->PointCount() < 2))
        return;

    // One tile of roads, junction markers and traffic signals serves every junction in it
    // under one compiled profile.
    const bool inTile = point.x >= iJunctionCacheTile.minX && point.x < iJunctionCacheTile.maxX &&
                        point.y >= iJunctionCacheTile.minY && point.y < iJunctionCacheTile.maxY;
    // The tile is half open, so a point on the shared edge of two tiles belongs to just one of
    // them. The serial number matters because the roads are gathered under the compiled profile;
    // another profile may need other roads.
    if (!inTile || iCompiledProfile.serialNumber != iJunctionCacheSerialNumber) {
        iJunctionCacheSerialNumber = iCompiledProfile.serialNumber;
        iJunctionCacheRoads.clear();
        iJunctionCacheSignals.clear();
        iJunctionCacheTile = Rect(TileStart(point.x), TileStart(point.y), TileEnd(point.x), TileEnd(point.y));
        iJunctionCacheFills++;
        uint64_t pointCount = 0;
        GetRoadObjectsInRect(iMapDataBases, iJunctionCacheRoads, iJunctionCacheTile, pointCount, &iCompiledProfile,
                             true, true);
        // The bounds run parallel to the cached roads, index by index, so both must be refilled
        // together.
        iJunctionCacheRoadBounds.clear();
        iJunctionCacheRoadBounds.reserve(iJunctionCacheRoads.size());
        for (const std::unique_ptr<MapObject>& road : iJunctionCacheRoads)
            iJunctionCacheRoadBounds.push_back(road->Bounds());
        // Roads are gathered from every database, but markers and signals come from the first one
        // only.
        if (CMapDataBase* db = iMapDataBases.front()) {
            const Text layer(u"amenity/minor");  // not a static: see CRoadGraph::MarkTrafficSignals
            CMapAttributeTest test;
            test.SetCondition(String("(@feature_type=='jct') or (@feature_type=='trf')"));
            const TAttributeTestTree condition(test);
            TMapDataQuery query;
            query.layer = &layer;
            query.clip = TClipRegion(iJunctionCacheTile);
            query.conditionTree = &condition;
            static const FeatureType junctionType = FeatureTypeFromName(String("jct"));
            std::unique_ptr<CMapDataContext> context = db->CreateContext();
            if (context->StartQuery(query))
                while (std::unique_ptr<MapObject> object = context->Next()) {
                    // One query fetches both kinds of object, so the type is kept beside each for
                    // the loop below to tell them apart.
                    const bool isJunction = object->GetFeatureInfo().Type() == junctionType;
                    iJunctionCacheSignals.emplace_back(std::move(object), isJunction);
                }
        }
    }

    // One map unit of slack on each side of the point, widened to 64 bits first so that points at
    // the edge of the coordinate range do not overflow.
    const Rect square(SaturateInt32(int64_t(point.x) - 1), SaturateInt32(int64_t(point.y) - 1),
                      SaturateInt32(int64_t(point.x) + 1), SaturateInt32(int64_t(point.y) + 1));
    bool signals = false, named = false;
    for (const auto& [object, isJunction] : iJunctionCacheSignals) {
        const Rect bounds = object->Bounds();
        if (isJunction) {
            // A marker must lie wholly inside the small square to name the junction, and the first
            // such marker wins; a signal only has to touch it.
            if (!named && square.Contains(bounds)) {
                named = true;
                turn.junctionName = String(object->LocalizedStringAttribute(Text(), iLocale.c_str()));
                turn.junctionRef = String(object->LocalizedStringAttribute(String("_jr"), nullptr));
            }
        } else if (bounds.Intersects(square)) {
            signals = true;
        }
    }
    // A route's first road has no arriving direction to measure a turn from, so only the
    // junction's name and ref are filled in.
    if (!inPath) return;

    // The neighbouring points identify the arms: an arm whose next point is inReference is the
    // road arrived on, and likewise for outReference.
    const Point inReference = ReferencePoint(*inPath, point);
    const Point outReference = ReferencePoint(outPath, point);
    std::vector<TJunctionArm> arms;
    ptrdiff_t in = -1, out = -1;
    std::vector<OutlinePoint> points;
    for (size_t r = 0; r < iJunctionCacheRoads.size(); r++) {
        const std::unique_ptr<MapObject>& road = iJunctionCacheRoads[r];
        // The stored bounds reject most distant roads before their points are copied.
        if (!Meets(iJunctionCacheRoadBounds[r], square) || road->ContourCount() != 1) continue;
        const ContourView contour = RoadLine(*road);
        points.clear();
        for (size_t i = 0; i < contour.PointCount(); i++) points.push_back(contour.Point(i));
        // Splits go into the local copy, so the cached roads stay as read and serve later calls
        // with other splits. Without them the neighbour of a junction on a split road would not
        // match the path's next point.
        if (splits) InsertSplits(points, *splits);
        const FeatureInfo info = road->GetFeatureInfo();
        const uint32_t value = info.Value();
        const bool route = info.IsRoute();
        // A junction inside a road gives two arms, one at its end gives one, and a road that
        // passes the point again adds arms for each visit.
        for (size_t j = 0; j < points.size(); j++) {
            if (points[j].type != PointType::OnCurve || points[j].ToPoint() != point) continue;
            auto add = [&](size_t neighbour, uint32_t featureValue, float heading) {
                arms.push_back({double(heading), FeatureInfo::FromValue(featureValue), 0});
                const Point next = points[neighbour].ToPoint();
                // The two tests are independent because a U-turn leaves by the arm it came on,
                // making in and out the same index.
                if (next == inReference) in = ptrdiff_t(arms.size()) - 1;
                if (next == outReference) {
                    out = ptrdiff_t(arms.size()) - 1;
                    if (roadOut && !*roadOut) *roadOut = road.get();
                }
            };
            float start = 0, end = 0;
            if (j > 0) {
                // Leaving backwards along a one-way road goes against it.
                uint32_t v = value;
                if (route) v = info.OneWayForward() ? v | FeatureInfo::WrongWayBit : v & ~FeatureInfo::WrongWayBit;
                GetEndHeadings3D(points.data(), points.data() + j + 1, false, kJunctionHeadingMinSquared, start, end);
                add(j - 1, v, start);
            }
            if (j + 1 < points.size()) {
                uint32_t v = value;
                // Leaving forwards, a one-way road keeps the bit its value holds, while a two-way
                // road can never be wrong way.
                if (route && !info.OneWay()) v &= ~FeatureInfo::WrongWayBit;
                GetEndHeadings3D(points.data() + j, points.data() + points.size(), true, kJunctionHeadingMinSquared,
                                 start, end);
                add(j + 1, v, start);
            }
        }
    }
    // Roads the cache does not hold (a router's own pieces) are measured on the paths.
    if (in < 0) {
        // The missing arm borrows the feature information of the road taken, when that was found,
        // so the two compare as the same kind of road.
        const FeatureInfo info = out >= 0 ? arms[size_t(out)].featureInfo : FeatureInfo(FeatureType(22));
        arms.push_back({double(PathHeading(*inPath, point)), info, 0});
        in = ptrdiff_t(arms.size()) - 1;
    }
    if (out < 0) {
        arms.push_back({double(PathHeading(outPath, point)), FeatureInfo(FeatureType(22)), 0});
        out = ptrdiff_t(arms.size()) - 1;
    }
    // Both indices are valid from here on. The junction is built before the turn because the turn
    // uses its counts and flags.
    junction = TJunctionInfo(iCompiledProfile, nullptr, arms.data(), arms.size(), size_t(in), size_t(out), signals);
    const double inHeading = arms[size_t(in)].heading;
    // Arm headings point away from the junction, so the arriving direction is the arm's heading
    // turned by half a circle, staying within -pi to pi. An arm at pi gives 0, and leaving at 0 is
    // then straight on.
    const double arriving = inHeading >= 0 ? inHeading - kPi : inHeading + kPi;
    Turn::SetFromHeadings(turn, arriving * kDegreesPerRadian, arms[size_t(out)].heading * kDegreesPerRadian,
                          junction.choices, junction.leftCount, junction.rightCount, junction.closeAlternative,
                          junction.leavesMoreImportantRoad);
}

// The route gets the profile current now, so the profile should not change between finding the
// path and this call.
std::unique_ptr<Route> CRouter::CreateRouteFromPath() {
    auto route = std::make_unique<Route>(iProfile);
    AppendPathToRoute(*route);
    return route;
}

void CRouter::SegmentRoadTexts(const MapObject* road, String& name, String& ref, FeatureInfo& info) const {
    // The outputs are cleared first, so nothing from an earlier segment remains when there is no
    // road.
    name = String();
    ref = String();
    info = FeatureInfo::FromValue(2048);
    if (!road) return;
    name = String(road->LocalizedStringAttribute(Text(), iLocale.c_str()));  // the label: "name"
    ref = String(road->LocalizedStringAttribute(Text(u"ref"), nullptr));
    info = road->GetFeatureInfo();
}

}  // namespace OrvalisCore::Router
