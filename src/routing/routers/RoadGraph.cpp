/*
 * Turns the road objects of the map databases into a graph of nodes and arcs, and prices its arcs
 * for a search. The build sorts the roads' points to find shared ones, makes nodes of them, cuts
 * the roads into arcs between nodes and links the two. Nodes and arcs refer to each other by
 * address, so they must stay in place once linked. Turn restrictions come last because they walk
 * the linked arcs. An arc names its restriction list by index plus one, 0 meaning none, and one
 * flag tells how arc types are to be read.
 */
#include "routing/routers/RoadGraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObject.h"
#include "mapdata/TerrainHeight.h"
#include "mapdata/WritableMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/RoadLine.h"
#include "routing/route/VehicleRestrictions.h"
#include "routing/routers/ContourLength.h"

namespace OrvalisCore {
namespace AStar {

void CNode::SetDegrees(double lon, double lat) {
    longitude = float(lon);
    latitude = float(lat);
    // Read back from the float field rather than from lat, so that the sine and cosine belong to
    // the latitude the node really holds.
    const double radians = double(latitude) * (std::numbers::pi / 180.0);
    latitudeCosine = std::cos(radians);
    latitudeSine = std::sin(radians);
}

// Appends the arc's points in order from its first node to its second, without emptying the
// contour first. Stored geometry comes before the road object, since a split arc keeps its road's
// id but counts its points in the attachment's own list.
void CArc::GetContour(Contour& contour) const {
    if (geometry) {
        if (uint64_t(firstPoint) + pointCount > geometry->size()) throw Result(ErrorCode::Corrupt);
        for (uint32_t i = 0; i < pointCount; ++i) contour.AppendPoint((*geometry)[firstPoint + i]);
        return;
    }
    // An arc of two points is the straight line between its nodes, so the road object need not be
    // loaded. An arc without a road has nothing else to go by.
    if (pointCount == 2 || !database || roadId == 0) {
        contour.AppendPoint(OutlinePoint(first->position));
        contour.AppendPoint(OutlinePoint(second->position));
        return;
    }
    const std::unique_ptr<MapObject> road = database->LoadObject(roadId);
    const ContourView points = RoadLine(road.get());
    // Tested before last is formed: with firstPoint 0 the subtraction would wrap round, and the
    // backward branch would then return an empty contour without an error.
    if (pointCount == 0) throw Result(ErrorCode::Corrupt);
    const uint64_t count = points.PointCount();
    const uint64_t last = uint64_t(firstPoint) + pointCount - 1;
    // The second node's position tells the direction. With firstPoint 4 and pointCount 3, the
    // points are 4, 5, 6 if point 6 lies on the second node, else 4, 3, 2. The backward run needs
    // firstPoint + 1 >= pointCount, or the index would drop below 0.
    if (last < count && points.Point(last).ToPoint() == second->position) {
        for (uint32_t i = 0; i < pointCount; ++i) contour.AppendPoint(points.Point(firstPoint + i));
    } else if (firstPoint < count && uint64_t(firstPoint) + 1 >= pointCount) {
        for (uint32_t i = 0; i < pointCount; ++i) contour.AppendPoint(points.Point(firstPoint - i));
    } else {
        throw Result(ErrorCode::Corrupt);
    }
}

namespace {

// Also the floor of the clamp in BuildFromRoads, so a height below the int16 range counts as no
// height.
constexpr int16_t kNoHeight = -32768;

// One point of a road while building.
struct TPointRecord {
    Point point;
    int32_t featureInfo = 0;  // compared as signed, as the points are sorted
    uint32_t road = 0;        // index of its road
    // Index into iNodes; it stays -1 for a point that is only part of an arc's shape.
    int32_t node = -1;
    int16_t height = kNoHeight;
};

// An arc while building, with the index of its road.
struct TBuildArc {
    // Its type holds plain feature info until the arc is copied into iArcs, where it becomes an
    // index into the extended road types.
    CArc arc;
    // Indices into iNodes; the arc's own node pointers are set when it is copied into iArcs.
    uint32_t firstNode = 0;
    uint32_t secondNode = 0;
    uint32_t road = 0;
};

// A road's restriction codes from its "_R" text: two units per code, a last unpaired unit
// ignored.
std::vector<uint32_t> DecodeRestrictions(const Text& text) {
    std::vector<uint32_t> codes;
    const size_t length = text.Length();
    codes.reserve(length / 2);
    // The lowest bit of each unit is dropped and the rest joined, the first unit on top. Units 3
    // and 9 give (1 << 15) | 4 = 32772, which PrepareTurnRestrictions reads as id 4096 (code >> 3)
    // and kind 4 (code & 7).
    for (size_t i = 0; i + 1 < length; i += 2)
        codes.push_back((uint32_t(text[i] >> 1) << 15) | uint32_t(text[i + 1] >> 1));
    return codes;
}

// The heading turned round, in single precision as it is stored.
float Reversed(float heading) {
    constexpr float pi = 3.1415927f;
    // A heading from -pi to pi stays in that range: 1 becomes about -2.14, and 0 becomes pi.
    return heading > 0 ? heading - pi : heading + pi;
}

// Picks the arcs that take part in the implied bans on sharp turns. Both arcs of a turn must pass,
// so a two-way road never gets such a ban.
bool ImplicitRestrictionKind(FeatureInfo info) {
    if (!info.IsRoute() || !info.OneWay()) return false;
    const uint32_t roadType = info.RoadType();
    return roadType == 0 || roadType == 1 || roadType == 3 || roadType == 5;
}

}  // namespace

bool HasTerrainHeights(const std::vector<CMapDataBase*>& dataBases) {
    for (CMapDataBase* db : dataBases) {
        if (!db) continue;
        // Done before the layers are read, so that the test sees the writable map's current ones.
        if (MWritableMapDataBase* writable = db->Writable()) writable->UpdateLayers();
        for (const auto& layer : db->Layers())
            if (layer->WildMatchPath("terrain-height-metres/")) return true;
    }
    return false;
}

// The first database has a special part: a stored graph is looked for in it alone, and its
// projection gives the nodes their degrees. When the stored graph is wanted but absent, the graph
// is built from roads instead. A loaded graph uses neither clip nor profile.
CRoadGraph::CRoadGraph(CMap* map, std::vector<CMapDataBase*> dataBases, bool useStoredGraph, bool buildFromRoads,
                       const Rect* clip, const TCompiledRouteProfile* profile)
    : iMap(map), iDataBases(std::move(dataBases)) {
    if (iDataBases.empty() || std::find(iDataBases.begin(), iDataBases.end(), nullptr) != iDataBases.end())
        throw Result(ErrorCode::InvalidArgument);
    if (useStoredGraph && !buildFromRoads && iDataBases.front()->RoutingTableStream(10)) {
        Load();
        return;
    }
    bool first = true;
    for (CMapDataBase* db : iDataBases) {
        if (MWritableMapDataBase* writable = db->Writable()) writable->UpdateExtent();
        // The first extent is assigned, not combined, so that the starting value of iExtent has no
        // part in the union.
        if (first)
            iExtent = db->Extent();
        else
            iExtent.Combine(db->Extent());
        first = false;
    }
    // A clip that misses the maps leaves an empty extent; BuildFromRoads then gathers no roads and
    // makes an empty graph.
    if (clip) iExtent.Intersection(*clip);
    BuildFromRoads(profile);
}

CRoadGraph::~CRoadGraph() = default;

// Works in passes over flat arrays: points of all roads, an order that brings equal points
// together, nodes, arcs in road order, arcs sorted by road id. The roads must outlive the arc
// passes, which still read their attributes and types.
void CRoadGraph::BuildFromRoads(const TCompiledRouteProfile* profile) {
    // Roads are decoded into one arena and freed together once the graph is made.
    TArena arena;
    std::vector<std::unique_ptr<MapObject>> roads;
    struct TRoads {
        std::vector<std::unique_ptr<MapObject>>& roads;
        ~TRoads() { roads.clear(); }  // before the arena goes
    } freeRoads{roads};
    uint64_t pointCount = 0;
    if (!iExtent.IsEmpty()) {
        std::vector<std::unique_ptr<TArenaUse>> lent;
        for (CMapDataBase* db : iDataBases) lent.push_back(std::make_unique<TArenaUse>(*db, arena));
        GetRoadObjectsInRect(iDataBases, roads, iExtent, pointCount, profile, true, true);
    }
    // Roads are numbered in 32 bits in the point records and the arcs being built.
    if (roads.size() > UINT32_MAX) throw Result(ErrorCode::NoMemory);

    // Point records, road by road, with the points alone beside them for the headings.
    std::vector<TPointRecord> records;
    std::vector<Point> points;
    // Road r owns records roadStart[r] up to, but not including, roadStart[r + 1]: roads of 3 and
    // 2 points give 0, 3, 5. The points and degrees arrays share this numbering.
    std::vector<uint32_t> roadStart(roads.size() + 1, 0);
    // The gathered count only sizes the reservation, and is capped to fit size_t with room to
    // spare.
    records.reserve(size_t(std::min<uint64_t>(pointCount, SIZE_MAX / 64)));
    points.reserve(records.capacity());
    for (size_t r = 0; r < roads.size(); ++r) {
        const MapObject& road = *roads[r];
        // Gathered roads have their lines; the build's answer for one without is 8.
        if (!HasRoadLine(road)) throw Result(ErrorCode::InvalidOutline);
        const ContourView contour = RoadLine(road);
        const size_t count = contour.PointCount();
        if (records.size() + count > UINT32_MAX) throw Result(ErrorCode::InvalidOutline);
        const int32_t info = int32_t(road.GetFeatureInfo().Value());
        for (size_t i = 0; i < count; ++i) {
            const OutlinePoint p = contour.Point(i);
            // Arcs are measured and given headings as straight segments between points, so a
            // curve's control point cannot be taken as a place on the road.
            if (p.type != PointType::OnCurve) throw Result(ErrorCode::InvalidOutline);
            records.push_back(TPointRecord{p.ToPoint(), info, uint32_t(r)});
            points.push_back(p.ToPoint());
        }
        roadStart[r + 1] = uint32_t(records.size());
    }

    // Indices are sorted instead of the records, which must stay in road order for cutting the
    // arcs. Equal points end up side by side, so one sweep finds every meeting of roads.
    std::vector<uint32_t> order(records.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const TPointRecord &p = records[a], &q = records[b];
        if (p.point.x != q.point.x) return p.point.x < q.point.x;
        if (p.point.y != q.point.y) return p.point.y < q.point.y;
        return p.featureInfo < q.featureInfo;
    });

