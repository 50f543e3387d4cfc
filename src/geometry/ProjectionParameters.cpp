/*
 * Turns a projection-table entry into a Projection. The type code selects a parameter reader,
 * whose record goes to a factory that formats a PROJ definition, or one of the fixed definitions,
 * or the constructor that reads the rest itself. Fields are taken from the stream in sequence, so
 * the order of the reads is the entry's layout.
 */
#include "geometry/ProjectionParameters.h"

#include <fmt/format.h>

#include "base/DataInputStream.h"
#include "base/Result.h"

namespace OrvalisCore {

namespace {

// Doubles are written as the shortest text that reads back as the same value, so that
// central meridian 0 gives "0" and the fixed definitions come out exactly.
std::unique_ptr<Projection> Make(const TProjectionUnits& units, const std::string& definition) {
    return std::make_unique<Projection>(units, String(definition));
}

}  // namespace

void ReadProjectionUnits(TProjectionUnits& units, DataInputStream& stream) {
    stream.Skip(7 * 4);
    // The cast keeps the low eight bits, which are the word's last byte in big-endian order.
    const uint8_t byte = uint8_t(stream.ReadUint32());
    const uint8_t mapUnitBits = (byte >> 2) & 7;
    units.degreeShift = int8_t(byte >> 5);
    // Bit 0 counts only when bits 2-4 are zero. Byte 0x4D gives degree shift 2 and map-unit shift
    // 3 although bit 0 is set; 0x41 gives 2 and 6; 0x40 gives 2 and 0.
    units.mapUnitShift = int8_t(mapUnitBits ? mapUnitBits : (byte & 1) ? 6 : 0);
}

void ReadCylindricalProjectionParams(TCylindricalProjectionParams& params, DataInputStream& stream) {
    ReadProjectionUnits(params.units, stream);
    // The signed cast must come before the division: a stored -20000000 gives -2 degrees, where
    // the unsigned word would give about 427.5.
    params.centralMeridian = int32_t(stream.ReadUint32()) / 1e7;
}

void ReadUtmProjectionParams(TUtmProjectionParams& params, DataInputStream& stream) {
    ReadProjectionUnits(params.units, stream);
    // The zone is not checked here; one out of range only fails when the projection is made.
    params.zone = stream.ReadUint8();
    params.north = stream.ReadUint8() != 0;
    params.ellipsoid = stream.ReadUint8();
}

std::unique_ptr<Projection> ReadProjectionTableEntry(DataInputStream& stream, uint32_t* type) {
    const uint32_t code = stream.ReadUint32();
    // Stored before the switch, so the caller has the code even when the result is null or an
    // exception follows.
    if (type) *type = code;
    switch (code) {
        case 2:
        case 3:
            throw Result(ErrorCode::Unimplemented);
        // Only the unit block is read, so both angles keep their default 0 and the definition
        // comes out the same as the fixed Plate Carree one.
        case 4: {
            TCylindricalProjectionParams params;
            ReadProjectionUnits(params.units, stream);
            return CreateCylindricalEquidistantProjection(params);
        }
        case 5: {
            TUtmProjectionParams params;
            ReadUtmProjectionParams(params, stream);
            return CreateUtmProjection(params);
        }
        case 6:
        case 7: {
            TCylindricalProjectionParams params;
            ReadCylindricalProjectionParams(params, stream);
            return code == 6 ? CreateMercatorProjection(params) : CreateMillerProjection(params);
        }
        case 8:
        case 9: {
            TProjectionUnits units;
            ReadProjectionUnits(units, stream);
            return std::make_unique<Projection>(units,
                                                Text(code == 8 ? kNationalGridDefinition : kPlateCarreeDefinition));
        }
        case 10:
            return std::make_unique<Projection>(stream);
        default:
            // The stream is left just after the type code, so a caller cannot simply read on to a
            // following entry.
            return nullptr;
    }
}

std::unique_ptr<Projection> CreateCylindricalEquidistantProjection(const TCylindricalProjectionParams& params) {
    return Make(params.units,
                fmt::format("+proj=eqc +lat_ts={} +lon_0={} +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs",
                            params.standardParallel, params.centralMeridian));
}

std::unique_ptr<Projection> CreateMercatorProjection(const TCylindricalProjectionParams& params) {
    return Make(params.units, fmt::format("+proj=merc +lon_0={} +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs",
                                          params.centralMeridian));
}

std::unique_ptr<Projection> CreateMillerProjection(const TCylindricalProjectionParams& params) {
    return Make(params.units, fmt::format("+proj=mill +lon_0={} +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs",
                                          params.centralMeridian));
}

std::unique_ptr<Projection> CreateUtmProjection(const TUtmProjectionParams& params) {
    const char* ellipsoid = params.ellipsoid == 0 ? "WGS84" : params.ellipsoid == 1 ? "WGS72" : "WGS66";
    // The second placeholder follows the zone directly, so " +south" brings its own leading space:
    // zone 33, south, ellipsoid 1 gives "+proj=utm +zone=33 +south +ellps=WGS72 +no_defs".
    return Make(params.units, fmt::format("+proj=utm +zone={}{} +ellps={} +no_defs", params.zone,
                                          params.north ? "" : " +south", ellipsoid));
}

}  // namespace OrvalisCore
