// Terrain heights from tiles as a map holds them: array objects of 16-bit or 8-bit samples
// (or another bitmap type), of any size and row stride, placed by any transform (singular,
// huge, non-finite), saved in a serialised store and read back into a memory database.
// Heights are asked at points of the input through finders of every cache size and from
// each tile alone. Every answer is a height a sample can give, NoHeight, or a Result.
//
// Input: a byte of settings (bits 0-1 the finder's cache: 0, 1, 2 or everything), a tile
// count byte (0 to 3), for each tile 10 bytes (layer, bitmap type, width, height, extra row
// bytes, a corner of its outline as two int16 in 32 map units, side in map units) and six
// transform numbers (a selector byte each, as in Number below), then the tiles' samples
// (the bytes that follow, as far as they go), then query points (two int32 each).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzNumbers.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/TerrainHeight.h"

using namespace OrvalisCore;

namespace {

struct TReader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    int32_t Int16() { return int16_t(uint16_t(Byte() | Byte() << 8)); }
    int32_t Int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // A transform coefficient: small multiples of 1/8, or a hostile value.
    double Number() { return OrvalisFuzz::SmallOrHostile(Byte()); }
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Heights come from samples: 16-bit metres, or feet codes of -1400 to 30000 ft.
void CheckHeight(int32_t height) { Check(height == NoHeight || (height >= -32767 && height <= 32767)); }

const char* const kLayers[] = {"terrain-height-metres/a", "terrain-height-feet/b", "terrain-height-metres",
                               "terrain-height-feet/x/y", "other"};
const uint32_t kTypes[] = {Bitmap::kAlpha16, Bitmap::kAlpha8, Bitmap::kAlpha16,
                           Bitmap::kAlpha8,  Bitmap::kArgb,   Bitmap::kMono};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in{data, size};
    const uint8_t settings = in.Byte();
    const size_t count = in.Byte() % 4;
    std::vector<std::unique_ptr<CBasicArrayMapObject>> tiles;
    for (size_t i = 0; i < count; ++i) {
        auto tile =
            std::make_unique<CBasicArrayMapObject>(std::make_shared<String>(kLayers[in.Byte() % std::size(kLayers)]));
        const uint32_t type = kTypes[in.Byte() % std::size(kTypes)];
        const uint32_t width = in.Byte() % 16, height = in.Byte() % 16, extra = in.Byte() % 8;
        const int32_t x = in.Int16() * 32, y = in.Int16() * 32, side = 1 + in.Byte() * 16;
        double t[6];
        for (double& v : t) v = in.Number();
        try {
            Bitmap bitmap(type, width, height, width * 2 + extra);
            tile->SetBitmap(std::move(bitmap));
        } catch (const Result&) {
            continue;
        }
        tile->SetBitmapTransform(TAffineTransform(t[0], t[1], t[2], t[3], t[4], t[5]));
        Contour& contour = tile->AppendContour();
        contour.SetClosed(true);
        for (Point p : {Point{x, y}, Point{x, y + side}, Point{x + side, y + side}, Point{x + side, y}})
            contour.AppendPoint(OutlinePoint(p));
        tiles.push_back(std::move(tile));
    }
    // The samples: as many bytes as the tiles hold, from what follows.
    for (auto& tile : tiles) {
        Bitmap& bitmap = tile->WritableBitmap();
        const size_t bytes = size_t(bitmap.RowBytes()) * bitmap.Height();
        const size_t taken = std::min(bytes, in.size);
        if (taken) std::memcpy(bitmap.Data(), in.data, taken);
        in.data += taken, in.size -= taken;
    }

    // The tiles as a map holds them: a serialised store read into a memory database.
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    try {
        MemoryOutputStream bytes;
        DataOutputStream out(bytes);
        out.Write("OVmS", 4);
        for (int v : {4, 0, 0, 0, 0}) out.WriteVarUint(uint64_t(v));
        out.WriteVarUint(tiles.size());
        for (const auto& tile : tiles) out.WriteVarString(*tile->LayerName());
        for (size_t i = 0; i < tiles.size(); ++i) {
            tiles[i]->SetId(i + 1);
            if (tiles[i]->Write(out, db.Projection().get()) != 0) return 0;
        }
        MemoryInputStream stored(bytes.Data(), bytes.Size());
        db.ReadSerialized(stored);
    } catch (const Result&) {
        return 0;
    }

    std::vector<Point> points;
    while (in.size >= 8 && points.size() < 16) {
        const int32_t px = in.Int32(), py = in.Int32();
        points.push_back({px, py});
    }
    static const size_t kCaches[] = {0, 1, 2, TTerrainHeightFinder::Preload};
    CMapDataBase* list[] = {&db};
    try {
        TTerrainHeightFinder finder(list, kCaches[settings & 3]);
        for (const Point& p : points) CheckHeight(finder.HeightInMeters(p));
    } catch (const Result&) {
    }
    // Each tile alone, as read back, through its own transform and through a given one.
    db.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> object) {
        const TAffineTransform half(0.5, 0, 0, 0.5, 0, 0);
        for (const Point& p : points) {
            for (const bool is16Bit : {true, false}) {
                int32_t height = 0;
                try {
                    ArrayObjectHeight(*object, p, is16Bit, nullptr, height);
                    CheckHeight(height);
                } catch (const Result&) {
                }
                ArrayObjectHeight(*object, p, is16Bit, &half, height);
                CheckHeight(height);
            }
        }
        return true;
    });
    return 0;
}