    iHasGradients = HasTerrainHeights(iDataBases);
    if (iHasGradients) {
        TTerrainHeightFinder heights(iDataBases, 64);
        for (TPointRecord& record : records) {
            const int32_t h = heights.HeightInMeters(record.point);
            record.height = int16_t(std::clamp<int32_t>(h, kNoHeight, INT16_MAX));
        }
    }

    // Nodes: shared points, road ends and, with heights, strict height extremes.
    auto isRoadEnd = [&](uint32_t i) { return i == roadStart[records[i].road] || i + 1 == roadStart[records[i].road + 1]; };
    // Reads both neighbours, so it must not be asked about a road end; the test below tries
    // isRoadEnd first. Heights 10, 14, 12 make the middle point a node, while 10, 14, 14 do not.
    // Without such nodes, an arc over a crest from 10 through 14 to 10 would be graded as flat.
    auto isExtreme = [&](uint32_t i) {
        const int32_t h0 = records[i - 1].height, h = records[i].height, h1 = records[i + 1].height;
        if (h0 == kNoHeight || h == kNoHeight || h1 == kNoHeight) return false;
        return (h > h0 && h > h1) || (h < h0 && h < h1);
    };
    // Each distinct point is projected once, for its node and for the lengths of the arcs
    // of roads in the first database's projection.
    const CMapDataBase& projection = *iDataBases.front();
    std::vector<PointFP> degrees(records.size());
    // Each turn handles one run of equal points, order[g] to order[end - 1].
    for (size_t g = 0; g < order.size();) {
        size_t end = g + 1;
        const Point at = records[order[g]].point;
        while (end < order.size() && records[order[end]].point == at) ++end;
        PointFP d;
        projection.MapUnitsToDegrees(PointFP(at.x, at.y), d.x, d.y);
        for (size_t k = g; k < end; ++k) degrees[order[k]] = d;
        // A road that meets the same point twice shares it with itself, so a closed road joins up
        // at one node. Height extremes matter only for a point met once, as a shared one is a node
        // already.
        if (end - g > 1 || isRoadEnd(order[g]) || (iHasGradients && isExtreme(order[g]))) {
            // Node numbers are kept as int32 in the records, with -1 for none, so the count must
            // stay within the positive half.
            if (iNodes.size() >= UINT32_MAX / 2) throw Result(ErrorCode::NoMemory);
            CNode& node = iNodes.emplace_back();
            node.position = at;
            node.SetDegrees(d.x, d.y);
            for (size_t k = g; k < end; ++k) records[order[k]].node = int32_t(iNodes.size() - 1);
        }
        g = end;
    }
    order = {};

