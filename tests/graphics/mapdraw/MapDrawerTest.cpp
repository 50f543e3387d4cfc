// The object pass: the order of levels and layer groups, attribute colours, flat and raised
// areas, tunnel casings; fills and strokes against rsvg-convert's drawing of the same SVG.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "../ColorContextFixture.h"
#include "ExternalTool.h"
#include "MapDrawFixture.h"
#include "RsvgReference.h"
#include "base/OutputStream.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::ColorContext;
using OrvalisTest::SetRoad;
using OrvalisTest::TDrawTestMap;

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kBlue = 0xFFFF0000;

// Bytes of an opaque colour in the context's order (alpha, blue, green, red).
Bytes Opaque(uint32_t c) { return {0xFF, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }

uint32_t AtLevel(int32_t level) { return FeatureInfo::DefaultValue | (uint32_t(level & 15) << 2); }

}  // namespace

TEST(MapDrawer, CasingsOfAGroupBeforeAnyCentreAndLevelsInOrder) {
    // A road across (y = 32) in layer a, one down (x = 32) in layer b. The pixel (26, 32) lies
    // on a's centre inside b's casing: white when both casings go first, black when b's
    // casing is drawn after a's centre.
    struct Case {
        int32_t groupA, groupB, levelA, levelB;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, kWhite},  // one group
        {1, 2, 0, 0, kBlack},  // two groups: a complete, then b
        {0, 0, 0, 1, kBlack},  // one group, but level 0 is drawn completely first
        {0, 0, 1, 0, kWhite},  // b at level 0 is drawn before a at level 1
    };
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        SetRoad(map.AddLayer(u"a", c.groupA));
        SetRoad(map.AddLayer(u"b", c.groupB));
        map.Add(MapObjectType::Line, u"a", {{0, 32}, {64, 32}}, u"", AtLevel(c.levelA));
        map.Add(MapObjectType::Line, u"b", {{32, 0}, {32, 64}}, u"", AtLevel(c.levelB));
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        EXPECT_EQ(target.At(27, 32), Opaque(c.expected)) << c.groupA << c.groupB << c.levelA << c.levelB;
        EXPECT_EQ(target.At(10, 32), Opaque(kWhite));
        EXPECT_EQ(target.At(10, 28), Opaque(kBlack));
    }
}

TEST(MapDrawer, AttributeColoursHoldForOneObject) {
    // Three lines of one style (blue centre, no casing) and three squares of one style
    // (blue fill, blue border): the middle object has "_color" (lines, fills) or
    // "_border_color"; the next one has the style's colour again.
    struct Case {
        std::u16string attribute;
        uint32_t expected;  // of the middle object; 0 for nothing drawn
    };
    const Case cases[] = {{u"_color=red", kRed}, {u"_color=none", 0}, {u"", kBlue}};
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        TObjectStyle& lines = map.AddLayer(u"lines", 1);
        lines.line.width = 4;
        lines.line.fill = TPaint{kBlue, nullptr};
        TObjectStyle& areas = map.AddLayer(u"areas", 2);
        areas.fill = TPaint{kBlue, nullptr};
        areas.border = TPaint{kBlue, nullptr};
        areas.borderWidth = 2;
        for (int32_t i = 0; i < 3; ++i) {
            const std::u16string attr = i == 1 ? c.attribute : u"";
            map.Add(MapObjectType::Line, u"lines", {{4, 8 + 10 * i}, {30, 8 + 10 * i}}, attr);
            map.Add(MapObjectType::Polygon, u"areas", {{40, 4 + 20 * i}, {56, 4 + 20 * i}, {56, 16 + 20 * i}, {40, 16 + 20 * i}},
                    attr);
        }
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        const Bytes middle = c.expected ? Opaque(c.expected) : Bytes{0, 0, 0, 0};
        EXPECT_EQ(target.At(16, 18), middle);
        EXPECT_EQ(target.At(16, 28), Opaque(kBlue));
        // The area fill of the middle square takes the attribute, its border the style's.
        EXPECT_EQ(target.At(48, 30), middle);
        EXPECT_EQ(target.At(40, 30), Opaque(kBlue));
        EXPECT_EQ(target.At(48, 50), Opaque(kBlue));
    }
}

