#pragma once
// The map objects that OVM1 records decode into. Every kind keeps its label-and-attributes
// text and its points in blocks of its own: on the heap, owned by the object, or inside a
// TArena that the caller clears when it is done with a whole batch of objects. The points
// are plain Points; contours are open for points and lines and closed for polygons.
//
// The kinds are templates over the storage (CType1MapObject on the heap, with the map's
// projection; CType1StackMapObject in an arena, without one) so both share one decoder:
//   CType1SinglePoint / CType1StackSinglePoint                    one point
//   CType1SingleContourObject / CType1StackSingleContourObject    one contour
//   CType1MultiContourObject / CType1StackMultiContourObject      several contours

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "base/Point.h"
#include "base/String.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectContours.h"

namespace OrvalisCore {

class TArena;
class TType1Reader;

class CType1MapObjectBase : public MapObject {
public:
    Text StringAttributes() const override { return iAttributes; }

    // Reads the object's geometry at the reader's position (the record's box is already
    // known to the reader).
    virtual void LoadGeometry(TType1Reader& reader) = 0;
    // Copies the label-and-attributes text into the object's own storage.
    void SetStringAttributes(const uint16_t* units, size_t count);

protected:
    CType1MapObjectBase(std::shared_ptr<String> layerName, MapObjectType type) : MapObject(std::move(layerName), type) {}

    virtual void* AllocateBlock(size_t bytes, int32_t which) = 0;
    template <class T>
    T* Allocate(size_t count, int32_t which) {
        return static_cast<T*>(AllocateBlock(count * sizeof(T), which));
    }

    // The storage blocks of an object: its text, its contour descriptors and its points.
    static constexpr int32_t kTextBlock = 0, kContourBlock = 1, kPointBlock = 2;

private:
    Text iAttributes;
};

// Storage on the heap: up to three blocks owned by the object, and the map's projection.
class CType1MapObject : public CType1MapObjectBase {
public:
    std::shared_ptr<OrvalisCore::Projection> Projection() const override { return iProjection; }

protected:
    CType1MapObject(std::shared_ptr<String> layerName, MapObjectType type,
                    std::shared_ptr<OrvalisCore::Projection> projection)
        : CType1MapObjectBase(std::move(layerName), type), iProjection(std::move(projection)) {}

    void* AllocateBlock(size_t bytes, int32_t which) override;

private:
    std::shared_ptr<OrvalisCore::Projection> iProjection;
    std::unique_ptr<std::byte[]> iBlocks[3];
};

// Storage in an arena: the object and its blocks are bump allocations that are never freed
// one by one, so destroying the object releases only its layer name. Objects of this kind
// are made by New and must not outlive the arena's next clearing.
class CType1StackMapObject : public CType1MapObjectBase {
public:
    template <class T, class... A>
    static std::unique_ptr<T> New(TArena& arena, A&&... args);

    static void* operator new(size_t size, TArena& arena);
    static void operator delete(void*, TArena&) noexcept {}
    static void operator delete(void*) noexcept {}

protected:
    CType1StackMapObject(std::shared_ptr<String> layerName, MapObjectType type, TArena& arena)
        : CType1MapObjectBase(std::move(layerName), type), iArena(&arena) {}

    void* AllocateBlock(size_t bytes, int32_t which) override;

private:
    TArena* iArena;
};

template <class T, class... A>
std::unique_ptr<T> CType1StackMapObject::New(TArena& arena, A&&... args) {
    return std::unique_ptr<T>(new (arena) T(std::forward<A>(args)..., arena));
}

// One point, taken from the record's box; no geometry bytes are read.
template <class TStorage>
class TType1SinglePoint final : public TStorage {
public:
    template <class... A>
    explicit TType1SinglePoint(std::shared_ptr<String> layerName, A&&... storage)
        : TStorage(std::move(layerName), MapObjectType::Point, std::forward<A>(storage)...) {}

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(&iPoint, 1, false); }
    bool MayHaveCurves() const override { return false; }
    WritableContourView WritableContour(size_t) override {
        return WritableContourView(SimpleContourData(&iPoint, 1, false));
    }
    void LoadGeometry(TType1Reader& reader) override;

private:
    Point iPoint;
};

// A count and that many points: a line, a polygon or several points of one object.
template <class TStorage>
class TType1SingleContourObject final : public TStorage {
public:
    template <class... A>
    TType1SingleContourObject(std::shared_ptr<String> layerName, MapObjectType type, A&&... storage)
        : TStorage(std::move(layerName), type, std::forward<A>(storage)...) {}

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return iContour.Contour(0); }
    bool MayHaveCurves() const override { return false; }
    WritableContourView WritableContour(size_t) override { return WritableContourView(iContour); }
    void LoadGeometry(TType1Reader& reader) override;

private:
    SimpleContourData iContour;
};

// A contour count, cumulative end indices and all points in one run.
template <class TStorage>
class TType1MultiContourObject final : public TStorage {
public:
    template <class... A>
    TType1MultiContourObject(std::shared_ptr<String> layerName, MapObjectType type, A&&... storage)
        : TStorage(std::move(layerName), type, std::forward<A>(storage)...) {}

    size_t ContourCount() const override { return iCount; }
    ContourView Contour(size_t i) const override { return iContours[i].Contour(0); }
    bool MayHaveCurves() const override { return false; }
    WritableContourView WritableContour(size_t i) override { return WritableContourView(iContours[i]); }
    void LoadGeometry(TType1Reader& reader) override;

private:
    SimpleContourData* iContours = nullptr;
    size_t iCount = 0;
};

using CType1SinglePoint = TType1SinglePoint<CType1MapObject>;
using CType1SingleContourObject = TType1SingleContourObject<CType1MapObject>;
using CType1MultiContourObject = TType1MultiContourObject<CType1MapObject>;
using CType1StackSinglePoint = TType1SinglePoint<CType1StackMapObject>;
using CType1StackSingleContourObject = TType1SingleContourObject<CType1StackMapObject>;
using CType1StackMultiContourObject = TType1MultiContourObject<CType1StackMapObject>;

extern template class TType1SinglePoint<CType1MapObject>;
extern template class TType1SingleContourObject<CType1MapObject>;
extern template class TType1MultiContourObject<CType1MapObject>;
extern template class TType1SinglePoint<CType1StackMapObject>;
extern template class TType1SingleContourObject<CType1StackMapObject>;
extern template class TType1MultiContourObject<CType1StackMapObject>;

}  // namespace OrvalisCore
