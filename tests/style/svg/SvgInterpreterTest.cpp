// The SVG document interpreter: output sizes, viewports, shapes, presentation attributes,
// gradients, opacity layers and faults; rendered documents against rsvg-convert.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../support/StrokeCountingResources.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;
using OrvalisTest::StrokeCountingResources;

namespace {

std::unique_ptr<Bitmap> Render(const std::string& svg, int32_t width = 0, int32_t height = 0,
                               const TAffineTransform* extra = nullptr) {
    CSvgXmlHandler handler(nullptr, width, height);
    MemoryInputStream stream(svg.data(), svg.size());
    return handler.RenderToBitmap(stream, extra);
}

// Premultiplied colour of a pixel.
TColor At(const Bitmap& bitmap, uint32_t x, uint32_t y) { return bitmap.TiledPixelReader()(bitmap, x, y); }

std::string Doc(const std::string& attributes, const std::string& content) {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" + content + "</svg>";
}

}  // namespace

TEST(SvgInterpreter, OutputSizes) {
    struct Case {
        const char* attributes;
        int32_t requestedWidth, requestedHeight;
        int32_t width, height;  // 0: null bitmap
    } cases[] = {
        {"", 0, 0, 64, 64},
        {"width='20' height='10'", 40, 0, 40, 20},
        {"width='20' height='10'", 0, 5, 10, 5},
        {"width='20' height='10'", 7, 9, 7, 9},
        {"width='2pt' height='1in'", 0, 0, 2, 72},
        {"width='50%'", 0, 0, 0, 0},            // percentages on the root
        {"width='-1'", 0, 0, 0, 0},
        {"width='0' height='10'", 40, 0, 0, 0},  // the proportion is unknown
        {"width='1e9' height='1'", 0, 0, 0, 0},  // beyond 32767 a side
        {"width='32767' height='32767'", 0, 0, 0, 0},  // beyond 2^26 pixels
        {"width='100' height='1'", 0, 40000, 0, 0},
        {"viewBox='0 0 1 2 3'", 0, 0, 0, 0},
        {"viewBox='0 0 0 10'", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto bitmap = Render(Doc(c.attributes, ""), c.requestedWidth, c.requestedHeight);
        if (c.width == 0) {
            EXPECT_EQ(bitmap, nullptr);
        } else {
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->Width(), uint32_t(c.width));
            EXPECT_EQ(bitmap->Height(), uint32_t(c.height));
        }
    }
    EXPECT_EQ(Render("<html><body/></html>"), nullptr);   // no svg element
    EXPECT_EQ(Render("<svg><rect"), nullptr);               // malformed XML
    EXPECT_EQ(Render(Doc("", "<stop/><stop/>")), nullptr);  // a stop outside a gradient
    EXPECT_EQ(Render(Doc("", "<linearGradient><radialGradient/></linearGradient>")), nullptr);
    EXPECT_EQ(Render(Doc("", "<rect width='10' height='10' fill='url(#later)'/><linearGradient id='later'/>")) ==
                  nullptr,
              false);
}

