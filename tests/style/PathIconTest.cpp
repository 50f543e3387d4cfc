// Path icons: bounds, borders and mirroring from the path text, pixels against
// rsvg-convert drawing the same path turned the same way (RsvgReference.h's tolerance,
// mean difference below 2), colours, label tests and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ResultCode.h"
#include "RsvgReference.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/PathIcon.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

const TPaint kRed{0xFF3300CC, nullptr};  // #cc0033 (colours are 0xAABBGGRR)
const TPaint kBlue{0xFF663300, nullptr};  // #003366
const TPaint kNone{0x00663300, nullptr};

}  // namespace

TEST(PathIcon, BoundsBordersAndMirror) {
    struct Case {
        const char* name;
        const char* path;
        double scale;
        TPaint border;
        double borderWidth;
        bool mirror;
        bool hasBorder;
        int32_t halfBorder;
        Rect bounds;
        double startOffset;
    } cases[] = {
        // A centred 20-pixel icon starts about 10 pixels into a line.
        {"no border", "M -10 -5 h 20 v 10 h -20 z", 1, kBlue, 0, false, false, 0, {-11, -6, 10, 5}, -10},
        {"invisible border", "M -10 -5 h 20 v 10 h -20 z", 1, kNone, 2, false, false, 0, {-11, -6, 10, 5}, -10},
        {"negative border", "M -10 -5 h 20 v 10 h -20 z", 1, kBlue, -2, false, false, 0, {-11, -6, 10, 5}, -10},
        {"border", "M -10 -5 h 20 v 10 h -20 z", 1, kBlue, 2, false, true, 64, {-12, -7, 11, 6}, -11},
        {"scaled", "M -10 -5 h 20 v 10 h -20 z", 0.5, kBlue, 2, false, true, 32, {-7, -4, 6, 3}, -5.5},
        {"odd border", "M 0 0 L 4 0", 1, kBlue, 1.01, false, true, 33, {-2, -2, 5, 1}, -33 / 64.0},
        {"right of hot spot", "M 2 -3 L 10 -3 L 10 5 Z", 1, kBlue, 0, false, false, 0, {1, -4, 10, 5}, 2},
        {"mirrored", "M 2 -3 L 10 -3 L 10 5 Z", 1, kBlue, 0, true, false, 0, {-11, -4, -2, 5}, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPathIcon icon(String(c.path), c.scale, kRed, c.border, c.borderWidth, c.mirror);
        EXPECT_EQ(icon.HasBorder(), c.hasBorder);
        EXPECT_EQ(icon.HalfBorder(), c.halfBorder);
        EXPECT_EQ(icon.Bounds(), c.bounds);
        EXPECT_DOUBLE_EQ(icon.PathStartOffset(), c.startOffset);
    }
    CPathIcon mirrored(String("M 2 -3 L 10 -3 L 10 5 Z"), 1, kRed, kBlue, 0, true);
    EXPECT_EQ(mirrored.Path().Contour(0).Point(1), OutlinePoint(-640, -192));
    // The outline's reach (largest coordinate x 1.42, rounded up) and the border.
    EXPECT_DOUBLE_EQ(mirrored.MaxRadius(), std::ceil(640 * 1.42) / 64);
    EXPECT_DOUBLE_EQ(CPathIcon(String("M 2 -3 L 10 -3 L 10 5 Z"), 1, kRed, kBlue, 3, true).MaxRadius(),
                     std::ceil(640 * 1.42) / 64 + 3);
}

TEST(PathIcon, Failures) {
    const auto make = [](const char* path, double scale, double width) {
        return CodeOf([&] { CPathIcon(String(path), scale, kRed, kBlue, width, false); });
    };
    EXPECT_EQ(make("M 0 0 L 4 0", 1, 32767), 0u);
    EXPECT_EQ(make("M 0 0 L 4 0", 1, -32768), 0u);
    EXPECT_EQ(make("M 0 0 L 4 0", 1, 32767.5), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L 4 0", 2, 20000), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L 4 0", 1, -40000), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L 4 0", 1, NAN), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L 4 0", INFINITY, 1), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L 4 0", NAN, 0), ErrorCode::Overflow);
    EXPECT_EQ(make("M 0 0 L x", 1, 1), ErrorCode::Corrupt);
    EXPECT_EQ(make("M 0 0 L 1e30 0", 1, 1), ErrorCode::Corrupt);

    CPathIcon icon(String("M -4 -4 h 8 v 8 h -8 z"), 1, kRed, kBlue, 1, false);
    EXPECT_EQ(icon.DrawTransformed({nullptr, nullptr, {0, 0, 64, 64}, false, false}, TAffineTransform()),
              int32_t(ErrorCode::General));
    C32BitColorBitmapGraphicsContext target(nullptr, 64, 64);
    TAffineTransform far;
    far.tx = 1e12;
    EXPECT_EQ(icon.DrawTransformed({&target, nullptr, target.Bounds(), false, true}, far),
              int32_t(ErrorCode::Overflow));
    EXPECT_EQ(CodeOf([&] { icon.Draw(target, {40000000, 0}, 0); }), ErrorCode::Overflow);
}

