// Legends drawn through a test framework over a map with DejaVu Sans: the panel's size from
// its rows, the samples where the style puts them, texts measured against FreeType, the
// scale bar measured against GeodSolve, background, border and blend colours, and the rows
// that take no room.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/text/FontTestSupport.h"
#include "../../support/ExternalTool.h"
#include "../FreeTypeAdvance.h"
#include "MapLegendFramework.h"
#include "base/OutputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "engine/legend/Legend.h"
#include "geometry/ClipRegion.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/MapStyle.h"
#include "style/MapDrawParam.h"
#include "graphics/Bitmap.h"
#include "graphics/BlendStyle.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"

namespace {

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::LegendFrameworkSettings;

// Roads are red lines 4 px wide, parks green areas, places red squares of 6 px; nothing
// else is drawn.
const char kSheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet>
  <layer name="road"><line width="4" fill="#ff0000"/></layer>
  <layer name="park"><shape fill="#00ff00"/></layer>
  <layer name="place"><icon width="6" height="6"><svg xmlns="http://www.w3.org/2000/svg" width="6" height="6"><rect width="6" height="6" fill="#ff0000"/></svg></icon></layer>
</OrvalisStyleSheet>)";

constexpr uint32_t kRed = 0xFF0000FF;
[[maybe_unused]] constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
[[maybe_unused]] constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// The straight colour of a pixel (stored premultiplied as alpha, blue, green, red).
TColor PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.Row(uint32_t(y)) + size_t(x) * 4;
    const uint32_t a = p[0];
    if (a == 0) return 0;
    auto straight = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (straight(p[1]) << 16) | (straight(p[2]) << 8) | straight(p[3]);
}

