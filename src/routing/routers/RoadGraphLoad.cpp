// Loading the A* road graph from routing tables 10 (nodes, turn-restriction lists, arcs
// listed under both of their nodes) and 12 (traffic-signal nodes and, optionally, the
// extended road types of the arcs) of a map file.

#include <algorithm>
#include <cmath>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/RoadGraph.h"
#include "routing/routers/RoutingTableReader.h"

namespace OrvalisCore {
namespace AStar {

namespace {

// The smallest stored arc record: seven one-byte varints and two floats.
constexpr uint64_t kMinArcBytes = 15;
// The smallest stored extended road type: two one-byte varints, seven floats, a byte.
constexpr uint64_t kMinRoadTypeBytes = 31;

}  // namespace

void CRoadGraph::Load() {
    CMapDataBase& db = *iDataBases.front();
    iHasGradients = db.HasGradients();
    const bool hasExtra = db.RoutingTableStream(12) != nullptr;
    DataInputStream& stream = *db.RoutingTableStream(10);
    const TBigEndian bigEndian(stream);

    // Table 12 starts with the number of arcs, which only sizes the arc vector.
    uint64_t arcCount = 0;
    if (hasExtra) {
        TTableReader extra(stream, db.TableLocation(12));
        extra.Varint();
        arcCount = extra.Varint();
    }

    TTableReader t(stream, db.TableLocation(10));
    const size_t nodeCount = t.Count(t.Varint(), 2);
    iNodes.resize(nodeCount);
    const bool metres = db.CoordinatesScaledBy32();
    for (CNode& node : iNodes) {
        int64_t x = stream.ReadVarInt32();
        int64_t y = stream.ReadVarInt32();
        t.CheckEnd();
        if (metres) {
            x *= 32;
            y *= 32;
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) throw Result(ErrorCode::Corrupt);
        }
        node.position = Point(int32_t(x), int32_t(y));
        double longitude, latitude;
        db.MapUnitsToDegrees(PointFP(double(x), double(y)), longitude, latitude);
        node.SetDegrees(longitude, latitude);
    }

    iRestrictionLists.resize(t.Count(t.Varint(), 1));
    for (std::vector<uint32_t>& list : iRestrictionLists) {
        list.resize(t.Count(t.Varint(), 1));
        for (uint32_t& code : list) {
            code = t.Varint();
            iNextRestrictionId = std::max(iNextRestrictionId, (code >> 3) + 1);
        }
    }

    // Every arc is listed under both of its nodes; it is made from the lower one.
    iArcs.reserve(size_t(std::min(arcCount, t.s.BytesLeft(t.end) / kMinArcBytes)));
    for (uint32_t i = 0; i < nodeCount; ++i) {
        for (uint64_t k = t.Count(t.Varint(), kMinArcBytes); k > 0; --k) {
            CArc arc;
            const uint32_t other = TTableReader::Index(stream.ReadVarUint32(), nodeCount);
            arc.length = stream.ReadVarUint32();
            arc.type = stream.ReadVarUint32();
            arc.roadId = stream.ReadVarUint64();
            arc.firstPoint = stream.ReadVarUint32();
            arc.pointCount = stream.ReadVarUint32();
            arc.startHeading = stream.ReadFloat();
            arc.endHeading = stream.ReadFloat();
            arc.restrictionList = stream.ReadVarUint32();
            t.CheckEnd();
            if (arc.restrictionList > iRestrictionLists.size()) throw Result(ErrorCode::Corrupt);
            if (other < i) continue;
            if (arc.pointCount < 2 || !std::isfinite(arc.startHeading) || !std::isfinite(arc.endHeading))
                throw Result(ErrorCode::Corrupt);
            arc.first = &iNodes[i];
            arc.second = &iNodes[other];
            arc.database = &db;
            iArcs.push_back(arc);
        }
    }

    if (hasExtra) {
        TTableReader extra(stream, db.TableLocation(12));
        extra.Varint();
        extra.Varint();
        uint64_t next = 0;  // the index of the next signal node when its gap is 0
        for (uint64_t k = extra.Count(extra.Varint(), 1); k > 0; --k) {
            const uint64_t index = next + extra.Varint();
            if (index >= nodeCount) throw Result(ErrorCode::Corrupt);
            iNodes[size_t(index)].flags |= NodeFlag::TrafficSignals;
            next = index + 1;
        }
        if (!extra.AtEnd()) {
            if (extra.Varint() == 0) throw Result(ErrorCode::Corrupt);
            const uint64_t typeCount = extra.Count(stream.ReadVarUint64(), kMinRoadTypeBytes);
            extra.CheckEnd();
            auto types = std::make_shared<std::vector<Router::TExtendedRoadType>>(size_t(typeCount));
            for (Router::TExtendedRoadType& type : *types) {
                type.Read(stream, true, db.MajorVersion());
                extra.CheckEnd();
                TTableReader::Index(type.reverseIndex, typeCount);
            }
            for (CArc& arc : iArcs) arc.type = TTableReader::Index(extra.Varint(), typeCount);
            iExtendedRoadTypes = std::move(types);
            iArcsHoldExtendedTypes = true;
        }
    } else {
        MarkTrafficSignals();
    }

    std::stable_sort(iArcs.begin(), iArcs.end(), [](const CArc& a, const CArc& b) { return a.roadId < b.roadId; });

    if (!iArcsHoldExtendedTypes) {
        // Files up to version 7 store older route-flags words; files up to 7.0 set the
        // no-pedestrians bit on roads that pedestrians may use, unless the road is closed
        // to pedestrians, cycles and motor vehicles alike.
        const uint16_t major = db.MajorVersion(), minor = db.MinorVersion();
        const bool routeFlags = major <= 7;
        const bool looseNoPedestrians = major < 7 || (major == 7 && minor == 0);
        constexpr uint32_t closed =
            FeatureInfo::NoPedestriansBit | FeatureInfo::NoCyclesBit | FeatureInfo::NoMotorVehiclesBit;
        for (CArc& arc : iArcs) {
            if (routeFlags) arc.type = FeatureInfo::FromRouteFlags(arc.type).Value();
            if (looseNoPedestrians && (arc.type & closed) != closed) arc.type &= ~FeatureInfo::NoPedestriansBit;
        }
    }

    for (CArc& arc : iArcs) arc.Link();
    for (size_t i = 0; i < iNodes.size(); ++i) iNodes[i].cost = uint32_t(i);
    PrepareTurnRestrictions();
}

}  // namespace AStar
}  // namespace OrvalisCore
