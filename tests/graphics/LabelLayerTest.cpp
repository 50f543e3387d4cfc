// The label layer reads and clears only what was written to it since it was last cleared:
// drawn onto a picture it gives the picture its whole bitmap would, its overlap tests answer
// as if they read every pixel, and a large layer makes resident only the pages written
// (checked with mincore). Large pixel stores are mapped and made resident as written.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../support/TestTexture.h"
#include "ColorContextFixture.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PixelStore.h"

using namespace OrvalisCore;
using Context = OrvalisTest::ColorContext;
using Bytes = OrvalisTest::Bytes;

namespace {

// Pages of [data, data + bytes) in memory now; data is page-aligned.
size_t ResidentPages(const uint8_t* data, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(const_cast<uint8_t*>(data), bytes, in.data()) != 0) return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

Outline Polygon(std::mt19937& random, int32_t width, int32_t height) {
    Outline o;
    Contour& c = o.AppendContour();
    const int32_t n = 3 + int32_t(random() % 4);
    // Label-sized, mostly inside, sometimes across the edges, in 26.6.
    const int32_t cx = int32_t(random() % uint32_t((width + 20) * 64)) - 10 * 64;
    const int32_t cy = int32_t(random() % uint32_t((height + 20) * 64)) - 10 * 64;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = cx + int32_t(random() % (60 * 64)) - 30 * 64;
        const int32_t y = cy + int32_t(random() % (30 * 64)) - 15 * 64;
        c.AppendPoint(OutlinePoint(x, y));
    }
    c.SetClosed(true);
    return o;
}

Rect RandomRect(std::mt19937& random, int32_t width, int32_t height) {
    const int32_t x = int32_t(random() % uint32_t(width + 20)) - 10;
    const int32_t y = int32_t(random() % uint32_t(height + 20)) - 10;
    const int32_t w = 1 + int32_t(random() % 40);
    const int32_t h = 1 + int32_t(random() % 30);
    return Rect(x, y, x + w, y + h);
}

// A small bitmap of the type with random pixels, about half of them 0.
Bitmap RandomBitmap(std::mt19937& random, uint32_t type) {
    const uint32_t width = 1 + random() % 24;
    const uint32_t height = 1 + random() % 24;
    Bitmap b(type, width, height, 0,
             type == Bitmap::kPaletted ? std::make_shared<const Palette>(Palette{0, 0xFF102030, 0x80402010}) : nullptr);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t i = 0; i < b.RowBytes(); ++i) {
            uint8_t v = random() & 1 ? uint8_t(random()) : 0;
            if (type == Bitmap::kPaletted) v %= 3;
            b.Row(y)[i] = v;
        }
    if (type == Bitmap::kArgb)  // premultiplied: no channel above alpha
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = b.Row(y) + x * 4;
                for (int k = 1; k < 4; ++k) p[k] = std::min(p[k], p[0]);
            }
    return b;
}

// The same random drawing into each context: fills with several paints, rectangles,
// bitmaps of every type (masks with a shadow), tinted bitmaps, textures, and priority
// reservations.
void DrawRandomLabels(std::mt19937& random, std::vector<Context*> contexts) {
    const int32_t width = int32_t(contexts[0]->Bounds().Width()), height = int32_t(contexts[0]->Bounds().Height());
    for (int32_t step = 0; step < 12; ++step) {
        const uint32_t what = random() % 8;
        const TColor colour(uint32_t(random()) | (random() % 3 == 0 ? 0xFF000000u : 0));
        const Outline path = Polygon(random, width, height);
        const Rect rect = RandomRect(random, width, height);
        const uint32_t types[] = {Bitmap::kMono, Bitmap::kAlpha8, Bitmap::kBgr, Bitmap::kArgb, Bitmap::kPaletted};
        const Bitmap bitmap = RandomBitmap(random, types[random() % 5]);
        const Bitmap mask = RandomBitmap(random, Bitmap::kAlpha8);
        const Bitmap tinted = RandomBitmap(random, Bitmap::kArgb);
        const Point at(rect.minX, rect.minY);
        const uint8_t priority = uint8_t(random() % 4);
        const double angle = double(random() % 628) / 100;
        TAffineTransform turn(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
        for (Context* c : contexts) {
            c->SetColor(colour | 0xFF000000);
            c->SetShadow(what == 3 ? TColor(0xFF000000) : TColor(0), 2, Point2<double>(1, 1));
            switch (what) {
                case 0:
                    c->SetColor(colour);
                    c->FillPath(path);
                    break;
                case 1:
                    c->FillRect(rect);
                    break;
                case 2:
                    c->DrawBitmap(bitmap, at);
                    break;
                case 3:
                    c->DrawBitmap(mask, at);
                    break;
                case 4:
                    // Textures are drawn where pixels differ from the background.
                    c->SetBackgroundColor(0xFF808080);
                    c->DrawTexture(OrvalisTest::TestTexture(mask), Point2<double>(at.x, at.y), turn);
                    c->SetBackgroundColor(0);
                    break;
                case 7:
                    c->DrawTintedBitmap(tinted, at);
                    break;
                case 5:
                    c->WriteRectPriority(rect, priority);
                    break;
                default:
                    c->WritePathPriority(path, priority);
                    break;
            }
        }
    }
}

}  // namespace

