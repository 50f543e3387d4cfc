// The data side of the TECH router for one built-in profile: references, the node and
// arc caches, and the node, arc, road-object and hub-label records read on demand. Every
// count is bounded by the bytes left in the table and every record must end inside it.

#include <fmt/format.h>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/routers/TECHReading.h"
#include "routing/routers/TECHRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

// Values are read at 64 bits and checked before narrowing, because a plain cast would wrap:
// 0x100000005 would pass as 5.
uint32_t ReadLabelValue(DataInputStream& s) {
    const uint64_t v = s.ReadVarUint64();
    if (v > 0xFFFFFFFF) throw Result(ErrorCode::Corrupt);
    return uint32_t(v);
}

}  // namespace

// The forward list is stored first and the backward one follows directly. Both are replaced, so a
// label object can be reused, and labels keep their stored order because nothing is sorted here.
void THubLabels::Read(DataInputStream& s, uint64_t end) {
    for (std::vector<THubLabel>* list : {&forward, &backward}) {
        list->clear();
        // A label is four varints of a byte at least.
        const uint64_t count = ReadTableCount(s, int64_t(end), 4);
        list->reserve(size_t(count));
        for (uint64_t i = 0; i < count; i++) {
            THubLabel label;
            label.node = ReadLabelValue(s);
            label.cost = ReadLabelValue(s);
            label.value1 = ReadLabelValue(s);  // time
            label.value2 = ReadLabelValue(s);  // distance
            list->push_back(label);
        }
        // The count check assumes labels of the least size. Longer varints can still carry the
        // reads past the table, so the position is checked after each list.
        CheckInsideTable(s, int64_t(end));
    }
}

// A tiled reference holds the tile number in its top 16 bits and an offset below. Width 48 gives a
// shift of 32 and a 32-bit mask, width 56 a shift of 40 and a 40-bit mask. The source list must
// not be empty.
CTECHRouterForProfile::CTECHRouterForProfile(CMap* map, const std::vector<TTECHDataSource>* sources, int32_t version,
                                             int64_t profileIndex, int32_t width)
    : CRouter(map),
      iDataBase(sources->front().dataBase),
      iSources(sources),
      iVersion(version),
      iLayerName(profileIndex == 0 ? std::string("_route") : fmt::format("_route{}", profileIndex)),
      iProfileIndex(profileIndex),
      iWidth(width),
      iShift(width ? width - 16 : 0),
      iMask(width == 56 ? (int64_t(1) << 40) - 1 : width ? (int64_t(1) << 32) - 1 : 0) {
    // The index is checked against the first source only, and at() throws when it is too large.
    // Profile and gradient flag are set before the compiled profile, which is built from both.
    iProfile = sources->front().profiles.at(size_t(profileIndex)).profile;
    iHasGradients = iDataBase->HasGradients();
    iCompiledProfile = TCompiledRouteProfile(iProfile, iDynamicRoutingInfo, iHasGradients, nullptr);
}

CTECHRouterForProfile::~CTECHRouterForProfile() = default;

bool CTECHRouterForProfile::DrivingSideKnown() const { return iDataBase->DrivingSideKnown(); }

// Offsets count from the selected profile's record, not from the start of the table. With width
// 48, reference 0x300001000 is offset 0x1000 in tile 3. Zero means no reference and negative
// values are temporary nodes or arcs, so neither has a stream position.
std::pair<const TTECHDataSource*, int64_t> CTECHRouterForProfile::LocateReference(int64_t reference) const {
    if (reference <= 0) return {nullptr, 0};
    const auto inside = [&](const TTECHDataSource& s, uint64_t offset) -> std::pair<const TTECHDataSource*, int64_t> {
        // Another tile may hold fewer profiles than the first source, and then has nothing for
        // this one.
        if (size_t(iProfileIndex) >= s.profiles.size()) return {nullptr, 0};
        const int64_t record = s.profiles[size_t(iProfileIndex)].position;
        // A record must start inside the table; one past it lies in no source.
        if (offset == 0 || offset >= uint64_t(s.tableEnd - record)) return {nullptr, 0};
        return {&s, record + int64_t(offset)};
    };
    if (!iWidth) return inside(iSources->front(), uint64_t(reference));
    const int32_t tile = int32_t(uint64_t(reference) >> iShift);
    for (const TTECHDataSource& s : *iSources)
        if (s.tileNumber == tile) return inside(s, uint64_t(reference & iMask));
    return {nullptr, 0};
}

int64_t CTECHRouterForProfile::ReadReference(DataInputStream& s) const {
    return int64_t(iWidth ? s.ReadExtendedFilePosition() : s.ReadFilePosition());
}