    // Arcs between consecutive nodes of each road.
    std::vector<TBuildArc> arcs;
    for (uint32_t r = 0; r < roads.size(); ++r) {
        const MapObject& road = *roads[r];
        CMapDataBase* db = reinterpret_cast<CMapDataBase*>(intptr_t(road.UserData()));
        // The degrees worked out above belong to the first database's projection. A road of
        // another projection is measured from its map units by its own database; a road without a
        // database uses the degrees, so db is not null where it is dereferenced.
        const bool sameProjection = !db || db == &projection || db->IsCompatibleWith(projection);
        uint32_t previous = roadStart[r];  // the first point is a road end, so has a node
        // The list is read at the road's first arc and its index given to all the road's arcs. A
        // change made to the list through one of them is therefore seen by the others.
        bool listRead = false;
        uint32_t list = 0;
        for (uint32_t i = roadStart[r] + 1; i < roadStart[r + 1]; ++i) {
            if (records[i].node < 0) continue;
            // Two neighbouring points on the same node would make an arc of length 0 and are
            // passed over. A loop back to the same node with points between is kept: previous 4
            // and i 9 give an arc of 6 points.
            if (records[i].node != records[previous].node || i - previous > 1) {
                if (!listRead) {
                    list = ReadRestrictionList(road);
                    listRead = true;
                }
                TBuildArc& built = arcs.emplace_back();
                built.firstNode = uint32_t(records[previous].node);
                built.secondNode = uint32_t(records[i].node);
                built.road = r;
                CArc& arc = built.arc;
                arc.database = db;
                arc.roadId = road.Id();
                // Counted from the road's own first point, as GetContour expects. A road starting
                // at record 100, with nodes at 103 and 107, gives firstPoint 3 and pointCount 5;
                // the next arc starts again at the shared point.
                arc.firstPoint = previous - roadStart[r];
                arc.pointCount = i - previous + 1;
                arc.restrictionList = list;
                const std::span<const Point> stretch(points.data() + previous, arc.pointCount);
                arc.length = ArcLengthInMetres(
                    sameProjection ? LineLengthInMetres(std::span(degrees.data() + previous, arc.pointCount))
                                   : ContourLengthInMetres(*db, stretch));
                GetEndHeadings(stretch.data(), stretch.data() + stretch.size(), true, kHeadingMinSquared,
                               arc.startHeading, arc.endHeading);
                FeatureInfo info = road.GetFeatureInfo();
                if (iHasGradients && info.IsRoute()) {
                    // The class goes from the first node's height to the second's and needs the
                    // length set above. It replaces bits 23 to 25 of the feature info; a class of
                    // -1 would be stored as 7.
                    const int32_t gradient = GradientClass(records[previous].height, records[i].height, int32_t(arc.length));
                    info = FeatureInfo::FromValue((info.Value() & ~(7u << 23)) | (uint32_t(gradient & 7) << 23));
                }
                arc.type = info.Value();
            }
            previous = i;
        }
    }
    records = {};
    points = {};
    degrees = {};

