#pragma once
// CPackedMapObject: a map object of plain points that lives in one heap block together with
// its geometry and text. The object's fields are followed by one descriptor per contour,
// the points of every contour in a row and the label-and-attributes text, so making one,
// copying one and deleting one is a single allocation and a single free. The in-memory
// database stores its plain objects in this form and hands out packed copies: a query
// copies every object it finds, and three allocations per object were most of its time.
//
// A packed object is a full map object for its callers: its contours shrink in place, and
// a contour that must grow beyond the points it was made with moves into a block of its
// own. Only its text is fixed: WritableStringAttributes gives null, as for the objects
// that map files hand out. Objects with curves and array objects are not packed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "mapdata/MapObject.h"

namespace OrvalisCore {

class TArena;

// One contour of a packed object: a window onto points in the object's block, or onto a
// block of its own once it has grown. Writing it behaves as an OnCurveContour does.
class PackedContour final : public MWritableContour {
public:
    PackedContour(OrvalisCore::Point* points, uint32_t count, bool closed)
        : iPoints(points), iCount(count), iCapacity(count), iClosed(closed), iOwned(false) {}
    ~PackedContour() override;
    PackedContour(const PackedContour&) = delete;
    PackedContour& operator=(const PackedContour&) = delete;

    ContourView View() const { return ContourView(iPoints, iCount, iClosed); }
    ContourView Contour(size_t) const override { return View(); }
    bool MayHaveCurves() const override { return false; }
    size_t PointCount() const override { return iCount; }
    OutlinePoint Point(size_t i) const override { return ToOutlinePoint(iPoints[i]); }
    bool Closed() const override { return iClosed; }
    void SetPoint(size_t i, const OutlinePoint& p) override { iPoints[i] = p.ToPoint(); }
    void ReduceSize(size_t n) override { SetSize(n); }
    // New points are (0, 0).
    void SetSize(size_t n) override;
    void SetClosed(bool closed) override { iClosed = closed; }
    // Skips a point at the position of the last point; control points become on-curve.
    void AppendPoint(const OutlinePoint& p) override;
    OutlinePoint* OutlinePointData() override { return nullptr; }
    OrvalisCore::Point* PointData() override { return iPoints; }

    // Exchanges the points and flags of two contours (the object reorders its contours so).
    void Swap(PackedContour& other) noexcept;

    // The largest number of points a contour may hold.
    static constexpr size_t MaxPoints = (size_t(1) << 30) - 1;

private:
    void Grow(size_t n);

    OrvalisCore::Point* iPoints;
    uint32_t iCount;
    uint32_t iCapacity : 30;
    uint32_t iClosed : 1;
    uint32_t iOwned : 1;  // iPoints is a block of the contour's own, not part of the object's
};

class CPackedMapObject final : public MapObject {
public:
    // The fields of a new object besides its geometry and text.
    struct TFields {
        std::shared_ptr<String> layerName;
        MapObjectType type = MapObjectType::Point;
        std::shared_ptr<OrvalisCore::Projection> projection;
        uint64_t id = 0;
        int64_t userData = 0;
        FeatureInfo featureInfo;
    };

    // A packed object with a copy of the geometry's contours (closed flags and repeated
    // points kept) and of the text. Null when the geometry holds a control point, the type
    // is Array, a contour has more than MaxPoints points or the text more than MaxTextLength
    // units: the owning kinds take those.
    // With `stored`, the block starts at a cache line: an object that is kept for long and
    // read at random (by a database's queries) then costs as few cache misses as its size
    // allows, two for a short line.
    static std::unique_ptr<CPackedMapObject> New(TFields fields, const MPath& geometry, const MString& attributes,
                                                 bool stored = false);
    // A packed copy of any map object, with its layer, type, projection, id, user data and
    // feature info; null where New gives null.
    static std::unique_ptr<CPackedMapObject> CopyOf(const MapObject& object, bool stored = false);

    static constexpr size_t MaxTextLength = (size_t(1) << 31) - 1;

    ~CPackedMapObject() override;
    // The block was allocated with the object, aligned or not; deleting the object frees it
    // the same way.
    static void operator delete(CPackedMapObject* object, std::destroying_delete_t);

    // A packed copy, independent of this object; error is set to 0.
    std::unique_ptr<MapObject> Copy(Result& error) const override;
    // A packed copy in the arena (on the heap without one): deleting it frees nothing but
    // what it owns outside its block, and it must not outlive the arena's next clearing.
    // A query that finds many objects so costs no allocation per object.
    std::unique_ptr<CPackedMapObject> CopyInto(TArena* arena) const;

    size_t ContourCount() const override { return iContourCount; }
    ContourView Contour(size_t i) const override { return Contours()[i].View(); }
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return Text(iAttributes, iAttributeLength); }
    WritableContourView WritableContour(size_t i) override { return WritableContourView(Contours()[i]); }
    void Normalize() override;
    void Simplify(int32_t resolution) override;
    std::shared_ptr<OrvalisCore::Projection> Projection() const override { return iProjection; }

private:
    CPackedMapObject(TFields&& fields, const uint16_t* attributes, size_t attributeLength);
    // Makes the object, without contours, in a block of `bytes` that ends with its text;
    // the caller fills in the contours, points and text.
    static CPackedMapObject* Allocate(size_t bytes, TFields&& fields, size_t attributeLength, bool stored,
                                      TArena* arena = nullptr);

    PackedContour* Contours() { return reinterpret_cast<PackedContour*>(this + 1); }
    const PackedContour* Contours() const { return reinterpret_cast<const PackedContour*>(this + 1); }
    // Drops the contours of fewer points than the rule asks, keeping the order of the others.
    template <class TTooShort>
    void EraseContours(TTooShort tooShort);

    std::shared_ptr<OrvalisCore::Projection> iProjection;
    const uint16_t* iAttributes;  // in the block
    uint32_t iAttributeLength : 31;
    uint32_t iLineAligned : 1;  // the block was allocated aligned to a cache line
    uint32_t iContourCount : 31 = 0;
    uint32_t iInArena : 1 = 0;  // the block belongs to an arena
};

}  // namespace OrvalisCore