// Whether two colours agree within the tolerance in every channel.
bool Near(TColor a, TColor b, int32_t tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int32_t((a.Value() >> shift) & 0xFF) - int32_t((b.Value() >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// How many pixels of a rectangle have the colour.
[[maybe_unused]] int32_t CountColor(const Bitmap& bitmap, TColor color, Rect r = Rect(0, 0, INT32_MAX, INT32_MAX)) {
    int32_t n = 0;
    r.maxX = std::min<int32_t>(r.maxX, int32_t(bitmap.Width()));
    r.maxY = std::min<int32_t>(r.maxY, int32_t(bitmap.Height()));
    for (int32_t y = r.minY; y < r.maxY; ++y)
        for (int32_t x = r.minX; x < r.maxX; ++x) n += Near(PixelAt(bitmap, x, y), color);
    return n;
}

void DumpIfAsked(const Bitmap& bitmap, const std::string& name) {
    if (!std::getenv("ORVALIS_LEGEND_PNG")) return;
    MemoryOutputStream out;
    uint32_t result = 0;
    bitmap.WritePng(result, out, false);
    std::ofstream("/tmp/legend-" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.Data()), std::streamsize(out.Bytes().size()));
}

struct LegendFixture : testing::Test {
    LegendFixture() : framework(Settings()), legend(framework) {
        legend.SetTextColor(kBlue);
        legend.SetDiagramColor(kRed);
    }
    static LegendFrameworkSettings Settings() {
        LegendFrameworkSettings settings;
        settings.styleSheet = kSheet;
        return settings;
    }
    CMapLegendFramework& Private() { return dynamic_cast<CMapLegendFramework&>(legend.Framework()); }
    std::unique_ptr<Bitmap> Draw(double width, double scale = 25000, const TBlendStyleSet* blend = nullptr) {
        return legend.CreateBitmap(width, "px", scale, scale, blend);
    }

    CMapLegendFramework framework;
    Legend legend;
};


// At 96 dots per inch: margin 11, minimum line height 19, font 9 px.
constexpr int32_t kMargin = 11;
constexpr int32_t kLine = 19;

// The box of the pixels that satisfy the test; empty (min above max) when none does.
template <class Test>
Rect Find(const Bitmap& bitmap, Test test, Rect within = Rect(0, 0, INT32_MAX, INT32_MAX)) {
    Rect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    within.maxX = std::min<int32_t>(within.maxX, int32_t(bitmap.Width()));
    within.maxY = std::min<int32_t>(within.maxY, int32_t(bitmap.Height()));
    for (int32_t y = within.minY; y < within.maxY; ++y)
        for (int32_t x = within.minX; x < within.maxX; ++x)
            if (test(PixelAt(bitmap, x, y)))
                box = Rect(std::min(box.minX, x), std::min(box.minY, y), std::max(box.maxX, x + 1),
                           std::max(box.maxY, y + 1));
    return box;
}

// Text is blue over white: anti-aliased pixels keep their blue and lose red and green.
bool IsText(TColor c) { return c.Alpha() > 0 && int32_t(c.Blue()) - int32_t(c.Red()) > 60; }
bool IsRed(TColor c) { return Near(c, kRed, 8); }

// A scale bar found in the pixels: its bottom line and the ticks above it.
struct FoundBar {
    int32_t y = 0, left = 0, length = 0, ticks = 0;
};

// Bars are red rows longer than 10 pixels; their ticks are the red runs two rows above.
std::vector<FoundBar> FindBars(const Bitmap& bitmap) {
    std::vector<FoundBar> bars;
    const int32_t w = int32_t(bitmap.Width());
    for (int32_t y = 2; y < int32_t(bitmap.Height()); ++y) {
        int32_t run = 0, left = 0;
        for (int32_t x = 0; x <= w; ++x) {
            if (x < w && IsRed(PixelAt(bitmap, x, y))) {
                if (run++ == 0) left = x;
                continue;
            }
            if (run > 10) {
                FoundBar bar{y, left, run, 0};
                bool inTick = false;
                for (int32_t tx = left - 1; tx <= left + run; ++tx) {
                    const bool red = IsRed(PixelAt(bitmap, tx, y - 2));
                    bar.ticks += red && !inTick;
                    inTick = red;
                }
                bars.push_back(bar);
            }
            run = 0;
        }
    }
    return bars;
}

TEST_F(LegendFixture, ScaleOnlyLegendIsTwoCentimetresWide) {
    legend.AddScaleLine(true);
    auto bitmap = Draw(0);
    ASSERT_TRUE(bitmap);
    // round(0.02 m x 3779.5 px/m) = 76, the scale row's minimum height 3 x 9 = 27.
    EXPECT_EQ(bitmap->Width(), 76u + 2 * kMargin);
    EXPECT_EQ(bitmap->Height(), 27u + 2 * kMargin);
    const std::vector<FoundBar> bars = FindBars(*bitmap);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_GE(bars[0].left, kMargin);
    EXPECT_LE(bars[0].left + bars[0].length, 76 + kMargin);
    EXPECT_GE(bars[0].ticks, 2);
}

TEST_F(LegendFixture, SamplesStandInTheirColumnAsTheStyleDrawsThem) {
    legend.AddMapObjectLine(1, String("road"), FeatureInfo::DefaultValue, String(""), String("Road"));
    legend.AddMapObjectLine(2, String("park"), FeatureInfo::DefaultValue, String(""), String("Park"));
    legend.AddMapObjectLine(0, String("place"), FeatureInfo::DefaultValue, String(""), String("Place"));
    const int32_t h = 40;
    auto bitmap = Draw(h);
    ASSERT_TRUE(bitmap);
    DumpIfAsked(*bitmap, "samples");

    // The texts set the extra width: the widest text plus a margin, as FreeType measures it.
    double widest = 0;
    for (const char16_t* text : {u"Road", u"Park", u"Place"})
        widest = std::max(widest, OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, text, 9));
    const int32_t extra = int32_t(bitmap->Width()) - h - 2 * kMargin;
    EXPECT_NEAR(extra, std::ceil(widest) + kMargin, 1);
    EXPECT_EQ(bitmap->Height(), 3u * kLine + 2 * kMargin);
    const int32_t x0 = extra + kMargin;  // the sample column

    // The road: a red line 4 px wide through the middle of its row (y = 11 + 9), across the
    // whole column and no further.
    for (int32_t x = x0; x < x0 + h; x += 3) {
        for (int32_t y = 18; y < 22; ++y) EXPECT_TRUE(IsRed(PixelAt(*bitmap, x, y))) << x << "," << y;
        EXPECT_FALSE(IsRed(PixelAt(*bitmap, x, 16))) << x;
        EXPECT_FALSE(IsRed(PixelAt(*bitmap, x, 23))) << x;
    }
    EXPECT_FALSE(IsRed(PixelAt(*bitmap, x0 - 1, 20)));
    EXPECT_FALSE(IsRed(PixelAt(*bitmap, x0 + h, 20)));

    // The park: a rectangle centred on (h / 2, 19 + 9) of the column, h / 3 wide to each
    // side and 9.5 - 1 high to each side.
    const Rect park = Find(*bitmap, [](TColor c) { return Near(c, kGreen, 8); });
    EXPECT_NEAR(park.minX, x0 + 20 - 40 / 3.0, 1);
    EXPECT_NEAR(park.maxX, x0 + 20 + 40 / 3.0, 1);
    EXPECT_NEAR(park.minY, kMargin + 28 - 8.5, 1);
    EXPECT_NEAR(park.maxY, kMargin + 28 + 8.5, 1);

    // The place: its square centred on ((h / 2) / 2 + m, 38 + 9 + round(4 x 4 / 3)) of the
    // column.
    const Rect place = Find(*bitmap, IsRed, Rect(x0, 2 * kLine + kMargin, x0 + h, 3 * kLine + kMargin));
    EXPECT_NEAR((place.minX + place.maxX) / 2.0, x0 + 10 + kMargin, 1);
    EXPECT_NEAR((place.minY + place.maxY) / 2.0, kMargin + 38 + 9 + 5, 1);
    EXPECT_NEAR(place.maxX - place.minX, 6, 1);

    // Each text stands on the left, in its own row.
    for (int32_t row = 0; row < 3; ++row) {
        const Rect text = Find(*bitmap, IsText, Rect(0, kMargin + row * kLine, x0, kMargin + (row + 1) * kLine));
        EXPECT_NEAR(text.minX, kMargin, 1) << row;
        EXPECT_LT(text.maxX, x0) << row;
    }
    EXPECT_TRUE(Find(*bitmap, IsText, Rect(x0, 0, x0 + h, int32_t(bitmap->Height()))).minX == INT32_MAX);
}

TEST_F(LegendFixture, RotatedPolygonSampleIsASquareTurnedAboutItsCentre) {
    legend.SetPolygonRotation(45);
    legend.AddMapObjectLine(2, String("park"), FeatureInfo::DefaultValue, String(""), String(""));
    auto bitmap = Draw(60);
    ASSERT_TRUE(bitmap);
    // A square of half side 8.5 / (sin 45 + cos 45) turned by 45 degrees: a diamond reaching
    // 8.5 px from its centre (30, 9) of the column along both axes. A sample row without
    // text widens the panel by a margin, so the column starts two margins in.
    const int32_t cx = 2 * kMargin + 30, cy = kMargin + 9;
    const Rect park = Find(*bitmap, [](TColor c) { return c.Green() > 128 && c.Red() < 100; });
    EXPECT_NEAR(park.minX, cx - 8.5, 1);
    EXPECT_NEAR(park.maxX, cx + 8.5, 1);
    EXPECT_NEAR(park.minY, cy - 8.5, 1);
    EXPECT_NEAR(park.maxY, cy + 8.5, 1);
    EXPECT_TRUE(Near(PixelAt(*bitmap, cx, cy), kGreen));
    EXPECT_FALSE(Near(PixelAt(*bitmap, cx + 6, cy + 6), kGreen, 8));
    EXPECT_FALSE(Near(PixelAt(*bitmap, cx - 6, cy - 6), kGreen, 8));
}

// The corners of the polygon samples the private framework holds, in its display pixels.
std::vector<PointFP> SampleCorners(CMapLegendFramework& framework) {
    TFindParam param;
    param.layers = String("park");
    std::vector<PointFP> corners;
    for (const auto& object : framework.Map().Find(param)) {
        const ContourView contour = object->Contour(0);
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            double x = contour.Point(i).x, y = contour.Point(i).y;
            framework.Map().ConvertPoint(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
            corners.emplace_back(x, y);
        }
    }
    return corners;
}

// The polygon sample is centred on the column's width halved in whole pixels (an odd width
// rounds the centre down), on the row's half minimum height; turned or not.
TEST_F(LegendFixture, PolygonSampleCentredOnTheHalvedColumnWidth) {
    struct Case {
        int32_t h;
        double degrees;
        double centreX;
    };
    for (const Case& c : {Case{31, 0, 15}, Case{31, 30, 15}, Case{40, 0, 20}, Case{7, 45, 3}}) {
        SCOPED_TRACE(testing::Message() << c.h << " px, " << c.degrees << " degrees");
        Legend polygon(framework);
        polygon.SetPolygonRotation(c.degrees);
        polygon.AddMapObjectLine(2, String("park"), FeatureInfo::DefaultValue, String(""), String(""));
        ASSERT_TRUE(polygon.CreateBitmap(c.h, "px", 25000, 25000, nullptr));
        const std::vector<PointFP> corners = SampleCorners(dynamic_cast<CMapLegendFramework&>(polygon.Framework()));
        ASSERT_EQ(corners.size(), 4u);
        PointFP centre(0, 0);
        for (const PointFP& corner : corners) centre = PointFP(centre.x + corner.x / 4, centre.y + corner.y / 4);
        EXPECT_NEAR(centre.x, c.centreX, 0.01);
        EXPECT_NEAR(centre.y, kLine / 2, 0.01);
        if (c.degrees == 0) {
            // Half-width h / 3 either side, half-height 19 x 0.5 - round(4 / 3).
            EXPECT_NEAR(corners[1].x - corners[0].x, 2 * c.h / 3.0, 0.01);
            EXPECT_NEAR(corners[0].y - corners[3].y, 2 * (kLine * 0.5 - 1), 0.01);
        }
    }
}

TEST_F(LegendFixture, TextPlacedByAlignment) {
    struct Case {
        int32_t alignment;
        double left;  // where the text box starts, from the panel's width and the text's
    };
    const double advance = OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, u"Some text", 9);
    const int32_t tw = int32_t(std::ceil(advance));
    const int32_t width = 76 + 2 * kMargin;  // widened by a scale row
    for (const Case& c : {Case{3, kMargin}, Case{1, kMargin}, Case{4, double(width - kMargin - tw)},
                          Case{0, double(kMargin + (width - 2 * kMargin - tw) / 2)}}) {
        SCOPED_TRACE(c.alignment);
        legend.Clear();
        legend.SetAlignment(c.alignment);
        legend.AddTextLine(String("Some text"));
        legend.AddScaleLine(true);
        auto bitmap = Draw(0);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->Width(), uint32_t(width));
        const Rect text = Find(*bitmap, IsText, Rect(0, 0, width, kMargin + kLine));
        EXPECT_NEAR(text.minX, c.left, 1.5);
        EXPECT_NEAR(text.maxX, c.left + advance, 1.5);
        // Centred in its row: the ink of capitals and x-height letters about the middle.
        EXPECT_NEAR((text.minY + text.maxY) / 2.0, kMargin + kLine / 2.0, 2);
    }
}

