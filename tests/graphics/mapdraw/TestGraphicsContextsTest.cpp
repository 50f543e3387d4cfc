// The label and Z test contexts over a real label layer (the 32-bit colour context):
// drawing (text runs of an engine's fonts among it) becomes tests, writes reach the
// layer's priorities, nothing is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../support/ResultCode.h"
#include "../../engine/FreeTypeEngine.h"
#include "../../support/TestTexture.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/Texture.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"

using namespace OrvalisCore;
using OrvalisTest::TestTexture;
using OrvalisTest::CodeOf;

namespace {

constexpr int32_t kWidth = 40, kHeight = 30;

struct Layer {
    std::shared_ptr<C32BitColorBitmapGraphicsContext> labels =
        std::make_shared<C32BitColorBitmapGraphicsContext>(nullptr, kWidth, kHeight);
    TTestLabelGraphicsContext test{nullptr, kWidth, kHeight, labels.get()};
    TTestZGraphicsContext z{nullptr, kWidth, kHeight, labels.get()};

    std::vector<uint8_t> Pixels() const {
        const Bitmap& b = *labels->Bitmap();
        return std::vector<uint8_t>(b.Data(), b.Data() + size_t(b.RowBytes()) * b.Height());
    }
    // The red byte of a pixel without a label: its priority.
    uint8_t PriorityAt(int32_t x, int32_t y) const { return labels->Bitmap()->Row(uint32_t(y))[x * 4 + 3]; }
};


Contour Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Contour c;
    c.SetClosed(true);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) c.AppendPoint(OutlinePoint(x * 64, y * 64));
    return c;
}

}  // namespace

TEST(TestGraphicsContexts, LabelTestOverAnEmptyLayerFitsAndDrawsNothing) {
    Layer layer;
    const std::vector<uint8_t> before = layer.Pixels();
    // A stroked line (outlined, then tested as a fill), a filled path, a rectangle, a
    // bitmap and a texture: all fit.
    Contour line;
    line.AppendPoint(OutlinePoint(2 * 64, 5 * 64));
    line.AppendPoint(OutlinePoint(30 * 64, 20 * 64));
    TStroke pen;
    pen.width = 3;
    layer.test.SetStroke(pen);
    layer.test.SetColor(0xFF0000FF);
    EXPECT_EQ(layer.test.StrokePath(line, nullptr, false), 0);
    EXPECT_EQ(layer.test.FillPath(Square(1, 1, 10, 10)), 0);
    EXPECT_EQ(layer.test.FillRect(Rect(0, 0, kWidth, kHeight)), 0);
    Bitmap icon(Bitmap::kAlpha8, 4, 4, 0);
    std::memset(icon.Data(), 255, 16);
    EXPECT_EQ(layer.test.DrawBitmap(icon, Point(3, 3)), 0);
    const TestTexture texture(icon);
    EXPECT_EQ(layer.test.DrawTexture(texture, Point2<double>(10, 10), TAffineTransform()), 0);
    EXPECT_EQ(layer.test.Clear(), 0);
    EXPECT_EQ(layer.Pixels(), before);
    EXPECT_EQ(layer.test.Bitmap(), nullptr);
    EXPECT_EQ(layer.z.Bitmap(), nullptr);
    EXPECT_EQ(layer.test.Bounds(), Rect(0, 0, kWidth, kHeight));
}

TEST(TestGraphicsContexts, LabelTestStopsAtReservedAndDrawnPixels) {
    Layer layer;
    layer.labels->WriteRectPriority(Rect(10, 10, 20, 20), 1);
    EXPECT_EQ(layer.test.FillRect(Rect(15, 15, 25, 25)), 1);
    EXPECT_EQ(layer.test.FillRect(Rect(20, 20, 25, 25)), 0);  // beside it
    EXPECT_EQ(layer.test.FillPath(Square(18, 2, 22, 12)), 1);
    EXPECT_EQ(layer.test.FillPath(Square(22, 2, 26, 12)), 0);

    // A drawn pixel stops bitmaps and textures, which are tested unclipped.
    layer.labels->SetColor(0xFF00FF00);
    layer.labels->FillRect(Rect(30, 2, 32, 4));
    Bitmap icon(Bitmap::kAlpha8, 4, 4, 0);
    std::memset(icon.Data(), 255, 16);
    EXPECT_EQ(layer.test.DrawBitmap(icon, Point(29, 1)), 1);
    EXPECT_EQ(layer.test.DrawBitmap(icon, Point(24, 1)), 0);
    const TestTexture texture(icon);
    EXPECT_EQ(layer.test.DrawTexture(texture, Point2<double>(29, 1), TAffineTransform()), 1);
    EXPECT_EQ(layer.test.DrawTexture(texture, Point2<double>(24, 1), TAffineTransform()), 0);

    // Partly outside the layer: 2, as nothing is clipped.
    EXPECT_EQ(layer.test.FillRect(Rect(-2, 25, 5, 28)), 2);
    EXPECT_EQ(layer.test.DrawBitmap(icon, Point(38, 0)), 2);
    EXPECT_EQ(layer.test.DrawTexture(texture, Point2<double>(-1, 0), TAffineTransform()), 2);
}

