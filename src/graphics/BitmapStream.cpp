// The stored form of bitmaps inside stored map objects.

#include <algorithm>
#include <cstring>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

namespace {

// Read calls this before the row-size check, which takes the low six bits of the type as bits per
// pixel; an unknown type would make that check meaningless.
bool KnownType(uint32_t type) {
    switch (type) {
        case Bitmap::kMono:
        case Bitmap::kAlpha8:
        case Bitmap::kAlpha16:
        case Bitmap::kRgb565:
        case Bitmap::kBgr:
        case Bitmap::kArgb:
        case Bitmap::kPaletted:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Read expects this same order: type, width, height, row bytes, rows, palette count, colours. An
// exception from the stream ends the writing and comes back as the returned code.
uint32_t Bitmap::Write(DataOutputStream& stream) const noexcept {
    try {
        stream.WriteVarUint(iType);
        stream.WriteVarUint(iWidth);
        stream.WriteVarUint(iHeight);
        stream.WriteVarUint(iRowBytes);
        const size_t size = size_t(iRowBytes) * iHeight;
        if (size) stream.Write(iData, size);
        // A count of 0 stands for no palette, so an empty palette is read back as null.
        stream.WriteVarUint(iPalette ? iPalette->size() : 0);
        if (iPalette)
            for (TColor colour : *iPalette) stream.WriteUint32(colour);
        return ErrorCode::None;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

Bitmap Bitmap::Read(uint32_t& result, DataInputStream& stream) noexcept {
    try {
        const uint32_t type = stream.ReadVarUint32();
        const uint32_t width = stream.ReadVarUint32();
        const uint32_t height = stream.ReadVarUint32();
        const uint32_t rowBytes = stream.ReadVarUint32();
        // Rows are rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2. The 64-bit
        // product keeps a huge width from wrapping to a small row.
        if (!KnownType(type) || rowBytes < (uint64_t(width) * (type & 63) + 7) / 8) throw Result(ErrorCode::Corrupt);
        const uint64_t size = uint64_t(rowBytes) * height;
        const uint64_t left = stream.BytesLeft();
        // BytesLeft gives UINT64_MAX for an unknown length, which passes here and leaves it to the
        // short-read check below to find missing data.
        if (size > left) throw Result(ErrorCode::Corrupt);

        // Read in steps when the length of the data is unknown, so that a size beyond the
        // data never allocates more than what arrives.
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(left == UINT64_MAX ? std::min<uint64_t>(size, 1 << 20) : size));
        while (pixels.size() < size) {
            const size_t step = size_t(std::min<uint64_t>(size - pixels.size(), 1 << 20));
            const size_t at = pixels.size();
            pixels.resize(at + step);
            size_t count = 0;
            stream.Read(pixels.data() + at, step, &count);
            if (count != step) throw Result(ErrorCode::Corrupt);
        }

        std::shared_ptr<Palette> palette;
        if (const uint32_t colours = stream.ReadVarUint32()) {
            const uint64_t bytes = stream.BytesLeft();
            // Four bytes per colour, checked before reserving, so that a large count cannot claim
            // memory the stream has no data for.
            if (uint64_t(colours) * 4 > bytes) throw Result(ErrorCode::EndOfData);
            palette = std::make_shared<Palette>();
            palette->reserve(bytes == UINT64_MAX ? std::min<uint32_t>(colours, 4096) : colours);
            for (uint32_t i = 0; i < colours; ++i) palette->push_back(stream.ReadUint32InByteOrder());
        }

        // The bytes read become the pixels as they are.
        Bitmap bitmap;
        bitmap.iPalette = std::move(palette);
        bitmap.iWidth = width;
        bitmap.iHeight = height;
        bitmap.iRowBytes = rowBytes;
        bitmap.iType = type;
        bitmap.iPixels = PixelStore(std::move(pixels));
        // The pointer is taken from the store after the move, since iData must point to the pixels
        // this bitmap holds.
        bitmap.iData = bitmap.iPixels.Data();
        result = ErrorCode::None;
        return bitmap;
    } catch (...) {
        result = CurrentExceptionCode();
        // Nothing half-read gets out: the caller has an empty bitmap and the code in result.
        return Bitmap();
    }
}

}  // namespace OrvalisCore