TEST_F(LegendFixture, TextsWrapAtTheTextWidthOfAtLeastAHundredPixels) {
    const char kText[] = "one two three four five six seven eight nine ten eleven twelve";
    const double advance = OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans,
                                                        u"one two three four five six seven eight nine ten eleven twelve", 9);
    ASSERT_GT(advance, 260);
    struct Case {
        double textWidth;
        int32_t limit;  // the widest the text may be
    };
    for (const Case& c : {Case{0, 0}, Case{50, 100}, Case{100, 100}, Case{150, 150}}) {
        SCOPED_TRACE(c.textWidth);
        legend.Clear();
        legend.SetWidth(c.textWidth, "px");
        legend.AddTextLine(String(kText));
        auto bitmap = Draw(0);
        ASSERT_TRUE(bitmap);
        const int32_t tw = int32_t(bitmap->Width()) - 2 * kMargin;
        const int32_t height = int32_t(bitmap->Height()) - 2 * kMargin;
        if (c.limit == 0) {
            EXPECT_NEAR(tw, std::ceil(advance), 1);
            EXPECT_EQ(height, kLine);
        } else {
            // Lines of 9 px with gaps of 9 / 6 = 1 px, as many as the width needs.
            EXPECT_LE(tw, c.limit);
            EXPECT_GT(tw, c.limit * 2 / 3);
            const int32_t lines = (height + 1) / 10;
            EXPECT_EQ(lines * 10 - 1, height);
            EXPECT_GE(lines, int32_t(std::ceil(advance / c.limit)));
        }
    }
}

