/*
 * Builds, copies, edits and frees map objects whose header, contour descriptors, points and text
 * share one block. Making one takes fixed steps: the sizes are summed, LayoutOf turns them into
 * offsets, Allocate constructs an object with no contours, and New or CopyInto then fills in
 * points, descriptors and text. Editing works on the descriptors: dropped contours are swapped to
 * the end and destroyed, and a contour that outgrows its room moves to an array of its own. Flags
 * set at allocation tell the deleting operator how the block is released.
 */
#include "mapdata/PackedMapObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

PackedContour::~PackedContour() {
    // Points inside the object's block go with the block; only an array made by Grow is freed
    // here.
    if (iOwned) delete[] iPoints;
}

void PackedContour::SetSize(size_t n) {
    if (n > iCapacity) Grow(n);
    // Shrinking leaves old values behind the count, so slots taken back are reset too: from 5
    // points down to 2 and up to 4, points 2 and 3 are fresh ones.
    if (n > iCount) std::fill(iPoints + iCount, iPoints + n, OrvalisCore::Point());
    iCount = uint32_t(n);
}

void PackedContour::AppendPoint(const OutlinePoint& p) {
    // Only the last point is compared, so a point equal to an earlier one, such as the first of a
    // ring, is still added.
    if (iCount > 0 && iPoints[iCount - 1].x == p.x && iPoints[iCount - 1].y == p.y) return;
    if (iCount == iCapacity) Grow(size_t(iCount) + 1);
    iPoints[iCount++] = p.ToPoint();
}

// Moves the points into a block of the contour's own, with room to grow by half again.
void PackedContour::Grow(size_t n) {
    if (n > MaxPoints) throw std::bad_alloc();
    // A full contour of 10 points asked for 11 gets room for max(11, 15) = 15, so a run of appends
    // allocates rarely. With a capacity of 1, half of it rounds to 0 and n decides.
    const size_t capacity = std::min(MaxPoints, std::max(n, size_t(iCapacity) + iCapacity / 2));
    // Allocated before any member changes: if this throws, the contour is still whole.
    auto* points = new OrvalisCore::Point[capacity];
    std::copy(iPoints, iPoints + iCount, points);
    if (iOwned) delete[] iPoints;
    iPoints = points;
    iCapacity = uint32_t(capacity) & MaxPoints;
    iOwned = 1;
}

void PackedContour::Swap(PackedContour& other) noexcept {
    std::swap(iPoints, other.iPoints);
    std::swap(iCount, other.iCount);
    // Bit-fields cannot bind to the references std::swap takes, hence the copies by hand. The
    // owned flag must travel with its pointer, or the wrong contour would free the array. Points
    // that are not owned still lie in their object's block, so both contours must be of one
    // object.
    const uint32_t capacity = iCapacity, closed = iClosed, owned = iOwned;
    iCapacity = other.iCapacity;
    iClosed = other.iClosed;
    iOwned = other.iOwned;
    other.iCapacity = capacity;
    other.iClosed = closed;
    other.iOwned = owned;
}

namespace {

constexpr size_t kCacheLine = 64;

// The block of an object: the object, the contour descriptors, the points, the text.
struct TLayout {
    size_t points;  // offset of the first point
    size_t text;    // offset of the text
    size_t bytes;   // the whole block
};

// No padding is needed between the parts: each one's size is a multiple of the alignment of the
// next, which the assertions check. A text of 3 units adds 6 bytes after the last point.
TLayout LayoutOf(size_t objectSize, size_t contours, size_t points, size_t textLength) {
    static_assert(alignof(PackedContour) <= alignof(std::max_align_t));
    static_assert(sizeof(PackedContour) % alignof(OrvalisCore::Point) == 0);
    static_assert(sizeof(OrvalisCore::Point) % alignof(uint16_t) == 0);
    TLayout layout;
    layout.points = objectSize + contours * sizeof(PackedContour);
    layout.text = layout.points + points * sizeof(OrvalisCore::Point);
    layout.bytes = layout.text + textLength * sizeof(uint16_t);
    return layout;
}

}  // namespace

