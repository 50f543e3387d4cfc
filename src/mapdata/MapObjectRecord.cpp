#include "mapdata/MapObjectRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

// Stored points are degrees times 2^22.
constexpr int32_t DegreeBits = 22;

bool KnownBitmapType(uint32_t type) {
    switch (type) {
        case 1:
        case 8:
        case 16:
        case 80:
        case 88:
        case 96:
        case 136:
            return true;
        default:
            return false;
    }
}

}  // namespace

uint32_t MapObject::Write(DataOutputStream& stream, const OrvalisCore::Projection* fallback) const {
    try {
        std::shared_ptr<OrvalisCore::Projection> own = Projection();
        const OrvalisCore::Projection* projection = own ? own.get() : fallback;
        if (!projection) return ErrorCode::NoProjection;
        if (uint32_t(iType) > uint32_t(MapObjectType::Array)) return ErrorCode::Unimplemented;

        // Converted before anything is written, so that a point that does not convert
        // leaves no partial record behind.
        Outline geometry(*this);
        geometry.MapUnitsToDegrees(*projection, DegreeBits);

        stream.WriteVarUint(iId);
        stream.WriteVarString(LayerNameText());
        stream.WriteVarUint(uint32_t(iType));
        iFeatureInfo.Write(stream);
        stream.WriteVarString(StringAttributes());  // empty: the single byte 0
        geometry.Write(stream);
        if (iType == MapObjectType::Array) {
            const TAffineTransform* transform = BitmapTransform();
            (transform ? *transform : TAffineTransform()).Write(stream);
            const OrvalisCore::Bitmap* bitmap = Bitmap();
            return WriteBitmapRecord(bitmap ? *bitmap : OrvalisCore::Bitmap(), stream);
        }
        return ErrorCode::None;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

std::unique_ptr<MapObject> ReadMapObjectRecord(DataInputStream& stream, const std::shared_ptr<Projection>& projection,
                                               const LayerLookup& layer) {
    const uint64_t id = stream.ReadVarUint64();
    if (!projection) throw Result(ErrorCode::NoProjection);
    stream.SetTextEncoding(DataStream::kUtf8);
    std::shared_ptr<String> layerName = layer(stream.ReadVarString());

    const uint64_t type = stream.ReadVarUint64();
    if (type > uint64_t(MapObjectType::Array)) throw Result(ErrorCode::Unimplemented);
    std::unique_ptr<CBasicMapObject> object;
    CBasicArrayMapObject* array = nullptr;
    if (type == uint64_t(MapObjectType::Array)) {
        auto a = std::make_unique<CBasicArrayMapObject>(std::move(layerName), projection, id, -1);
        array = a.get();
        object = std::move(a);
    } else {
        object = std::make_unique<CBasicMapObject>(std::move(layerName), MapObjectType(type), projection, id, -1);
    }
    object->SetFeatureInfo(FeatureInfo::Read(stream));
    object->SetStringAttributes(stream.ReadVarString());

    Outline geometry(stream);
    geometry.DegreesToMapUnits(*projection, DegreeBits);
    object->TakeContours(std::move(geometry));

    if (array) {
        array->SetBitmapTransform(TAffineTransform(stream));
        uint32_t error = 0;
        Bitmap bitmap = ReadBitmapRecord(stream, error);
        if (error) throw Result(error);
        array->SetBitmap(std::move(bitmap));
    }
    return object;
}

std::unique_ptr<MapObject> ReadMapObject(DataInputStream& stream, CMapDataBase& dataBase) {
    return ReadMapObjectRecord(stream, dataBase.Projection(), [&](const MString& name) {
        const int32_t index = dataBase.LayerIndex(name);  // brings a writable database's layers up to date
        if (index < 0) throw Result(ErrorCode::NotFound);
        return dataBase.Layer(size_t(index));
    });
}

uint32_t WriteBitmapRecord(const Bitmap& bitmap, DataOutputStream& stream) noexcept {
    try {
        stream.WriteVarUint(bitmap.Type());
        stream.WriteVarUint(bitmap.Width());
        stream.WriteVarUint(bitmap.Height());
        stream.WriteVarUint(bitmap.RowBytes());
        const size_t size = size_t(bitmap.RowBytes()) * bitmap.Height();
        if (size) stream.Write(bitmap.Data(), size);
        const auto& palette = bitmap.GetPalette();
        stream.WriteVarUint(palette ? palette->size() : 0);
        if (palette)
            for (uint32_t colour : *palette) stream.WriteUint32(colour);
        return ErrorCode::None;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

Bitmap ReadBitmapRecord(DataInputStream& stream, uint32_t& error) noexcept {
    try {
        const uint32_t type = stream.ReadVarUint32();
        const uint32_t width = stream.ReadVarUint32();
        const uint32_t height = stream.ReadVarUint32();
        const uint32_t rowBytes = stream.ReadVarUint32();
        if (!KnownBitmapType(type) || rowBytes < (uint64_t(width) * (type & 63) + 7) / 8)
            throw Result(ErrorCode::Corrupt);
        const uint64_t size = uint64_t(rowBytes) * height;
        const uint64_t left = stream.BytesLeft();
        if (size > left) throw Result(ErrorCode::Corrupt);

        // Read in steps when the length of the data is unknown, so that a size beyond
        // the data never allocates more than what arrives.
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
            if (uint64_t(colours) * 4 > bytes) throw Result(ErrorCode::EndOfData);
            palette = std::make_shared<Palette>();
            palette->reserve(bytes == UINT64_MAX ? std::min<uint32_t>(colours, 4096) : colours);
            for (uint32_t i = 0; i < colours; ++i) palette->push_back(stream.ReadUint32InByteOrder());
        }
        Bitmap bitmap(type, width, height, rowBytes, std::move(palette));
        if (size) std::memcpy(bitmap.Data(), pixels.data(), size_t(size));
        error = ErrorCode::None;
        return bitmap;
    } catch (...) {
        error = CurrentExceptionCode();
        return Bitmap();
    }
}

}  // namespace OrvalisCore