TEST_F(LegendFixture, RowsThatShowNothingTakeNoRoom) {
    legend.AddTextLine(String("Key"));
    auto shown = Draw(30);
    ASSERT_TRUE(shown);
    // A layer the style does not draw, and a turn row without text outside state 2.
    legend.AddMapObjectLine(1, String("nothing"), FeatureInfo::DefaultValue, String(""), String("Nothing at all"));
    legend.AddTurnLine(true, true);
    auto same = Draw(30);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->Width(), shown->Width());
    EXPECT_EQ(same->Height(), shown->Height());
    for (const LegendLine& row : legend.Lines()) EXPECT_EQ(row.visible, row.kind == -1 && !row.turnInstructions);

    // With only such rows there is nothing to show.
    legend.Clear();
    legend.AddMapObjectLine(2, String("nothing"), FeatureInfo::DefaultValue, String(""), String("Nothing"));
    legend.AddTurnLine(true, true);
    auto empty = Draw(30);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Width(), 0u);
    EXPECT_EQ(empty->Height(), 0u);
}

TEST_F(LegendFixture, TurnRowShowsItsArrowInStateTwo) {
    legend.SetInstructions(String("Turn left"));
    legend.AddTurnLine(true, true);
    auto plain = Draw(0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Height(), uint32_t(kLine + 2 * kMargin));
    EXPECT_EQ(Find(*plain, IsRed).minX, INT32_MAX);

    TNavigatorTurn turn;
    turn.turn.angle = -90;
    legend.OnTurn(turn, nullptr, nullptr, 250, 30);
    legend.OnNavigationState(2);
    auto turning = Draw(0);
    ASSERT_TRUE(turning);
    DumpIfAsked(*turning, "turn");
    // The arrow of max(round(21 x 4 / 3), 3 x 9) = 28 px, drawn by the navigation state; the
    // text moves right by the margin and its width.
    const ThreadSafeNavigationState::Contents state = legend.NavigationState()->Copy();
    const Bitmap arrow = TNavigationState::CreateTurnBitmap(state.navigation.first, Private().Engine(),
                                                            state.navigation.profile, 28, kRed);
    const int32_t indent = kMargin + int32_t(arrow.Width());
    EXPECT_EQ(turning->Width(), plain->Width() + uint32_t(indent));
    const int32_t rowHeight = std::max<int32_t>(kLine, int32_t(arrow.Height()));
    EXPECT_EQ(turning->Height(), uint32_t(rowHeight + 2 * kMargin));
    const Rect drawn = Find(*turning, [](TColor c) { return c.Alpha() == 255 && c.Red() > 128 && c.Blue() < 100; });
    EXPECT_GE(drawn.minX, kMargin);
    EXPECT_LE(drawn.maxX, kMargin + int32_t(arrow.Width()));
    EXPECT_NEAR((drawn.minY + drawn.maxY) / 2.0, kMargin + rowHeight / 2.0, 2);
    const Rect text = Find(*turning, IsText);
    EXPECT_NEAR(text.minX, kMargin + indent, 1);
}