TEST(TestGraphicsContexts, ZContextWritesAndTestsLevels) {
    Layer layer;
    EXPECT_FALSE(layer.z.WriteMode());
    EXPECT_EQ(layer.z.Priority(), 0);
    // Level 1 reserves priority 2 on the left, level 2 priority 3 on the right.
    layer.z.SetWriteMode(true);
    layer.z.SetPriority(2);
    EXPECT_EQ(layer.z.FillRect(Rect(0, 0, 10, 10)), 0);
    layer.z.SetPriority(3);
    EXPECT_EQ(layer.z.FillPath(Square(20, 0, 30, 10)), 0);
    EXPECT_EQ(layer.PriorityAt(5, 5), 2);
    EXPECT_EQ(layer.PriorityAt(25, 5), 3);
    EXPECT_EQ(layer.PriorityAt(15, 5), 0);
    // A lower priority never lowers what is there.
    layer.z.SetPriority(1);
    layer.z.FillRect(Rect(0, 0, 30, 10));
    EXPECT_EQ(layer.PriorityAt(5, 5), 2);
    EXPECT_EQ(layer.PriorityAt(15, 5), 1);

    // Tested at 3: priority 2 lets the shape pass, priority 3 stops it.
    layer.z.SetWriteMode(false);
    layer.z.SetPriority(3);
    EXPECT_EQ(layer.z.FillRect(Rect(2, 2, 8, 8)), 0);
    EXPECT_EQ(layer.z.FillRect(Rect(22, 2, 28, 8)), 1);
    EXPECT_EQ(layer.z.FillPath(Square(2, 2, 8, 8)), 0);
    EXPECT_EQ(layer.z.FillPath(Square(22, 2, 28, 8)), 1);
    // The label test (priority 1) is stopped by all of them.
    EXPECT_EQ(layer.test.FillRect(Rect(2, 2, 8, 8)), 1);

    // Partly outside, the Z context tests only the part inside.
    EXPECT_EQ(layer.z.FillRect(Rect(-5, 15, 5, 40)), 0);
    EXPECT_EQ(layer.z.FillRect(Rect(25, -5, 45, 5)), 1);
    EXPECT_EQ(layer.test.FillRect(Rect(-5, 15, 5, 40)), 2);
}

TEST(TestGraphicsContexts, ZContextDrawsNoImages) {
    Layer layer;
    const Bitmap icon(Bitmap::kAlpha8, 2, 2, 0);
    const TestTexture texture(icon);
    EXPECT_EQ(CodeOf([&] { layer.z.DrawBitmap(icon, Point(1, 1)); }), 7u);
    EXPECT_EQ(CodeOf([&] { layer.z.DrawTexture(texture, Point2<double>(1, 1), TAffineTransform()); }), 7u);
    layer.z.SetWriteMode(true);
    EXPECT_EQ(CodeOf([&] { layer.z.DrawBitmap(icon, Point(1, 1)); }), 7u);
    EXPECT_EQ(layer.z.Clear(), 0);
    EXPECT_EQ(CodeOf([&] { TTestZGraphicsContext wide(nullptr, 32768, 10, layer.labels.get()); }), 15u);
    EXPECT_EQ(CodeOf([&] { TTestLabelGraphicsContext high(nullptr, 10, 32768, layer.labels.get()); }), 15u);
}

TEST(TestGraphicsContexts, TextRunsAreTestedGlyphByGlyph) {
    // A run drawn with DejaVu Sans into the label test context: over an empty layer it
    // fits and leaves every pixel as it was; over priority 1 reserved under it, it does not.
    auto engine = OrvalisTest::FreeTypeEngine({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    C32BitColorBitmapGraphicsContext labels(engine, 120, 40);
    TTestLabelGraphicsContext test(engine, 120, 40, &labels);
    FontSpec spec;
    spec.size.Set(20);
    spec.familyName = String("DejaVu Sans");
    const Font font(engine, spec);
    const Bitmap before = *labels.Bitmap();
    TextMetrics metrics;
    EXPECT_EQ(font.DrawText(&test, Text(u"Harbour"), {5, 28}, TextDrawParam(), metrics), 0);
    EXPECT_GT(metrics.count, 0);
    EXPECT_EQ(0, std::memcmp(before.Data(), labels.Bitmap()->Data(), size_t(before.RowBytes()) * before.Height()));
    labels.WriteRectPriority(Rect(40, 15, 50, 30), 1);
    EXPECT_EQ(font.DrawText(&test, Text(u"Harbour"), {5, 28}, TextDrawParam(), metrics), 1);
}