// Layers drawn at random, with a reference drawn the same way whose whole bitmap is taken
// (so every part of it counts as written): drawn onto a picture, both give the same pixels,
// and every overlap test answers alike.
TEST(LabelLayer, ReadsOnlyWhatWasWrittenAndAnswersAsIfItReadEverything) {
    std::mt19937 random(11);
    for (int32_t round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const int32_t width = 64 + int32_t(random() % 600), height = 16 + int32_t(random() % 200);
        Context layer(width, height), reference(width, height);
        if (round % 3 == 2) {  // cleared after an earlier group
            DrawRandomLabels(random, {&layer});
            layer.Clear();
        }
        DrawRandomLabels(random, {&layer, &reference});
        reference.Bitmap();

        for (int32_t test = 0; test < 60; ++test) {
            const Rect rect = RandomRect(random, width, height);
            const uint8_t priority = uint8_t(random() % 5);
            const bool clip = random() & 1;
            ASSERT_EQ(layer.TestRectOverlap(rect, clip, priority), reference.TestRectOverlap(rect, clip, priority));
            const Outline path = Polygon(random, width, height);
            ASSERT_EQ(layer.TestPathOverlap(path, priority), reference.TestPathOverlap(path, priority));
            const Bitmap bitmap = RandomBitmap(random, random() & 1 ? Bitmap::kArgb : Bitmap::kAlpha8);
            ASSERT_EQ(layer.TestBitmapOverlap(bitmap, Point(rect.minX, rect.minY), clip),
                      reference.TestBitmapOverlap(bitmap, Point(rect.minX, rect.minY), clip));
        }

        Context picture(width, height), expected(width, height);
        picture.SetColor(0xFF406080);
        picture.FillRect(Rect(0, 0, width, height / 2));
        std::memcpy(expected.Bitmap()->Data(), picture.Bitmap()->Data(), size_t(width) * height * 4);
        picture.SetClip(Rect(3, 2, width - 5, height - 1));
        expected.SetClip(picture.Clip());
        EXPECT_EQ(layer.DrawLayerOnto(picture), 0);
        EXPECT_EQ(picture.Clip(), Rect(3, 2, width - 5, height - 1));
        expected.DrawBitmap(*layer.Bitmap(), Point(0, 0));
        ASSERT_EQ(std::memcmp(picture.Bitmap()->Data(), expected.Bitmap()->Data(), size_t(width) * height * 4), 0);
    }
}

