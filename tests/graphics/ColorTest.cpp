// Colours: arithmetic, colour expressions, and the name table against rsvg-convert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/String.h"
#include "graphics/BlendStyle.h"
#include "graphics/Color.h"

using namespace OrvalisCore;

namespace {

uint32_t Parsed(const char* text, size_t* used = nullptr) {
    // The start value is a colour no case expects, so a Parse that left c unwritten would show up
    // as a mismatch.
    TColor c(0x12345678);
    const size_t n = TColor::Parse(c, String(text));
    if (used) *used = n;
    return c;
}

}  // namespace

TEST(Color, Expressions) {
    // Colours hold alpha, blue, green and red from the top byte down, so #102030 becomes
    // 0xFF302010. Text that fails to parse gives opaque black, while "none" and the empty text
    // give 0.
    struct Case {
        const char* text;
        uint32_t colour;
        // The characters up to the end of the last whole term, counted on failure too: "red+0.5"
        // stops at 3, leaving out the plus and the amount.
        size_t used;
    } cases[] = {
        {"ncsblue+0.75black", 0xFF302200, 17},
        {"red+128blue", 0xFF81007F, 11},
        {"#f00", 0xFF0000FF, 4},
        {"#F00A", 0xAA0000FF, 5},
        {"#ff000080", 0x800000FF, 9},
        {"#102030", 0xFF302010, 7},
        {"red", 0xFF0000FF, 3},
        {"ncsblue", 0xFFBD8700, 7},
        {"grey", 0xFF808080, 4},
        {"red ", 0xFF000000, 3},        // nothing may stand between terms
        {"#12345", 0xFF000000, 0},      // five digits
        {"#123456789", 0xFF000000, 9},  // eight digits, then a ninth that starts no term
        {"red+0.5", 0xFF000000, 3},     // a dangling amount
        {"red+", 0xFF000000, 3},
        {"red+blue", 0xFF81007F, 8},   // mixed by 128, as red+128blue
        {"red+1blue", 0xFFFF0000, 9},  // 1 is a fraction: all blue
        {"red+1e999blue", 0xFFFF0000, 13},
        {"red+-5blue", 0xFF0000FF, 10},  // clamped to 0: all red
        {"Red", 0xFF000000, 0},          // names are lower case
        {"reddish", 0xFF000000, 0},
        {"none", 0, 4},
        {"", 0, 0},
        {"#", 0xFF000000, 0},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_EQ(Parsed(c.text, &used), c.colour) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_EQ(uint32_t(TColor(String("nonsense"))), 0xFF000000u);
    EXPECT_EQ(uint32_t(TColor()), 0xFF000000u);
}

TEST(Color, Arithmetic) {
    TColor c(0x80402010);
    c.Mix(0x00000000, 0);
    EXPECT_EQ(uint32_t(c), 0x80402010u);
    // From 255 up the other colour replaces this one exactly. The formula below would not do that
    // at 255: alpha 0x80 towards 0x11 would end at 0x12.
    c.Mix(0x11223344, 255);
    EXPECT_EQ(uint32_t(c), 0x11223344u);
    c.Mix(0xFFFFFFFF, 1000);
    EXPECT_EQ(uint32_t(c), 0xFFFFFFFFu);
    c.Mix(0, -5);
    EXPECT_EQ(uint32_t(c), 0xFFFFFFFFu);
    // Each channel: c + (((o - c) * amount + 255) >> 8), the shift rounding down.
    c = 0x00FF0010;
    c.Mix(0x10000000, 128);
    EXPECT_EQ(uint32_t(c), 0x08800008u);  // 0x10 -> 0: 16 + ((-16 * 128 + 255) >> 8) = 8

    TColor blended(0x80000000);
    // The blend colour's alpha is the weight, so 0 changes nothing.
    blended.Blend(0x00FFFFFF);  // a transparent blend colour
    EXPECT_EQ(uint32_t(blended), 0x80000000u);
    TColor clear(0x00102030);
    clear.Blend(0xFFFFFFFF);  // a transparent colour
    EXPECT_EQ(uint32_t(clear), 0x00102030u);
    blended.Blend(0x800000FF);  // half red, alpha kept
    EXPECT_EQ(uint32_t(blended), 0x80000080u);

    TColor s(0xFF112233);
    // Only alpha changes here; the colour channels wait for Premultiply.
    s.ScaleAlpha(128);
    EXPECT_EQ(uint32_t(s), 0x80112233u);
    s.Premultiply();
    // Rounded to nearest: 0x11 * 128 / 255 is 8.53 and becomes 9, 0x33 gives 25.6 and becomes
    // 0x1A.
    EXPECT_EQ(uint32_t(s), 0x8009111Au);
    TColor opaque(0xFF112233);
    opaque.Premultiply();
    EXPECT_EQ(uint32_t(opaque), 0xFF112233u);
}

// Every name of the table drawn by rsvg-convert as the fill of a rectangle.
TEST(Color, NamesAgainstRsvg) {
    ASSERT_EQ(std::system("command -v rsvg-convert >/dev/null && command -v convert >/dev/null"), 0)
        << "rsvg-convert and convert (scripts/install-deps.sh installs them)";
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='151' height='1'>";
    size_t css = 0;
    for (const TColorName& entry : kColorNames) {
        // The ncs names are not SVG colours, so rsvg-convert has nothing to compare them with. The
        // reading loop below must skip the same entries, or each later name would be checked
        // against a neighbour's pixel.
        if (std::string(entry.name).rfind("ncs", 0) == 0) continue;
        svg += "<rect x='" + std::to_string(css++) + "' y='0' width='1' height='1' fill='" + entry.name + "'/>";
    }
    svg += "</svg>";
    EXPECT_EQ(css, 147u);
    // The process id keeps the files of test runs going on at the same time apart.
    const std::string base = testing::TempDir() + "orvalis-colours-" + std::to_string(getpid());
    FILE* f = std::fopen((base + ".svg").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(svg.c_str(), f);
    std::fclose(f);
    // The RGBA output is raw bytes without a header, so the pixel of name k starts at byte 4 * k.
    const std::string command = "rsvg-convert '" + base + ".svg' -o '" + base + ".png' && convert '" + base +
                                ".png' -depth 8 RGBA:'" + base + ".rgba'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    f = std::fopen((base + ".rgba").c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char pixels[151 * 4] = {};
    const size_t n = std::fread(pixels, 1, sizeof pixels, f);
    std::fclose(f);
    ASSERT_GE(n, css * 4);
    size_t i = 0;
    for (const TColorName& entry : kColorNames) {
        if (std::string(entry.name).rfind("ncs", 0) == 0) continue;
        const unsigned char* p = pixels + 4 * i++;
        // Red goes in the lowest byte to match the table's layout. Alpha is cast before its shift
        // because 255 << 24 does not fit a signed int.
        const uint32_t drawn = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        EXPECT_EQ(drawn, entry.color) << entry.name;
        EXPECT_EQ(Parsed(entry.name), entry.color) << entry.name;
    }
    // Opaque black is what an unknown name parses to, so any other colour shows that the name was
    // found.
    for (const char* name : {"ncsblue", "ncsgreen", "ncsred", "ncsyellow"}) EXPECT_NE(Parsed(name), 0xFF000000u);
}

TEST(Color, BlendStyleFind) {
    TBlendStyleSet set;
    EXPECT_EQ(set.Find(String("road")), nullptr);
    // One entry lists several patterns, split at commas or spaces. A trailing slash covers both
    // the bare name and what lies below it, so "road/" takes "road" and "road/minor" but not
    // "roadside", which falls through to "road*".
    set.push_back({String("water, road/"), 1});
    set.push_back({String("rail road*"), 2});
    set.push_back({String("  ,b?ilding  "), 3});
    EXPECT_EQ(set.Find(String("road"))->fill, 1u);  // two match: the first
    EXPECT_EQ(set.Find(String("road/minor"))->fill, 1u);
    EXPECT_EQ(set.Find(String("roadside"))->fill, 2u);
    EXPECT_EQ(set.Find(String("building"))->fill, 3u);
    EXPECT_EQ(set.Find(String("water"))->fill, 1u);
    EXPECT_EQ(set.Find(String("wate")), nullptr);
    // An empty name finds nothing, even though the third entry has only blanks before its comma.
    EXPECT_EQ(set.Find(String("")), nullptr);
}
