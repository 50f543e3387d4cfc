#pragma once
// The projection of one map: points converted between map units (the coordinates stored
// in map data), projected coordinates (metres, or degrees for a geographic system) and
// geographic coordinates (longitude and latitude in degrees, or integers in fixed-point
// degree units). PROJ does the general case; spherical Web Mercator is done here.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"

// PROJ's own types, kept opaque here so that proj.h stays inside the implementation.
struct pj_ctx;
struct PJconsts;

namespace OrvalisCore {

class DataInputStream;
class DataOutputStream;
class MWritableContour;

// Integer degrees are in units of 1 / (65536 * 2^degreeShift) degree; there are
// 2^mapUnitShift map units to one projected unit (one metre for metric projections).
struct TProjectionUnits {
    int8_t degreeShift = 0;
    int8_t mapUnitShift = 0;

    constexpr bool operator==(const TProjectionUnits&) const = default;
};

// A projection computed without PROJ.
class CFastProjection {
public:
    virtual ~CFastProjection() = default;
    virtual void DegreesToProjected(const PointFP& degrees, PointFP& projected) = 0;
    virtual void ProjectedToDegrees(const PointFP& projected, PointFP& degrees) = 0;
};

// Spherical Mercator on a sphere of radius 6378137 m. Latitudes at or beyond +-89.999
// degrees throw Result 13.
class CWebMercatorProjection final : public CFastProjection {
public:
    void DegreesToProjected(const PointFP& degrees, PointFP& projected) override;
    void ProjectedToDegrees(const PointFP& projected, PointFP& degrees) override;
};

// Every conversion throws Result: 13 when a point lies outside the projection's domain or
// a result is not finite or not representable, 57 for any other failure of PROJ. Points
// are (x = longitude or easting, y = latitude or northing). A point at the east or west
// edge of a map whose edges are the date line converts to a longitude on its own side of
// the map: PROJ's inverse wraps longitudes, and a point rounded to map units a little
// beyond the edge gets 180 or -180 instead of a longitude at the other edge. On a map that
// the date line runs through (a central meridian other than 0, a polar map) PROJ's
// longitude stands.
//
// Each projection owns its PROJ context, so different projections may convert on
// different threads at once; one projection is used by one thread at a time. The PROJ
// context and operation of a projection destroyed or set up again are kept (the newest
// few) for the next projection of the same definitions, which then skips PROJ's search of
// its database; they serve one projection at a time all the same.
class Projection {
public:
    // From a projection-table entry after its type code: the unit block, then the
    // definition as a zero-terminated string in the stream's text encoding.
    explicit Projection(DataInputStream& stream);
    Projection(const TProjectionUnits& units, const MString& definition);
    // Units from the record, or both shifts 0 when none is given. An empty source means
    // the default geographic system (WGS84); the transform, when given, is applied to
    // longitude and latitude before projecting.
    Projection(const MString& definition, const MString* source, const TAffineTransform* transform,
               const TProjectionUnits* units);
    Projection(const Projection&) = delete;
    Projection& operator=(const Projection&) = delete;
    ~Projection();

    // A new projection with the same definitions, transform and units.
    std::unique_ptr<Projection> Copy() const;

    // Sets the projection up again. Throws Result 7 when PROJ refuses either definition or
    // either has PROJ try to open a file that a store of the process holds (base/HeldFiles.h:
    // PROJ reads files only through the engine's streams, and is never given such a file),
    // and 12 when the transform has no inverse; the projection is then left as it was.
    void Set(const MString& definition, const MString* source, const TAffineTransform* transform);
    void SetUnits(const TProjectionUnits& units);
    // Reads units and definition as the stream constructor does and sets up again.
    void Read(DataInputStream& stream);
    // Writes the projection as a projection-table entry, big-endian: type 6 for Web
    // Mercator, 9 for Plate Carree, else 10 with the definition. Result 7 when the
    // projection has a source definition or a transform, or shifts outside 0 to 7,
    // which an entry cannot hold; nothing is written then.
    void Write(DataOutputStream& stream) const;

