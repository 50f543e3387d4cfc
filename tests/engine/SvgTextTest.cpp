// SVG text drawn through the engine's fonts: positions, shifts, rotations and chunks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeEngine.h"
#include "base/InputStream.h"
#include "engine/Engine.h"
#include "graphics/Bitmap.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

// The ink of a rendered text: the columns and rows with any alpha.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;

    bool Any(int from, int to, const Bitmap& bitmap) const {
        const PixelReader read = bitmap.TiledPixelReader();
        for (int x = from; x <= to; ++x)
            for (uint32_t y = 0; y < bitmap.Height(); ++y)
                if (read(bitmap, uint32_t(x), y).Alpha() > 0) return true;
        return false;
    }
};

class SvgTextTest : public testing::Test {
protected:
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});

    std::unique_ptr<Bitmap> Render(const std::string& text) {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>"
                                "<g font-family='DejaVu Sans' font-size='20' fill='black'>" +
                                text + "</g></svg>";
        CSvgXmlHandler handler(engine, 0, 0);
        MemoryInputStream stream(svg.data(), svg.size());
        return handler.RenderToBitmap(stream, nullptr);
    }

    static Ink InkOf(const Bitmap& bitmap) {
        Ink ink;
        const PixelReader read = bitmap.TiledPixelReader();
        for (uint32_t y = 0; y < bitmap.Height(); ++y)
            for (uint32_t x = 0; x < bitmap.Width(); ++x) {
                if (read(bitmap, x, y).Alpha() == 0) continue;
                if (ink.left < 0 || int(x) < ink.left) ink.left = int(x);
                if (int(x) > ink.right) ink.right = int(x);
                if (ink.top < 0 || int(y) < ink.top) ink.top = int(y);
                if (int(y) > ink.bottom) ink.bottom = int(y);
            }
        return ink;
    }
};

}  // namespace

TEST_F(SvgTextTest, PositionsAndShifts) {
    // x "10 50": A at 10, B at 50, nothing between.
    const auto apart = Render("<text x='10 50' y='30'>AB</text>");
    ASSERT_NE(apart, nullptr);
    Ink ink;
    EXPECT_TRUE(ink.Any(10, 24, *apart));
    EXPECT_FALSE(ink.Any(29, 49, *apart));
    EXPECT_TRUE(ink.Any(50, 64, *apart));
    EXPECT_GE(InkOf(*apart).left, 10);
    // x "10" alone: B follows A's advance.
    const auto together = Render("<text x='10' y='30'>AB</text>");
    ASSERT_NE(together, nullptr);
    EXPECT_TRUE(ink.Any(24, 36, *together));
    EXPECT_FALSE(ink.Any(40, 99, *together));
    // dx "5 5" moves the first glyph by 5 and the second by 10 in all.
    const auto plain = Render("<text x='10' y='30'>AB</text>");
    const auto shifted = Render("<text x='10' y='30' dx='5 5'>AB</text>");
    ASSERT_TRUE(plain && shifted);
    EXPECT_EQ(InkOf(*shifted).left, InkOf(*plain).left + 5);
    EXPECT_EQ(InkOf(*shifted).right, InkOf(*plain).right + 10);
    // A second chunk (after a character reference) applies the lists again: B lands on A.
    const auto chunked = Render("<text x='10 50' y='30'>A&#66;</text>");
    ASSERT_NE(chunked, nullptr);
    EXPECT_TRUE(ink.Any(10, 24, *chunked));
    EXPECT_FALSE(ink.Any(40, 99, *chunked));
}

TEST_F(SvgTextTest, RotateTurnsTheFirstGlyphOnly) {
    const auto upright = Render("<text x='20' y='30'>I</text>");
    const auto turned = Render("<text x='20' y='30' rotate='90'>I</text>");
    const auto second = Render("<text x='20' y='30' rotate='90'>-I</text>");
    ASSERT_TRUE(upright && turned && second);
    const Ink u = InkOf(*upright), t = InkOf(*turned);
    EXPECT_GT(u.bottom - u.top, u.right - u.left);
    EXPECT_GT(t.right - t.left, t.bottom - t.top);
    // The I after a turned hyphen stays upright: the ink is taller than the hyphen's.
    const Ink s = InkOf(*second);
    EXPECT_GE(s.bottom - s.top, u.bottom - u.top - 1);
}
