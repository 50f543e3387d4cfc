// Array objects: raw, compressed and paletted pixels, their checks, the cache of decoded
// arrays; and objects made in an arena.

#include <gtest/gtest.h>
#include <zlib.h>

#include "Ovm1TestSupport.h"
#include "base/Result.h"
#include "formats/ovm1/Arrays.h"
#include "formats/ovm1/Reader.h"

using namespace Ovm1Test;
using OrvalisTest::Ovm1ArrayBody;
using OrvalisTest::Ovm1Box;
using OrvalisTest::Ovm1TestMap;

namespace {

// compressBound gives the worst-case size, and compress then overwrites length with the size it
// really used. The resize cuts the buffer back to that, so no unused bytes end up in the array
// record behind the zlib data.
Bytes Compressed(const Bytes& data) {
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    EXPECT_EQ(compress(out.data(), &length, data.data(), uLong(data.size())), Z_OK);
    out.resize(length);
    return out;
}

// The box is 1000 by 500 units with its lower left corner at (x, 0). The tests rely on both
// numbers: the corner check in PixelsDecode expects (1000, 500), and the cache test queries
// exactly the box at x = 0.
Ovm1Object Array(Bytes body, int32_t x = 0) {
    Ovm1Object o;
    o.kind = 3;
    o.box = Ovm1Box{x, 0, x + 1000, 500};
    o.arrayBody = std::move(body);
    return o;
}

// A map of the arrays with two palettes; arrays lie 2000 units apart.
Ovm1TestMap ArrayMap(std::vector<Bytes> bodies) {
    Ovm1TestMap map;
    std::vector<Ovm1Object> objects;
    // Array i covers x from 2000 i to 2000 i + 1000, so the gap of 1000 units lets a query on one
    // box find that array alone.
    for (size_t i = 0; i < bodies.size(); i++) objects.push_back(Array(bodies[i], int32_t(i) * 2000));
    map.layers.push_back({"rasters", objects});
    // Two palettes make 0 and 1 the valid indices; the case with palette 2 is the first index past
    // the end.
    map.extra = [](OrvalisTest::Ovm1Builder& b) { b.AddPaletteTable({{{1, 2}, {3, 4, 5}}}); };
    return map;
}

}  // namespace

