// The network of one built-in profile of contraction-hierarchy routing data: nodes and
// arcs read on demand and kept in two fixed caches, and the road geometry of arcs.

#include <limits>
#include <new>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/RoadLine.h"
#include "routing/routers/ContractionHierarchyRouter.h"

namespace OrvalisCore {
namespace Router {
namespace {

using Self = CContractionHierarchyRouterForProfile;
// A temporary object (references below temporary.size()), a cached one, or one read from
// the source that holds it; nothing or Result 61 for a reference naming none. The pointer
// returned is to the kept pointer itself (no reference count taken) and is valid until the
// cache next takes an entry.
template <class T, class Read>
const std::shared_ptr<T>* LookUp(const Self& router, int64_t reference, bool allowMissing,
                                 const std::vector<std::shared_ptr<T>>& temporary, TBucketCache<T>& cache,
                                 int32_t& hits, int32_t& reads, Read read) {
    // Has static lifetime because the caller receives a pointer to it: a permitted miss yields the
    // address of this empty pointer, not a null address.
    static const std::shared_ptr<T> none;
    const std::shared_ptr<T>* object = &none;
    // The slots exist from construction on, so a small reference not in use finds an empty pointer
    // here and goes on to the missing check below; it never reaches the cache or a source.
    if (reference >= 0 && uint64_t(reference) < temporary.size()) {
        object = &temporary[size_t(reference)];
    } else if (const std::shared_ptr<T>* found = cache.FindSlot(reference)) {
        ++hits;
        return found;
    } else {
        // Counted before the reference is located, so a reference that lies in no source, or whose
        // record fails to read, adds to the count too.
        ++reads;
        // The record is read in full before Put is entered, so a read that throws leaves the cache
        // as it was.
        if (const auto located = router.LocateReference(reference))
            return &cache.Put(read(*located->first, located->second));
    }
    if (!*object && !allowMissing) throw Result(ErrorCode::NotConnected);
    return object;
}

// Rejects values above 2147483647, which would turn negative in the cast; ArcGeometry relies on
// this when it converts point numbers to size_t.
int32_t ReadInt32Count(DataInputStream& in) {
    const uint32_t v = in.ReadVarUint32();
    if (v > uint32_t(std::numeric_limits<int32_t>::max())) throw Result(ErrorCode::Corrupt);
    return int32_t(v);
}

}  // namespace

// The source list must not be empty, since its front is used before the body runs. In tiled data
// the top 16 bits of a reference are the tile number and the rest an offset: width 48 gives shift
// 32 and mask 0xFFFFFFFF, width 56 gives shift 40.
CContractionHierarchyRouterForProfile::CContractionHierarchyRouterForProfile(
    CMap* map, const std::vector<TRoutingDataSource>* sources, size_t profileIndex, int32_t kind,
    int32_t referenceWidth)
    : CRouter(map),
      iDataBase(sources->front().dataBase),
      iSources(sources),
      iTemporaryArcs(size_t(kTemporaryArcs)),
      iTemporaryNodes(size_t(kTemporaryNodes)),
      iTemporaryGeometry(size_t(kTemporaryArcs)),
      iLayerName(u"_route"),
      iKind(kind),
      iMajorVersion(iDataBase->MajorVersion()),
      iProfileIndex(profileIndex),
      iReferenceWidth(referenceWidth),
      iShift(referenceWidth ? referenceWidth - 16 : 0),
      iOffsetMask(referenceWidth ? (int64_t(1) << (referenceWidth - 16)) - 1 : 0) {
    // Checks the first source alone; LocateReference makes the same check for whichever source it
    // picks.
    if (profileIndex >= sources->front().profiles.size()) throw Result(ErrorCode::NotFound);
    // Profile 0 uses the plain name, profile 1 uses _route1, and so on.
    if (profileIndex) iLayerName.Append(std::to_string(profileIndex));
    SetMapDataBases({iDataBase});
    // The outer router read this record's profile when it read the chain.
    RouteProfile profile = sources->front().profiles[profileIndex].profile;
    // Without a known driving side a turn across traffic can't be told from another, so both get
    // the same time. This changes a copy, leaving the shared record alone, and must come before
    // the profile is compiled.
    if (!iDataBase->DrivingSideKnown()) profile.crossTrafficTurnTime = profile.turnTime;
    // Set before the next line, which passes it to the compiled profile that ReadArc takes road
    // costs from.
    iHasGradients = iDataBase->LayerIndex(String(u"terrain-height-metres")) != -1;
    iCompiledProfile = TCompiledRouteProfile(profile, iDynamicRoutingInfo, iHasGradients, nullptr);
    iProfile = std::move(profile);
}

CContractionHierarchyRouterForProfile::~CContractionHierarchyRouterForProfile() = default;

void CContractionHierarchyRouterForProfile::GetPathGeometry(Contour&, std::vector<TArcRef>*) {
    throw Result(ErrorCode::Unimplemented);
}

bool CContractionHierarchyRouterForProfile::DrivingSideKnown() const { return iDataBase->DrivingSideKnown(); }

// Turns a reference into a stream position by adding its offset to the profile record's position.
// The result is not compared with the table's end; ReadArc and ReadNode do that.
std::optional<std::pair<const TRoutingDataSource*, int64_t>> CContractionHierarchyRouterForProfile::LocateReference(
    int64_t reference) const {
    if (reference < 0) return std::nullopt;
    if (!iReferenceWidth) {
        const TRoutingDataSource& source = iSources->front();
        return std::pair{&source, source.profiles[iProfileIndex].position + reference};
    }
    // With width 48, reference 0x300000010 splits into tile 3 and offset 16.
    const uint64_t tile = uint64_t(reference) >> iShift;
    for (const TRoutingDataSource& source : *iSources) {
        if (uint64_t(source.tileNumber) != tile) continue;
        // The first source with the tile number decides: if it lacks the profile, the reference
        // counts as missing and no later source is tried.
        if (iProfileIndex >= source.profiles.size()) return std::nullopt;
        return std::pair{&source, source.profiles[iProfileIndex].position + (reference & iOffsetMask)};
    }
    return std::nullopt;
}

int64_t CContractionHierarchyRouterForProfile::ReadReference(DataInputStream& in) const {
    return int64_t(iReferenceWidth ? in.ReadExtendedFilePosition() : in.ReadFilePosition());
}

CContractionHierarchyRouterForProfile::TArcPtr CContractionHierarchyRouterForProfile::GetArc(int64_t reference,
                                                                                            bool allowMissing) {
    // Copies the shared pointer, so the caller's arc stays alive even after the cache displaces
    // it.
    return *KeptArc(reference, allowMissing);
}

CContractionHierarchyRouterForProfile::TNodePtr CContractionHierarchyRouterForProfile::GetNode(int64_t reference,
                                                                                              bool allowMissing) {
    return *KeptNode(reference, allowMissing);
}

const CContractionHierarchyRouterForProfile::TArcPtr* CContractionHierarchyRouterForProfile::KeptArc(
    int64_t reference, bool allowMissing) {
    return LookUp(*this, reference, allowMissing, iTemporaryArcs, iArcCache, iArcHits, iArcReads,
                  [&](const TRoutingDataSource& source, int64_t at) { return ReadArc(reference, source, at); });
}

const CContractionHierarchyRouterForProfile::TNodePtr* CContractionHierarchyRouterForProfile::KeptNode(
    int64_t reference, bool allowMissing) {
    return LookUp(*this, reference, allowMissing, iTemporaryNodes, iNodeCache, iNodeHits, iNodeReads,
                  [&](const TRoutingDataSource& source, int64_t at) { return ReadNode(reference, source, at); });
}

CContractionHierarchyRouterForProfile::TArcPtr CContractionHierarchyRouterForProfile::ReadArc(
    int64_t reference, const TRoutingDataSource& source, int64_t position) {
    // The unsigned comparison also rejects a negative position. Only the record's start is checked
    // here.
    if (uint64_t(position) >= source.tableEnd) throw Result(ErrorCode::Corrupt);
    DataInputStream& in = *source.stream;
    // The stream is shared with other readers, so its current position means nothing and each
    // record read begins with a seek.
    in.Seek(position);
    auto arc = std::make_shared<TArc>();
    arc->reference = reference;
    arc->start = ReadReference(in);
    arc->end = ReadReference(in);
    arc->length = ReadInt32Count(in);
    const uint32_t list = in.ReadVarUint32();
    const auto& lists = source.profiles[iProfileIndex].restrictionLists;
    // List numbers count from 1, with 0 for none, so a number equal to the list count is still
    // valid. The pointer kept leads into the source's own vectors, which must stay unchanged while
    // arcs exist.
    if (list > lists.size()) throw Result(ErrorCode::Corrupt);
    if (list) arc->restrictions = &lists[list - 1];
    const uint32_t type = in.ReadVarUint32();
    arc->featureInfo = iMajorVersion < 8 ? FeatureInfo::FromRouteFlags(type) : FeatureInfo::FromValue(type);
    if (iKind == 11) {
        const uint64_t id = in.ReadVarUint64();
        if (id > uint64_t(std::numeric_limits<int64_t>::max())) throw Result(ErrorCode::Corrupt);
        arc->road = int64_t(id);
    } else {
        arc->road = int64_t(in.ReadFilePosition());
        // Adds the tile number so that RoadObjectOfArc can find the source again. A zero must stay
        // zero, because it marks a shortcut and selects the record layout below.
        if (arc->road && iReferenceWidth) arc->road |= int64_t(source.tileNumber) << iShift;
    }
    if (arc->road) {
        if (iKind == 11) {
            arc->firstPoint = ReadInt32Count(in);
            arc->pointCount = ReadInt32Count(in);
        }
        arc->stored = in.ReadUint8();
        // A one-way road stored against its direction is travelled from end to start.
        FeatureInfo travelled = arc->featureInfo;
        // Works on a copy, so the arc keeps its flags as stored and only the cost sees the turned
        // direction. An arc that starts and ends at the same node is left as it is.
        if (travelled.IsRoute() && travelled.OneWayBackward() && arc->start != arc->end)
            travelled = travelled.ForDirection(false);
        arc->cost = iCompiledProfile.ArcCost(0, travelled, uint32_t(arc->length), false, true);
    } else {
        // A shortcut's cost is stored with it, whereas a road arc's is computed from its length
        // and the compiled profile.
        arc->firstSubArc = ReadReference(in);
        arc->secondSubArc = ReadReference(in);
        arc->cost = in.ReadVarUint32();
    }
    return arc;
}

CContractionHierarchyRouterForProfile::TNodePtr CContractionHierarchyRouterForProfile::ReadNode(
    int64_t reference, const TRoutingDataSource& source, int64_t position) {
    if (uint64_t(position) >= source.tableEnd) throw Result(ErrorCode::Corrupt);
    DataInputStream& in = *source.stream;
    in.Seek(position);
    const int32_t x = in.ReadVarInt32();
    const int32_t y = in.ReadVarInt32();
    const uint32_t count = in.ReadVarUint32();
    // Bytes one stored reference takes, two more in tiled data. Bounding the count by the bytes
    // left stops a damaged count from causing a huge allocation: with 6-byte references and 600
    // bytes left, at most 100 pass.
    const uint64_t width = uint64_t(in.FilePositionSize()) + (iReferenceWidth ? 2 : 0);
    if (count > in.BytesLeft(source.tableEnd) / width) throw Result(ErrorCode::Corrupt);
    auto node = MakeNode(count);
    node->reference = reference;
    node->x = x;
    node->y = y;
    node->arcs.resize(count);
    for (int64_t& arc : node->arcs) arc = ReadReference(in);
    return node;
}

// The room after the node is left raw, and neighbours stays null until the node is decoded; room
// records how many entries fit.
CContractionHierarchyRouterForProfile::TNodePtr CContractionHierarchyRouterForProfile::MakeNode(size_t room) {
    // The neighbours start where the node ends, aligned as the node is.
    static_assert(alignof(TNeighbour) <= alignof(TNode) && sizeof(TNode) % alignof(TNeighbour) == 0);
    void* block = ::operator new(sizeof(TNode) + room * sizeof(TNeighbour));
    TNode* node = new (block) TNode();
    node->room = uint32_t(room);
    // Should the shared count fail to be made, the deleter frees the block.
    return TNodePtr(node, [](TNode* made) {
        // The block came from operator new, so the destructor is called by hand to release the
        // node's vectors before the memory is freed. Neighbours in the trailing room need no
        // destruction, as they hold only plain values.
        made->~TNode();
        ::operator delete(made);
    });
}

CContractionHierarchyRouterForProfile::TArcPtr CContractionHierarchyRouterForProfile::CacheArc(TArcPtr arc) {
    return iArcCache.Put(std::move(arc));
}

CContractionHierarchyRouterForProfile::TNodePtr CContractionHierarchyRouterForProfile::CacheNode(TNodePtr node) {
    return iNodeCache.Put(std::move(node));
}

std::unique_ptr<MapObject> CContractionHierarchyRouterForProfile::RoadObjectOfArc(int64_t road) {
    // For table 11 the road is an object id in the first source's database; otherwise it is a
    // reference, resolved like that of an arc.
    if (iKind == 11) return iDataBase->LoadObject(uint64_t(road));
    const auto located = LocateReference(road);
    if (!located) throw Result(ErrorCode::NotConnected);
    return located->first->dataBase->LoadObject(uint64_t(located->second));
}

Contour CContractionHierarchyRouterForProfile::ArcGeometry(const TArc& arc) {
    // Tested before the road, since a temporary arc may have no road and yet has geometry of its
    // own.
    if (arc.reference >= 0 && arc.reference < kTemporaryArcs) return iTemporaryGeometry[size_t(arc.reference)];
    if (arc.road == 0) throw Result(ErrorCode::InvalidArgument);
    const std::unique_ptr<MapObject> object = RoadObjectOfArc(arc.road);
    const ContourView points = RoadLine(object.get());
    size_t first = 0, count = points.PointCount();
    if (iKind == 11) {
        first = size_t(arc.firstPoint);
        count = size_t(arc.pointCount);
        // Comparing against the remainder avoids overflow in a sum, and the first test keeps the
        // subtraction from wrapping. For a road of 10 points, first 7 with count 3 passes and
        // count 4 fails; first 10 with count 0 gives an empty contour.
        if (first > points.PointCount() || count > points.PointCount() - first) throw Result(ErrorCode::Corrupt);
    }
    Contour contour;
    for (size_t i = 0; i < count; ++i) contour.AppendPoint(points.Point(first + i));
    return contour;
}

}  // namespace Router
}  // namespace OrvalisCore
