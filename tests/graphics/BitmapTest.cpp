// Bitmaps: pixel readers of every type, trimming, clipping, copying, blurring, palette
// conversions (the octree worked by hand on a small fixture) and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../support/ResultCode.h"
#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;

namespace {

using Bytes = std::vector<uint8_t>;

Bitmap Make(uint32_t type, uint32_t width, uint32_t height, const Bytes& bytes, uint32_t rowBytes = 0,
            std::shared_ptr<const Palette> palette = nullptr) {
    Bitmap b(type, width, height, rowBytes, std::move(palette));
    EXPECT_EQ(bytes.size(), size_t(b.RowBytes()) * height);
    if (!bytes.empty()) std::memcpy(b.Data(), bytes.data(), bytes.size());
    return b;
}

Bytes PixelBytes(const Bitmap& b) { return Bytes(b.Data(), b.Data() + size_t(b.RowBytes()) * b.Height()); }

}  // namespace

TEST(Bitmap, ConstructionAndMoves) {
    const Bitmap empty;
    EXPECT_EQ(empty.Type(), 8u);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Data(), nullptr);

    auto palette = std::make_shared<Palette>(Palette{0xFF0000FF});
    Bitmap b(136, 3, 2, 1, palette);
    EXPECT_EQ(b.RowBytes(), 3u);  // raised to what the width needs
    EXPECT_EQ(Bitmap(1, 9, 1, 0).RowBytes(), 2u);
    EXPECT_EQ(Bitmap(88, 2, 1, 10).RowBytes(), 10u);
    b.Data()[4] = 7;

    Bitmap copy(b);
    EXPECT_NE(copy.Data(), b.Data());
    EXPECT_EQ(copy.GetPalette(), palette);
    EXPECT_EQ(PixelBytes(copy), PixelBytes(b));

    Bitmap moved(std::move(b));
    EXPECT_EQ(moved.Data()[4], 7);
    EXPECT_EQ(b.Width(), 0u);
    EXPECT_EQ(b.RowBytes(), 0u);
    EXPECT_EQ(b.Type(), 136u);  // type and palette stay with the source
    EXPECT_EQ(b.GetPalette(), palette);
    EXPECT_EQ(b.Data(), nullptr);

    // Row bytes beyond 32 bits.
    EXPECT_EQ(OrvalisTest::CodeOf([] { Bitmap(96, 0x40000000, 0, 0); }), ErrorCode::InvalidArgument);
}

