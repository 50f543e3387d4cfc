// Map-object stream records: exact bytes of small records, round trips through a real
// projection, raster records, and the failures of writing and of reading damaged data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "geometry/Projection.h"
#include "mapdata/MapObjectRecord.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using namespace std::literals;

namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<String> Layer(const char* name) { return std::make_shared<String>(name); }

// Geographic coordinates with 2^shift map units to the degree.
std::shared_ptr<Projection> Degrees(int8_t shift) {
    // The shift is a power of two: 0 makes one map unit a whole degree, 3 an eighth of a degree,
    // and 22 the same step as the stored points.
    return std::make_shared<Projection>(TProjectionUnits{0, shift}, Text(u"+proj=longlat +datum=WGS84 +no_defs"));
}

// The engine's usual projection: Web Mercator at 32 map units to the metre.
std::shared_ptr<Projection> Mercator() {
    return std::make_shared<Projection>(TProjectionUnits{0, 5},
                                        Text(u"+proj=merc +a=6378137 +b=6378137 +nadgrids=@null +no_defs"));
}

// The result code is checked here, so callers compare only the bytes. Whatever reached the stream
// is returned even when Write fails, which lets a test prove that a refused object left nothing
// behind.
Bytes Written(const MapObject& object, const Projection* fallback, uint32_t expectedCode = 0) {
    MemoryOutputStream out;
    DataOutputStream data(out);
    EXPECT_EQ(object.Write(data, fallback), expectedCode);
    return out.Bytes();
}

// The member order matters: members are constructed in the order of their declaration, so with the
// two swapped, data would be built on a stream that does not exist yet.
struct Reader {
    explicit Reader(const Bytes& bytes) : stream(bytes.data(), bytes.size()), data(stream) {}
    MemoryInputStream stream;
    DataInputStream data;
};

// Reads one record in a database that knows the given layers.
std::unique_ptr<MapObject> Read(const Bytes& bytes, std::shared_ptr<Projection> projection,
                                const std::vector<std::shared_ptr<String>>& layers) {
    Reader reader(bytes);
    // The lookup hands back the pointer from the list instead of a new string, so the object read
    // can share its layer name with the caller.
    return ReadMapObjectRecord(reader.data, projection, [&](const MString& name) {
        for (const auto& layer : layers)
            if (*layer == name) return layer;
        // ReadingFailures expects this code to come out of the whole read unchanged.
        throw Result(ErrorCode::NotFound);
    });
}

using OrvalisTest::CodeOf;

TEST(MapObjectRecord, PointRecordBytes) {
    CBasicMapObject point(Layer("gpx/wpt"), MapObjectType::Point, Degrees(0), 5);
    point.AppendContour().AppendPoint(OutlinePoint(0, 0));
    // After the id come the name's length 7 and its letters, then the type byte 0. The default
    // feature info 2048 takes two bytes, low seven bits first: 0x80 holds 0 and says that more
    // follows, 0x10 holds 16, and 16 * 128 = 2048. The last two bytes are x and y.
    EXPECT_EQ(Written(point, nullptr), (Bytes{0x05, 0x07, 'g', 'p', 'x', '/', 'w', 'p', 't', 0x00, 0x80, 0x10, 0x00,
                                              0x01, 0x01, 0x00, 0x00, 0x00}));

    // One degree east: the stored point is 2^22.
    point.Contours()[0].SetPoint(0, OutlinePoint(1, 0));
    // Only x has changed. It is written doubled, as 2^23: three groups of seven zero bits, then
    // 0x04, which counts 4 * 2^21.
    Bytes bytes = Written(point, nullptr);
    EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), (Bytes{0x01, 0x01, 0x00, 0x80, 0x80, 0x80, 0x04, 0x00}));

    // The object's own projection comes before the fallback; without either nothing is written.
    CBasicMapObject bare(Layer("a"), MapObjectType::Point);
    bare.AppendContour().AppendPoint(OutlinePoint(1, 0));
    EXPECT_EQ(Written(bare, Degrees(0).get()),
              (Bytes{0x00, 0x01, 'a', 0x00, 0x80, 0x10, 0x00, 0x01, 0x01, 0x00, 0x80, 0x80, 0x80, 0x04, 0x00}));
    // With the fallback in use, x = 1 would mean an eighth of a degree and be stored as 2^19, so
    // equal bytes prove that it was passed over.
    EXPECT_EQ(Written(point, Degrees(3).get()), bytes);
    EXPECT_EQ(Written(bare, nullptr, ErrorCode::NoProjection), Bytes());
    // A point whose degrees times 2^22 leave int32 is refused before anything is written.
    bare.Contours()[0].SetPoint(0, OutlinePoint(600, 0));
    // 600 * 2^22 is 2516582400, beyond the int32 limit of 2147483647; at this scale values fit up
    // to just under 512 degrees.
    EXPECT_EQ(Written(bare, Degrees(0).get(), ErrorCode::ProjectionOverflow), Bytes());
}