TEST_F(LegendFixture, BackgroundPlainOrRoundedWithItsBorderInside) {
    legend.SetBackgroundColor(kWhite);
    legend.AddTextLine(String("Key"));
    // Corners of radius 5 px by default, then none.
    auto defaults = Draw(30);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(PixelAt(*defaults, 0, 0).Alpha(), 0u);
    EXPECT_TRUE(Near(PixelAt(*defaults, 5, 5), kWhite, 0));
    legend.SetBorder(kBlack, 0, 0, "px");
    auto plain = Draw(30);
    ASSERT_TRUE(plain);
    const int32_t w = int32_t(plain->Width()), h = int32_t(plain->Height());
    for (Point corner : {Point(0, 0), Point(w - 1, 0), Point(0, h - 1), Point(w - 1, h - 1)})
        EXPECT_TRUE(Near(PixelAt(*plain, corner.x, corner.y), kWhite, 0)) << corner.x << "," << corner.y;

    // A border of 2 px inside the panel and corners of radius 6 px, which leave the
    // corner pixels empty.
    legend.SetBorder(kBlack, 2, 6, "px");
    auto rounded = Draw(30);
    ASSERT_TRUE(rounded);
    ASSERT_EQ(int32_t(rounded->Width()), w);
    ASSERT_EQ(int32_t(rounded->Height()), h);
    for (Point corner : {Point(0, 0), Point(w - 1, 0), Point(0, h - 1), Point(w - 1, h - 1)})
        EXPECT_EQ(PixelAt(*rounded, corner.x, corner.y).Alpha(), 0u) << corner.x << "," << corner.y;
    for (Point edge : {Point(w / 2, 0), Point(w / 2, 1), Point(w / 2, h - 1), Point(w / 2, h - 2), Point(0, h / 2),
                       Point(1, h / 2), Point(w - 1, h / 2), Point(w - 2, h / 2)})
        EXPECT_TRUE(Near(PixelAt(*rounded, edge.x, edge.y), kBlack)) << edge.x << "," << edge.y;
    for (Point inside : {Point(w / 2, 2), Point(2, h / 2), Point(w - 3, h / 2), Point(w / 2, h - 3)})
        EXPECT_TRUE(Near(PixelAt(*rounded, inside.x, inside.y), kWhite)) << inside.x << "," << inside.y;
}

