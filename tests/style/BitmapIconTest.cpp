// Bitmap icons: SVG icons drawn under transforms against rsvg-convert drawing the same
// document turned the same way (pixels within RsvgReference.h's anti-aliasing tolerance,
// mean difference below 2), hot spots from dimension texts, the one drawing kept per
// transform, and the failures of the SVG range and the document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "ResultCode.h"
#include "RsvgReference.h"
#include "base/InputStream.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/BitmapIcon.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::Rgba;

namespace {

// An arrow pointing right, 20 x 12 pixels, with a stroke so that turns show at its edges.
const std::string kArrowSvgHead = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='12'>";
const std::string kArrowContent =
    "<path d='M 1 4 H 11 V 1 L 19 6 L 11 11 V 8 H 1 Z' fill='#c03' stroke='#036' stroke-width='1'/>";

// A style sheet's bytes with the icon inside; the range runs from "<svg" to just before
// "</svg>", as the sheet reader records it.
struct Sheet {
    std::string bytes;
    int64_t start = 0;
    int64_t end = 0;

    Sheet(const std::string& head, const std::string& content) {
        bytes = "<sheet><icon id='a'>";
        start = int64_t(bytes.size());
        bytes += head + content;
        end = int64_t(bytes.size());
        bytes += "</svg></icon></sheet>";
    }
};

std::unique_ptr<CBitmapIcon> SvgIcon(const std::string& head, const std::string& content, int32_t width,
                                     int32_t height, const char* hotX, const char* hotY, const char* labelX = "",
                                     const char* labelY = "") {
    const Sheet sheet(head, content);
    MemoryInputStream stream(sheet.bytes.data(), sheet.bytes.size());
    return std::make_unique<CBitmapIcon>(nullptr, stream, sheet.start, sheet.end, width, height, String(hotX),
                                         String(hotY), String(labelX), String(labelY));
}

TAffineTransform Rotation(double degrees) {
    TAffineTransform t;
    t.Rotate(degrees * std::numbers::pi / 180);
    return t;
}

std::string Document(int width, int height, const std::string& content) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "'>" + content + "</svg>";
}

}  // namespace

