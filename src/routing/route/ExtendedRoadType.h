#pragma once
// Router::TExtendedRoadType: a road type refined by a road's vehicle limits in one
// direction of travel, with its binary form in routing data and the table of extended
// road types that a road graph builds from the roads of a map.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class DataInputStream;
class DataOutputStream;
class MapObject;

namespace Router {

struct TExtendedRoadType {
    FeatureInfo featureInfo;    // as seen in one direction of travel
    uint32_t reverseIndex = 0;  // the same road's type in the other direction
    float weight = 0;           // limits; 0 none
    float axleload = 0;
    float doubleaxleload = 0;
    float tripleaxleload = 0;
    float height = 0;  // metres
    float width = 0;
    float length = 0;
    bool hazmat = false;  // vehicles with hazardous goods are not allowed

    // Feature info, the seven limits, hazmat; the reverse index takes no part.
    bool operator<(const TExtendedRoadType& other) const;
    bool operator==(const TExtendedRoadType& other) const;

    // The record: the feature info as a varint (the older route-flags word below format
    // version 8), the reverse index as a varint when stored, seven floats in the stream's
    // byte order and a hazmat byte (1 true).
    void Read(DataInputStream& stream, bool withReverseIndex, int32_t formatVersion);
    void Write(DataOutputStream& stream, bool withReverseIndex) const;
};

using TExtendedRoadTypeMap = std::map<TExtendedRoadType, int32_t>;

}  // namespace Router

// A new table holding the ordinary unclassified road (0x243) and its backward twin, at
// indexes 0 and 1, each the other's reverse.
Router::TExtendedRoadTypeMap InitExtendedRoadTypeMap();
// The index of the extended road type of the road in the direction of featureInfo, adding
// it and its twin in the other direction when the table does not hold it yet.
int32_t GetExtendedRoadTypeIndex(Router::TExtendedRoadTypeMap& map, FeatureInfo featureInfo, const MapObject& road);
// The table's types in index order.
std::shared_ptr<std::vector<Router::TExtendedRoadType>> MakeExtendedRoadTypeVector(
    const Router::TExtendedRoadTypeMap& map);

}  // namespace OrvalisCore