TEST(Bitmap, PixelReadersOfEveryType) {
    struct Case {
        uint32_t type;
        Bytes bytes;
        uint32_t x;
        uint32_t expected;
    } cases[] = {
        {1, {0x40}, 1, 0xFF000000},
        {1, {0x40}, 0, 0},
        {1, {0x40}, 2, 0},
        {1, {0x40}, 7, 0},
        {8, {0x7F}, 0, 0x7F000000},
        {16, {0xFF, 0xFF}, 0, 0xFF000000},
        {16, {0x01, 0x01}, 0, 0x01000000},
        {16, {0x01, 0x00}, 0, 0},
        {80, {0x00, 0xF8}, 0, 0xFF0000FF},        // red 31 widens to 255
        {80, {0xE0, 0x07}, 0, 0xFF00FF00},        // green 63 widens to 255
        {80, {0x1F, 0x00}, 0, 0xFFFF0000},        // blue 31
        {80, {0x21, 0x08}, 0, 0xFF080408},        // red 1, green 1, blue 1
        {88, {0x10, 0x20, 0x30}, 0, 0xFF102030},  // blue, green, red
        {96, {0x80, 0x11, 0x22, 0x33}, 0, 0x80112233},
    };
    for (const Case& c : cases) {
        const Bitmap b = Make(c.type, c.type == 1 ? 8 : 1, 1, c.bytes);
        EXPECT_EQ(uint32_t(b.TiledPixelReader()(b, c.x, 0)), c.expected) << c.type << " " << c.x;
    }

    auto palette = std::make_shared<Palette>(Palette{0x11223344, 0x55667788});
    const Bitmap paletted = Make(136, 3, 1, {1, 2, 0}, 0, palette);
    const PixelReader read = paletted.TiledPixelReader();
    EXPECT_EQ(uint32_t(read(paletted, 0, 0)), 0x55667788u);
    EXPECT_EQ(uint32_t(read(paletted, 1, 0)), 0u);  // past the palette's end
    const Bitmap noPalette = Make(136, 1, 1, {0});
    EXPECT_EQ(uint32_t(noPalette.TiledPixelReader()(noPalette, 0, 0)), 0u);

    // Readers repeat the bitmap in both directions.
    const Bitmap tiles = Make(8, 3, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const PixelReader at = tiles.TiledPixelReader();
    EXPECT_EQ(at(tiles, 3 + 2, UINT32_MAX), at(tiles, 2, UINT32_MAX % 5));
    EXPECT_EQ(uint32_t(at(tiles, 3 + 2, UINT32_MAX)), uint32_t(3) << 24);  // (2, 0): 2^32 - 1 is a multiple of 5

    const Bitmap empty;
    EXPECT_EQ(uint32_t(empty.TiledPixelReader()(empty, 5, 5)), 0u);
    const Bitmap unknown(7, 2, 2, 0);
    EXPECT_EQ(uint32_t(unknown.TiledPixelReader()(unknown, 0, 0)), 0u);
}

TEST(Bitmap, Trim) {
    Rect r(1, 2, 3, 4);
    const Bitmap zero(8, 4, 3, 0);
    Bitmap t = zero.Trim(true, true, true, true, r);
    EXPECT_EQ(t.Type(), 8u);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(r, Rect(0, 0, 0, 0));

    // 8-bit: the non-zero pixels; padding bytes past the width are not pixels.
    const Bitmap mask = Make(8, 4, 3, {0, 0, 0, 0, 9, 0, 0, 5, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, 6);
    t = mask.Trim(true, true, true, true, r);
    EXPECT_EQ(r, Rect(1, 1, 3, 3));
    EXPECT_EQ(t.RowBytes(), 2u);
    EXPECT_EQ(PixelBytes(t), (Bytes{5, 0, 0, 3}));
    t = mask.Trim(false, true, false, true, r);
    EXPECT_EQ(r, Rect(0, 0, 3, 3));

    // Type 96 keeps whole pixels; type 1 whole bytes.
    const Bitmap argb = Make(96, 3, 1, {0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0});
    t = argb.Trim(true, true, true, true, r);
    EXPECT_EQ(r, Rect(1, 0, 2, 1));
    EXPECT_EQ(PixelBytes(t), (Bytes{0, 0, 7, 0}));
    const Bitmap mono = Make(1, 20, 2, {0, 0, 0, 0, 0x10, 0});
    t = mono.Trim(true, true, true, true, r);
    EXPECT_EQ(r, Rect(8, 1, 16, 2));
    EXPECT_EQ(PixelBytes(t), (Bytes{0x10}));
}

TEST(Bitmap, CopyRectAndMargin) {
    auto palette = std::make_shared<Palette>(Palette{1, 2});
    const Bitmap b = Make(136, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, palette);
    Bitmap c = b.CopyRect(Rect(1, 1, 3, 9));
    EXPECT_EQ(c.Width(), 2u);
    EXPECT_EQ(c.Height(), 2u);
    EXPECT_EQ(c.GetPalette(), palette);
    EXPECT_EQ(PixelBytes(c), (Bytes{6, 7, 10, 11}));
    EXPECT_TRUE(b.CopyRect(Rect(5, 0, 9, 9)).IsEmpty());
    EXPECT_EQ(PixelBytes(b.CopyRect(Rect(-5, -5, 50, 50))), PixelBytes(b));

    // Type 1 from a pixel that does not start a byte.
    const Bitmap mono = Make(1, 16, 1, {0x0F, 0xF0});
    EXPECT_EQ(PixelBytes(mono.CopyRect(Rect(4, 0, 12, 1))), (Bytes{0xFF}));

    const Bitmap two = Make(16, 2, 1, {1, 2, 3, 4});
    c = two.CopyWithMargin(1);
    EXPECT_EQ(c.Width(), 4u);
    EXPECT_EQ(c.Height(), 3u);
    EXPECT_EQ(PixelBytes(c), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(PixelBytes(two.CopyWithMargin(-3)), PixelBytes(two));
    c = Make(1, 3, 1, {0xA0}).CopyWithMargin(2);
    EXPECT_EQ(PixelBytes(c), (Bytes{0, 0, 0x28, 0, 0}));
    // A bitmap without pixels (a stored one, found by the fuzzer) gives blank margins.
    c = Bitmap(136, 0, 1, 0).CopyWithMargin(2);
    EXPECT_EQ(c.Width(), 4u);
    EXPECT_EQ(c.Height(), 5u);
    EXPECT_EQ(PixelBytes(c), Bytes(20, 0));
    // Nor does one without rows lend its row bytes.
    c = Bitmap(1, 3, 0, 0x7FFFFFFF).CopyWithMargin(2);
    EXPECT_EQ(c.RowBytes(), 1u);
}

TEST(Bitmap, ClipToPath) {
    // Not 8-bit: the pixels of the path's bounds, rounded outwards.
    const Bitmap bgr(88, 10, 10, 0);
    Rect r;
    // (min - 63) >> 6 and (max + 63) >> 6.
    Outline square(Rect(64 + 10, 2 * 64, 4 * 64 - 5, 5 * 64 + 1));
    Bitmap c = bgr.ClipToPath(square, r);
    EXPECT_EQ(r, Rect(0, 1, 4, 6));
    EXPECT_EQ(c.Width(), 4u);
    EXPECT_EQ(c.Height(), 5u);
    EXPECT_TRUE(bgr.ClipToPath(Outline(Rect(-640, 0, -64, 64)), r).IsEmpty());
    EXPECT_TRUE(r.IsEmpty());

    // 8-bit: masked by the path and trimmed.
    Bitmap mask(8, 8, 8, 0);
    std::memset(mask.Data(), 200, size_t(mask.RowBytes()) * 8);
    c = mask.ClipToPath(Outline(Rect(2 * 64, 3 * 64, 5 * 64, 4 * 64 + 40)), r);
    EXPECT_EQ(r, Rect(2, 3, 5, 5));  // row 4 is 40/64 covered
    EXPECT_EQ(PixelBytes(c), Bytes(6, 200));
    EXPECT_TRUE(mask.ClipToPath(Outline(Rect(9 * 64, 0, 12 * 64, 64)), r).IsEmpty());
    EXPECT_TRUE(r.IsEmpty());
}

TEST(Bitmap, Blur) {
    Bitmap dot(8, 3, 3, 0);
    dot.Data()[4] = 255;
    const Bitmap box = dot.Blur(false, 1.0);
    ASSERT_EQ(box.Width(), 5u);
    ASSERT_EQ(box.Height(), 5u);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(box.Row(y)[x], x >= 1 && x <= 3 && y >= 1 && y <= 3 ? 162 : 0) << x << "," << y;

    // The gaussian kernel of reach 2: the middle tap twice, 151 * 151 >> 8 on the way.
    const Bitmap g = dot.Blur(true, 1.5);
    ASSERT_EQ(g.Width(), 7u);
    EXPECT_EQ(g.Row(3)[3], 255);  // (255 * 151 >> 8) * 151 >> 8 = 88, stretched to 255
    EXPECT_EQ(g.Row(3)[2], 168);  // (255 * 50 >> 8) * 151 >> 8 = 28, times 6

    // Box kernel of a fractional radius: the end taps take what is left of 255.
    Bitmap line(8, 1, 1, 0);
    line.Data()[0] = 255;
    const Bitmap f = line.Blur(false, 1.5);
    ASSERT_EQ(f.Width(), 5u);
    // Taps 33, 63, 63, 63, 33.
    EXPECT_EQ(f.Row(2)[2], 90);  // (255 * 63 >> 8) * 63 >> 8 = 15, times 6
    EXPECT_EQ(f.Row(0)[2], 42);  // (255 * 63 >> 8) * 33 >> 8 = 7
    EXPECT_EQ(f.Row(0)[0], 24);  // (255 * 33 >> 8) * 33 >> 8 = 4
    // Only 8-bit masks without palette are blurred; large radii are limited.
    const Bitmap bgr(88, 2, 2, 0);
    EXPECT_EQ(bgr.Blur(false, 3).Width(), 2u);
    EXPECT_EQ(line.Blur(false, 1000).Width(), 65u);
    EXPECT_EQ(line.Blur(true, 1000).Width(), 9u);
    EXPECT_EQ(line.Blur(false, -1).Width(), 3u);
}

namespace {

// A type-96 bitmap of the given opaque colours (and transparent pixels for 0), one a pixel.
Bitmap ArgbRow(const std::vector<uint32_t>& colours) {
    Bitmap b(96, uint32_t(colours.size()), 1, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        uint8_t* p = b.Data() + 4 * i;
        p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
    }
    return b;
}

}  // namespace

TEST(Bitmap, PalettedAndColorCopies) {
    // Few colours: exact, in the order they come, transparent pixels index 0.
    const Bitmap few = ArgbRow({0xFF0000FF, 0, 0x80102030, 0xFF0000FF, 0x00FFFFFF});
    const Bitmap p = few.PalettedCopy();
    EXPECT_EQ(p.Type(), 136u);
    EXPECT_EQ(p.RowBytes(), 5u);
    EXPECT_EQ(PixelBytes(p), (Bytes{1, 0, 2, 1, 0}));
    EXPECT_EQ(*p.GetPalette(), (Palette{0, 0xFF0000FF, 0x80102030}));
    // And back: the colours as they were, except transparent ones, which become 0.
    EXPECT_EQ(PixelBytes(p.ColorCopy()), PixelBytes(ArgbRow({0xFF0000FF, 0, 0x80102030, 0xFF0000FF, 0})));

    // 255 distinct colours fit exactly; 256 go through the octree.
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back(0xFF000000 | i * 0x010203);
    const Bitmap most = ArgbRow(std::vector<uint32_t>(colours.begin(), colours.end() - 1)).PalettedCopy();
    EXPECT_EQ(most.GetPalette()->size(), 256u);
    for (uint32_t i = 0; i < 255; ++i) EXPECT_EQ(most.Data()[i], i + 1);
    const Bitmap all = ArgbRow(colours).PalettedCopy();
    const Palette& reduced = *all.GetPalette();
    EXPECT_LE(reduced.size(), 256u);
    EXPECT_EQ(uint32_t(reduced[0]), 0u);
    // Every pixel maps to an opaque entry in its cell of the first level at least.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t index = all.Data()[i];
        ASSERT_GT(index, 0);
        ASSERT_LT(index, reduced.size());
        const TColor c = reduced[index], want = colours[i];
        EXPECT_EQ(c.Alpha(), 255u);
        EXPECT_EQ(c.Red() >> 7, want.Red() >> 7) << i;
        EXPECT_EQ(c.Green() >> 7, want.Green() >> 7) << i;
        EXPECT_EQ(c.Blue() >> 7, want.Blue() >> 7) << i;
    }

    // Other types give copies.
    const Bitmap mask = Make(8, 2, 1, {3, 4});
    EXPECT_EQ(mask.PalettedCopy().Type(), 8u);
    EXPECT_EQ(PixelBytes(mask.ColorCopy()), (Bytes{3, 4}));
    // An 8-bit mask with a palette is paletted all the same; indexes past the end read 0.
    const Bitmap indexed = Make(8, 2, 1, {0, 1}, 0, std::make_shared<Palette>(Palette{0x11223344}));
    EXPECT_EQ(PixelBytes(indexed.ColorCopy()), (Bytes{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
}

TEST(Bitmap, OctreeMergesAndDescentsWorkedByHand) {
    // Opaque colours (blue 0) as (red, green). The 250 colours (128 + 8 (i mod 16),
    // 8 (i div 16)), ten pixels each, reach 250 leaves of their own at level 5 (the top five
    // bits differ) under nodes of 20 pixels or more, so none of them is merged. Before them
    // 15 pixels with red below 128 build the subtree below the root's child for red and
    // green bit 7 clear (the first pixel, (48, 16), makes that node and stops there):
    //   (64, 0) x1, (112, 0) x3, (96, 0) x1, (96, 16) x1 under the level-2 node (r6, g6) = (1, 0):
    //     level 3 (64, 0): 1 pixel, a leaf;
    //     level 3 (r5, g5) = (1, 0), 4 pixels: leaves (96, 0), (96, 16), (112, 0) at level 4
    //       ((112, 0)'s later pixels stop at the nodes the earlier ones made);
    //   (64, 96) x3, (64, 112) x2, (96, 80) x3 under the level-2 node (1, 1):
    //     level 3 (0, 1), 4 pixels: the leaf (64, 96) at level 4, and (64, 112) at level 4
    //       (2 pixels) over its level-5 leaf;
    //     level 3 (1, 0), 3 pixels: (96, 80) at level 4 (2 pixels) over its level-5 leaf.
    // 7 + 250 = 257 leaves. Nodes with children by count: the two level-4 nodes of 2
    // (merging leaves 257), the level-3 node of 3 (257), then the two level-3 nodes of 4,
    // the earlier one depth first taking its three leaves in: 255 leaves, done.
    // Leaves numbered depth first: 1 (64, 0), 2 the merged (104, 4) = (416 / 4, 16 / 4),
    // 3 (64, 96), 4 (64, 112), 5 (96, 80), then the 250 in their order.
    // (48, 16) stops at its node, which has children: average (1248 / 15, 784 / 15) =
    // (83, 52); squared distances 3065, 2745, 2297, 3961 and 953 give the last, 5.
    auto rgb = [](uint32_t r, uint32_t g) { return 0xFF000000 | g << 8 | r; };
    std::vector<uint32_t> pixels;
    const struct {
        uint32_t r, g, count;
    } small[] = {{48, 16, 1}, {112, 0, 3}, {96, 0, 1}, {96, 16, 1}, {64, 0, 1}, {64, 96, 3}, {64, 112, 2}, {96, 80, 3}};
    for (const auto& c : small) pixels.insert(pixels.end(), c.count, rgb(c.r, c.g));
    std::vector<uint32_t> large;
    for (uint32_t i = 0; i < 250; ++i) {
        large.push_back(rgb(128 + 8 * (i % 16), 8 * (i / 16)));
        pixels.insert(pixels.end(), 10, large.back());
    }
    const Bitmap p = ArgbRow(pixels).PalettedCopy();
    const Palette& palette = *p.GetPalette();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(uint32_t(palette[0]), 0u);
    const uint32_t merged[] = {rgb(64, 0), rgb(104, 4), rgb(64, 96), rgb(64, 112), rgb(96, 80)};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(uint32_t(palette[i + 1]), merged[i]) << i + 1;
    // The large colours' leaves come after, depth first: sorted by their bit paths.
    std::vector<uint32_t> rest;
    for (size_t i = 6; i < 256; ++i) rest.push_back(palette[i]);
    std::vector<uint32_t> sorted = large;
    std::sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) {
        // Red above green bit by bit from bit 7, as the slots are numbered.
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t sa = ((a >> bit) & 1) << 1 | ((a >> (8 + bit)) & 1);
            const uint32_t sb = ((b >> bit) & 1) << 1 | ((b >> (8 + bit)) & 1);
            if (sa != sb) return sa < sb;
        }
        return false;
    });
    EXPECT_EQ(rest, sorted);
    const std::vector<uint8_t> indexes = {5, 2, 2, 2, 2, 2, 1, 3, 3, 3, 4, 4, 5, 5, 5};
    EXPECT_EQ(std::vector<uint8_t>(p.Data(), p.Data() + 15), indexes);
    for (size_t i = 15; i < pixels.size(); ++i) ASSERT_EQ(uint32_t(palette[p.Data()[i]]), pixels[i]) << i;
}

TEST(Bitmap, OctreeOfAPhotoLikeImage) {
    // Smooth gradients with noise: many more colours than a palette holds.
    Bitmap photo(96, 96, 64, 0);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            seed = seed * 1103515245 + 12345;
            uint8_t* p = photo.Row(y) + 4 * x;
            p[0] = x < 4 ? 0 : 255;
            p[1] = uint8_t(x * 2 + (seed >> 28));
            p[2] = uint8_t(y * 3);
            p[3] = uint8_t((x + y) + (seed >> 29));
        }
    const Bitmap p = photo.PalettedCopy();
    const Palette& palette = *p.GetPalette();
    EXPECT_LE(palette.size(), 256u);
    // The tree's leaves are coarse where colours are rare: small errors on the whole, none
    // beyond the size of a level-2 cell.
    const PixelReader source = photo.TiledPixelReader(), indexed = p.TiledPixelReader();
    int64_t total = 0, count = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const TColor a = source(photo, x, y), b = indexed(p, x, y);
            if (x < 4) {
                EXPECT_EQ(p.Row(y)[x], 0);
                continue;
            }
            ASSERT_NE(p.Row(y)[x], 0) << x << "," << y;
            for (int s = 0; s < 32; s += 8) {
                const int d = std::abs(int((uint32_t(a) >> s) & 0xFF) - int((uint32_t(b) >> s) & 0xFF));
                EXPECT_LT(d, 64) << x << "," << y;
                total += d;
                ++count;
            }
        }
    EXPECT_LT(double(total) / double(count), 8.0);
}