CPackedMapObject::CPackedMapObject(TFields&& fields, const uint16_t* attributes, size_t attributeLength)
    : MapObject(std::move(fields.layerName), fields.type, fields.userData),
      iProjection(std::move(fields.projection)),
      iAttributes(attributes),
      iAttributeLength(uint32_t(attributeLength) & MaxTextLength),
      iLineAligned(0) {
    SetId(fields.id);
    SetFeatureInfo(fields.featureInfo);
}

CPackedMapObject::~CPackedMapObject() {
    // The descriptors were made by placement new, so they are destroyed by hand, which also frees
    // the arrays of contours that have grown.
    PackedContour* contours = Contours();
    for (uint32_t i = 0; i < iContourCount; ++i) contours[i].~PackedContour();
}

void CPackedMapObject::operator delete(CPackedMapObject* object, std::destroying_delete_t) {
    // A destroying delete runs in place of the destructor call, so the flags have to be read while
    // the object still exists.
    const bool aligned = object->iLineAligned, inArena = object->iInArena;
    object->~CPackedMapObject();
    if (inArena) return;  // the arena frees the block with all others
    // Memory from the aligned operator new must go back through the delete of the same alignment.
    if (aligned)
        ::operator delete(object, std::align_val_t(kCacheLine));
    else
        ::operator delete(object);
}

CPackedMapObject* CPackedMapObject::Allocate(size_t bytes, TFields&& fields, size_t attributeLength, bool stored,
                                             TArena* arena) {
    static_assert(sizeof(CPackedMapObject) % alignof(PackedContour) == 0);
    static_assert(alignof(CPackedMapObject) <= 8, "arena memory is 8-byte aligned");
    // In an arena the arena decides the alignment, so the request for a cache line is dropped.
    stored = stored && !arena;
    void* block = arena    ? arena->Allocate(bytes)
                  : stored ? ::operator new(bytes, std::align_val_t(kCacheLine))
                           : ::operator new(bytes);
    // The text ends the block.
    auto* text =
        reinterpret_cast<const uint16_t*>(static_cast<std::byte*>(block) + bytes - attributeLength * sizeof(uint16_t));
    auto* object = new (block) CPackedMapObject(std::move(fields), text, attributeLength);
    object->iLineAligned = stored;
    object->iInArena = arena != nullptr;
    return object;
}

std::unique_ptr<CPackedMapObject> CPackedMapObject::New(TFields fields, const MPath& geometry,
                                                        const MString& attributes, bool stored) {
    if (fields.type == MapObjectType::Array || geometry.HasCurves()) return nullptr;
    const size_t contours = geometry.ContourCount();
    size_t points = 0;
    for (size_t i = 0; i < contours; ++i) {
        const size_t count = geometry.Contour(i).PointCount();
        // All refusals come before the allocation, so a null result leaves nothing to undo.
        if (count > PackedContour::MaxPoints) return nullptr;
        points += count;
    }
    const size_t textLength = attributes.Length();
    if (textLength > MaxTextLength || contours > UINT32_MAX) return nullptr;

    const TLayout layout = LayoutOf(sizeof(CPackedMapObject), contours, points, textLength);
    std::unique_ptr<CPackedMapObject> object(Allocate(layout.bytes, std::move(fields), textLength, stored));
    auto* block = reinterpret_cast<std::byte*>(object.get());
    auto* out = reinterpret_cast<OrvalisCore::Point*>(block + layout.points);
    for (size_t i = 0; i < contours; ++i) {
        const ContourView view = geometry.Contour(i);
        const size_t count = view.PointCount();
        if (const OrvalisCore::Point* in = view.Points()) {
            if (count) std::memcpy(out, in, count * sizeof(OrvalisCore::Point));
        } else if (const OutlinePoint* outline = view.OutlinePoints()) {
            // ToPoint drops the point type; geometry with curves was turned away above.
            for (size_t j = 0; j < count; ++j) out[j] = outline[j].ToPoint();
        }
        // The capacity equals the count, so a contour that gets longer moves out instead of
        // writing over the points of the next one.
        new (object->Contours() + i) PackedContour(out, uint32_t(count), view.Closed());
        // Raised contour by contour, so that the destructor meets just the descriptors already
        // made if a later step throws.
        ++object->iContourCount;
        out += count;
    }
    if (textLength) std::memcpy(block + layout.text, attributes.Data(), textLength * sizeof(uint16_t));
    return object;
}