// A layer of 4096 x 4096 pixels (64 MiB): a label in it makes a few pages resident, not the
// layer; testing the whole layer, drawing it onto a picture and clearing it touch no other
// page.
TEST(LabelLayer, LargeLayerHoldsOnlyThePagesWritten) {
    constexpr int32_t kSide = 4096;
    constexpr size_t kBytes = size_t(kSide) * kSide * 4;
    Context layer(kSide, kSide);
    Context picture(64, 64);
    const uint8_t* pixels = layer.PixelData();
    layer.Clear();
    ASSERT_EQ(ResidentPages(pixels, kBytes), 0u);

    // A label of 100 x 12 pixels: 12 rows, each within one or two pages.
    layer.SetColor(0xFF000000);
    layer.FillRect(Rect(2000, 3000, 2100, 3012));
    const size_t written = ResidentPages(pixels, kBytes);
    EXPECT_GE(written, 12u);
    EXPECT_LE(written, 24u);
    EXPECT_EQ(layer.TestRectOverlap(Rect(0, 0, kSide, kSide), false, 1), 1);
    EXPECT_EQ(layer.TestRectOverlap(Rect(0, 0, kSide, 2990), false, 1), 0);
    Outline whole;
    Contour& square = whole.AppendContour();
    for (const Point& p : {Point(0, 0), Point(kSide * 64, 0), Point(kSide * 64, kSide * 64), Point(0, kSide * 64)})
        square.AppendPoint(OutlinePoint(p.x, p.y));
    square.SetClosed(true);
    EXPECT_EQ(layer.TestPathOverlap(whole, 1), 1);
    EXPECT_EQ(layer.TestBitmapOverlap(Bitmap(Bitmap::kBgr, kSide, kSide, 0), Point(0, 0), false), 1);
    EXPECT_EQ(layer.DrawLayerOnto(picture), 0);
    layer.Clear();
    // What was read and cleared lies in the written cells: rows 2992 to 3023 (two cells of
    // 16 rows), each within two pages.
    EXPECT_LE(ResidentPages(pixels, kBytes), size_t(32 * 2));
    EXPECT_EQ(layer.TestRectOverlap(Rect(0, 0, kSide, kSide), false, 1), 0);
    EXPECT_EQ(layer.At(2050, 3005), (OrvalisTest::Bytes{0, 0, 0, 0}));
}

// A layer whose bitmap was taken may be written through it at any time, also after a Clear:
// it is composed and cleared whole from then on.
TEST(LabelLayer, BitmapWrittenDirectlyAfterAClearIsComposedAndCleared) {
    Context layer(300, 40), picture(300, 40);
    OrvalisCore::Bitmap& bitmap = *layer.Bitmap();
    layer.Clear();
    const Bytes opaque{255, 10, 20, 30};
    std::memcpy(bitmap.Row(20) + 250 * 4, opaque.data(), 4);
    EXPECT_EQ(layer.TestRectOverlap(Rect(240, 15, 260, 25), false, 1), 1);
    EXPECT_EQ(layer.DrawLayerOnto(picture), 0);
    EXPECT_EQ(picture.At(250, 20), opaque);
    layer.Clear();
    EXPECT_TRUE(layer.AllZero());
}

TEST(PixelStore, LargeStoresAreMappedAndMadeResidentAsWritten) {
    static int64_t mapped = 0;
    PixelStore::SetMappingObserver([](int64_t bytes) { mapped += bytes; });
    {
        const size_t bytes = PixelStore::kMappedBytes * 2;
        PixelStore store(bytes);
        EXPECT_TRUE(store.IsMapped());
        EXPECT_EQ(mapped, int64_t(bytes));
        EXPECT_EQ(ResidentPages(store.Data(), bytes), 0u);
        store.Data()[5] = 1;
        store.Data()[bytes - 1] = 2;
        EXPECT_EQ(ResidentPages(store.Data(), bytes), 2u);

        PixelStore copy(store);
        EXPECT_TRUE(copy.IsMapped());
        EXPECT_EQ(copy.Data()[5], 1);
        EXPECT_EQ(copy.Data()[bytes - 1], 2);
        EXPECT_EQ(mapped, int64_t(2 * bytes));

        store = PixelStore(bytes);
        EXPECT_EQ(ResidentPages(store.Data(), bytes), 0u);
        EXPECT_EQ(store.Data()[5], 0);
        EXPECT_EQ(mapped, int64_t(2 * bytes));
        EXPECT_EQ(copy.Data()[5], 1);

        PixelStore moved(std::move(copy));
        EXPECT_TRUE(copy.Empty());
        EXPECT_EQ(moved.Data()[bytes - 1], 2);
        EXPECT_EQ(mapped, int64_t(2 * bytes));
    }
    EXPECT_EQ(mapped, 0);

    PixelStore small(100);
    EXPECT_FALSE(small.IsMapped());
    EXPECT_EQ(small.Data()[7], 0);
    EXPECT_EQ(mapped, 0);
    PixelStore::SetMappingObserver(nullptr);
}