// Each case loads the single array of a map of its own. A case meant to fail that loads anyway
// stops at the ASSERT on c.code, and a case meant to decode that throws is caught by the
// comparison in the handler, since its c.code is 0.
TEST(Ovm1Arrays, PixelsDecode) {
    const Bytes big(65536, 7);
    struct Case {
        const char* name;
        Bytes body;
        uint32_t code;          // 0: decodes
        uint32_t bitmapType;    // 0: no bitmap
        Bytes firstPixels;
    };
    // In the running sums case each stored byte is the difference from the pixel before: 1, 1, 1,
    // 253 add up to 1, 2, 3, 256, and 256 wraps to 0 in a byte. The compressed and paletted case
    // expects its inflated bytes back unchanged. The huge size is 65535 x 65535 pixels of 2 bytes,
    // over 8 GB claimed by a tiny record.
    const Case cases[] = {
        {"raw 256 x 256", Ovm1ArrayBody(0, 1, 256, 256, big), 0, 8, {7, 7}},
        {"raw one byte short", Ovm1ArrayBody(0, 1, 256, 256, Bytes(65535, 7)), ErrorCode::Corrupt, 0, {}},
        {"running sums", Ovm1ArrayBody(1, 1, 2, 2, Compressed({1, 1, 1, 253})), 0, 8, {1, 2, 3, 0}},
        {"paletted", Ovm1ArrayBody(2, 1, 2, 1, {1, 0}, 1), 0, 136, {1, 0}},
        {"compressed, paletted, 16 bits", Ovm1ArrayBody(3, 2, 1, 2, Compressed({0, 1, 0, 2}), 0), 0, 16, {0, 1, 0, 2}},
        {"palette 2 of two", Ovm1ArrayBody(3, 1, 1, 1, Compressed({0}), 2), ErrorCode::Corrupt, 0, {}},
        {"3 bytes a pixel: no bitmap", Ovm1ArrayBody(0, 3, 1, 1, {9, 9, 9}), 0, 0, {}},
        {"type 4", Ovm1ArrayBody(4, 1, 1, 1, {1}), ErrorCode::Unimplemented, 0, {}},
        {"no bytes a pixel", Ovm1ArrayBody(0, 0, 1, 1, {}), ErrorCode::Corrupt, 0, {}},
        {"negative width", Ovm1ArrayBody(0, 1, 0xFFFFFFFF, 1, {}), ErrorCode::Corrupt, 0, {}},
        {"inflating to another length", Ovm1ArrayBody(1, 1, 2, 2, Compressed({1, 2, 3})), ErrorCode::Corrupt, 0, {}},
        {"not zlib", Ovm1ArrayBody(1, 1, 2, 2, {1, 2, 3, 4}), ErrorCode::Corrupt, 0, {}},
        {"a data length beyond the record", Ovm1ArrayBody(0, 1, 1, 1, {1}, std::nullopt, 1000), ErrorCode::Corrupt, 0, {}},
        {"a huge inflated size", Ovm1ArrayBody(1, 2, 65535, 65535, Compressed({1})), ErrorCode::Corrupt, 0, {}},
        // 2^24 bytes a pixel, 2^24 x 2^16 pixels: 2^64 bytes, which 64 bits wrap to none.
        {"a size wrapping to no bytes", Ovm1ArrayBody(0, 0x1000000, 0x1000000, 0x10000, {}), ErrorCode::Corrupt, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ovm1TestMap map = ArrayMap({c.body});
        OpenedMap opened(map.Build());
        try {
            auto object = opened.db->LoadObject(map.Position(0, 0));
            ASSERT_EQ(c.code, 0u);
            EXPECT_EQ(object->Type(), MapObjectType::Array);
            EXPECT_EQ(Describe(*object), fmt::format("kind 3 id {} fi 2048 [] closed 0,0 0,500 1000,500 1000,0",
                                                     map.Position(0, 0)));
            const Bitmap* bitmap = object->Bitmap();
            // Arrays without a bitmap still load as objects: the 3 byte pixels pass every check
            // above and only the bitmap pointer is null.
            if (!c.bitmapType) {
                EXPECT_EQ(bitmap, nullptr);
                continue;
            }
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->Type(), c.bitmapType);
            EXPECT_EQ(Bytes(bitmap->Data(), bitmap->Data() + c.firstPixels.size()), c.firstPixels);
            // A palette is expected for type 136 and for the case whose name starts with 'c', the
            // 16-bit one. The first letter of the name thus carries meaning: a new bitmap case
            // whose name starts with 'c' would be expected to have a palette.
            EXPECT_EQ(bool(bitmap->GetPalette()), c.bitmapType == 136 || c.name[0] == 'c');
            // Pixel (i, j) lies at (x1 + i sx, y1 + j sy).
            const TAffineTransform& t = *object->BitmapTransform();
            // The corner one past the last pixel must land on the far corner of the box. For the 2
            // x 1 bitmap both scales are 500: 0 + 2 x 500 = 1000 and 0 + 1 x 500 = 500.
            PointFP corner(double(bitmap->Width()), double(bitmap->Height()));
            t.Transform(corner);
            EXPECT_EQ(corner, PointFP(1000, 500));
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), c.code);
        }
    }
}