TEST_F(LegendFixture, LegendBlendEntryColoursEachDrawingOnce) {
    legend.SetBackgroundColor(kWhite);
    legend.SetBorder(kBlack, 0, 0, "px");
    legend.AddTextLine(String("Key"));
    TBlendStyleSet blend(2);
    blend[0].layers = String("water");
    blend[0].fill = 0xFF000000;
    blend[1].layers = String("[legend]");
    blend[1].fill = 0x80000000;   // half-way to black
    blend[1].text = 0xFF00FF00;   // texts turn green
    TColor expected = kWhite;
    expected.Blend(0x80000000);
    ASSERT_LT(expected.Red(), 0xA0u);
    for (int drawing = 0; drawing < 2; ++drawing) {
        auto bitmap = Draw(30, 25000, &blend);
        ASSERT_TRUE(bitmap);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 0, 0), expected)) << drawing;
        EXPECT_EQ(Find(*bitmap, IsText).minX, INT32_MAX) << drawing;
        EXPECT_NE(Find(*bitmap, [](TColor c) { return c.Green() > c.Red() + 60; }).minX, INT32_MAX) << drawing;
    }
    EXPECT_EQ(legend.BackgroundColor(), TColor(kWhite));
    EXPECT_EQ(legend.Lines()[0].textColor, TColor(kBlue));
    // Without the entry the colours are the legend's own.
    blend.pop_back();
    auto own = Draw(30, 25000, &blend);
    ASSERT_TRUE(own);
    EXPECT_TRUE(Near(PixelAt(*own, 0, 0), kWhite, 0));
    EXPECT_NE(Find(*own, IsText).minX, INT32_MAX);
}

