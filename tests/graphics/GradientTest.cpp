// Gradients: their tables, spreads and geometry, checked against pixman's linear and
// radial gradients on the same geometry.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/Gradient.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A table whose entry i is the opaque colour with red i, so that colours name entries.
template <class G>
void NumberEntries(G& gradient) {
    std::vector<TGradientRange> ranges;
    for (int32_t i = 0; i < 256; ++i) ranges.push_back({i, i + 1, TColor(0xFF000000u | uint32_t(i))});
    gradient.SetRanges(ranges.data(), ranges.size());
}

int32_t EntryAt(const PaintServer& gradient, int32_t x, int32_t y) { return int32_t(gradient.ColorAt(x, y).Red()); }

// pixman's colour of a straight 8-bit colour.
pixman_color_t PixmanColor(TColor c) {
    return {uint16_t(c.Red() * 257), uint16_t(c.Green() * 257), uint16_t(c.Blue() * 257), uint16_t(c.Alpha() * 257)};
}

pixman_point_fixed_t Fixed(double x, double y) { return {pixman_double_to_fixed(x), pixman_double_to_fixed(y)}; }

// Renders a pixman gradient into width x height premultiplied pixels whose (0, 0) is our
// pixel (x0, y0). pixman samples pixel centres, so its geometry is shifted by half a pixel
// to sample where ColorAt does.
std::vector<uint32_t> PixmanRender(bool radial, Point a, Point b, int32_t radius, const std::vector<TGradientStop>& stops,
                                   pixman_repeat_t repeat, int32_t x0, int32_t y0, int width, int height) {
    std::vector<pixman_gradient_stop_t> pixmanStops;
    for (const TGradientStop& s : stops) pixmanStops.push_back({pixman_double_to_fixed(s.offset), PixmanColor(s.color)});
    const pixman_point_fixed_t p1 = Fixed(a.x - x0 + 0.5, a.y - y0 + 0.5);
    const pixman_point_fixed_t p2 = Fixed(b.x - x0 + 0.5, b.y - y0 + 0.5);
    pixman_image_t* source =
        radial ? pixman_image_create_radial_gradient(&p1, &p1, 0, pixman_int_to_fixed(radius), pixmanStops.data(),
                                                     int(pixmanStops.size()))
               : pixman_image_create_linear_gradient(&p1, &p2, pixmanStops.data(), int(pixmanStops.size()));
    pixman_image_set_repeat(source, repeat);
    std::vector<uint32_t> pixels(size_t(width) * height);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, width, height);
    pixman_image_unref(target);
    pixman_image_unref(source);
    return pixels;
}

// The largest difference of one byte between our colour and pixman's a8r8g8b8 pixel.
int32_t Difference(TColor ours, uint32_t theirs) {
    const int32_t d[] = {int32_t(ours.Alpha()) - int32_t(theirs >> 24), int32_t(ours.Red()) - int32_t(theirs >> 16 & 0xFF),
                         int32_t(ours.Green()) - int32_t(theirs >> 8 & 0xFF), int32_t(ours.Blue()) - int32_t(theirs & 0xFF)};
    int32_t m = 0;
    for (int32_t v : d) m = std::max(m, std::abs(v));
    return m;
}

}  // namespace