    // FindNearestArc looks up a road's arcs by binary search on the road id, so iArcs must be in
    // this order. The stable sort keeps arcs of equal id in the order they were cut. It has to
    // come before linking, since it moves arcs.
    std::stable_sort(arcs.begin(), arcs.end(),
                     [](const TBuildArc& a, const TBuildArc& b) { return a.arc.roadId < b.arc.roadId; });
    Router::TExtendedRoadTypeMap types = InitExtendedRoadTypeMap();
    iArcs.reserve(arcs.size());
    for (TBuildArc& built : arcs) {
        CArc& arc = iArcs.emplace_back(built.arc);
        arc.first = &iNodes[built.firstNode];
        arc.second = &iNodes[built.secondNode];
        arc.type = uint32_t(GetExtendedRoadTypeIndex(types, FeatureInfo::FromValue(arc.type), *roads[built.road]));
    }
    arcs = {};
    // Only now is iArcs complete; a node keeps pointers to its arcs, which a later move would
    // leave dangling.
    for (CArc& arc : iArcs) arc.Link();
    for (size_t i = 0; i < iNodes.size(); ++i) iNodes[i].cost = uint32_t(i);
    // Made after the last type lookup, since each lookup above may add an entry that arcs then
    // index.
    iExtendedRoadTypes = MakeExtendedRoadTypeVector(types);
    // Must be set before PrepareTurnRestrictions, which reads arc types through ArcFeatureInfo.
    iArcsHoldExtendedTypes = true;