    void DegreesToProjected(const PointFP& degrees, PointFP& projected) const;
    void ProjectedToDegrees(const PointFP& projected, PointFP& degrees) const;
    void DegreesToMapUnits(const PointFP& degrees, PointFP& map) const;
    void MapUnitsToDegrees(const PointFP& map, PointFP& degrees) const;
    // The position that documents write for a point in map units (KML, GPX, route XML):
    // MapUnitsToDegrees clamped to the ranges of longitude and latitude. A point that PROJ
    // refuses (Result 13) but converts a map unit or a metre nearer the projection's centre
    // is written as that point: a point at the edge of the world rounded outwards to map
    // units, or beyond the precision of PROJ's inverse (Robinson's refuses points up to a
    // metre inside its own edge). Such a point beside the date line, where the date line is an
    // edge of the map, lies at it, on its side of the map: its longitude is written as 180 or -180.
    void MapUnitsToWrittenDegrees(const PointFP& map, PointFP& degrees) const;
    // Integer results are rounded half away from zero; a value outside int32 throws 13.
    void MapPointToIntDegrees(const Point& map, Point& degrees) const;
    void IntDegreesToMapPoint(const Point& degrees, Point& map) const;
    // In place; on failure the points before the failing one are converted.
    void MapContourToIntDegrees(MWritableContour& contour) const;
    // In place; a point that converts to the same point as the last kept one is dropped.
    void IntDegreesToMapContour(MWritableContour& contour) const;
    // The bounds of the four converted corners.
    void MapRectToIntDegrees(const Rect& map, Rect& degrees) const;
    void IntDegreesRectToMap(const Rect& degrees, Rect& map) const;
    // Map units per metre on the ground (the WGS84 ellipsoid, on which lengths of roads and
    // routes are measured) at a point in map units: the half-width of the square of map
    // units around the point that holds a circle of one metre there, the larger of the
    // scales along the map's axes. About 2^mapUnitShift / cos(latitude) on Web Mercator.
    // Throws Result 13 when the point or the ground a metre from it lies outside the
    // projection's domain.
    double MapUnitsPerMetreAt(const PointFP& map) const;

    // The map projection is a latitude and longitude system (false for a fast projection).
    bool IsGeographic() const { return iMapIsGeographic; }
    // The source system is a latitude and longitude system (true for a fast projection).
    bool SourceIsGeographic() const { return iSourceIsGeographic; }
    bool IsFast() const { return iFast != nullptr; }

    const String& Definition() const { return iDefinition; }
    const String& SourceDefinition() const { return iSourceDefinition; }
    TProjectionUnits Units() const { return {iDegreeShift, iMapUnitShift}; }
    double DegreeScale() const { return iDegreeScale; }
    double MapScale() const { return iMapScale; }
    const TAffineTransform& ForwardTransform() const { return iForward; }
    const TAffineTransform& InverseTransform() const { return iInverse; }

    // The number of live projections that hold PROJ objects.
    static int32_t ProjBackedCount();

private:
    PointFP ToProjected(PointFP degrees) const;
    PointFP ToDegrees(const PointFP& projected) const;
    void ReleaseProj() noexcept;

    int8_t iDegreeShift = 0;
    double iDegreeScale = 65536.0;
    int8_t iMapUnitShift = 0;
    double iMapScale = 1.0;
    std::unique_ptr<CFastProjection> iFast;
    pj_ctx* iContext = nullptr;
    PJconsts* iOperation = nullptr;  // geographic system to map projection, longitude first
    std::string iProjKey;            // the definitions PROJ's context and operation were made for
    bool iMapIsGeographic = false;
    bool iSourceIsGeographic = true;
    bool iHasTransform = false;
    String iSourceDefinition;
    String iDefinition;
    TAffineTransform iForward;
    TAffineTransform iInverse;
};

// The process-wide projection of the Ordnance Survey national grid of Great Britain (map
// units are grid metres), made on first use and kept until the process ends, handed out
// together with the lock of its holder. A PROJ object must not convert on two threads at
// once, and frameworks on worker threads convert through this one projection, so every
// conversion holds the lock: keep the handle only for the conversions at hand. A failure
// to make the projection propagates and the next call tries again.
class TNationalGrid {
public:
    const Projection& operator*() const { return *iProjection; }
    const Projection* operator->() const { return iProjection; }
    const Projection* Get() const { return iProjection; }

private:
    friend TNationalGrid NationalGridProjection();
    TNationalGrid(std::unique_lock<std::mutex> lock, const Projection* projection)
        : iLock(std::move(lock)), iProjection(projection) {}

    std::unique_lock<std::mutex> iLock;
    const Projection* iProjection;
};
TNationalGrid NationalGridProjection();

}  // namespace OrvalisCore
