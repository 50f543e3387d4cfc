/*
 * Supplies the arena that decoded map objects live in, the start of a query, and the state and
 * coordinate work shared by every kind of database. A query passes through StartQuery, which
 * settles the condition in force before handing over to the derived context's Start, after which
 * objects are pulled with Next. Degree conversions and distances go through RequireProjection, so
 * they throw when no projection is set. Functions that read the extent or look up a layer first
 * let a writable database bring that state up to date.
 */
#include "mapdata/MapDataBase.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "base/FileInputStream.h"
#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Projection.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

// TArena

void* TArena::Allocate(size_t size) {
    // Rounding up adds as much as 7, so a size this close to SIZE_MAX would wrap round to a tiny
    // request.
    if (size > SIZE_MAX - 7) throw std::bad_alloc();
    // Keeps iNext a multiple of 8 from the block start: 13 becomes 20, and clearing the low three
    // bits gives 16.
    size = (size + 7) & ~size_t(7);
    // The test for a missing block matters for size 0, which would otherwise pass the space check
    // and return null from an empty arena.
    if (size_t(iEnd - iNext) < size || !iBlock) {
        const size_t payload = std::max(size, iNextBlockSize);
        if (payload > SIZE_MAX - sizeof(uint8_t*)) throw std::bad_alloc();
        // The size doubles up to iMinBlockSize, which acts as the ceiling here: a default arena
        // goes 64 KiB, 128 KiB, 256 KiB and so on. An arena built with an explicit size starts at
        // the ceiling and stays there.
        iNextBlockSize = std::min(iMinBlockSize, iNextBlockSize * 2);
        auto* block = static_cast<uint8_t*>(::operator new(payload + sizeof(uint8_t*)));
        *reinterpret_cast<uint8_t**>(block) = iBlock;
        // Space left at the end of the older block is not used again until the arena is emptied.
        iBlock = block;
        iNext = block + sizeof(uint8_t*);
        iEnd = iNext + payload;
    }
    void* result = iNext;
    iNext += size;
    return result;
}

void TArena::Clear() noexcept {
    while (iBlock) {
        // The link is stored inside the block, so it must be read before the block is freed.
        uint8_t* previous = *reinterpret_cast<uint8_t**>(iBlock);
        ::operator delete(iBlock);
        iBlock = previous;
    }
    iEnd = iNext = nullptr;
}

void TArena::Reset() noexcept {
    if (!iBlock) return;
    // A block made for one large request goes too, so that an arena kept for reuse does not
    // hold on to the largest object it ever held.
    if (size_t(iEnd - iBlock) - sizeof(uint8_t*) > 4 * iMinBlockSize) {
        // With the default 16 MiB this happens for a payload above 64 MiB. Clear leaves
        // iNextBlockSize as it has grown, so the next block does not start small again.
        Clear();
        return;
    }
    // A reference to the link in the kept block: the loop frees the older blocks and leaves null
    // there, so a later Clear stops after this one.
    uint8_t*& previous = *reinterpret_cast<uint8_t**>(iBlock);
    while (previous) {
        uint8_t* older = *reinterpret_cast<uint8_t**>(previous);
        ::operator delete(previous);
        previous = older;
    }
    // iEnd needs no change, since it still marks the end of the kept block.
    iNext = iBlock + sizeof(uint8_t*);
}

// CMapDataContext

bool CMapDataContext::StartQuery(const TMapDataQuery& query) {
    // A context can be started repeatedly, so the condition of the previous query must not carry
    // over to one that has none.
    iConditionTree = nullptr;
    // The copy holds pointers to the layer name, style layer and condition tree, so the caller
    // must keep these alive while the context reads objects.
    iQuery = query;
    if (query.conditionTree) {
        iConditionTree = query.conditionTree;
    } else if (query.styleLayer) {
        iStyleTree.Set(query.styleLayer->ConditionTests());
        // A style layer without tests leaves the condition null, which means that every object
        // qualifies.
        if (iStyleTree.HasTests()) iConditionTree = &iStyleTree;
    }
    return Start();
}