// Our table has 256 entries and a position is rounded to one, where pixman interpolates
// exactly, and our stops sit at offset x 256 in a table whose end is position 255: inside
// the gradient a byte may differ by two positions' worth, 7 for the steepest stops here
// (red rises by 3.3 a position up to the stop at 0.3). Beyond it, reflect and repeat of ours run with a period of 256
// positions where pixman's is the gradient's length (255 positions), so ours lag by one
// position more for each period away: 4 more per period is allowed there, and pixels
// within 3 positions of where a period ends, where repeat jumps from the last colour to
// the first, are not compared.
TEST(Gradient, MatchesPixman) {
    const std::vector<TGradientStop> redBlue = {{0, 0xFF0000FF}, {1, 0xFFFF0000}};
    const std::vector<TGradientStop> translucent = {{0, 0x8000FF00}, {0.3, 0xFF00FFFF}, {0.7, 0x40FF00FF}, {1, 0xC0808080}};
    struct Geometry {
        const char* name;
        bool radial;
        Point a, b;
        int32_t radius;
    } geometries[] = {
        {"horizontal", false, {0, 0}, {100, 0}, 0},
        {"diagonal", false, {10, 20}, {70, -30}, 0},
        {"vertical", false, {0, 90}, {0, 10}, 0},
        {"radial", true, {50, 40}, {}, 60},
    };
    const struct {
        int32_t ours;
        pixman_repeat_t theirs;
    } spreads[] = {{CLinearOrRadialGradient::Pad, PIXMAN_REPEAT_PAD},
                   {CLinearOrRadialGradient::Reflect, PIXMAN_REPEAT_REFLECT},
                   {CLinearOrRadialGradient::Repeat, PIXMAN_REPEAT_NORMAL}};
    const int32_t x0 = -60, y0 = -60, width = 220, height = 180;
    for (const Geometry& g : geometries) {
        for (const auto& spread : spreads) {
            for (const auto* stops : {&redBlue, &translucent}) {
                SCOPED_TRACE(::testing::Message() << g.name << " spread " << spread.ours << " stops " << stops->size());
                std::shared_ptr<CLinearOrRadialGradient> gradient;
                if (g.radial)
                    gradient = std::make_shared<CRadialGradient>(g.a, g.radius);
                else
                    gradient = std::make_shared<CLinearGradient>(g.a, g.b);
                gradient->SetSpread(spread.ours);
                gradient->SetStops(stops->data(), stops->size());
                const std::vector<uint32_t> reference =
                    PixmanRender(g.radial, g.a, g.b, g.radius, *stops, spread.theirs, x0, y0, width, height);
                int32_t failures = 0, compared = 0;
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        // The position along the gradient, 255 at its end.
                        const double px = x0 + x - g.a.x, py = y0 + y - g.a.y;
                        const double dx = g.b.x - g.a.x, dy = g.b.y - g.a.y;
                        const double t = g.radial ? std::hypot(px, py) * 255 / g.radius
                                                  : (px * dx + py * dy) / (dx * dx + dy * dy) * 255;
                        const double periods = std::floor(t / 255);
                        const double fromEnd = std::fabs(t - 255 * std::round(t / 255));
                        if (spread.ours != CLinearOrRadialGradient::Pad && fromEnd < 3) continue;
                        const int32_t allowed =
                            7 + (spread.ours == CLinearOrRadialGradient::Pad ? 0 : 4 * int32_t(std::fabs(periods)));
                        const int32_t d = Difference(gradient->ColorAt(x0 + x, y0 + y), reference[size_t(y * width + x)]);
                        ++compared;
                        if (d > allowed && failures++ < 3) ADD_FAILURE() << "(" << x0 + x << ", " << y0 + y << ") t " << t << " differs by " << d;
                    }
                }
                EXPECT_EQ(failures, 0);
                EXPECT_GT(compared, width * height / 2);
            }
        }
    }
}

TEST(Gradient, SpreadsOfALine) {
    // Positions that are exactly half-way in exact arithmetic (127.5 at x = 50) may round
    // either way in doubles: either neighbour is accepted there.
    struct Case {
        int32_t spread;
        int32_t x;
        int32_t entry, alternative;
    } cases[] = {
        {CLinearOrRadialGradient::Pad, 50, 128, 127},      {CLinearOrRadialGradient::Pad, -10, 0, 0},
        {CLinearOrRadialGradient::Reflect, -10, 25, 24},   {CLinearOrRadialGradient::Repeat, -10, 230, 231},
        {CLinearOrRadialGradient::Pad, 0, 0, 0},           {CLinearOrRadialGradient::Pad, 100, 255, 255},
        {CLinearOrRadialGradient::Pad, 1000, 255, 255},    {CLinearOrRadialGradient::Reflect, 110, 230, 231},
        {CLinearOrRadialGradient::Repeat, 110, 25, 24},    {CLinearOrRadialGradient::Reflect, 200, 1, 1},
        {CLinearOrRadialGradient::Repeat, 20, 51, 51},     {CLinearOrRadialGradient::Reflect, -300, 252, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "spread " << c.spread << " x " << c.x);
        CLinearGradient gradient({0, 0}, {100, 0});
        gradient.SetSpread(c.spread);
        NumberEntries(gradient);
        const int32_t entry = EntryAt(gradient, c.x, 77);  // constant across the line
        EXPECT_TRUE(entry == c.entry || entry == c.alternative) << entry;
    }
    CLinearGradient point({5, 5}, {5, 5});  // start and end equal: scale 255 along x
    NumberEntries(point);
    EXPECT_EQ(EntryAt(point, 4, 0), 0);
    EXPECT_EQ(EntryAt(point, 6, 99), 255);
    EXPECT_EQ(CodeOf([&] { point.SetSpread(3); }), 15u);
    EXPECT_EQ(CodeOf([&] { point.SetSpread(-1); }), 15u);
}

TEST(Gradient, RadiusZeroActsAsOne) {
    CRadialGradient zero({3, 3}, 0), one({3, 3}, 1);
    NumberEntries(zero);
    NumberEntries(one);
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(zero.ColorAt(x, 4), one.ColorAt(x, 4));
    EXPECT_EQ(EntryAt(one, 4, 3), 255);
    EXPECT_EQ(EntryAt(one, 3, 3), 0);
}

