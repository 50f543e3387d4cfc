/*
 * Gives each distinct combination of directed feature info and vehicle limits an index, and reads
 * and writes such types as binary records. Types are added in pairs, one for each direction, and
 * each names the other's index as its reverse. The map is keyed by the type itself, so that equal
 * roads share an index; the finished map is then turned into a vector for lookup by index. New
 * indexes come from the map's size, so nothing may be removed from it while it grows.
 */
#include "routing/route/ExtendedRoadType.h"

#include <cfloat>
#include <cmath>
#include <tuple>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "mapdata/MapObject.h"
#include "routing/route/VehicleLimits.h"

namespace OrvalisCore {

namespace Router {

namespace {

// Both comparisons use this tuple, so a new field that tells types apart must be added here too,
// or types differing only in it would share one index. The reverse index is left out because a
// search key does not know it yet.
auto Key(const TExtendedRoadType& t) {
    return std::make_tuple(t.featureInfo.Value(), t.weight, t.axleload, t.doubleaxleload, t.tripleaxleload, t.height,
                           t.width, t.length, t.hazmat);
}

}  // namespace

bool TExtendedRoadType::operator<(const TExtendedRoadType& other) const { return Key(*this) < Key(other); }

bool TExtendedRoadType::operator==(const TExtendedRoadType& other) const { return Key(*this) == Key(other); }

void TExtendedRoadType::Read(DataInputStream& stream, bool withReverseIndex, int32_t formatVersion) {
    const uint32_t info = stream.ReadVarUint32();
    featureInfo = formatVersion < 8 ? FeatureInfo::FromRouteFlags(info) : FeatureInfo::FromValue(info);
    // 0 here means that none was stored, although it is also a valid index.
    reverseIndex = withReverseIndex ? stream.ReadVarUint32() : 0;
    // The order of these seven is the record's layout and must stay the same as in Write.
    for (float* limit : {&weight, &axleload, &doubleaxleload, &tripleaxleload, &height, &width, &length})
        *limit = stream.ReadFloat();
    // Byte values other than 1 read as false.
    hazmat = stream.ReadUint8() == 1;
}

// The feature info goes out in its present form, which Read expects only from format version 8 on.
void TExtendedRoadType::Write(DataOutputStream& stream, bool withReverseIndex) const {
    stream.WriteVarUint(featureInfo.Value());
    if (withReverseIndex) stream.WriteVarUint(reverseIndex);
    for (float limit : {weight, axleload, doubleaxleload, tripleaxleload, height, width, length})
        stream.WriteFloat(limit);
    stream.WriteUint8(hazmat ? 1 : 0);
}

}  // namespace Router

using Router::TExtendedRoadType;
using Router::TExtendedRoadTypeMap;

namespace {

// A limit read from a road as a float: finite values beyond the float range become the
// largest float, so that they still order and compare as limits.
float ToFloat(double v) {
    // Converting a finite double outside the float range is undefined in C++, hence the explicit
    // limit; infinities pass through as they are.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? FLT_MAX : -FLT_MAX;
    return float(v);
}

}  // namespace

TExtendedRoadTypeMap InitExtendedRoadTypeMap() {
    TExtendedRoadTypeMap map;
    TExtendedRoadType forward;
    forward.featureInfo = FeatureInfo::FromValue(0x243);
    forward.reverseIndex = 1;
    TExtendedRoadType backward = forward;
    backward.featureInfo = forward.featureInfo.ForDirection(false);
    backward.reverseIndex = 0;
    // These indexes must agree with the reverse indexes set above; the next new pair starts at 2,
    // the map's size.
    map.emplace(forward, 0);
    map.emplace(backward, 1);
    return map;
}

int32_t GetExtendedRoadTypeIndex(TExtendedRoadTypeMap& map, FeatureInfo featureInfo, const MapObject& road) {
    TExtendedRoadType key;
    key.featureInfo = featureInfo;
    // Roads without this bit keep all limits at 0, so those with equal feature info share one type
    // and their attributes are not parsed.
    if (featureInfo.IsRoute() && (featureInfo.Value() & FeatureInfo::OtherAccessRulesBit)) {
        const Text attributes = road.StringAttributes();
        size_t position = 0;
        Text name, value;
        while (attributes.NextAttribute(position, name, value)) {  // the label comes with an empty key
            const VehicleLimit limit = VehicleLimitOfKey(name);
            if (limit == VehicleLimit::None) continue;
            const double v = VehicleLimitValue(limit, value);
            // Written this way round to drop NaN as well, which would break the ordering of the
            // map's keys.
            if (!(v > 0)) continue;
            const float f = ToFloat(v);
            // Heights and widths have two attributes each: the smaller limit counts.
            auto smaller = [f](float& field) {
                // 0 means no limit so far and must not win as the smaller value: 4.2 and 3.8 leave
                // 3.8 in either order.
                if (field == 0 || f < field) field = f;
            };
            switch (limit) {
                case VehicleLimit::Weight: key.weight = f; break;
                case VehicleLimit::Axleload: key.axleload = f; break;
                case VehicleLimit::DoubleAxleload: key.doubleaxleload = f; break;
                case VehicleLimit::TripleAxleload: key.tripleaxleload = f; break;
                case VehicleLimit::Height: smaller(key.height); break;
                case VehicleLimit::Width: smaller(key.width); break;
                case VehicleLimit::Length: key.length = f; break;
                case VehicleLimit::Hazmat: key.hazmat = true; break;
                case VehicleLimit::None: break;
            }
        }
    }
    if (auto found = map.find(key); found != map.end()) return found->second;
    TExtendedRoadType backward = key;
    backward.featureInfo = featureInfo.ForDirection(false);
    // When only the twin is found, its reverse index is the index wanted, and no new pair is
    // added.
    if (auto found = map.find(backward); found != map.end()) return int32_t(found->first.reverseIndex);
    // With 2 types in the map, the road gets index 2 with reverse 3, and its twin index 3 with
    // reverse 2.
    const int32_t n = int32_t(map.size());
    key.reverseIndex = uint32_t(n + 1);
    backward.reverseIndex = uint32_t(n);
    map.emplace(key, n);
    map.emplace(backward, n + 1);
    return n;
}

std::shared_ptr<std::vector<TExtendedRoadType>> MakeExtendedRoadTypeVector(const TExtendedRoadTypeMap& map) {
    auto types = std::make_shared<std::vector<TExtendedRoadType>>(map.size());
    // The map runs in key order, not index order, so each type is placed by its stored index.
    for (const auto& [type, index] : map)
        if (index >= 0 && size_t(index) < types->size()) (*types)[size_t(index)] = type;
    return types;
}

}  // namespace OrvalisCore