// The street finder

namespace {
std::atomic<MStreetAreaFinder*> gStreetAreaFinder{nullptr};
}  // namespace

// The exchange is atomic, so a caller gets exactly the finder it displaced and can put it back
// later.
MStreetAreaFinder* SetStreetAreaFinder(MStreetAreaFinder* finder) noexcept { return gStreetAreaFinder.exchange(finder); }

MStreetAreaFinder* StreetAreaFinder() noexcept { return gStreetAreaFinder.load(); }

// CMapDataBase

CMapDataBase::CMapDataBase() = default;
CMapDataBase::~CMapDataBase() = default;

std::unique_ptr<CMapDataBase> CMapDataBase::Copy(bool) { throw Result(ErrorCode::Unimplemented); }

std::unique_ptr<MapObject> CMapDataBase::LoadObject(uint64_t) { throw Result(ErrorCode::Unimplemented); }

void CMapDataBase::AddLayer(const MString& name) { iLayers.push_back(std::make_shared<String>(name)); }

// Searches linearly, so the first of several equal names wins. The update may change the list, so
// an index from an earlier call may no longer fit.
int32_t CMapDataBase::LayerIndex(const MString& name) {
    if (MWritableMapDataBase* writable = Writable()) writable->UpdateLayers();
    for (size_t i = 0; i < iLayers.size(); ++i) {
        if (iLayers[i]->View() == name.View()) return int32_t(i);
    }
    return -1;
}

void CMapDataBase::SetProjection(std::unique_ptr<OrvalisCore::Projection> projection) {
    iProjection = std::move(projection);
}

void CMapDataBase::SetArena(TArena* arena) {
    // Stored before UseArena is called, so that an override finds the new arena, or null, through
    // Arena().
    iArena = arena;
    UseArena();
}

void CMapDataBase::SetOwnedStream(std::unique_ptr<FileInputStream> stream) { iOwnedStream = std::move(stream); }

const Projection& CMapDataBase::RequireProjection() const {
    if (!iProjection) throw Result(ErrorCode::NoProjection);
    return *iProjection;
}

void CMapDataBase::DegreesToMapUnits(double lon, double lat, PointFP& map) const {
    RequireProjection().DegreesToMapUnits(PointFP(lon, lat), map);
}

void CMapDataBase::MapUnitsToDegrees(const PointFP& map, double& lon, double& lat) const {
    PointFP degrees;
    RequireProjection().MapUnitsToDegrees(map, degrees);
    lon = degrees.x;
    lat = degrees.y;
}

void CMapDataBase::DegreesToMapPoint(double lon, double lat, Point& map) const {
    PointFP p;
    DegreesToMapUnits(lon, lat, p);
    // Both coordinates are checked before map is assigned, so a point out of range throws and
    // leaves the caller's value untouched.
    map = Point(RoundChecked(p.x, ErrorCode::ProjectionOverflow), RoundChecked(p.y, ErrorCode::ProjectionOverflow));
}

void CMapDataBase::IntDegreesToMapPoint(const Point& degrees, Point& map) const {
    RequireProjection().IntDegreesToMapPoint(degrees, map);
}

void CMapDataBase::MapPointToIntDegrees(const Point& map, Point& degrees) const {
    RequireProjection().MapPointToIntDegrees(map, degrees);
}

// Scales in place without moving the origin, so it suits lengths as well as positions: 2.5 metres
// become 80 units.
void CMapDataBase::MetersToMapUnits(double& x, double& y) const {
    if (iPointFormat != 8) throw Result(ErrorCode::Unimplemented);
    x *= 32;
    y *= 32;
}

void CMapDataBase::MapUnitsToMeters(double& x, double& y) const {
    if (iPointFormat != 8) throw Result(ErrorCode::Unimplemented);
    x *= 0.03125;
    y *= 0.03125;
}

