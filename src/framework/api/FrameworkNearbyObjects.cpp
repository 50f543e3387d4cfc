// The objects that the object watches found, shown in layer "nearby" of the default
// in-memory database: points and lines grown into polygons around them (8 and 4 map metres)
// so that they stand out, polygons as they are, each with the attribute "_warning" telling
// whether the flagged-road watch found it. Rebuilt from scratch whenever the found objects
// change.

#include "base/Result.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "routing/route/ObjectWatch.h"

namespace OrvalisCore {

namespace {

// The envelope distance in map metres by the object's kind; 0 copies it unchanged.
double EnvelopeDistance(MapObjectType type) {
    switch (type) {
    case MapObjectType::Point: return 8;
    case MapObjectType::Line: return 4;
    default: return 0;
    }
}

constexpr uint32_t kNearbyLevel = 6;

}  // namespace

void Framework::DisplayNearbyObjects() {
    if (!iWarningIds.empty()) {
        uint64_t count = 0;
        const uint32_t code = iMapDataSet->DeleteObjects(0, iWarningIds.data(), iWarningIds.size(), count, Text());
        if (code != ErrorCode::None) throw Result(code);
        iWarningIds.clear();
    }
    const CNavigator* navigator = Navigator();
    if (!navigator) return;
    const std::shared_ptr<TWatchedObjects> watched = navigator->GetWatchedObjects();
    if (watched) {
        for (const std::unique_ptr<MapObject>& object : *watched) {
            if (!object) continue;
            String attributes(object->StringAttributes());
            const bool flagged = (object->UserData() & ObjectWatchList::kRestrictedRoadBit) != 0;
            attributes.SetAttribute(Text(u"_warning"), Text(flagged ? u"1" : u"0"));
            const uint32_t info =
                (object->GetFeatureInfo().Value() & ~FeatureInfo::LevelMask) | (kNearbyLevel << 2);
            uint64_t id = 0;
            // An object that cannot be shown is left out; the others still are.
            if (InsertCopyOfMapObject(0, Text(u"nearby"), *object, EnvelopeDistance(object->Type()),
                                      CoordinateType::MapMetres, id, true, &attributes, &info) == ErrorCode::None)
                iWarningIds.push_back(id);
        }
    }
    iDrawnState = 0;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
}

}  // namespace OrvalisCore