std::unique_ptr<CPackedMapObject> CPackedMapObject::CopyOf(const MapObject& object, bool stored) {
    return New({object.LayerName(), object.Type(), object.Projection(), object.Id(), object.UserData(),
                object.GetFeatureInfo()},
               object, object.StringAttributes(), stored);
}

std::unique_ptr<MapObject> CPackedMapObject::Copy(Result& error) const {
    error = Result(ErrorCode::None);
    return CopyInto(nullptr);
}

std::unique_ptr<CPackedMapObject> CPackedMapObject::CopyInto(TArena* arena) const {
    const PackedContour* contours = Contours();
    size_t points = 0;
    // Counted afresh, as contours may have been edited: one made with 10 points and cut to 4 takes
    // room for 4 in the copy, and one with its own array is packed again.
    for (uint32_t i = 0; i < iContourCount; ++i) points += contours[i].PointCount();
    const size_t textLength = iAttributeLength;
    const TLayout layout = LayoutOf(sizeof(CPackedMapObject), iContourCount, points, textLength);
    std::unique_ptr<CPackedMapObject> copy(
        Allocate(layout.bytes, {LayerName(), Type(), iProjection, Id(), UserData(), GetFeatureInfo()}, textLength,
                 false, arena));
    auto* block = reinterpret_cast<std::byte*>(copy.get());
    auto* out = reinterpret_cast<OrvalisCore::Point*>(block + layout.points);
    PackedContour* target = copy->Contours();
    for (uint32_t i = 0; i < iContourCount; ++i) {
        const ContourView view = contours[i].View();
        const size_t count = view.PointCount();
        if (count) std::memcpy(out, view.Points(), count * sizeof(OrvalisCore::Point));
        new (target + i) PackedContour(out, uint32_t(count), view.Closed());
        out += count;
    }
    // Setting the count once is enough here: nothing in the loop allocates, and the new
    // descriptors own no memory.
    copy->iContourCount = iContourCount;
    if (textLength) std::memcpy(block + layout.text, iAttributes, textLength * sizeof(uint16_t));
    return copy;
}

template <class TTooShort>
void CPackedMapObject::EraseContours(TTooShort tooShort) {
    PackedContour* contours = Contours();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < iContourCount; ++i) {
        if (tooShort(contours[i])) continue;
        // Only descriptors change places; the points stay where they are. With counts 5, 1, 4 and
        // a minimum of 2, the third is swapped with the second, giving 5, 4, 1, and the last is
        // destroyed.
        if (kept != i) contours[kept].Swap(contours[i]);
        ++kept;
    }
    // The dropped contours have been swapped to the end.
    for (uint32_t i = kept; i < iContourCount; ++i) contours[i].~PackedContour();
    // Lowered to match, or the destructor would destroy the dropped descriptors again.
    iContourCount = kept;
}

void CPackedMapObject::Normalize() {
    const size_t minimum = MinimumContourPoints(Type());
    EraseContours([minimum](const PackedContour& c) { return c.PointCount() < minimum; });
}

void CPackedMapObject::Simplify(int32_t resolution) {
    // A contour of a single point would fall to the minimum below, so point objects must not get
    // that far.
    if (Type() == MapObjectType::Point || Type() == MapObjectType::Array) return;
    // Squared as double: a resolution of 100000 gives 10000000000, too large for int32_t.
    const double threshold = double(resolution) * double(resolution);
    PackedContour* contours = Contours();
    for (uint32_t i = 0; i < iContourCount; ++i) contours[i].ReducePoints(threshold);
    // Tested after the reduction, which may have left too few points: two still make an open line,
    // but not a closed ring.
    EraseContours([](const PackedContour& c) { return c.PointCount() < (c.Closed() ? 3u : 2u); });
}

}  // namespace OrvalisCore