double CMapDataBase::DistanceInMeters(const Point& a, const Point& b) const {
    const OrvalisCore::Projection& projection = RequireProjection();
    PointFP da, db;
    projection.MapUnitsToDegrees(PointFP(a.x, a.y), da);
    projection.MapUnitsToDegrees(PointFP(b.x, b.y), db);
    return GeodesicDistance(da.x, da.y, db.x, db.y);
}

bool CMapDataBase::IsCompatibleWith(const CMapDataBase& other) const {
    if (iPointFormat != other.iPointFormat) return false;
    // When either projection is missing, the databases match only if both are.
    if (!iProjection || !other.iProjection) return !iProjection && !other.iProjection;
    return iProjection->Definition().View() == other.iProjection->Definition().View();
}

RectFP CMapDataBase::ExtentInDegrees() {
    if (MWritableMapDataBase* writable = Writable()) writable->UpdateExtent();
    const Rect& stored = iStoredExtentInDegrees;
    // The strict comparisons reject the all-zero rectangle that stands for no stored extent, and
    // the work then falls to the projection.
    if (stored.minX < stored.maxX && stored.minY < stored.maxY) {
        // One degree is 65536 stored units, so a stored 3407872 gives 52 degrees.
        constexpr double kUnit = 1.0 / 65536;
        return RectFP(stored.minX * kUnit, stored.minY * kUnit, stored.maxX * kUnit, stored.maxY * kUnit);
    }
    const OrvalisCore::Projection& projection = RequireProjection();
    // All four corners are converted because a projection may turn or bend the rectangle, so the
    // westernmost point, for instance, can come from either left corner.
    const PointFP corners[4] = {PointFP(iExtent.minX, iExtent.minY), PointFP(iExtent.maxX, iExtent.minY),
                                PointFP(iExtent.maxX, iExtent.maxY), PointFP(iExtent.minX, iExtent.maxY)};
    RectFP result;
    for (int i = 0; i < 4; ++i) {
        PointFP d;
        projection.MapUnitsToDegrees(corners[i], d);
        if (i == 0) {
            // The first corner seeds the bounds; starting from a zero rectangle would wrongly draw
            // 0,0 into the result.
            result = RectFP(d.x, d.y, d.x, d.y);
        } else {
            result.minX = std::min(result.minX, d.x);
            result.minY = std::min(result.minY, d.y);
            result.maxX = std::max(result.maxX, d.x);
            result.maxY = std::max(result.maxY, d.y);
        }
    }
    return result;
}

const MPath& CMapDataBase::ExtentOutline() {
    bool extentChanged = false;
    if (MWritableMapDataBase* writable = Writable()) {
        // UpdateExtent may alter iExtent in place, so a copy is needed to tell whether this call
        // changed it and the cached outline must be rebuilt.
        const Rect before = iExtent;
        writable->UpdateExtent();
        extentChanged = !(before == iExtent);
    }
    if (!iExtentOutline.IsEmpty() && !extentChanged) return iExtentOutline;

    static const char16_t kLayer[] = u"map-extent";
    const Text layer(kLayer);
    TMapDataQuery query;
    query.layer = &layer;
    std::unique_ptr<CMapDataContext> context = CreateContext();
    std::unique_ptr<MapObject> object;
    if (context->StartQuery(query)) object = context->Next();
    if (object) {
        iExtentOutline.Assign(*object);
    } else {
        iExtentOutline.SetRect(iExtent);
    }
    return iExtentOutline;
}

Rect CMapDataBase::ExtendedBounds() {
    if (MWritableMapDataBase* writable = Writable()) writable->UpdateExtent();
    // Widened to 64 bits because the difference of two int32 values can overflow. An extent of 0,0
    // to 100,40 gives d = 100 and the result -100,-100 to 200,140.
    const int64_t d = std::max(int64_t(iExtent.maxX) - iExtent.minX, int64_t(iExtent.maxY) - iExtent.minY);
    return Rect(SaturateInt32(iExtent.minX - d), SaturateInt32(iExtent.minY - d), SaturateInt32(iExtent.maxX + d),
                SaturateInt32(iExtent.maxY + d));
}

}  // namespace OrvalisCore
