// Text icons drawn with a FreeType typeface: centred on the hot spot, the ink inside the
// bounds wherever they are drawn, the default text restored by an empty text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeEngine.h"
#include "engine/Engine.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/text/TextRun.h"
#include "style/TextIcon.h"

using namespace OrvalisCore;

namespace {

class TextIconTest : public testing::Test {
protected:
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});

    Font MakeFont() const {
        FontSpec spec;
        spec.size.Set(16);
        // The bytes run alpha, blue, green, red from the high end, so the low 0xFF is full red.
        spec.textColor = 0xFF0000FF;  // red
        return Font(engine, spec);
    }

    // The rectangle of pixels with any alpha; empty when there is none.
    static Rect InkOf(const Bitmap& bitmap) {
        // Starts inside out, so the first inked pixel sets all four sides. The maxima lie one past
        // the pixel: a lone pixel at (3, 5) gives (3, 5, 4, 6).
        Rect ink(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        const PixelReader read = bitmap.TiledPixelReader();
        for (uint32_t y = 0; y < bitmap.Height(); ++y)
            for (uint32_t x = 0; x < bitmap.Width(); ++x) {
                if (read(bitmap, x, y).Alpha() == 0) continue;
                ink = {std::min(ink.minX, int32_t(x)), std::min(ink.minY, int32_t(y)),
                       std::max(ink.maxX, int32_t(x) + 1), std::max(ink.maxY, int32_t(y) + 1)};
            }
        return ink;
    }
};

Rect Moved(const Rect& r, const Point& p) {
    return {r.minX + p.x, r.minY + p.y, r.maxX + p.x, r.maxY + p.y};
}

// Shared edges count as inside.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX &&
           inner.maxY <= outer.maxY;
}

}  // namespace

// The expected bounds come from measuring the same text with no context to draw on. Only x is
// shifted, since the Middle baseline already centres the text vertically. The half width is a
// whole number: bounds from 1 to 20 have a half of 9 and become -8 to 11.
TEST_F(TextIconTest, BoundsCentredOnTheHotSpot) {
    const Font font = MakeFont();
    CTextIcon icon(String("A7"), font);
    TextMetrics metrics;
    TextDrawParam param;
    param.baselineKind = BaselineKind::Middle;
    font.DrawText(nullptr, String("A7"), {0, 0}, param, metrics);
    const Rect& t = metrics.bounds;
    const int32_t half = (t.maxX - t.minX) / 2;
    EXPECT_EQ(icon.Bounds(), Rect(t.minX - half, t.minY, t.maxX - half, t.maxY));
    EXPECT_LT(icon.Bounds().minY, 0);  // middle of the text on the hot spot
    EXPECT_GT(icon.Bounds().maxY, 0);
    EXPECT_EQ(icon.PathStartOffset(), icon.Bounds().minX);
}

// The text given to the constructor is the default. An empty text brings it back along with its
// bounds, and doing so twice changes nothing more.
TEST_F(TextIconTest, EmptyTextRestoresTheDefault) {
    CTextIcon icon(String("12"), MakeFont());
    const Rect original = icon.Bounds();
    icon.SetText(String("12345"));
    EXPECT_TRUE(icon.CurrentText() == "12345");
    EXPECT_GT(icon.Bounds().maxX - icon.Bounds().minX, original.maxX - original.minX);
    icon.SetText(String(""));
    EXPECT_TRUE(icon.CurrentText() == "12");
    EXPECT_EQ(icon.Bounds(), original);
    icon.SetText(String(""));
    EXPECT_TRUE(icon.CurrentText() == "12");
}

// Drawn at a point or placed by a 1/64-pixel translation, the ink lies in the bounds at
// the hot spot, in the font's colour unless another is given.
TEST_F(TextIconTest, DrawsWithinItsBounds) {
    CTextIcon icon(String("Wg"), MakeFont());
    C32BitColorBitmapGraphicsContext drawn(engine, 64, 48), placed(engine, 64, 48);
    ASSERT_EQ(icon.Draw(drawn, {30, 20}, 0), 0);
    const Rect ink = InkOf(*drawn.Bitmap());
    EXPECT_TRUE(Inside(ink, Moved(icon.Bounds(), {30, 20})));
    // The bounds may be at most 2 pixels wider than the ink, so being inside them means something.
    EXPECT_GE(ink.maxX - ink.minX, icon.Bounds().maxX - icon.Bounds().minX - 2);

    TAffineTransform t;
    t.Rotate(1);  // not turned
    // The translation is 30.625 pixels across and about 20.98 down. The fractions are dropped, not
    // rounded, so the icon lands on (30, 20) exactly as in the direct draw.
    t.tx = 30 * 64 + 40;
    t.ty = 20 * 64 + 63;
    ASSERT_EQ(icon.DrawTransformed({&placed, nullptr, placed.Bounds(), false, false}, t), 0);
    const Bitmap& a = *drawn.Bitmap();
    const Bitmap& b = *placed.Bitmap();
    // A row is 64 pixels of 4 bytes, and the two drawings must agree byte for byte.
    for (uint32_t y = 0; y < 48; ++y) EXPECT_EQ(0, std::memcmp(a.Row(y), b.Row(y), 64 * 4)) << y;

    C32BitColorBitmapGraphicsContext green(engine, 64, 48);
    ASSERT_EQ(icon.Draw(green, {30, 20}, 0xFF00FF00), 0);
    const PixelReader read = green.Bitmap()->TiledPixelReader();
    int inked = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const TColor c = read(*green.Bitmap(), x, y);
            if (c.Alpha() == 0) continue;
            ++inked;
            EXPECT_EQ(c.Red(), 0u);
            EXPECT_EQ(c.Blue(), 0u);
        }
    // Keeps a blank bitmap from passing, as the colour checks in the loop skip pixels without
    // alpha.
    EXPECT_GT(inked, 20);
}

// The results are 0 for drawn, 1 for an overlap with an earlier label and 2 for an icon that does
// not fit in the area. The order of calls matters, because a label drawn here is what the later
// ones collide with.
TEST_F(TextIconTest, AreaAndLabels) {
    CTextIcon icon(String("X"), MakeFont());
    C32BitColorBitmapGraphicsContext labels(engine, 64, 48);
    const auto at = [](int x, int y) {
        TAffineTransform t;
        t.tx = x * 64;
        t.ty = y * 64;
        return t;
    };
    // Centred at x = 1, the icon reaches past the left edge and is refused. The next call differs
    // just in its last flag, which lets it be drawn there.
    EXPECT_EQ(icon.DrawTransformed({&labels, nullptr, labels.Bounds(), false, false}, at(1, 20)), 2);
    EXPECT_EQ(icon.DrawTransformed({&labels, nullptr, labels.Bounds(), false, true}, at(1, 20)), 0);
    EXPECT_EQ(icon.TestOverlap(labels, {40, 20}, false), 0);
    // Passing the context as the second pointer too, with the first flag set, records the icon's
    // place, so the same overlap test goes from 0 to 1.
    EXPECT_EQ(icon.DrawTransformed({&labels, &labels, labels.Bounds(), true, false}, at(40, 20)), 0);
    EXPECT_EQ(icon.TestOverlap(labels, {40, 20}, false), 1);
    // One pixel away from the recorded icon, so the two still overlap.
    EXPECT_EQ(icon.DrawTransformed({&labels, &labels, labels.Bounds(), true, false}, at(41, 21)), 1);
}