// Positions far outside int32 are reduced in double first, and every position inside
// int32 takes the entry of the integer rule.
TEST(Gradient, FarPositions) {
    const auto rule = [](int32_t spread, int64_t i) -> int32_t {
        if (spread == CLinearOrRadialGradient::Pad) return i < 0 ? 0 : (i > 255 ? 255 : int32_t(i));
        if (spread == CLinearOrRadialGradient::Reflect && (i & 0x100)) return int32_t((i & 0xFF) ^ 0xFF);
        return int32_t(i & 0xFF);
    };
    for (int32_t spread = 0; spread < 3; ++spread) {
        CLinearGradient unit({0, 0}, {255, 0});  // position = x
        unit.SetSpread(spread);
        NumberEntries(unit);
        for (int32_t x : {INT32_MIN, INT32_MIN + 1, -2000000001, -513, -257, 511, 2000000001, INT32_MAX})
            EXPECT_EQ(EntryAt(unit, x, 0), rule(spread, x)) << spread << " " << x;
        // Steep gradients and far radial ones put positions beyond int32: any entry, no fault.
        CLinearGradient steep({0, 0}, {1, 1});
        steep.SetSpread(spread);
        CRadialGradient far({INT32_MAX, INT32_MIN}, 1);
        far.SetSpread(spread);
        for (int32_t x : {INT32_MIN, -1, INT32_MAX}) {
            steep.ColorAt(x, INT32_MAX);
            far.ColorAt(x, INT32_MAX);
        }
        EXPECT_EQ(unit.ColorAtPosition(NAN), unit.ColorAtPosition(0));
        unit.ColorAtPosition(INFINITY);
        unit.ColorAtPosition(-1e300);
    }
}

TEST(Gradient, TablesFromStopsAndRanges) {
    CRampGradient ramp;
    const TColor* table = ramp.GradientColors();
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(uint32_t(table[i]), 0u);  // transparent until set

    const TGradientStop redBlue[] = {{0, 0xFF0000FF}, {1, 0xFFFF0000}};
    ramp.SetStops(redBlue, 2);
    EXPECT_EQ(uint32_t(table[0]), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(table[255]), 0xFFFF0001u);  // red 1, blue 255

    const TGradientStop single[] = {{0.5, 0xFF0000FF}};
    ramp.SetStops(single, 1);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(uint32_t(table[i]), 0xFF0000FFu) << i;

    // A negative offset counts as 0; an entry of alpha 0 is 0; translucent entries are
    // premultiplied.
    const TGradientStop fading[] = {{-3, 0x00FFFFFF}, {1, 0xFFFFFFFF}};
    ramp.SetStops(fading, 2);
    EXPECT_EQ(uint32_t(table[0]), 0u);
    EXPECT_EQ(uint32_t(table[128]), 0x80808080u);
    EXPECT_EQ(uint32_t(table[255]), 0xFFFFFFFFu);

    // Stops out of order: the later segment writes over the earlier one.
    const TGradientStop backwards[] = {{0.75, 0xFF0000FF}, {0.25, 0xFF00FF00}};
    ramp.SetStops(backwards, 2);
    EXPECT_EQ(uint32_t(table[0]), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(table[63]), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(table[64]), 0xFF00FF00u);
    EXPECT_EQ(uint32_t(table[255]), 0xFF00FF00u);

    const TGradientRange ranges[] = {{-5, 10, 0xFF00FF00}, {250, 300, 0x80FF0000}, {20, 10, 0xFFFFFFFF}};
    ramp.SetRanges(ranges, 3);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(uint32_t(table[i]), 0xFF00FF00u) << i;
    EXPECT_EQ(uint32_t(table[10]), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(table[255]), 0x80800000u);

    // A ramp indexes by x alone.
    EXPECT_EQ(ramp.ColorAt(5, 123), table[5]);
    EXPECT_EQ(ramp.ColorAt(261, -9), table[5]);
}

TEST(Gradient, BlendedCopies) {
    const TGradientStop redBlue[] = {{0, 0xFF0000FF}, {1, 0xFFFF0000}};
    CLinearGradient line({0, 0}, {10, 0});
    line.SetStops(redBlue, 2);
    line.SetName("g");
    const auto copy = line.BlendedCopy(0x8000FF00);
    ASSERT_NE(dynamic_cast<CLinearGradient*>(copy.get()), nullptr);
    EXPECT_TRUE(copy->Name() == "g");
    for (int32_t i = 0; i < 256; ++i) {
        TColor expected = line.GradientColors()[i];
        expected.Blend(0x8000FF00);
        ASSERT_EQ(uint32_t(copy->GradientColors()[i]), uint32_t(expected)) << i;
    }
    EXPECT_EQ(uint32_t(line.GradientColors()[0]), 0xFF0000FFu);  // the original is unchanged
    EXPECT_EQ(copy->ColorAt(4, 0), copy->GradientColors()[102]);
    EXPECT_EQ(copy->TileBitmap(), nullptr);
    EXPECT_EQ(copy->HachureParam(), nullptr);

    CRadialGradient circle({0, 0}, 10);
    EXPECT_NE(dynamic_cast<CRadialGradient*>(circle.BlendedCopy(0xFF00FF00).get()), nullptr);
    CRampGradient ramp;
    EXPECT_NE(dynamic_cast<CRampGradient*>(ramp.BlendedCopy(0xFF00FF00).get()), nullptr);
}