TEST(Ovm1Arrays, DecodedArraysAreCachedAndShared) {
    // Five arrays of 4 MiB each: more than the cache holds.
    std::vector<Bytes> bodies;
    // 2048 x 2048 one-byte pixels are 4194304 bytes, or 4 MiB. Array i is filled with the
    // difference i, so array 0 decodes to zeros throughout, which the last check of this test
    // uses.
    for (int i = 0; i < 5; i++) bodies.push_back(Ovm1ArrayBody(1, 1, 2048, 2048, Compressed(Bytes(2048 * 2048, uint8_t(i)))));
    Ovm1TestMap map = ArrayMap(bodies);
    // Room for ten objects in a leaf keeps all five arrays together in one.
    map.tree.leafCapacity = 10;
    OpenedMap opened(map.Build());
    TType1ArrayCache& cache = opened.db->Reader().ArrayCache();
    // Only array 0 touches this rectangle, as array 1 starts at x = 2000. The second query must
    // give a separate object that shares the decoded pixels of the first.
    auto first = opened.Query("rasters", Rect(0, 0, 1000, 500));
    auto again = opened.Query("rasters", Rect(0, 0, 1000, 500));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    auto& a = dynamic_cast<CType1Array&>(*first[0]);
    auto& b = dynamic_cast<CType1Array&>(*again[0]);
    EXPECT_EQ(a.Data(), b.Data());  // decoded once
    EXPECT_EQ(cache.Count(), 1u);
    // Writing one object's rectangle leaves the other's alone.
    a.WritableContour(0).SetPoint(0, OutlinePoint(5, 5));
    EXPECT_EQ(b.Contour(0).Point(0), OutlinePoint(0, 0));

    opened.Query("rasters");  // all five: the least recently used ones are dropped
    // The bound leaves room for two more arrays of 4 MiB and 1000 bytes above the limit, so the
    // cache may overshoot a little but must not keep all five.
    EXPECT_LE(cache.TotalCost(), TType1ArrayCache::kLimit + 2 * (4 << 20) + 1000);
    EXPECT_LT(cache.Count(), 5u);
    // The objects in first are still held here, so a.Data() can be compared with the new pointer.
    // A different pointer shows that array 0 had left the cache.
    auto third = opened.Query("rasters", Rect(0, 0, 1000, 500));
    EXPECT_NE(dynamic_cast<CType1Array&>(*third[0]).Data(), a.Data());  // decoded again
    EXPECT_EQ(dynamic_cast<CType1Array&>(*third[0]).Bitmap()->Data()[0], 0);
}

TEST(Ovm1Arena, ObjectsInAnArenaEqualThoseOnTheHeap) {
    std::vector<Ovm1Object> objects = {Ovm1Object::Point(10, 20).WithLabel(u"p"),
                                       Ovm1Object::Multi(0, {{{1, 1}, {2, 2}}}),
                                       Ovm1Object::Line({{0, 0}, {5, 5}, {9, 0}}).WithFeature(9),
                                       Ovm1Object::Multi(2, {{{0, 0}, {0, 9}, {9, 0}}, {{1, 1}, {1, 2}, {2, 1}}})};
    Ovm1TestMap map;
    map.layers.push_back({"mixed", objects});
    OpenedMap opened(map.Build());
    // The descriptions are kept as strings, so they can be compared after the arena objects are
    // gone.
    std::vector<std::string> heap, arena;
    for (const auto& o : opened.Query("mixed")) {
        heap.push_back(Describe(*o));
        EXPECT_NE(o->Projection(), nullptr);
    }
    TArena storage;
    {
        // The inner block bounds the use of the arena: objects made inside it carry no projection,
        // and leaving it must set the reader's arena back to null. The storage is declared
        // outside, so it outlives both the use and the objects.
        TArenaUse use(*opened.db, storage);
        for (const auto& o : opened.Query("mixed")) {
            arena.push_back(Describe(*o));
            EXPECT_EQ(o->Projection(), nullptr);
            EXPECT_EQ(o->LayerName(), opened.db->Layer(0));
        }
    }
    EXPECT_EQ(arena, heap);
    EXPECT_EQ(opened.db->Reader().arena, nullptr);
    // Once the arena is no longer in use, new objects have their projection again, as in the first
    // loop.
    for (const auto& o : opened.Query("mixed")) EXPECT_NE(o->Projection(), nullptr);
}
