#pragma once
// The variables that conditions read from a map object: its type, feature type,
// sub-type, route flags, layer and id as '@' properties, and its string attributes by
// key. Built on the stack for one evaluation over an object or over the raw fields of
// one that a map reader has not made into a MapObject yet; it copies nothing.

#include <cstdint>

#include "base/String.h"
#include "mapdata/ExpressionValue.h"

namespace OrvalisCore {

class MapObject;

class CMapObjectDictionary final : public MVariableDictionary {
public:
    // The ids that compiled conditions use for the two most common variables.
    static constexpr int32_t FeatureTypeId = 0;
    static constexpr int32_t SubTypeId = 1;

    // The views must outlive the dictionary.
    explicit CMapObjectDictionary(const MapObject& object);
    CMapObjectDictionary(uint64_t id, int32_t type, const MString& layerName, uint32_t featureInfo,
                         const MString& stringAttributes)
        : iId(id), iType(type), iLayerName(layerName), iFeatureInfo(featureInfo), iStringAttributes(stringAttributes) {}

    // Id 0 gives the feature type, 1 the sub-type. Subscripts are ignored.
    bool FindById(int32_t id, TExpressionValue& value, const int64_t* indices, size_t indexCount) const override;
    // "@name" reads a property (@type, @feature_type, @one_way ...); "OsmType",
    // "FeatureType" and "RoadType" the feature type and "Type" the sub-type, each also
    // after a '$'; any other name the string attribute of that key (false when empty).
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t* indices,
                    size_t indexCount) const override;

private:
    uint64_t iId;
    int32_t iType;
    Text iLayerName;
    uint32_t iFeatureInfo;
    Text iStringAttributes;
};

}  // namespace OrvalisCore
