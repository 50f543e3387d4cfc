/*
 * Decodes the geometry of OVM1 records into map objects and supplies the memory behind their text,
 * contours and points. Each loader is written once for both storages: it reads and checks its
 * counts, asks Allocate for a block, which ends in the heap or arena AllocateBlock, and then reads
 * the points into it. The reader must already stand at the record's geometry, since the loaders
 * consume it in sequence.
 */
#include "formats/ovm1/MapObjects.h"

#include <cstring>

#include "base/Result.h"
#include "formats/ovm1/Reader.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

void CType1MapObjectBase::SetStringAttributes(const uint16_t* units, size_t count) {
    if (count == 0) {
        iAttributes = Text();
        return;
    }
    auto* copy = Allocate<uint16_t>(count, kTextBlock);
    std::memcpy(copy, units, count * sizeof(uint16_t));
    iAttributes = Text(copy, count);
}

void* CType1MapObject::AllocateBlock(size_t bytes, int32_t which) {
    // Refilling a slot frees its former block, so pointers into that one become invalid. The bytes
    // start uninitialised.
    iBlocks[which] = std::make_unique_for_overwrite<std::byte[]>(bytes ? bytes : 1);
    return iBlocks[which].get();
}

void* CType1StackMapObject::operator new(size_t size, TArena& arena) { return arena.Allocate(size); }

// The block kind is ignored: a repeated request takes fresh arena space.
void* CType1StackMapObject::AllocateBlock(size_t bytes, int32_t) { return iArena->Allocate(bytes ? bytes : 1); }

template <class TStorage>
void TType1SinglePoint<TStorage>::LoadGeometry(TType1Reader& reader) {
    iPoint = reader.RecordPoint();
}

template <class TStorage>
void TType1SingleContourObject<TStorage>::LoadGeometry(TType1Reader& reader) {
    const uint32_t count = reader.ReadCount();
    reader.CheckPointRun(count);
    Point* points = this->template Allocate<Point>(count, CType1MapObjectBase::kPointBlock);
    reader.ReadPoints(points, count);
    iContour = SimpleContourData(points, count, this->Type() == MapObjectType::Polygon);
}

template <class TStorage>
void TType1MultiContourObject<TStorage>::LoadGeometry(TType1Reader& reader) {
    const uint32_t count = reader.ReadCount();
    if (count == 0) return;
    reader.CheckCounts(count);
    // Up to 64 end indices are kept on the stack while the points are read.
    uint32_t ends[64];
    std::unique_ptr<uint32_t[]> moreEnds;
    uint32_t* endIndex = ends;
    if (count > 64) {
        moreEnds = std::make_unique_for_overwrite<uint32_t[]>(count);
        endIndex = moreEnds.get();
    }
    // Ends are cumulative: 3, 3, 7 give contours of 3, 0 and 4 points, and the last end is the
    // total to read.
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t end = reader.ReadCount();
        // Each contour runs from the end of the one before; an end below it would make a
        // contour of negative length.
        if (end < previous) throw Result(ErrorCode::Corrupt);
        endIndex[i] = previous = end;
    }
    reader.CheckPointRun(previous);
    Point* points = this->template Allocate<Point>(previous, CType1MapObjectBase::kPointBlock);
    reader.ReadPoints(points, previous);
    const bool closed = this->Type() == MapObjectType::Polygon;
    auto* contours = this->template Allocate<SimpleContourData>(count, CType1MapObjectBase::kContourBlock);
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Allocate returns raw memory, so each descriptor is constructed in place; it refers to
        // its slice of the shared point block.
        new (&contours[i]) SimpleContourData(points + start, endIndex[i] - start, closed);
        start = endIndex[i];
    }
    // Set last, so a throw during a first load leaves the object with no contours.
    iContours = contours;
    iCount = count;
}

// The loader bodies are visible only here, so another storage class needs its own instantiations.
template class TType1SinglePoint<CType1MapObject>;
template class TType1SingleContourObject<CType1MapObject>;
template class TType1MultiContourObject<CType1MapObject>;
template class TType1SinglePoint<CType1StackMapObject>;
template class TType1SingleContourObject<CType1StackMapObject>;
template class TType1MultiContourObject<CType1StackMapObject>;

}  // namespace OrvalisCore
