/*
 * Reads the projection table of a map and leaves the reader with a ready projection, its display
 * name and its definition text. The type number at the table's start selects how the bytes after
 * it are read and which projection is made from them. MapPointToDegrees then converts through that
 * projection, so the table must have been read first.
 */
#include <fmt/format.h>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "tools/ovm1_info/InspectorReader.h"

namespace OrvalisCore {

namespace {

// The projections of type 10 that carry one of the fixed definitions get its name.
const char* NameOfDefinition(const MString& definition) {
    struct Known {
        std::u16string_view definition;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {kWebMercatorDefinition, "Web Mercator"},
        {kMillerDefinition, "Miller Cylindrical"},
        {kNationalGridDefinition, "Ordnance Survey of Great Britain"},
        {kPlateCarreeDefinition, "Plate Carree"},
    };
    // The whole definition has to match; one that differs in a single character gets the general
    // name.
    for (const auto& known : kKnown)
        if (definition.View() == known.definition) return known.name;
    return "proj.4";
}

// Reads only the units from the stream, which must stand just after the type number; the
// definition comes from the caller.
std::unique_ptr<Projection> FixedProjection(DataInputStream& in, std::u16string_view definition) {
    TProjectionUnits units;
    ReadProjectionUnits(units, in);
    return std::make_unique<Projection>(units, Text(definition.data(), definition.size()));
}

}  // namespace

void ReadProjectionTable(InspectorReader& r, MTextOutput& out) {
    auto table = r.Table(4);
    if (!table) {
        out.Write("no projection table found - this is an illegal OVM1 file\n");
        throw Result(ErrorCode::Corrupt);
    }
    DataInputStream& in = *r.reader;
    // The reads below follow on from each other, so each case starts right after the type number.
    in.Seek(int64_t(table->start));
    uint32_t type = in.ReadUint32();
    const char* name = nullptr;
    switch (type) {
        case 2:
            out.Write(
                "projection = Universal Transverse Mercator (Spherical) - obsolete and not supported by ovm1_info\n");
            throw Result(ErrorCode::Unimplemented);
        case 3:
            out.Write("projection = Transverse Mercator (Spherical) - obsolete and not supported by ovm1_info\n");
            throw Result(ErrorCode::Unimplemented);
        case 4: {
            // Only the units are read for this type; the other parameters keep their defaults.
            TCylindricalProjectionParams params;
            ReadProjectionUnits(params.units, in);
            r.projection = CreateCylindricalEquidistantProjection(params);
            name = "Cylindrical Equidistant";
            break;
        }
        case 5: {
            TUtmProjectionParams params;
            ReadUtmProjectionParams(params, in);
            r.projection = CreateUtmProjection(params);
            name = "Universal Transverse Mercator (Ellipsoidal)";
            break;
        }
        // Both types store the same parameters and differ only in the projection made from them.
        case 6:
        case 7: {
            TCylindricalProjectionParams params;
            ReadCylindricalProjectionParams(params, in);
            r.projection = type == 6 ? CreateMercatorProjection(params) : CreateMillerProjection(params);
            name = type == 6 ? "Web Mercator" : "Miller Cylindrical";
            break;
        }
        case 8:
            r.projection = FixedProjection(in, kNationalGridDefinition);
            name = "Ordnance Survey of Great Britain";
            break;
        case 9:
            r.projection = FixedProjection(in, kPlateCarreeDefinition);
            name = "Plate Carree";
            break;
        case 10:
            // Here the projection reads itself from the stream, so its name can only be found
            // afterwards from its definition.
            r.projection = std::make_unique<Projection>(in);
            name = NameOfDefinition(r.projection->Definition());
            break;
        default:
            // The type is printed as signed: 0xFFFFFFFF appears as -1.
            out.Write(fmt::format("illegal projection type {}\n", int32_t(type)));
            throw Result(ErrorCode::Unimplemented);
    }
    // Reached only with a projection made, since the other cases throw; a refused type leaves the
    // reader's projection, name and parameters as they were.
    r.projectionName = name;
    r.projParameters = r.projection->Definition().ToUtf8();
    // Integer degrees in 1/65536 of a degree, whatever the table says.
    r.projection->SetUnits({0, r.projection->Units().mapUnitShift});
}

// Dereferences the projection without a check, so it may be called only after ReadProjectionTable
// has succeeded.
std::array<double, 2> MapPointToDegrees(InspectorReader& r, int32_t x, int32_t y) {
    PointFP degrees;
    r.projection->MapUnitsToDegrees(PointFP(x, y), degrees);
    return {degrees.x, degrees.y};
}

}  // namespace OrvalisCore