namespace {

Bytes Stored(const Bitmap& b) {
    MemoryOutputStream out;
    DataOutputStream data(out);
    EXPECT_EQ(b.Write(data), 0u);
    return out.Bytes();
}

Bitmap ReadStored(const Bytes& bytes, uint32_t& result) {
    MemoryInputStream in(bytes.data(), bytes.size());
    DataInputStream data(in);
    return Bitmap::Read(result, data);
}

}  // namespace

TEST(Bitmap, StoredForm) {
    auto palette = std::make_shared<Palette>(Palette{0xFF102030, 7});
    Bitmap b(136, 3, 2, 5, palette);
    for (uint32_t i = 0; i < 10; ++i) b.Data()[i] = uint8_t(i * 7);
    const Bytes bytes = Stored(b);
    Bytes expected{136, 1, 3, 2, 5};
    for (uint32_t i = 0; i < 10; ++i) expected.push_back(uint8_t(i * 7));
    expected.insert(expected.end(), {2, 0xFF, 0x10, 0x20, 0x30, 0, 0, 0, 7});
    EXPECT_EQ(bytes, expected);

    uint32_t result = 99;
    const Bitmap back = ReadStored(bytes, result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(back.Type(), 136u);
    EXPECT_EQ(back.Width(), 3u);
    EXPECT_EQ(back.Height(), 2u);
    EXPECT_EQ(back.RowBytes(), 5u);
    EXPECT_EQ(PixelBytes(back), PixelBytes(b));
    EXPECT_EQ(*back.GetPalette(), *palette);

    struct Case {
        Bytes bytes;
        uint32_t code;
    } cases[] = {
        {{8, 2, 2, 2, 1, 2, 3, 4, 0}, 0},
        {{8, 2, 2, 2, 1, 2, 3}, ErrorCode::Corrupt},             // pixel bytes stop early
        {{8, 3, 2, 2, 1, 2, 3, 4, 0}, ErrorCode::Corrupt},       // row bytes below the width's need
        {{9, 1, 1, 1, 0, 0}, ErrorCode::Corrupt},                // not one of the seven types
        {{8, 1, 1, 1, 9, 2, 1, 2, 3, 4}, ErrorCode::EndOfData},  // the palette stops early
        {{8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, ErrorCode::Corrupt},
    };
    for (const Case& c : cases) {
        result = 99;
        const Bitmap r = ReadStored(c.bytes, result);
        EXPECT_EQ(result, c.code) << testing::PrintToString(c.bytes);
        if (c.code) {
            EXPECT_TRUE(r.IsEmpty() && r.Type() == 8 && !r.GetPalette());
        }
    }
}