TEST(MapDrawer, BorderColourAttributeOfAreas) {
    TDrawTestMap map(64, 64);
    TObjectStyle& areas = map.AddLayer(u"areas", 1);
    areas.fill = TPaint{kWhite, nullptr};
    areas.border = TPaint{kBlue, nullptr};
    areas.borderWidth = 4;
    map.Add(MapObjectType::Polygon, u"areas", {{8, 8}, {28, 8}, {28, 28}, {8, 28}}, u"_border_color=red");
    map.Add(MapObjectType::Polygon, u"areas", {{36, 36}, {56, 36}, {56, 56}, {36, 56}});
    ColorContext target(64, 64);
    map.Draw(target, nullptr);
    EXPECT_EQ(target.At(18, 8), Opaque(kRed));
    EXPECT_EQ(target.At(18, 18), Opaque(kWhite));
    EXPECT_EQ(target.At(46, 36), Opaque(kBlue));
}

TEST(MapDrawer, RaisedAreasOrFlat) {
    // A 20-pixel square with a height style. The view raises 1 m by 0.25 pixels upwards
    // (y down), at 1 pixel per metre. Flat drawings equal the plain fill.
    struct Case {
        const char16_t* heights;
        bool threeD;
        bool raised;
    };
    const Case cases[] = {
        {u"_t=10 m|_b=10 m", true, false},  // top = base
        {u"_t=20 m|_b=0 m", false, false},  // 3-D off
        {u"_t=1 m", true, false},           // wall under half a pixel
        {u"_t=40 m", true, true},
    };
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        map.heightVector = {0, 0.25, 0};
        map.lightVector = {0, 0.5, 0.8};
        TObjectStyle& s = map.AddLayer(u"houses", 1);
        s.fill = TPaint{0xFF404040, nullptr};
        s.height = true;
        map.Add(MapObjectType::Polygon, u"houses", {{20, 30}, {40, 30}, {40, 50}, {20, 50}}, c.heights);
        CMapDrawParam param;
        param.threeDimensional = c.threeD;
        ColorContext target(64, 64);
        map.Draw(target, &param);
        const Rect drawn = target.Drawn();
        if (!c.raised) {
            EXPECT_EQ(drawn, Rect(20, 30, 40, 50));
            EXPECT_EQ(target.At(30, 40), Opaque(0xFF404040));
            continue;
        }
        // Raised by 10 pixels: the roof (shade 255 x 0.8 of the way to white) at 20..30, the
        // south wall seen below it; the roof is drawn last, over the walls.
        EXPECT_EQ(drawn, Rect(20, 20, 40, 50));
        TColor roof = 0xFF404040;
        roof.Mix(0xFFFFFFFF, int32_t(255 * 0.8));
        EXPECT_EQ(target.At(30, 30), Opaque(roof));
        EXPECT_EQ(target.At(30, 21), Opaque(roof));
        // The south wall (edge from (40, 50) to (20, 50)) faces the light's y by half:
        // shade 255 x 20 x 0.5 / 20.
        TColor wall = 0xFF404040;
        wall.Mix(0xFFFFFFFF, 127);
        EXPECT_EQ(target.At(30, 45), Opaque(wall));
    }
}

TEST(MapDrawer, DashedTunnelOfSolidRoadHasNoCasing) {
    TDrawTestMap map(64, 64);
    TObjectStyle& s = map.AddLayer(u"roads", 1);
    SetRoad(s);
    s.tunnel.line.dashArray = std::make_shared<DashArray>(DashArray{8, 4});
    constexpr uint32_t tunnel = (FeatureInfo::DefaultValue & ~3u) | 2;
    map.Add(MapObjectType::Line, u"roads", {{0, 16}, {64, 16}}, u"", tunnel);
    map.Add(MapObjectType::Line, u"roads", {{0, 48}, {64, 48}});
    ColorContext target(64, 64);
    map.Draw(target, nullptr);
    for (int32_t x = 0; x < 64; ++x) EXPECT_NE(target.At(x, 12), Opaque(kBlack)) << x;
    EXPECT_EQ(target.At(2, 16), Opaque(kWhite));
    EXPECT_EQ(target.At(10, 16), (Bytes{0, 0, 0, 0}));  // a gap of the dashes
    EXPECT_EQ(target.At(10, 44), Opaque(kBlack));
}

