/*
 * Decodes raster records into shared pixel data and keeps the recently used ones in a cache.
 * LoadGeometry reads and checks the sizes, fetches the pixels, and stores them either as a Bitmap
 * with a transform onto the map or as plain bytes. A CType1Array is a light object over that data
 * with corners of its own. The cache hands out such objects, and data it drops lives on for as
 * long as one of them still shares it.
 */
#include "formats/ovm1/Arrays.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "base/Result.h"
#include "formats/ovm1/Reader.h"

namespace OrvalisCore {

namespace {

// The values are those stored in the file, and kCompressedPaletted must stay the highest, because
// LoadGeometry refuses types above it.
enum ArrayType : uint32_t { kRaw = 0, kCompressed = 1, kRawPaletted = 2, kCompressedPaletted = 3 };

// No zlib stream expands its data by more than this factor.
constexpr uint64_t kMaxInflateRatio = 1032;

// The corners run round the box from the minimum corner, so they form a closed contour without
// crossing lines.
void FillCorners(Point* corners, const Rect& box) {
    corners[0] = Point(box.minX, box.minY);
    corners[1] = Point(box.minX, box.maxY);
    corners[2] = Point(box.maxX, box.maxY);
    corners[3] = Point(box.maxX, box.minY);
}

}  // namespace

void CType1ArrayData::LoadGeometry(TType1Reader& reader) {
    reader.UseRecordBytes(8);
    const uint32_t type = reader.ReadUint32();
    uint64_t dataLength = reader.ReadUint32();
    if (type > kCompressedPaletted) throw Result(ErrorCode::Unimplemented);
    iBox = reader.RecordBox();
    FillCorners(iCorners, iBox);

    reader.UseRecordBytes(12);
    iBytesPerPixel = int32_t(reader.ReadUint32());
    iWidth = int32_t(reader.ReadUint32());
    iHeight = int32_t(reader.ReadUint32());
    const bool paletted = type == kRawPaletted || type == kCompressedPaletted;
    if (paletted) {
        reader.UseRecordBytes(4);
        const uint32_t index = reader.ReadUint32();
        // The stored length includes the four bytes of the palette number. It must be at least 4
        // before they are taken off, or the unsigned subtraction would wrap round.
        if (index >= reader.palettes.size() || dataLength < 4) throw Result(ErrorCode::Corrupt);
        iPalette = reader.palettes[index];
        dataLength -= 4;
    }
    // Stored values above the int32 range turn negative in the casts and are refused here. A width
    // or height of 0 passes and gives an array without pixels.
    if (iBytesPerPixel <= 0 || iWidth < 0 || iHeight < 0) throw Result(ErrorCode::Corrupt);
    // Sizes whose product passes 64 bits would wrap round to a small length that matches;
    // a product under half of 64 signed bits also leaves room for the cache's cost of it.
    uint64_t pixelBytes = 0;
    if (__builtin_mul_overflow(uint64_t(iBytesPerPixel), uint64_t(iWidth), &pixelBytes) ||
        __builtin_mul_overflow(pixelBytes, uint64_t(iHeight), &pixelBytes) || pixelBytes > uint64_t(INT64_MAX) / 2)
        throw Result(ErrorCode::Corrupt);
    const bool compressed = type == kCompressed || type == kCompressedPaletted;
    if (!compressed && dataLength != pixelBytes) throw Result(ErrorCode::Corrupt);
    // Limits the buffer by what the stored bytes could expand to, before it is allocated: 100
    // stored bytes allow at most 103264 pixel bytes.
    if (compressed && (pixelBytes > dataLength * kMaxInflateRatio + 64 || pixelBytes > SIZE_MAX / 2))
        throw Result(ErrorCode::Corrupt);

    reader.UseRecordBytes(dataLength);
    std::vector<uint8_t> stored(static_cast<size_t>(dataLength));
    reader.Read(stored.data(), stored.size());
    if (compressed) {
        std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes));
        // Holds the buffer's capacity going in and the number of bytes written coming out, so a
        // stream that ends early is caught by the comparison below.
        uLongf length = uLongf(pixelBytes);
        const int status = uncompress(pixels.data(), &length, stored.data(), uLong(stored.size()));
        if (status == Z_MEM_ERROR) throw Result(ErrorCode::NoMemory);
        if (status != Z_OK || length != pixelBytes) throw Result(ErrorCode::Corrupt);
        // Each stored byte is the difference from the byte before it, modulo 256: 5, 3, 255
        // becomes 5, 8, 7. The sum runs on across rows. Paletted pixels are stored without this
        // filter.
        if (type == kCompressed) {  // undo the running-sum filter
            uint8_t sum = 0;
            for (uint8_t& b : pixels) b = sum = uint8_t(sum + b);
        }
        stored.swap(pixels);
    }

    if ((iBytesPerPixel == 1 || iBytesPerPixel == 2) && iWidth > 0 && iHeight > 0 && !iBox.IsEmpty()) {
        const uint32_t bitmapType = iBytesPerPixel == 1 ? (iPalette ? 136 : 8) : 16;
        // Rows have no padding, so the decoded bytes can be copied in one block. Twice the largest
        // int32 width still fits in 32 bits.
        const uint32_t rowBytes = uint32_t(iWidth) * uint32_t(iBytesPerPixel);
        iBitmap = OrvalisCore::Bitmap(bitmapType, uint32_t(iWidth), uint32_t(iHeight), rowBytes, iPalette);
        std::memcpy(iBitmap.Data(), stored.data(), stored.size());
        iHasBitmap = true;
        // Maps pixel (0, 0) to the box's minimum corner and scales to its size: a box 640 units
        // wide over 320 pixels gives 2 units per pixel.
        iTransform = TAffineTransform(double(iBox.Width()) / iWidth, 0, 0, double(iBox.Height()) / iHeight,
                                      iBox.minX, iBox.minY);
    } else {
        iPixels.swap(stored);
    }
}

// The base class is initialised before the members, so data is still set when its layer name is
// read, and is moved from only afterwards.
CType1Array::CType1Array(std::shared_ptr<const CType1ArrayData> data)
    : MapObject(data->LayerName(), MapObjectType::Array), iData(std::move(data)) {
    SetId(iData->Id());
    SetFeatureInfo(iData->GetFeatureInfo());
    SetUserData(iData->UserData());
    FillCorners(iCorners, iData->Box());
    iContour = SimpleContourData(iCorners, 4, true);
}

std::shared_ptr<const CType1ArrayData> TType1ArrayCache::Find(uint64_t id) {
    for (auto i = iEntries.begin(); i != iEntries.end(); ++i) {
        if ((*i)->Id() == id) {
            // Splicing relinks the entry without copying it, and the total cost stays as it was.
            iEntries.splice(iEntries.begin(), iEntries, i);
            return iEntries.front();
        }
    }
    return nullptr;
}

// Does not look for an entry with the same id, so it should follow a Find that returned null, or
// the record is held and counted twice.
std::unique_ptr<MapObject> TType1ArrayCache::Add(std::unique_ptr<CType1ArrayData> data) {
    std::shared_ptr<const CType1ArrayData> shared(std::move(data));
    while (iTotal > kLimit && !iEntries.empty()) {
        iTotal -= iEntries.back()->Cost();
        iEntries.pop_back();
    }
    iEntries.push_front(shared);
    iTotal += shared->Cost();
    return std::make_unique<CType1Array>(std::move(shared));
}

}  // namespace OrvalisCore