// Filled and bordered (round joins and caps), turned and placed at 1/64-pixel positions.
TEST(PathIcon, PixelsMatchRsvg) {
    const std::string path = "M -10 -6 L 6 -6 L 12 0 L 6 6 L -10 6 Z M -6 -2 L 2 -2 L 2 2 L -6 2 Z";
    CPathIcon icon(String(path), 1, kRed, kBlue, 2, false);
    struct Case {
        double degrees, x, y;  // pixels
    } cases[] = {{0, 32, 32}, {30, 30.5, 33.25}, {-100, 32, 30}, {180, 33, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        C32BitColorBitmapGraphicsContext target(nullptr, 64, 64);
        TAffineTransform t;
        t.Rotate(c.degrees * std::numbers::pi / 180);
        t.tx = c.x * 64;
        t.ty = c.y * 64;
        ASSERT_EQ(icon.DrawTransformed({&target, nullptr, target.Bounds(), false, false}, t), 0);
        const std::string svg =
            "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><path transform='translate(" +
            std::to_string(c.x) + " " + std::to_string(c.y) + ") rotate(" + std::to_string(c.degrees) + ")' d='" +
            path +
            "' fill='#cc0033' stroke='#003366' stroke-width='2' stroke-linejoin='round' "
            "stroke-linecap='round'/></svg>";
        OrvalisTest::CompareWithRsvg(*target.Bitmap(), svg, 64, 64, 2, 0.1);
    }
}

// A colour of its own replaces fill and border; Draw puts the hot spot on the point and
// borders with the pen the caller set (DrawTransformed sets its own).
TEST(PathIcon, DrawWithColour) {
    CPathIcon icon(String("M -4 -4 h 8 v 8 h -8 z"), 1, kRed, kBlue, 2, false);
    C32BitColorBitmapGraphicsContext own(nullptr, 32, 32), green(nullptr, 32, 32);
    const TStroke pen{2, TStroke::RoundCap, TStroke::RoundJoin, 2, nullptr};
    own.SetStroke(pen);
    green.SetStroke(pen);
    ASSERT_EQ(icon.Draw(own, {10, 12}, 0), 0);
    ASSERT_EQ(icon.Draw(green, {10, 12}, 0xFF00FF00), 0);
    const PixelReader read = own.Bitmap()->TiledPixelReader();
    EXPECT_EQ(read(*own.Bitmap(), 10, 12).Value(), 0xFF3300CCu);  // fill in the middle
    EXPECT_EQ(read(*own.Bitmap(), 6, 12).Value(), 0xFF663300u);   // border on the edge
    EXPECT_EQ(read(*own.Bitmap(), 20, 20).Value(), 0u);
    int painted = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const TColor c = read(*green.Bitmap(), x, y);
            if (c.Alpha() == 0) continue;
            ++painted;
            EXPECT_EQ(c.Red(), 0u);
            EXPECT_EQ(c.Blue(), 0u);
            EXPECT_EQ(read(*own.Bitmap(), x, y).Alpha(), c.Alpha());
        }
    EXPECT_EQ(painted, 10 * 10);  // 8 pixels and half the pen on each side
}

