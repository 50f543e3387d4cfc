/*
 * Translates a nearby request into general find parameters, turning its feature type into a
 * textual condition.
 */
#include "framework/api/FindNearbyParam.h"

#include "mapdata/FeatureType.h"

namespace OrvalisCore {

TFindParam TFindNearbyParam::ToFindParam() const {
    TFindParam param;
    param.maxCount = 64;
    param.clip = TContourSet(CoordinateType::MapUnits, false);
    param.location = location;
    param.text = text;
    param.flags = TCompareFlags();
    param.merge = false;
    param.timeOut = 0.5;
    // For 0x7FFF the condition keeps its default, and no type name is looked up.
    if (featureType != 0x7FFF)
        param.condition = String("@feature_type='" + FeatureTypeName(FeatureType(featureType)) + "'");
    return param;
}

}  // namespace OrvalisCore
