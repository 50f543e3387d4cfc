/*
 * Collects the roads of several databases that lie in a rectangle and suit a profile. For each
 * database SearchRegion first fixes the area to search, then the accepted layers are queried and
 * each object passes a chain of filters before it joins the list. The list and the point count are
 * added to and not reset, so several calls can gather into one list. Each road leaves with its
 * feature info corrected and its database noted in its user data.
 */
#include "routing/route/RoadGathering.h"

#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RoadLine.h"

namespace OrvalisCore {

namespace {

// Bits 27 to 31 bar vehicles from a road. Bit 26 (a one-way road stored against its
// direction) only says which way it may be driven, decided per arc as the routers do.
constexpr uint32_t kAccessBits = 0xF8000000;
constexpr uint32_t kNoPedestriansCyclesMotorVehicles =
    FeatureInfo::NoPedestriansBit | FeatureInfo::NoCyclesBit | FeatureInfo::NoMotorVehiclesBit;

// The region searched in a database, or false when nothing of it is to be searched.
bool SearchRegion(CMapDataBase& db, const Rect& rect, TClipRegion& region) {
    region = TClipRegion(rect);
    const Outline& excluded = db.ExcludedArea();
    if (db.ExcludedAreaIgnored() || excluded.IsEmpty()) return true;
    Rect searched = rect;
    // Where there is an excluded area, an empty rectangle stands for the whole database, whose
    // extent is brought up to date before it is read.
    if (searched.IsEmpty()) {
        if (MWritableMapDataBase* writable = db.Writable()) writable->UpdateExtent();
        searched = db.Extent();
    }
    if (!excluded.Bounds().Intersects(searched)) {
        region = TClipRegion(searched);
        return true;
    }
    // An excluded area that covers the whole rectangle leaves nothing, and the database is
    // skipped.
    const Outline rest = Outline(searched).Clip(ClipOperation::Difference, excluded);
    if (rest.IsEmpty()) return false;
    region = TClipRegion(rest);
    return true;
}

// Map files of format 7.0 and older set the no-pedestrians bit too widely.
bool OldMapFile(const CMapDataBase& db) {
    // Versions 6.9 and 7.0 count as old, 7.1 does not.
    return db.GetFileType() == FileType::MapFile &&
           (db.MajorVersion() < 7 || (db.MajorVersion() == 7 && db.MinorVersion() == 0));
}

}  // namespace

void GetRoadObjectsInRect(std::span<CMapDataBase* const> dataBases, std::vector<std::unique_ptr<MapObject>>& roads,
                          const Rect& rect, uint64_t& pointCount, const TCompiledRouteProfile* profile,
                          bool includeFerries, bool includeRestricted) {
    for (CMapDataBase* db : dataBases) {
        if (!db) continue;
        TClipRegion region;
        if (!SearchRegion(*db, rect, region)) continue;
        const bool oldMapFile = OldMapFile(*db);
        if (MWritableMapDataBase* writable = db->Writable()) writable->UpdateLayers();
        std::unique_ptr<CMapDataContext> context = db->CreateContext();
        for (size_t i = 0; i < db->LayerCount(); ++i) {
            if (!db->LayerAccepted(i)) continue;
            // The name is held while its layer is searched.
            const std::shared_ptr<String> layer = db->Layer(i);
            TMapDataQuery query;
            query.layer = layer.get();
            query.clip = region;
            if (!context->StartQuery(query)) continue;
            while (std::unique_ptr<MapObject> object = context->Next()) {
                FeatureInfo info = object->GetFeatureInfo();
                if (object->Type() != MapObjectType::Line || !info.IsRoute()) continue;
                // A road with all three bits set is closed to all three groups and keeps them; on
                // others the pedestrian bit goes. This has to precede the profile test, which
                // reads the corrected value.
                if (oldMapFile && (info.Value() & kNoPedestriansCyclesMotorVehicles) != kNoPedestriansCyclesMotorVehicles)
                    info = FeatureInfo::FromValue(info.Value() & ~FeatureInfo::NoPedestriansBit);
                const uint32_t roadType = info.RoadType();
                if (!includeFerries && (roadType == 14 || roadType == 15)) continue;
                if (profile) {
                    const TRoadTypeCost& cost = profile->roadTypeCosts.at(info.RouteTypeIndex());
                    if (cost.cost == -1) continue;
                    // A road is barred only when one bit is set in all four values: if bit 28 is
                    // in the road and the mask but not in the vehicle's flags, the road stays.
                    if (!includeRestricted && (info.Value() & cost.restrictionMask & profile->vehicle.flags & kAccessBits))
                        continue;
                }
                if (object->ContourCount() != 1 || !HasRoadLine(*object)) continue;
                // Counted before the object is moved into the list, as the local pointer is null
                // afterwards.
                const size_t points = RoadLine(*object).PointCount();
                object->SetFeatureInfo(info);
                // The pointer kept here is only good while the database lives.
                object->SetUserData(int64_t(reinterpret_cast<intptr_t>(db)));
                pointCount += points;
                roads.push_back(std::move(object));
            }
        }
    }
}

}  // namespace OrvalisCore