// The display points of the private map's top row in degrees, and GeodSolve's length of
// the geodesic between them.
double GeodSolveLength(CMap& map, double x1, double x2) {
    double lon1 = x1, lat1 = 0, lon2 = x2, lat2 = 0;
    map.ConvertPoint(lon1, lat1, CoordinateType::DisplayPixels, CoordinateType::Degrees);
    map.ConvertPoint(lon2, lat2, CoordinateType::DisplayPixels, CoordinateType::Degrees);
    const auto out = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool(
        {"GeodSolve", "-i", "-p", "9"}, fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", lat1, lon1, lat2, lon2)));
    return out.at(0).at(2);
}

TEST_F(LegendFixture, ScaleBarMeasuresTheGroundAsGeodSolve) {
    // At 60 degrees north a pixel of the map at 1:100000 covers 13.2 m on the map and half
    // that on the ground.
    Private().Map().SetViewCenter({15, 60}, CoordinateType::Degrees, {0, 0}, false);
    legend.AddScaleLine(true);
    legend.AddScaleLine(false);
    auto bitmap = Draw(300, 100000);
    ASSERT_TRUE(bitmap);
    DumpIfAsked(*bitmap, "scale");
    const std::vector<FoundBar> bars = FindBars(*bitmap);
    ASSERT_EQ(bars.size(), 2u);
    CMap& map = Private().Map();
    double centreLon = map.Width() / 2.0, centreLat = map.Height() / 2.0;
    map.ConvertPoint(centreLon, centreLat, CoordinateType::DisplayPixels, CoordinateType::Degrees);
    ASSERT_NEAR(centreLat, 60, 0.1);
    const double metresPerPixel = GeodSolveLength(map, 0, 100) / 100;
    ASSERT_NEAR(metresPerPixel, 100000 * 0.0254 / 96 / 2, 0.2);
    // Metres and miles (or yards) in steps of a power of ten; the bar ends within a pixel of
    // the round length.
    const double units[2][2] = {{1, 1}, {1609.344 / 1000, 0.9144}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "metric" : "imperial");
        const FoundBar& bar = bars[i];
        const int32_t n = bar.ticks - 1;
        ASSERT_GE(n, 1);
        EXPECT_TRUE(n <= 4 || n % 2 == 0) << n;
        EXPECT_LE(bar.left + bar.length, int32_t(bitmap->Width()) - kMargin);
        const double ground = GeodSolveLength(map, 0, bar.length - 1);
        bool round = false;
        for (double unit : units[i])
            for (double step = 1; step <= 1e7; step *= 10)
                round = round || std::abs(n * step * unit - ground) <= 1.5 * metresPerPixel;
        EXPECT_TRUE(round) << ground << " m in " << n << " steps";
    }
}

TEST_F(LegendFixture, ScaleBarOfUnderHalfAUnitIsLeftOut) {
    // At 1:100, far north and with labels of 96 px, the length left beside the "0" label
    // measures under half a metre.
    Private().Map().SetViewCenter({0, 85}, CoordinateType::Degrees, {0, 0}, false);
    legend.SetFontSize(72, "pt");
    legend.AddScaleLine(true);
    auto bitmap = Draw(0, 100);
    ASSERT_TRUE(bitmap);
    const int32_t z = int32_t(std::ceil(OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, u"0", 96) / 2));
    ASSERT_LT(Private().DistanceInMeters(0, 0, 76 - z, 0, CoordinateType::DisplayPixels), 0.5);
    EXPECT_EQ(bitmap->Width(), 76u + 2 * kMargin);
    EXPECT_EQ(bitmap->Height(), 3u * 96 + 2 * kMargin);
    EXPECT_TRUE(FindBars(*bitmap).empty());
    EXPECT_EQ(Find(*bitmap, IsText).minX, INT32_MAX);
}

TEST_F(LegendFixture, FailuresGiveAnEmptyBitmap) {
    std::unique_ptr<Bitmap> none = Draw(20);
    ASSERT_TRUE(none);  // no rows
    EXPECT_EQ(none->Width(), 0u);
    legend.AddTextLine(String("Key"));
    // A negative or unmeasurable width, and a panel too wide for a bitmap.
    for (double width : {-1.0, std::nan(""), 1e6}) {
        std::unique_ptr<Bitmap> bitmap = Draw(width);
        ASSERT_TRUE(bitmap) << width;
        EXPECT_EQ(bitmap->Width(), 0u) << width;
        EXPECT_EQ(bitmap->Height(), 0u) << width;
    }
    // When the private framework cannot draw its map there is no bitmap at all.
    LegendFrameworkSettings failing = Settings();
    failing.failDrawWith = 7;
    CMapLegendFramework failingFramework(failing);
    Legend failingLegend(failingFramework);
    failingLegend.AddTextLine(String("Key"));
    EXPECT_EQ(failingLegend.CreateBitmap(20, "px", 25000, 25000, nullptr), nullptr);
    // The legend still draws afterwards.
    std::unique_ptr<Bitmap> bitmap = Draw(20);
    ASSERT_TRUE(bitmap);
    EXPECT_GT(bitmap->Width(), 20u);
}

}  // namespace