    MarkTrafficSignals();
    PrepareTurnRestrictions();
}

// Returns the new list's index plus one, or 0 when the road has no codes. The first "_R" attribute
// settles it, even if its text is too short to hold a code.
uint32_t CRoadGraph::ReadRestrictionList(const MapObject& road) {
    size_t position = 0;
    Text key, value;
    while (road.NextStringAttribute(position, key, value)) {
        if (key != Text(u"_R")) continue;
        std::vector<uint32_t> codes = DecodeRestrictions(value);
        if (codes.empty()) return 0;
        // Keeps the next free id above those read from the map, so that bans made up later cannot
        // clash with them: code 32772 has id 4096 and raises it to at least 4097.
        for (uint32_t code : codes) iNextRestrictionId = std::max(iNextRestrictionId, (code >> 3) + 1);
        iRestrictionLists.push_back(std::move(codes));
        return uint32_t(iRestrictionLists.size());
    }
    return 0;
}

// A signal counts only when it is a single point at exactly a node's position; there is no
// tolerance, and one elsewhere along an arc marks nothing.
void CRoadGraph::MarkTrafficSignals() {
    // Views of literals, not function-local statics: a navigator may be built on a background
    // task that the program's exit waits for after statics made during the task are destroyed.
    const Text layer(u"amenity/minor");
    const Text condition(u"@feature_type=='trf'");
    std::vector<Point> signals;
    for (CMapDataBase* db : iDataBases) {
        std::vector<std::unique_ptr<MapObject>> objects;
        db->FindObjectsInto(layer, TClipRegion(db->Extent()), objects, &condition);
        for (const auto& object : objects)
            if (object->ContourCount() == 1 && object->Contour(0).PointCount() == 1)
                signals.push_back(object->Contour(0).Point(0).ToPoint());
    }
    if (signals.empty()) return;
    // Sorting and searching must use this same order, or the binary search would miss signals.
    auto before = [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    std::sort(signals.begin(), signals.end(), before);
    for (CNode& node : iNodes)
        if (std::binary_search(signals.begin(), signals.end(), node.position, before))
            node.flags |= NodeFlag::TrafficSignals;
}

// Gives the arc a list of its own if it has none, else adds to the one its road's arcs share.
// Adding a list may move the others, so no reference into iRestrictionLists may be held across a
// call.
void CRoadGraph::AppendRestriction(CArc& arc, uint32_t code) {
    if (arc.restrictionList == 0) {
        iRestrictionLists.emplace_back();
        arc.restrictionList = uint32_t(iRestrictionLists.size());
    }
    iRestrictionLists[arc.restrictionList - 1].push_back(code);
}

// Rewrites mandatory turns as bans and adds bans for sharp turns. A code is id * 8 + kind: kind 4
// marks the arc a mandatory turn leaves, 6 the arc it enters. Run it once per graph, since a
// second run would add the sharp-turn bans again under new ids.
void CRoadGraph::PrepareTurnRestrictions() {
    // The work at a node grows with the square of its arcs and of their lists. A hub of
    // thousands of arcs is no junction: a budget from the size of the graph stops it
    // with Result 10 before it costs minutes and gigabytes.
    uint64_t budget = 65536 + 64 * uint64_t(iArcs.size());
    for (const auto& list : iRestrictionLists) budget += 64 * uint64_t(list.size());
    auto spend = [&budget](uint64_t units) {
        // Compared before subtracting, because an unsigned budget would wrap round and never run
        // out.
        if (units > budget) throw Result(ErrorCode::Corrupt);
        budget -= units;
    };
    for (CNode& node : iNodes) {
        const size_t count = node.arcs.size();
        // A turn that must be taken from c into f prohibits every other turn out of c here.
        for (size_t ci = 0; ci < count; ++ci) {
            CArc& c = *node.arcs[ci];
            if (c.restrictionList == 0) continue;
            // By index: appending to other arcs' lists may move this one.
            const size_t list = c.restrictionList - 1;
            for (size_t k = 0; k < iRestrictionLists[list].size(); ++k) {
                spend(1);
                const uint32_t code = iRestrictionLists[list][k];
                if ((code & 7) != 4) continue;
                const uint32_t id = code >> 3;
                CArc* f = nullptr;
                for (size_t fi = 0; fi < count && !f; ++fi) {
                    CArc* other = node.arcs[fi];
                    if (other == &c || other->restrictionList == 0) continue;
                    std::vector<uint32_t>& to = iRestrictionLists[other->restrictionList - 1];
                    spend(1 + to.size());
                    // Codes pair up by id: for 32772 (id 4096, kind 4) the partner is 32774. Once
                    // found, c's code becomes 32768 and each arc other than c and f gets 32770.
                    auto found = std::find(to.begin(), to.end(), id * 8 + 6);
                    if (found == to.end()) continue;
                    f = other;
                    to.erase(found);
                    if (to.empty()) {
                        // Other arcs of the same road may still name this list, so it keeps a code
                        // of 0 instead of being left empty; only this arc gives up its reference.
                        to.push_back(0);
                        other->restrictionList = 0;
                    }
                }
                // Without a partner at this node the code stays as it is, for the arc's other end
                // may be where the turn lies.
                if (!f) continue;
                spend(count);
                iRestrictionLists[list][k] = id * 8;
                for (size_t oi = 0; oi < count; ++oi) {
                    CArc* other = node.arcs[oi];
                    if (other != &c && other != f) AppendRestriction(*other, id * 8 + 2);
                }
                // At most one mandatory turn of c is rewritten at each node.
                break;
            }
        }
        // Sharp turns between one-way carriageways of motorways and links.
        if (count < 3) continue;
        // Smaller nodes were passed over: with two arcs, a ban could close the only way on. The
        // arriving arc is not left out below, so turning back along it, a turn of pi, gets a code
        // too.
        for (size_t si = 0; si < count; ++si) {
            CArc& s = *node.arcs[si];
            if (!ImplicitRestrictionKind(ArcFeatureInfo(s))) continue;
            // The direction of travel into the node: an arc that starts here is entered from its
            // far end, so its start heading is turned round. The leaving heading mirrors this.
            const float arriving = (s.second == &node) ? s.endHeading : Reversed(s.startHeading);
            spend(count);
            for (size_t hi = 0; hi < count; ++hi) {
                CArc& h = *node.arcs[hi];
                if (!ImplicitRestrictionKind(ArcFeatureInfo(h))) continue;
                const float leaving = (h.first == &node) ? h.startHeading : Reversed(h.endHeading);
                // Into [-pi, pi] in one step: stored headings may be far outside it.
                const double turn = std::remainder(double(leaving) - arriving, 2 * std::numbers::pi);
                // Arriving at 3 and leaving at -3 differ by -6, which the remainder brings to
                // about 0.28, a slight bend. Leaving at 0.5 instead gives -2.5, beyond a right
                // angle, and is banned.
                if (std::abs(turn) <= std::numbers::pi / 2) continue;
                // Each ordered pair of arcs gets an id of its own, and the same code on both lists
                // ties the pair together.
                const uint32_t code = iNextRestrictionId++ * 8 + 3;
                AppendRestriction(s, code);
                AppendRestriction(h, code);
            }
        }
    }
}

// Works for attached arcs too, since they copy their type from an arc of the graph.
FeatureInfo CRoadGraph::ArcFeatureInfo(const CArc& arc) const {
    if (!iArcsHoldExtendedTypes) return FeatureInfo::FromValue(arc.type);
    return (*iExtendedRoadTypes)[arc.type].featureInfo;
}

// Adds to cost the price of travelling the arc from the given node, or sets it to kNotAllowed,
// whatever it was, when the way is shut. The node must be one of the arc's ends: any node but the
// first is taken for the second.
void CRoadGraph::ArcCost(uint32_t& cost, const TCompiledRouteProfile& profile, const CArc& arc, const CNode* from,
                         bool allowRestricted) const {
    const bool forward = from == arc.first;
    uint32_t arcCost = TCompiledRouteProfile::kNotAllowed;
    if (iArcsHoldExtendedTypes) {
        const Router::TExtendedRoadType& type = (*iExtendedRoadTypes)[arc.type];
        // Each direction has its own entry in the cost table, reached backwards through
        // reverseIndex.
        const uint32_t index = forward ? arc.type : type.reverseIndex;
        const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(&arc));
        if (profile.dynamicRoutingInfo) {
            FeatureInfo info = (*iExtendedRoadTypes)[index].featureInfo;
            const FeatureInfo before = info;
            // The handle is the arc's address, the key under which end attachments copy this
            // information to the halves of a split arc. Direction is 1 forwards and 0 backwards.
            if (profile.dynamicRoutingInfo->Apply(TArcRef{handle, uint8_t(forward)}, profile.vehicle.flags, info)) {
                cost = TCompiledRouteProfile::kNotAllowed;
                return;
            }
            // The table's costs belong to the unchanged feature info, so altered info is priced
            // afresh for this arc.
            if (info != before) {
                cost = SaturatingCostSum(cost, profile.ArcCost(0, info, arc.length, allowRestricted, forward));
                return;
            }
        }
        // An index beyond the table leaves the arc not allowed, as does a cost of -1. The product
        // is formed in 64 bits and held below kNotAllowed, so that a long, dear arc is not
        // mistaken for a shut one: 100000 times 50000 is already more than 32 bits hold.
        if (index < profile.extendedRoadCosts.size()) {
            const TExtendedRoadCost& entry = profile.extendedRoadCosts[index];
            if (entry.cost != -1 && (!entry.restricted || allowRestricted))
                arcCost = uint32_t(std::min<uint64_t>(uint64_t(arc.length) * uint32_t(entry.cost),
                                                      TCompiledRouteProfile::kNotAllowed - 1));
        }
    } else {
        const FeatureInfo info = FeatureInfo::FromValue(arc.type);
        const uint32_t otherRules = FeatureInfo::OtherAccessRulesBit;
        // The road object's own rules are consulted only when both the arc and the vehicle carry
        // the bit, which spares the other arcs that check.
        if ((info.Value() & otherRules) && (profile.vehicle.flags & otherRules) &&
            RoadObjectRestrictsVehicle(arc.database, arc.roadId, profile.vehicle)) {
            cost = TCompiledRouteProfile::kNotAllowed;
            return;
        }
        arcCost = profile.ArcCost(uint64_t(reinterpret_cast<uintptr_t>(&arc)), info.ForDirection(forward), arc.length,
                                  allowRestricted, forward);
    }
    // kNotAllowed replaces the sum instead of being added to it, so callers can test for it
    // exactly.
    cost = arcCost == TCompiledRouteProfile::kNotAllowed ? arcCost : SaturatingCostSum(cost, arcCost);
}

}  // namespace AStar
}  // namespace OrvalisCore