TEST(SvgInterpreter, Placement) {
    struct Case {
        const char* attributes;
        const char* content;
        int32_t requestedWidth;
        int32_t x, y;      // a pixel that is red
        int32_t ox, oy;    // one that stays empty
    } cases[] = {
        // The content's (10, 10) lands at (100, 50): separate scales.
        {"width='100' height='50' viewBox='0 0 10 10'", "<rect x='9' y='9' width='1' height='1' fill='red'/>", 0, 95,
         47, 85, 47},
        // Everything scaled by 2.
        {"width='20' height='10'", "<rect x='5' y='2' width='2' height='2' fill='red'/>", 40, 12, 6, 9, 6},
        // x on the root moves the content left.
        {"x='5' width='20' height='20'", "<rect x='5' y='0' width='2' height='2' fill='red'/>", 0, 1, 1, 6, 1},
        // A nested svg of half the width maps its viewBox onto 50 units.
        {"width='100' height='100'",
         "<svg width='50%' height='100' viewBox='0 0 10 10'><rect x='9' y='0' width='1' height='1' fill='red'/></svg>",
         0, 47, 5, 52, 5},
        // A nested svg places its content at its (x, y) and clips it to its viewport.
        {"width='20' height='20'",
         "<svg x='2' y='2' width='10' height='10'><rect x='4' y='4' width='3' height='3' fill='red'/></svg>", 0, 7, 7,
         3, 3},
        {"width='20' height='20'",
         "<svg x='2' y='2' width='6' height='6'><rect width='16' height='16' fill='red'/></svg>", 0, 4, 4, 9, 9},
        // rotate(45) on a rect turns it about its centre: its corner region empties.
        {"width='40' height='40'", "<rect x='10' y='10' width='20' height='20' fill='red' transform='rotate(45)'/>", 0,
         20, 8, 11, 11},
        // rotate(90) on a g turns about (0, 0): the rect moves to negative x, beyond view.
        {"width='40' height='40'",
         "<g transform='translate(40 0) rotate(90)'><rect x='0' y='0' width='10' height='5' fill='red'/></g>", 0, 37,
         5, 5, 2},
        // Shapes inside unknown elements are drawn.
        {"width='10' height='10'", "<defs><title/><rect width='5' height='5' fill='red'/></defs>", 0, 2, 2, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const auto bitmap = Render(Doc(c.attributes, c.content), c.requestedWidth);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(At(*bitmap, c.x, c.y).Value(), 0xFF0000FFu);
        EXPECT_EQ(At(*bitmap, c.ox, c.oy).Value(), 0u);
    }
    // The extra transform acts last, about the centre of the output: a half turn.
    const TAffineTransform halfTurn(-1, 0, 0, -1, 0, 0);
    const auto turned = Render(Doc("width='20' height='20'", "<rect width='5' height='5' fill='red'/>"), 0, 0,
                               &halfTurn);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(At(*turned, 17, 17).Value(), 0xFF0000FFu);
    EXPECT_EQ(At(*turned, 2, 2).Value(), 0u);
}

TEST(SvgInterpreter, ShapesAndAttributes) {
    struct Case {
        const char* content;
        int32_t x, y;
        uint32_t color;  // premultiplied ABGR at (x, y) of a 20 x 20 output
    } cases[] = {
        {"<rect width='0' height='10' rx='-1' fill='red'/>", 0, 5, 0},  // no error, nothing drawn
        {"<rect width='10' height='10' rx='100' fill='red'/>", 5, 5, 0xFF0000FF},
        {"<rect width='10' height='10' rx='100' fill='red'/>", 0, 0, 0},  // limited to 5: the corner is round
        {"<rect width='10' height='10' fill='red' fill-opacity='0.5'/>", 5, 5, 0x80000080},
        {"<rect width='10' height='10' style='fill:#00f;fill-opacity:50%'/>", 5, 5, 0x80800000},
        {"<rect width='10' height='10' fill='none' stroke='red' stroke-width='2'/>", 5, 5, 0},
        {"<rect width='10' height='10' fill='none' stroke='red' stroke-width='2'/>", 10, 5, 0xFF0000FF},
        {"<ellipse cx='5' cy='5' rx='0' ry='4' fill='red'/>", 5, 5, 0},
        {"<ellipse cx='10' cy='10' rx='8' ry='2' fill='red'/>", 14, 10, 0xFF0000FF},
        // A zero radius is no fault; the point-sized closed contour has no caps to show.
        {"<circle cx='10' cy='10' r='0' fill='none' stroke='red' stroke-width='4' stroke-linecap='round'/>", 10, 10, 0},
        {"<line x1='0' y1='10' x2='20' y2='10' stroke='#0f0' stroke-width='2'/>", 5, 10, 0xFF00FF00},
        // Pens of no width draw nothing; thin pens on curves finish (they once split without end).
        {"<path d='M 2 2 C 10 5 200 288 2 1 Q 5 20 2 2 Z' fill='none' stroke='red' stroke-width='0'/>", 2, 2, 0},
        {"<path d='M 2 1 Q 5 20 2 2' fill='none' stroke='red' stroke-width='0.01'/>", 15, 15, 0},
        {"<polygon points='0,0 20,0 0,20' fill='red'/>", 3, 3, 0xFF0000FF},
        {"<polyline points='0,0 20,0 0,20' fill='none' stroke='red'/>", 3, 3, 0},
        {"<path d='M 0 0 H 20 V 20 Z' fill='red'/>", 15, 3, 0xFF0000FF},
        {"<g fill='red'><rect width='10' height='10'/></g>", 5, 5, 0xFF0000FF},
        {"<g style='fill:red'><g fill='blue'/><rect width='10' height='10'/></g>", 5, 5, 0xFF0000FF},
        // Dashes of the group stay when a child says "none".
        {"<g stroke-dasharray='4 4'><line x1='0' y1='10' x2='20' y2='10' stroke='red' stroke-width='2' "
         "stroke-dasharray='none'/></g>",
         6, 10, 0},
        {"<g stroke-dasharray='4 4'><line x1='0' y1='10' x2='20' y2='10' stroke='red' stroke-width='2'/></g>", 2, 10,
         0xFF0000FF},
        {"<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='red'/>"
         "</linearGradient><rect width='10' height='10' fill='url(#g)'/>",
         5, 5, 0xFF0000FF},
        // A reference to a gradient defined later paints black.
        {"<rect width='10' height='10' fill='url(#g)'/><linearGradient id='g'><stop stop-color='red'/>"
         "</linearGradient>",
         5, 5, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const auto bitmap = Render(Doc("width='20' height='20'", c.content));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(At(*bitmap, c.x, c.y).Value(), c.color);
    }
    // A missing corner radius takes the other one's value.
    const auto one = Render(Doc("width='20' height='20'", "<rect width='10' height='10' rx='3' fill='red'/>"));
    const auto both = Render(Doc("width='20' height='20'", "<rect width='10' height='10' rx='3' ry='3' fill='red'/>"));
    const auto square = Render(Doc("width='20' height='20'", "<rect width='10' height='10' fill='red'/>"));
    ASSERT_TRUE(one && both && square);
    EXPECT_EQ(std::vector<uint8_t>(one->Data(), one->Data() + 20 * one->RowBytes()),
              std::vector<uint8_t>(both->Data(), both->Data() + 20 * both->RowBytes()));
    EXPECT_NE(At(*one, 0, 0).Value(), At(*square, 0, 0).Value());
}

TEST(SvgInterpreter, Faults) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<g>";
    for (int i = 0; i < 300; ++i) deep += "</g>";
    const char* faults[] = {
        "<rect width='10' height='10' rx='-1'/>",
        "<circle r='-1'/>",
        "<ellipse rx='-1' ry='2'/>",
        "<path d='M 0 0 L 5'/>",
        "<polygon points='1 2 3'/>",
        "<rect width='10' height='10' fill-opacity='x'/>",
        "<rect width='10' height='10' transform='scale(1e300)'/>",
        "<g transform='scale(1e200)'><g transform='scale(1e200)'><rect width='10' height='10'/></g></g>",
        "<rect x='1e12' width='10' height='10'/>",
        "<svg viewBox='0 0 0 0'/>",
    };
    for (const char* content : faults) {
        SCOPED_TRACE(content);
        EXPECT_EQ(Render(Doc("width='20' height='20'", content)), nullptr);
    }
    EXPECT_EQ(Render(Doc("", deep)), nullptr);
    std::string fine;
    for (int i = 0; i < 200; ++i) fine += "<g>";
    for (int i = 0; i < 200; ++i) fine += "</g>";
    EXPECT_NE(Render(Doc("", fine)), nullptr);
    // Draw reports the code instead.
    C32BitColorBitmapGraphicsContext target(nullptr, 20, 20);
    CSvgXmlHandler handler(nullptr, 0, 0);
    const std::string good = Doc("width='20' height='20'", "<rect width='10' height='10' fill='red'/>");
    MemoryInputStream stream(good.data(), good.size());
    EXPECT_EQ(handler.Draw(stream, nullptr, &target), 0);
    EXPECT_EQ(At(*target.Bitmap(), 5, 5).Value(), 0xFF0000FFu);
    const std::string bad = Doc("", "<circle r='-1'/>");
    MemoryInputStream badStream(bad.data(), bad.size());
    EXPECT_NE(handler.Draw(badStream, nullptr, &target), 0);
}

TEST(SvgInterpreter, LongDashedLinesStrokeOnlyTheDashesThePictureCanShow) {
    // Found by the SVG document fuzz target and kept as its seed: lines of 9,000,000 units
    // dashed [5, 2] in a rotated group, drawn 33 pixels a side as the target draws them
    // (its first byte gives the size). Only their first 128 units or so reach the picture,
    // yet each line's dashes were stroked up to the bound on steps, 524,288 a line and
    // 4,194,304 in all (26 s under the sanitizers). Now only those near the picture are,
    // 176; the engine's stroking envelope, taken once for each stroke, counts them. The
    // input's elements are never closed, so it gives no bitmap.
    std::ifstream file(ORVALIS_SOURCE_DIR "/fuzz/corpus/svg_document/long_dashed_lines", std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(input.size(), 330u);
    ASSERT_EQ(1 + (input[0] & 63), 33);
    const auto engine = std::make_shared<StrokeCountingResources>();
    CSvgXmlHandler handler(engine, 33, 33);
    MemoryInputStream stream(input.data() + 1, input.size() - 1);
    EXPECT_EQ(handler.RenderToBitmap(stream, nullptr), nullptr);
    EXPECT_GT(engine->strokes, 100);
    EXPECT_LT(engine->strokes, 400);
}

TEST(SvgInterpreter, OpacityLayers) {
    // Two overlapping opaque shapes in a half-transparent group: one union of alpha 128.
    const auto bitmap = Render(Doc("width='30' height='10'",
                                   "<g opacity='0.5'><rect width='20' height='10' fill='red'/>"
                                   "<rect x='10' width='20' height='10' fill='red'/></g>"));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NEAR(At(*bitmap, 5, 5).Alpha(), 128, 1);
    EXPECT_EQ(At(*bitmap, 15, 5).Value(), At(*bitmap, 5, 5).Value());
    EXPECT_EQ(At(*bitmap, 25, 5).Value(), At(*bitmap, 5, 5).Value());
    // Layers beyond the pixel budget (2^26 with the output) fail before they are made.
    std::string nested;
    for (int i = 0; i < 20; ++i) nested += "<g opacity='0.9'>";
    for (int i = 0; i < 20; ++i) nested += "</g>";
    EXPECT_EQ(Render(Doc("width='6000' height='6000'", nested)), nullptr);
    EXPECT_NE(Render(Doc("width='6000' height='6000'", "")), nullptr);
    EXPECT_NE(Render(Doc("width='64' height='64'", nested)), nullptr);
}