TEST(MapDrawer, FillsAndStrokesAsRsvgConvert) {
    // Areas with borders, lines with casings, round and butt caps, dashes: the same shapes
    // as SVG, drawn by rsvg-convert, agree pixel by pixel within the anti-aliasing
    // tolerance (32 a channel outside the reference's 3 x 3 range, mean under 4) and within
    // a PSNR of 28 dB.
    constexpr int W = 96, H = 96;
    TDrawTestMap map(W, H);
    TObjectStyle& water = map.AddLayer(u"water", 1);
    water.fill = TPaint{0xFFE0A060, nullptr};
    water.border = TPaint{0xFF803000, nullptr};
    water.borderWidth = 3;
    TObjectStyle& road = map.AddLayer(u"road", 2);
    SetRoad(road);
    road.line.fill = TPaint{0xFF40C0FF, nullptr};
    TObjectStyle& path = map.AddLayer(u"path", 3);
    path.line.width = 3;
    path.line.fill = TPaint{0xFF0000C0, nullptr};
    path.line.dashArray = std::make_shared<DashArray>(DashArray{6, 4});
    map.Add(MapObjectType::Polygon, u"water", {{10, 10}, {60, 14}, {50, 50}, {14, 40}});
    map.Add(MapObjectType::Line, u"road", {{8, 80}, {40, 60}, {88, 76}});
    map.Add(MapObjectType::Line, u"path", {{70, 8}, {70, 50}, {90, 50}});
    ColorContext target(W, H);
    map.Draw(target, nullptr);

    const std::string svg = fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}">)"
        R"(<path d="M10 10L60 14L50 50L14 40Z" fill="#60a0e0" stroke="#003080" stroke-width="3" stroke-linejoin="round"/>)"
        R"(<path d="M8 80L40 60L88 76" fill="none" stroke="#000000" stroke-width="10" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M8 80L40 60L88 76" fill="none" stroke="#ffc040" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M70 8L70 50L90 50" fill="none" stroke="#c00000" stroke-width="3" stroke-dasharray="6 4" stroke-linecap="butt" stroke-linejoin="round"/>)"
        "</svg>",
        W, H);
    const auto reference = OrvalisTest::RenderWithRsvg(svg, W, H);
    ASSERT_FALSE(reference.empty()) << "rsvg-convert failed";
    const auto ours = OrvalisTest::PixelsOf(*target.Bitmap(), W, H);
    OrvalisTest::ComparePixels(ours, reference, W, H, 4.0);
    double squared = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int k = 0; k < 4; ++k) squared += std::pow(ours[i].c[k] - reference[i].c[k], 2);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (ours.size() * 4.0)));
    EXPECT_GT(psnr, 28.0);

    // Our drawing as a PNG, kept for review, which pngfix finds sound.
    MemoryOutputStream png;
    uint32_t result = 99;
    target.Bitmap()->WritePng(result, png, false);
    ASSERT_EQ(result, 0u);
    const std::string file = testing::TempDir() + "orvalis-map-objects-" + std::to_string(getpid()) + ".png";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.Bytes().data()), std::streamsize(png.Bytes().size()));
    EXPECT_EQ(std::system(("pngfix -q " + OrvalisTest::ShellQuote(file)).c_str()), 0) << "pngfix " << file;
}