// The icon is turned about the middle of its bitmap, which keeps its size; DrawTransformed
// puts the hot spot on the pixel nearest the 1/64-pixel position. The reference is the
// icon as a nested svg element, which clips to its box as the icon's bitmap does.
TEST(BitmapIcon, TurnedSvgMatchesRsvg) {
    auto icon = SvgIcon(kArrowSvgHead, kArrowContent, 0, 0, "25%", "50%");
    struct Case {
        double degrees;
        double x, y;  // 1/64 pixel
        int left, top;
    } cases[] = {
        {0, 32 * 64, 30 * 64, 27, 24},
        {30, 32 * 64 + 31, 30 * 64 - 32, 27, 24},  // rounds to (32, 30)
        {90, 8 * 64 - 20, 10 * 64, 3, 4},          // rounds to (8, 10)
        {135, 20 * 64 + 33, 40 * 64, 16, 34},      // rounds to (21, 40)
        {200, 40 * 64, 50 * 64 + 20, 35, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        C32BitColorBitmapGraphicsContext target(nullptr, 64, 64);
        TAffineTransform t = Rotation(c.degrees);
        t.tx = c.x;
        t.ty = c.y;
        ASSERT_EQ(icon->DrawTransformed({&target, nullptr, target.Bounds(), false, false}, t), 0);
        EXPECT_EQ(icon->HotSpot(), Point(5, 6));
        EXPECT_EQ(icon->DrawnBitmap()->Width(), 20u);
        EXPECT_EQ(icon->DrawnBitmap()->Height(), 12u);
        const std::string reference =
            Document(64, 64,
                     "<svg x='" + std::to_string(c.left) + "' y='" + std::to_string(c.top) +
                         "' width='20' height='12'><g transform='rotate(" + std::to_string(c.degrees) + " 10 6)'>" +
                         kArrowContent + "</g></svg>");
        // Placement finer than the neighbourhood tolerance sees: a fifth of a pixel.
        OrvalisTest::CompareWithRsvg(*target.Bitmap(), reference, 64, 64, 2, 0.2);
    }
}

TEST(BitmapIcon, HotSpotAndLabelFromTexts) {
    struct Case {
        int32_t width, height;
        const char *hotX, *hotY, *labelX, *labelY;
        Point hotSpot, label;
        Rect bounds;
    } cases[] = {
        {20, 12, "50%", "50%", "100%", "0", {10, 6}, {20, 0}, {-10, -6, 10, 6}},
        // Half pixels round away from zero.
        {15, 9, "50%", "50%", "-50%", "2.5", {8, 5}, {-8, 3}, {-8, -5, 7, 4}},
        {20, 12, "12", "1em", "3ex", "", {12, 16}, {12, 0}, {-12, -16, 8, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotX);
        auto icon = SvgIcon(kArrowSvgHead, kArrowContent, c.width, c.height, c.hotX, c.hotY, c.labelX, c.labelY);
        // Nothing is drawn before it is needed: the hot spot is (0, 0) until then.
        EXPECT_EQ(icon->PathStartOffset(), 0);
        EXPECT_EQ(icon->Bounds(), c.bounds);
        EXPECT_EQ(icon->HotSpot(), c.hotSpot);
        EXPECT_EQ(icon->LabelPosition(), c.label);
        EXPECT_EQ(icon->PathStartOffset(), c.hotSpot.x);
    }
}

// Only the last transform is kept: the same one again draws nothing, another draws anew.
TEST(BitmapIcon, OneDrawingPerTransform) {
    auto icon = SvgIcon(kArrowSvgHead, kArrowContent, 0, 0, "0", "0");
    EXPECT_EQ(icon->DrawnBitmap(), nullptr);
    const auto upright = icon->Bitmap();
    EXPECT_EQ(icon->Bitmap(), upright);
    icon->MakeBitmap(TAffineTransform());
    EXPECT_EQ(icon->DrawnBitmap(), upright);
    icon->MakeBitmap(Rotation(10));
    const auto turned = icon->DrawnBitmap();
    EXPECT_NE(turned, upright);
    icon->MakeBitmap(Rotation(10));
    EXPECT_EQ(icon->DrawnBitmap(), turned);
    EXPECT_NE(icon->Bitmap(), turned);  // upright again, drawn anew

    // Along a straight line every icon has the same turn: one drawing serves all positions.
    C32BitColorBitmapGraphicsContext target(nullptr, 64, 64);
    TAffineTransform t = Rotation(45);
    std::shared_ptr<Bitmap> first;
    for (double x : {100.3, 700.7, 1500.1}) {
        t.tx = x;
        t.ty = x / 2;
        ASSERT_EQ(icon->DrawTransformed({&target, nullptr, target.Bounds(), false, true}, t), 0);
        if (!first) first = icon->DrawnBitmap();
        EXPECT_EQ(icon->DrawnBitmap(), first);
    }
}

// A given bitmap is never turned: DrawTransformed uses only the position.
TEST(BitmapIcon, GivenBitmapIsNeverTurned) {
    auto bitmap = std::make_unique<Bitmap>(Bitmap::kArgb, 4, 3, 16);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = bitmap->Row(y) + 4 * x;
            p[0] = 255;
            p[1] = uint8_t(60 * x);
            p[2] = uint8_t(80 * y);
            p[3] = 255;
        }
    const Bitmap copy = *bitmap;
    CBitmapIcon icon(std::move(bitmap), {1, 2}, {3, 0});
    EXPECT_EQ(icon.Bounds(), Rect(-1, -2, 3, 1));
    EXPECT_EQ(icon.LabelPosition(), Point(3, 0));
    EXPECT_EQ(icon.PathStartOffset(), 1);
    EXPECT_EQ(icon.BitmapIcon(), &icon);

    C32BitColorBitmapGraphicsContext turned(nullptr, 16, 16), plain(nullptr, 16, 16);
    TAffineTransform t = Rotation(90);
    t.tx = 10 * 64 + 20;
    t.ty = 8 * 64 - 20;
    ASSERT_EQ(icon.DrawTransformed({&turned, nullptr, turned.Bounds(), false, false}, t), 0);
    ASSERT_EQ(plain.DrawBitmap(copy, {9, 6}), 0);
    const Bitmap& a = *turned.Bitmap();
    const Bitmap& b = *plain.Bitmap();
    for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(0, std::memcmp(a.Row(y), b.Row(y), 64)) << y;

    // Wholly inside the area or answered 2, unless outside is allowed.
    t.tx = 15 * 64;
    EXPECT_EQ(icon.DrawTransformed({&turned, nullptr, turned.Bounds(), false, false}, t), 2);
    EXPECT_EQ(icon.DrawTransformed({&turned, nullptr, turned.Bounds(), false, true}, t), 0);
    // Drawn at a point: the hot spot goes on it.
    C32BitColorBitmapGraphicsContext drawn(nullptr, 16, 16);
    ASSERT_EQ(icon.Draw(drawn, {10, 8}, 0), 0);
    for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(0, std::memcmp(drawn.Bitmap()->Row(y), b.Row(y), 64)) << y;
}

// Label tests: a free place is drawn, an occupied one answers the overlap.
TEST(BitmapIcon, TestsLabels) {
    auto icon = SvgIcon(kArrowSvgHead, kArrowContent, 0, 0, "50%", "50%");
    C32BitColorBitmapGraphicsContext labels(nullptr, 64, 64);
    TAffineTransform t;
    t.tx = 20 * 64;
    t.ty = 20 * 64;
    EXPECT_EQ(icon->TestOverlap(labels, {20, 20}, false), 0);
    ASSERT_EQ(icon->DrawTransformed({&labels, &labels, labels.Bounds(), true, false}, t), 0);
    EXPECT_EQ(icon->DrawTransformed({&labels, &labels, labels.Bounds(), true, false}, t), 1);
    EXPECT_EQ(icon->TestOverlap(labels, {24, 22}, false), 1);
    EXPECT_EQ(icon->TestOverlap(labels, {50, 50}, false), 0);
}

TEST(BitmapIcon, Failures) {
    const Sheet sheet(kArrowSvgHead, kArrowContent);
    const auto make = [&](int64_t start, int64_t end, const std::string& bytes, int32_t width = 0) {
        MemoryInputStream stream(bytes.data(), bytes.size());
        stream.Seek(3);
        const uint32_t code = CodeOf([&] {
            CBitmapIcon icon(nullptr, stream, start, end, width, 0, String("0"), String("0"), String(), String());
            icon.Bitmap();
        });
        EXPECT_EQ(stream.Position(), 3);  // kept, whatever happened
        return code;
    };
    EXPECT_EQ(make(sheet.start, sheet.end, sheet.bytes), 0u);
    EXPECT_EQ(make(sheet.end, sheet.end, sheet.bytes), ErrorCode::InvalidArgument);
    EXPECT_EQ(make(sheet.end, sheet.start, sheet.bytes), ErrorCode::InvalidArgument);
    EXPECT_EQ(make(-5, sheet.end, sheet.bytes), ErrorCode::InvalidArgument);
    // The stream ends inside the range: cut short, or a range far beyond it.
    EXPECT_EQ(make(sheet.start, sheet.end, sheet.bytes.substr(0, size_t(sheet.end - 4))), ErrorCode::EndOfData);
    EXPECT_EQ(make(sheet.start, INT64_MAX, sheet.bytes), ErrorCode::EndOfData);
    EXPECT_EQ(make(sheet.start, sheet.start + 3, sheet.bytes), ErrorCode::Corrupt);  // "<sv</svg>"
    // Sizes beyond what a bitmap may have, from the document or asked for.
    const Sheet huge("<svg xmlns='http://www.w3.org/2000/svg' width='40000' height='2'>", "");
    EXPECT_EQ(make(huge.start, huge.end, huge.bytes), ErrorCode::Corrupt);
    EXPECT_EQ(make(sheet.start, sheet.end, sheet.bytes, 40000), ErrorCode::Corrupt);
    // A hot spot beyond int32 is held at its end; a top left beyond it fails, never wraps.
    auto far = SvgIcon(kArrowSvgHead, kArrowContent, 0, 0, "1e300", "0");
    EXPECT_EQ(far->Bounds(), Rect(-2147483647, 0, 20 - 2147483647, 12));
    C32BitColorBitmapGraphicsContext target(nullptr, 8, 8);
    EXPECT_EQ(CodeOf([&] { far->Draw(target, {-10, 0}, 0); }), ErrorCode::Overflow);
    TAffineTransform t;
    t.tx = -640;
    EXPECT_EQ(far->DrawTransformed({&target, nullptr, target.Bounds(), false, true}, t), int32_t(ErrorCode::Overflow));
    t.tx = NAN;
    EXPECT_EQ(far->DrawTransformed({&target, nullptr, target.Bounds(), false, true}, t), int32_t(ErrorCode::Overflow));
    // Neither SVG nor bitmap.
    CBitmapIcon empty(nullptr, {0, 0}, {0, 0});
    EXPECT_EQ(CodeOf([&] { empty.Bitmap(); }), ErrorCode::General);
    EXPECT_EQ(CodeOf([&] { empty.Bounds(); }), ErrorCode::General);
}