TEST(MapObjectRecord, RoundTripsKeepEverythingWithinTheStoredPrecision) {
    auto projection = Mercator();
    auto roads = Layer("roads/minor"), pois = Layer("poi");
    std::vector<std::unique_ptr<MapObject>> objects;

    // The id is 2^32, whose low 32 bits are all zero, so a record that kept only 32 bits would
    // bring back 0.
    auto line = std::make_unique<CBasicMapObject>(roads, MapObjectType::Line, projection, 4294967296);
    line->SetFeatureInfo(FeatureInfo::FromValue(7));
    // The sv suffix gives the literal its full length; the zero units between the attributes would
    // otherwise end it after the label.
    line->SetStringAttributes(String(u"Hauptstra\u00dfe\0ref=B 7\0name:el=\u0394\u03c1\u03cc\u03bc\u03bf\u03c2"sv));
    auto& c = line->AppendContour();
    // At 32 units to the metre the farthest x is 12500 km, inside the projection's half width of
    // about 20037 km. The quadratic point shows that point types are stored too.
    for (auto p : {OutlinePoint(-300000000, 100000000), OutlinePoint(5, 5, PointType::Quadratic),
                   OutlinePoint(400000000, -200000000)})
        c.AppendPoint(p);
    objects.push_back(std::move(line));

    auto polygon = std::make_unique<COnCurveMapObject>(pois, MapObjectType::Polygon, projection, UINT64_MAX);
    for (int ring = 0; ring < 2; ++ring) {
        auto& c = polygon->AppendContour();
        c.SetClosed(true);
        for (int i = 0; i < 5; ++i) c.AppendPoint(OutlinePoint(1000 * i + ring, 7 * i * i - ring * 3000));
    }
    objects.push_back(std::move(polygon));

    for (const auto& object : objects) {
        Bytes bytes = Written(*object, nullptr);
        auto back = Read(bytes, projection, {pois, roads});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Id(), object->Id());
        EXPECT_EQ(back->LayerName(), object->LayerName());  // the database's shared name
        EXPECT_EQ(back->Type(), object->Type());
        EXPECT_EQ(back->GetFeatureInfo(), object->GetFeatureInfo());
        EXPECT_EQ(back->StringAttributes(), object->StringAttributes());
        // User data does not travel with the record: the line was built with the default 0 and
        // comes back with -1.
        EXPECT_EQ(back->UserData(), -1);
        EXPECT_EQ(back->Projection(), projection);
        ASSERT_EQ(back->ContourCount(), object->ContourCount());
        for (size_t i = 0; i < object->ContourCount(); ++i) {
            ContourView a = object->Contour(i), b = back->Contour(i);
            EXPECT_EQ(a.Closed(), b.Closed());
            ASSERT_EQ(a.PointCount(), b.PointCount());
            for (size_t j = 0; j < a.PointCount(); ++j) {
                // 2^-22 degree is under 3 cm; a map unit is 1/32 m.
                EXPECT_NEAR(a.Point(j).x, b.Point(j).x, 1);
                EXPECT_NEAR(a.Point(j).y, b.Point(j).y, 1);
                EXPECT_EQ(a.Point(j).type, b.Point(j).type);
            }
        }
        // Equal bytes mean that the rounding of the first write is not repeated, so an object does
        // not drift when it is read and written again and again.
        EXPECT_EQ(Written(*back, nullptr), bytes);  // and the bytes again
    }
}

