// Contexts of one engine draw through its rasterizer and stroking envelope, one after
// the other, with the same pixels as a context that keeps its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/Engine.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"

using namespace OrvalisCore;

namespace {

// Fills first and then strokes with dashes, so one call exercises both the rasterizer and the
// stroking envelope.
void Draw(C32BitColorBitmapGraphicsContext& c) {
    Outline star;
    Contour& s = star.AppendContour();
    for (const Point& p : {Point(320, 40), Point(520, 600), Point(40, 240), Point(600, 240), Point(120, 600)})
        s.AppendPoint(OutlinePoint(p.x, p.y));
    s.SetClosed(true);
    c.SetColor(0xC02080F0);
    c.FillPath(star);
    TStroke pen;
    pen.width = 1.5;
    pen.dashArray = std::make_shared<DashArray>(DashArray{4, 2});
    c.SetStroke(pen);
    c.SetColor(0xFF000000);
    c.StrokePath(star, nullptr, true);
}

// Row size and height are compared first, so the memcmp length holds for both buffers.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    return a.RowBytes() == b.RowBytes() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), size_t(a.RowBytes()) * a.Height()) == 0;
}

}  // namespace

TEST(EngineDrawing, ContextsShareTheEnginesRasterizer) {
    auto engine = std::make_shared<CEngine>();
    C32BitColorBitmapGraphicsContext first(engine, 12, 12), second(engine, 12, 12), own(nullptr, 12, 12);
    Draw(first);
    // Runs on what the first drawing left in the shared engine, so stale state there would show up
    // as differing pixels in the second bitmap.
    Draw(second);
    Draw(own);
    EXPECT_TRUE(SamePixels(*first.Bitmap(), *own.Bitmap()));
    EXPECT_TRUE(SamePixels(*second.Bitmap(), *own.Bitmap()));
    EXPECT_EQ(first.Engine().get(), static_cast<MDrawingResources*>(engine.get()));
    // Equal bitmaps could all be blank, so over 30 of the 144 pixels must have a nonzero first
    // byte; indexing by i * 4 relies on unpadded 48-byte rows.
    int drawn = 0;
    for (uint32_t i = 0; i < 12 * 12; ++i) drawn += own.Bitmap()->Data()[i * 4] != 0;
    EXPECT_GT(drawn, 30);
}
