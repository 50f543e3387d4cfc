/*
 * Saves map objects as stream records and rebuilds them. Writing converts a copy of the geometry
 * from map units to scaled degrees and then puts the fields out in a fixed order; reading takes
 * them in that same order, so the two functions must change together. The reader gets its layer
 * names through a lookup, which ReadMapObject supplies from a database. Writing reports failures
 * as a returned code, while reading throws them and can leave the stream part way through a
 * record.
 */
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
        // One degree becomes 4194304 units, so 1.5 degrees is stored as 6291456, and a signed
        // 32-bit value reaches almost 512 degrees, enough for any longitude. ReadMapObjectRecord
        // must use the same DegreeBits.
        geometry.MapUnitsToDegrees(*projection, DegreeBits);

        stream.WriteVarUint(iId);
        stream.WriteVarString(LayerNameText());
        stream.WriteVarUint(uint32_t(iType));
        iFeatureInfo.Write(stream);
        stream.WriteVarString(StringAttributes());  // empty: the single byte 0
        geometry.Write(stream);
        // Both parts are written even when the object lacks them, as default values, because the
        // reader expects a transform and a raster after the geometry of an array.
        if (iType == MapObjectType::Array) {
            const TAffineTransform* transform = BitmapTransform();
            (transform ? *transform : TAffineTransform()).Write(stream);
            const OrvalisCore::Bitmap* bitmap = Bitmap();
            return bitmap ? bitmap->Write(stream) : OrvalisCore::Bitmap().Write(stream);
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
    // Compared in 64 bits before the cast, so that a large value is refused and not cut down to a
    // valid type: the low 32 bits of 4294967297 are 1.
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
        Bitmap bitmap = Bitmap::Read(error, stream);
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

}  // namespace OrvalisCore