TEST(MapObjectRecord, ArrayObjects) {
    auto projection = Degrees(22);  // map units are the stored units
    auto layer = Layer("terrain-height-metres/x");

    // An array object that has no raster and no transform of its own.
    CBasicMapObject plain(layer, MapObjectType::Array, projection, 9);
    plain.AppendContour().AppendPoint(OutlinePoint(1, 2));
    auto back = Read(Written(plain, nullptr), projection, {layer});
    ASSERT_TRUE(back && back->Bitmap() && back->BitmapTransform());
    EXPECT_EQ(back->Type(), MapObjectType::Array);
    EXPECT_EQ(back->Bitmap()->Type(), 8u);
    EXPECT_TRUE(back->Bitmap()->IsEmpty());
    EXPECT_EQ(*back->BitmapTransform(), TAffineTransform());

    CBasicArrayMapObject array(layer, projection, 10);
    array.AppendContour().AppendPoint(OutlinePoint(-5, 6));
    // Type 16 takes two bytes a pixel, so three pixels need 6 bytes; a row of 7 adds a padding
    // byte, and two rows make 14 bytes in all. The padding has to survive as well.
    Bitmap raster(16, 3, 2, 7, std::make_shared<Palette>(Palette{0xFF102030, 7}));
    for (uint32_t i = 0; i < 14; ++i) raster.Data()[i] = uint8_t(i * 17 + 1);
    // A copy is handed over because raster is still needed for the comparison after reading.
    array.SetBitmap(Bitmap(raster));
    array.SetBitmapTransform(TAffineTransform(2, 0.5, -0.25, 3, 1e6, -7.5));
    Bytes bytes = Written(array, nullptr);
    // The raster record ends the record: type, width, height, row bytes, pixels, palette.
    Bytes tail(bytes.end() - (4 + 14 + 1 + 8), bytes.end());
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 4), (Bytes{16, 3, 2, 7}));
    // The palette starts with its count, 2, followed by four bytes a colour, highest byte first:
    // 0xFF102030 becomes FF 10 20 30.
    EXPECT_EQ(Bytes(tail.end() - 9, tail.end()), (Bytes{2, 0xFF, 0x10, 0x20, 0x30, 0, 0, 0, 7}));

    back = Read(bytes, projection, {layer});
    ASSERT_TRUE(back && back->Bitmap());
    const Bitmap& b = *back->Bitmap();
    EXPECT_EQ(b.Type(), 16u);
    EXPECT_EQ(b.Width(), 3u);
    EXPECT_EQ(b.Height(), 2u);
    EXPECT_EQ(b.RowBytes(), 7u);
    EXPECT_EQ(Bytes(b.Data(), b.Data() + 14), Bytes(raster.Data(), raster.Data() + 14));
    ASSERT_TRUE(b.GetPalette());
    EXPECT_EQ(*b.GetPalette(), (Palette{0xFF102030, 7}));
    EXPECT_EQ(*back->BitmapTransform(), *array.BitmapTransform());
    EXPECT_EQ(back->Contour(0).Point(0), OutlinePoint(-5, 6));
}

TEST(MapObjectRecord, ReadingFailures) {
    auto projection = Degrees(22);
    auto layer = Layer("poi");
    CBasicArrayMapObject array(layer, projection, 3);
    array.AppendContour().AppendPoint(OutlinePoint(1, 1));
    array.SetBitmap(Bitmap(8, 4, 4, 4));
    const Bytes good = Written(array, nullptr);

    EXPECT_EQ(CodeOf([&] { Read(good, nullptr, {layer}); }), ErrorCode::NoProjection);
    EXPECT_EQ(CodeOf([&] { Read(good, projection, {Layer("roads")}); }), ErrorCode::NotFound);
    Bytes typed = good;
    typed[5] = 4;  // after id 3 and "poi"
    EXPECT_EQ(CodeOf([&] { Read(typed, projection, {layer}); }), ErrorCode::Unimplemented);

    // Every truncation fails cleanly with end of data or corrupt data.
    for (size_t n = 0; n < good.size(); ++n) {
        uint32_t code = CodeOf([&] { Read(Bytes(good.begin(), good.begin() + n), projection, {layer}); });
        EXPECT_TRUE(code == ErrorCode::EndOfData || code == ErrorCode::Corrupt) << n << ": " << code;
    }

    // Raster records that claim more than they hold, or rows narrower than the width.
    struct Case {
        // The fields are type, width, height, row bytes, pixels, palette count and colours.
        // Missing pixels count as corrupt, as in the second case, which claims 2 * 2 = 4 bytes and
        // holds 3; a palette cut short gives end of data instead. The fourth case needs 2 * 2 = 4
        // bytes a row and claims 3, and the fifth claims 2^32 - 1 for all three sizes.
        Bytes raster;
        uint32_t code;
    } cases[] = {
        {{8, 2, 2, 2, 1, 2, 3, 4, 0}, 0},
        {{8, 2, 2, 2, 1, 2, 3}, ErrorCode::Corrupt},
        {{8, 3, 2, 2, 1, 2, 3, 4, 0}, ErrorCode::Corrupt},
        {{16, 2, 1, 3, 1, 2, 3, 0}, ErrorCode::Corrupt},
        {{8, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         ErrorCode::Corrupt},
        {{8, 1, 1, 1, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, ErrorCode::EndOfData},
        {{8, 1, 1, 1, 9, 1, 1, 2, 3}, ErrorCode::EndOfData},
        {{7, 1, 1, 1, 9, 0}, ErrorCode::Corrupt},
    };
    for (const Case& c : cases) {
        Reader reader(c.raster);
        // Starting at 99 makes the first case prove that success writes 0 to the code.
        uint32_t error = 99;
        Bitmap b = Bitmap::Read(error, reader.data);
        EXPECT_EQ(error, c.code) << testing::PrintToString(c.raster);
        // After a failure the caller still gets a usable value, an empty bitmap of type 8, and
        // none of the pixels read so far.
        EXPECT_TRUE(!c.code || (b.IsEmpty() && b.Type() == 8));
    }
}

}  // namespace
