#pragma once
// A request to find objects of one kind near a place, and the find it stands for.

#include <cstdint>

#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

struct TFindNearbyParam {
    // The kind of object (a feature type code); 0x7FFF for any kind.
    int16_t featureType = 0x7FFF;
    String text;
    TContourSet location;

    // At most 64 objects over the whole map near the location, matching the text exactly,
    // with the condition "@feature_type='name'" unless any kind will do, within half a
    // second.
    TFindParam ToFindParam() const;
};

}  // namespace OrvalisCore