TEST(PathIcon, AreaAndLabels) {
    CPathIcon icon(String("M -4 -4 h 8 v 8 h -8 z"), 1, kRed, kBlue, 2, false);  // reaches 5 pixels
    C32BitColorBitmapGraphicsContext target(nullptr, 64, 64);
    const auto at = [](double x, double y) {
        TAffineTransform t;
        t.tx = x * 64;
        t.ty = y * 64;
        return t;
    };
    const TIconDrawParam inside{&target, nullptr, target.Bounds(), false, false};
    EXPECT_EQ(icon.DrawTransformed(inside, at(5, 5)), 0);
    EXPECT_EQ(icon.DrawTransformed(inside, at(4.9, 30)), 2);
    EXPECT_EQ(icon.DrawTransformed(inside, at(30, 59.1)), 2);
    EXPECT_EQ(icon.DrawTransformed({&target, nullptr, target.Bounds(), false, true}, at(2, 30)), 0);

    // Tested against the label layer, a drawn icon closes its place to the next one.
    C32BitColorBitmapGraphicsContext labels(nullptr, 64, 64);
    const TIconDrawParam test{&labels, &labels, labels.Bounds(), true, false};
    EXPECT_EQ(icon.TestOverlap(labels, {20, 20}, false), 0);
    EXPECT_EQ(icon.DrawTransformed(test, at(20, 20)), 0);
    EXPECT_EQ(labels.Bitmap()->Row(20)[4 * 20], 255);  // drawn, not only reserved
    EXPECT_EQ(icon.DrawTransformed(test, at(24, 22)), 1);
    EXPECT_EQ(icon.TestOverlap(labels, {24, 22}, false), 1);
    EXPECT_EQ(icon.TestOverlap(labels, {45, 45}, false), 0);
    EXPECT_EQ(icon.TestOverlap(labels, {62, 45}, false), 2);
    EXPECT_EQ(icon.DrawTransformed(test, at(45, 45)), 0);
}

// An icon far larger than the target is filled and bordered from its part near the clip:
// the pixels of the whole outline drawn directly, within 4 levels (the cut points are
// rounded to 1/64 pixel, which tilts the cut edges a little).
TEST(PathIcon, LargeIconDrawsAsTheWholeOutline) {
    const char* path = "M -3000 -2 L 3000 -2 L 3000 4 L -3000 4 Z M -2000 10 L 2500 -20 M 5 -3000 L 9 3000 L 12 -3000";
    CPathIcon icon(String(path), 1, kRed, kBlue, 3, false);
    TAffineTransform t;
    t.Rotate(0.3);
    t.tx = 32 * 64 + 17;
    t.ty = 30 * 64;
    C32BitColorBitmapGraphicsContext ours(nullptr, 64, 64), whole(nullptr, 64, 64);
    ASSERT_EQ(icon.DrawTransformed({&ours, nullptr, ours.Bounds(), false, true}, t), 0);
    const Outline placed = icon.Path().TransformAffine(t);
    whole.SetPaint(kRed);
    ASSERT_EQ(whole.FillPath(placed), 0);
    whole.SetStroke(TStroke{3, TStroke::RoundCap, TStroke::RoundJoin, 2, nullptr});
    whole.SetPaint(kBlue);
    ASSERT_EQ(whole.StrokePath(placed, nullptr, false), 0);
    int differences = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64 * 4; ++x)
            differences += std::abs(int(ours.Bitmap()->Row(y)[x]) - int(whole.Bitmap()->Row(y)[x])) > 4;
    EXPECT_EQ(differences, 0);
}