TEST(MapDrawer, CrossingBridgesLeaveTouchingSidesOut) {
    // Bridges 10 pixels wide with red sides 7 pixels off their centres. Two crossing
    // bridges of one level: each side runs over the other's footprint and is left out
    // whole. A bridge one level up is tested against its own level only and keeps its
    // sides; so does the lower one, drawn before it. A single bridge has both sides.
    struct Case {
        int32_t levelAcross, levelDown;  // levelDown 99: no second bridge
        bool sidesAcross, sidesDown;
    };
    const Case cases[] = {{0, 0, false, false}, {0, 1, true, true}, {-1, -1, false, false}, {0, 99, true, false}};
    constexpr uint32_t bridge = (FeatureInfo::DefaultValue & ~3u) | 1;
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        TObjectStyle& s = map.AddLayer(u"roads", 1);
        SetRoad(s);
        s.bridge.width = 14;
        s.bridge.borderWidth = 2;
        s.bridge.border = TPaint{kRed, nullptr};
        map.Add(MapObjectType::Line, u"roads", {{0, 32}, {64, 32}}, u"", bridge | (uint32_t(c.levelAcross & 15) << 2));
        if (c.levelDown != 99)
            map.Add(MapObjectType::Line, u"roads", {{32, 0}, {32, 64}}, u"", bridge | (uint32_t(c.levelDown & 15) << 2));
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        EXPECT_EQ(target.At(10, 25) == Opaque(kRed), c.sidesAcross) << c.levelAcross << c.levelDown;
        EXPECT_EQ(target.At(10, 39) == Opaque(kRed), c.sidesAcross) << c.levelAcross << c.levelDown;
        EXPECT_EQ(target.At(25, 10) == Opaque(kRed), c.sidesDown) << c.levelAcross << c.levelDown;
        EXPECT_EQ(target.At(39, 54) == Opaque(kRed), c.sidesDown) << c.levelAcross << c.levelDown;
        EXPECT_EQ(target.At(10, 32), Opaque(kWhite));
    }
}

namespace {

// An icon that records the transforms it is drawn with.
class TRecordingIcon : public CIcon {
public:
    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-2, -2, 2, 2); }
    double MaxRadius() override { return 2; }
    double PathStartOffset() override { return 0; }
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) override {
        EXPECT_TRUE(param.allowOutside);
        EXPECT_FALSE(param.testLabels);
        transforms.push_back(transform);
        return 0;
    }
    std::vector<TAffineTransform> transforms;
};

}  // namespace

TEST(MapDrawer, PathEndSymbolsTurnAlongTheirSegments) {
    // Translations are 1/64 pixel; the end icon is mirrored before it is turned.
    struct Case {
        std::vector<Point> points;
        TAffineTransform start, end;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        // Coinciding first points: the start icon is not turned.
        {{{10, 10}, {10, 10}, {30, 10}}, {1, 0, 0, 1, 640, 640}, {-1, 0, 0, 1, 1920, 640}},
        {{{10, 10}, {10, 30}}, {0, 1, -1, 0, 640, 640}, {0, -1, -1, 0, 640, 1920}},
        {{{0, 0}, {20, 20}, {20, 0}}, {r, r, -r, r, 0, 0}, {0, 1, 1, 0, 1280, 0}},
    };
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        TObjectStyle& s = map.AddLayer(u"paths", 1);
        s.line.width = 2;
        s.line.fill = TPaint{kBlue, nullptr};
        auto start = std::make_shared<TRecordingIcon>(), end = std::make_shared<TRecordingIcon>();
        s.line.startIcon = start;
        s.line.endIcon = end;
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (const Point& p : c.points) contour.AppendPoint(OutlinePoint(p));
        map.AddOutline(MapObjectType::Line, u"paths", outline, u"", FeatureInfo::DefaultValue);
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        ASSERT_EQ(start->transforms.size(), 1u);
        ASSERT_EQ(end->transforms.size(), 1u);
        for (const auto& [got, expected] : {std::pair{start->transforms[0], c.start}, {end->transforms[0], c.end}}) {
            EXPECT_NEAR(got.a, expected.a, 1e-9);
            EXPECT_NEAR(got.b, expected.b, 1e-9);
            EXPECT_NEAR(got.c, expected.c, 1e-9);
            EXPECT_NEAR(got.d, expected.d, 1e-9);
            EXPECT_NEAR(got.tx, expected.tx, 1e-9);
            EXPECT_NEAR(got.ty, expected.ty, 1e-9);
        }
    }
}