// Temporary nodes are indexed directly, -1 being entry 0 and -2 entry 1, and bypass the cache.
// Stored ones are read on a cache miss. The stream is shared, so its position means nothing until
// the seek.
std::shared_ptr<CTECHRouterForProfile::TNode> CTECHRouterForProfile::GetNode(int64_t reference, bool allowMissing) {
    iNodeLookups++;
    if (reference < 0) {
        const uint64_t index = uint64_t(-(reference + 1));
        if (index < iTemporaryNodes.size() && iTemporaryNodes[index].node) return iTemporaryNodes[index].node;
        if (allowMissing) return {};
        throw Result(ErrorCode::NotConnected);
    }
    if (auto node = iNodeCache.Find(reference)) return node;
    // Counts cache misses, including references that then turn out to lie in no source.
    iNodeReads++;
    const auto [source, position] = LocateReference(reference);
    if (!source) {
        if (allowMissing) return {};
        throw Result(ErrorCode::NotConnected);
    }
    DataInputStream& s = *source->stream;
    const int64_t end = source->tableEnd;
    const uint64_t referenceBytes = uint64_t(s.FilePositionSize() + (iWidth ? 2 : 0));
    s.Seek(position);
    auto node = std::make_shared<TNode>();
    node->road = int64_t(s.ReadFilePosition());
    // The record holds the road's offset without a tile. Adding the tile number lets
    // LocateReference find the same source later: in tile 3 at width 48, 0x500 becomes
    // 0x300000500. Zero stays zero, meaning no road.
    if (iWidth && node->road) node->road += int64_t(uint64_t(uint32_t(source->tileNumber)) << iShift);
    node->cost = s.ReadVarUint32();
    node->flags = s.ReadUint8() & (kClosed | kReversed);
    // The outgoing list comes first in the record, so this order must not follow the struct's.
    for (std::vector<int64_t>* list : {&node->out, &node->in}) {
        const uint64_t count = ReadTableCount(s, end, referenceBytes);
        list->reserve(size_t(count));
        for (uint64_t i = 0; i < count; i++) list->push_back(ReadReference(s));
    }
    CheckInsideTable(s, end);
    // The stored flag still says closed, so a node displaced from the cache during a search would
    // otherwise close again.
    if (iOpened.count(reference)) node->flags &= uint8_t(~kClosed);
    node->reference = reference;
    return iNodeCache.Put(std::move(node));
}

std::shared_ptr<CTECHRouterForProfile::TArc> CTECHRouterForProfile::GetArc(int64_t reference, bool allowMissing) {
    iArcLookups++;
    if (reference < 0) {
        const uint64_t index = uint64_t(-(reference + 1));
        if (index < iTemporaryArcs.size() && iTemporaryArcs[index]) return iTemporaryArcs[index];
        if (allowMissing) return {};
        throw Result(ErrorCode::NotConnected);
    }
    if (auto arc = iArcCache.Find(reference)) return arc;
    iArcReads++;
    const auto [source, position] = LocateReference(reference);
    if (!source) {
        if (allowMissing) return {};
        throw Result(ErrorCode::NotConnected);
    }
    DataInputStream& s = *source->stream;
    s.Seek(position);
    auto arc = std::make_shared<TArc>();
    arc->from = ReadReference(s);
    arc->to = ReadReference(s);
    arc->cost = s.ReadVarUint32();
    // Without sub-arcs both references stay 0, and UnpackArc takes a zero first sub-arc as the
    // sign of a plain arc.
    if (s.ReadUint8() != 0) {
        arc->first = ReadReference(s);
        arc->second = ReadReference(s);
    }
    CheckInsideTable(s, source->tableEnd);
    arc->reference = reference;
    return CacheArc(std::move(arc));
}

// Takes the road reference of a node, not the node's own. A node without a road (0) therefore ends
// in Result 10 as well.
std::unique_ptr<MapObject> CTECHRouterForProfile::RoadObjectOfNode(int64_t road) const {
    const auto [source, position] = LocateReference(road);
    if (!source) throw Result(ErrorCode::Corrupt);
    std::unique_ptr<MapObject> object = source->dataBase->LoadObject(uint64_t(position));
    if (!object) throw Result(ErrorCode::Corrupt);
    SetFeatureInfoForVersion(*object);
    return object;
}

// Up to version 2 the info is derived from the layer name and the road's text attributes, in
// version 3 from route flags. Later versions keep the stored value.
void CTECHRouterForProfile::SetFeatureInfoForVersion(MapObject& road) const {
    const uint32_t stored = road.GetFeatureInfo().Value();
    if (iVersion <= 2)
        road.SetFeatureInfo(FeatureInfo::FromLayerAndType(iLayerName, road.StringAttributes(), stored));
    else if (iVersion == 3)
        road.SetFeatureInfo(FeatureInfo::FromRouteFlags(stored));
}

// The labels lie apart from the node, behind an offset at the end of its record, so the record is
// walked again field by field. These steps must match the layout GetNode reads.
void CTECHRouterForProfile::ReadHubLabels(int64_t reference, THubLabels& labels) {
    labels = {};
    const auto [source, position] = LocateReference(reference);
    if (!source || !source->hubLabels) return;
    DataInputStream& s = *source->stream;
    const int64_t end = source->tableEnd;
    const uint64_t referenceBytes = uint64_t(s.FilePositionSize() + (iWidth ? 2 : 0));
    s.Seek(position);
    s.ReadFilePosition();
    // An impassable node ends with empty lists, before its label offset is read.
    if (s.ReadVarUint32() == kImpassable) return;
    s.ReadUint8();
    // Only the size of the arc lists matters here: three references of 6 bytes are skipped as 18.
    for (int list = 0; list < 2; list++) s.Skip(int64_t(ReadTableCount(s, end, referenceBytes) * referenceBytes));
    const uint64_t offset = s.ReadFilePosition();
    CheckInsideTable(s, end);
    const int64_t record = source->profiles[size_t(iProfileIndex)].position;
    // The offset counts from the profile's record and is checked before the seek, so that reading
    // starts inside the table.
    if (offset >= uint64_t(end - record)) throw Result(ErrorCode::Corrupt);
    s.Seek(record + int64_t(offset));
    labels.Read(s, uint64_t(end));
}

// Pass closed nodes only: ResetSearch sets the closed flag again on every cached node recorded
// here. Temporary nodes are recorded too, but have no cache entry to change.
void CTECHRouterForProfile::OpenNode(int64_t reference) {
    iOpened.insert(reference);
    if (reference >= 0)
        if (auto node = iNodeCache.Find(reference)) node->flags &= uint8_t(~kClosed);
}

void CTECHRouterForProfile::GetPathGeometry(Contour&, std::vector<TArcRef>*) { throw Result(ErrorCode::Unimplemented); }

}  // namespace Router
}  // namespace OrvalisCore
