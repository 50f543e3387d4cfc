#pragma once
// Array objects of OVM1 files: rasters placed on the map (hill shading, heights, scanned
// images) with 8- or 16-bit pixels, raw or zlib-compressed, optionally paletted. Decoding
// is costly, so the reader keeps recently decoded arrays in a cache bounded by their
// pixel bytes, and every object handed out is a light CType1Array sharing the decoded
// CType1ArrayData.

#include <cstdint>
#include <list>
#include <memory>

#include "formats/ovm1/MapObjects.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

class CType1ArrayData final : public CType1MapObject {
public:
    CType1ArrayData(std::shared_ptr<String> layerName, std::shared_ptr<OrvalisCore::Projection> projection)
        : CType1MapObject(std::move(layerName), MapObjectType::Array, std::move(projection)) {}

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(iCorners, 4, true); }
    bool MayHaveCurves() const override { return false; }
    WritableContourView WritableContour(size_t) override {
        return WritableContourView(SimpleContourData(iCorners, 4, true));
    }
    const OrvalisCore::Bitmap* Bitmap() const override { return iHasBitmap ? &iBitmap : nullptr; }
    const TAffineTransform* BitmapTransform() const override { return &iTransform; }
    // Reads the array body: type, sizes, palette number and pixels.
    void LoadGeometry(TType1Reader& reader) override;

    // The record's box, already scaled in files that store metres.
    const Rect& Box() const { return iBox; }
    // The corners (x1, y1), (x1, y2), (x2, y2), (x2, y1) of the box.
    const Point* Corners() const { return iCorners; }
    // Pixel bytes and a fixed share for the object: what the array costs in the cache.
    int64_t Cost() const { return int64_t(iBytesPerPixel) * iWidth * iHeight + 320; }
    int32_t BytesPerPixel() const { return iBytesPerPixel; }
    int32_t Width() const { return iWidth; }
    int32_t Height() const { return iHeight; }
    // The pixels as decoded, also when they make no Bitmap.
    const std::vector<uint8_t>& Pixels() const { return iPixels; }

private:
    Rect iBox;
    Point iCorners[4];
    OrvalisCore::Bitmap iBitmap;
    bool iHasBitmap = false;
    TAffineTransform iTransform;
    int32_t iBytesPerPixel = 0, iWidth = 0, iHeight = 0;
    std::vector<uint8_t> iPixels;  // kept only when there is no Bitmap
    std::shared_ptr<const Palette> iPalette;
};

// What a query hands out for an array record: a share of the decoded data, with a
// rectangle contour of its own so that writing to it leaves other shares alone.
class CType1Array final : public MapObject {
public:
    explicit CType1Array(std::shared_ptr<const CType1ArrayData> data);

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(iCorners, 4, iClosed); }
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return iData->StringAttributes(); }
    WritableContourView WritableContour(size_t) override { return WritableContourView(iContour); }
    const OrvalisCore::Bitmap* Bitmap() const override { return iData->Bitmap(); }
    const TAffineTransform* BitmapTransform() const override { return iData->BitmapTransform(); }
    std::shared_ptr<OrvalisCore::Projection> Projection() const override { return iData->Projection(); }

    const std::shared_ptr<const CType1ArrayData>& Data() const { return iData; }

private:
    std::shared_ptr<const CType1ArrayData> iData;
    Point iCorners[4];
    bool iClosed = true;
    SimpleContourData iContour;
};

// Decoded arrays, most recently used first, bounded by their total cost.
class TType1ArrayCache {
public:
    static constexpr int64_t kLimit = 16777216;

    // The data of the record at that position, moved to the front; null when not cached.
    std::shared_ptr<const CType1ArrayData> Find(uint64_t id);
    // Drops the least recently used entries while the total exceeds the limit, then puts
    // the new data in front (so the total may exceed the limit until the next addition).
    // Returns an object sharing the data.
    std::unique_ptr<MapObject> Add(std::unique_ptr<CType1ArrayData> data);

    int64_t TotalCost() const { return iTotal; }
    size_t Count() const { return iEntries.size(); }

private:
    std::list<std::shared_ptr<const CType1ArrayData>> iEntries;
    int64_t iTotal = 0;
};

}  // namespace OrvalisCore