TEST(MapDrawer, ArraysDrawTheirBitmapThroughTheirTransform) {
    // A 4 x 4 coverage bitmap, 5 map units a cell from (10, 10), filled with the style's
    // red; a 16-bit bitmap, which the target does not draw, is left out without an error.
    for (const uint32_t type : {uint32_t(Bitmap::kAlpha8), uint32_t(Bitmap::kAlpha16)}) {
        TDrawTestMap map(64, 64);
        TObjectStyle& s = map.AddLayer(u"rasters", 1);
        s.fill = TPaint{kRed, nullptr};
        auto store = std::make_shared<CMapStore>(&map.array, nullptr, map.style, RectFP(), false);
        auto object = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>(Text(u"rasters")));
        Bitmap bitmap(type, 4, 4, 8);
        for (uint32_t y = 0; y < 4; ++y) std::memset(bitmap.Row(y), 0xFF, 8);
        object->SetBitmap(std::move(bitmap));
        object->SetBitmapTransform(TAffineTransform(5, 0, 0, 5, 10, 10));
        store->Level(0).Layer(*map.style->layers[0], 0).List(0, MapObjectType::Array).push_back(std::move(object));
        // Without a bitmap or a transform an array is skipped.
        store->Level(0).Layer(*map.style->layers[0], 0).List(0, MapObjectType::Array).push_back(
            std::make_unique<CBasicMapObject>(std::make_shared<String>(Text(u"rasters")), MapObjectType::Array));
        ColorContext target(64, 64);
        // Rasters draw only over pixels other than the background colour.
        target.SetBackgroundColor(kWhite);
        MapDrawer drawer(map, target, nullptr, nullptr, nullptr, nullptr);
        drawer.SetStore(store);
        EXPECT_NO_THROW(drawer.DrawObjects(0, 1));
        if (type == Bitmap::kAlpha16) {
            EXPECT_TRUE(target.AllZero());
            continue;
        }
        EXPECT_EQ(target.Drawn(), Rect(10, 10, 30, 30));
        EXPECT_EQ(target.At(20, 20), Opaque(kRed));
    }
}

TEST(MapDrawer, OverlaysBesideThePath) {
    // A red overlay 2 pixels wide, 3 pixels to the left of the path's direction (+y on
    // the display for a path to the right); a route marked wrong way or drive on left
    // takes the other side; a blue casing overlay of 0.5 goes under it.
    struct Case {
        uint32_t bits;
        int32_t side;  // +1: below the path on the display, -1: above
    };
    const Case cases[] = {{0, 1}, {FeatureInfo::WrongWayBit | 3u, -1}, {FeatureInfo::DriveOnLeftBit | 3u, -1}};
    for (const Case& c : cases) {
        TDrawTestMap map(64, 64);
        TObjectStyle& s = map.AddLayer(u"roads", 1);
        s.line.width = 2;
        s.line.fill = TPaint{kWhite, nullptr};
        auto overlay = std::make_shared<TLineOverlay>();
        overlay->line.width = 3;
        overlay->line.borderWidth = 0.5;
        overlay->line.fill = TPaint{kRed, nullptr};
        overlay->line.border = TPaint{kBlue, nullptr};
        overlay->offset = 3;
        s.line.firstOverlay = overlay;
        s.tunnel.line = s.line;
        s.bridge.line = s.line;
        // Route kind 3: a route that is neither a bridge nor a tunnel.
        map.Add(MapObjectType::Line, u"roads", {{0, 32}, {64, 32}}, u"",
                c.bits ? (FeatureInfo::DefaultValue | c.bits) : FeatureInfo::DefaultValue);
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        EXPECT_EQ(target.At(32, 32 + 3 * c.side), Opaque(kRed)) << c.bits;
        EXPECT_EQ(target.At(32, 32 - 3 * c.side), (Bytes{0, 0, 0, 0})) << c.bits;
        EXPECT_EQ(target.At(32, 32), Opaque(kWhite));
    }
}
