#pragma once
// The projections the engine knows by name, the parameter records of a map file's
// projection-table entry, and the factories that turn those records into projections.

#include <cstdint>
#include <memory>
#include <string_view>

#include "geometry/Projection.h"

namespace OrvalisCore {

// Fixed PROJ definitions, compared code unit by code unit. "+R_A" asks PROJ for the
// sphere of the same area as the given one.
inline constexpr std::u16string_view kWebMercatorDefinition =
    u"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs";
inline constexpr std::u16string_view kPlateCarreeDefinition =
    u"+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
inline constexpr std::u16string_view kMillerDefinition =
    u"+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
// The Ordnance Survey national grid of Great Britain, with its shift from WGS84.
inline constexpr std::u16string_view kNationalGridDefinition =
    u"+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
    u"+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";
// The geographic system that points in degrees belong to unless a projection names another.
inline constexpr std::u16string_view kDefaultGeographicDefinition = u"+proj=latlong +datum=WGS84 +ellps=WGS84";

struct TCylindricalProjectionParams {
    TProjectionUnits units;
    double centralMeridian = 0;   // degrees
    double standardParallel = 0;  // degrees; used by the cylindrical equidistant projection only
};

struct TUtmProjectionParams {
    TProjectionUnits units;
    int32_t zone = 1;
    bool north = true;
    int32_t ellipsoid = 0;  // 0 WGS84, 1 WGS72, any other value WGS66
};

// Readers of a projection-table entry after its type code, big-endian. The unit block is
// seven ignored 32-bit words and a unit word whose last byte holds the degree shift in
// bits 5-7 and the map-unit shift in bits 2-4 (bit 0 alone, from older files, means 6).
void ReadProjectionUnits(TProjectionUnits& units, DataInputStream& stream);
// The unit block, then the central meridian in units of 1e-7 degree; the standard
// parallel is left as it was.
void ReadCylindricalProjectionParams(TCylindricalProjectionParams& params, DataInputStream& stream);
// The unit block, then three bytes: zone, hemisphere (non-zero is north) and ellipsoid.
void ReadUtmProjectionParams(TUtmProjectionParams& params, DataInputStream& stream);

// Reads a whole projection-table entry, type code first, and makes its projection. Types
// 2 and 3 (spherical transverse Mercator) throw Result 7; for a type code the entry
// format does not define, nothing more is read and the result is null. The type code
// read is stored in type when given.
std::unique_ptr<Projection> ReadProjectionTableEntry(DataInputStream& stream, uint32_t* type = nullptr);

// Each returns a new projection made from the record's units and a PROJ definition built
// from its values; a definition PROJ refuses (such as a UTM zone outside 1 to 60) throws
// Result 7. A Mercator projection with central meridian 0 has exactly the Web Mercator
// definition and is computed without PROJ.
std::unique_ptr<Projection> CreateCylindricalEquidistantProjection(const TCylindricalProjectionParams& params);
std::unique_ptr<Projection> CreateMercatorProjection(const TCylindricalProjectionParams& params);
std::unique_ptr<Projection> CreateMillerProjection(const TCylindricalProjectionParams& params);
std::unique_ptr<Projection> CreateUtmProjection(const TUtmProjectionParams& params);

}  // namespace OrvalisCore
