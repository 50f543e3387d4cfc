// A map file from the test writer drawn through the map with a style sheet: the same bytes
// on every run, a reviewed picture kept as a PNG, rsvg-convert's drawing of the same fills
// and strokes, and hit testing of what was drawn.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "RsvgReference.h"
#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/MapObject.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;
using OrvalisTest::Ovm1Object;
using OrvalisTest::Ovm1TestMap;

namespace {

constexpr int kSide = 256;

// A lake with a border, a road with a casing across it, a dashed path and a stratum
// between them, in a file of the test writer.
Ovm1TestMap FixtureMap() {
    Ovm1TestMap map;
    map.layers.push_back(
        {"water", {Ovm1Object::Polygon({{300000, 400000}, {2000000, 500000}, {1700000, 1900000}, {500000, 1500000}})}});
    map.layers.push_back({"road", {Ovm1Object::Line({{200000, 2700000}, {1300000, 2000000}, {3000000, 2500000}})}});
    map.layers.push_back({"path", {Ovm1Object::Line({{2300000, 200000}, {2300000, 1600000}, {3000000, 1600000}})}});
    return map;
}

const char kSheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8" border="#d3d3d3">
  <layer name="water"><shape fill="#60a0e0" border="#003080" borderWidth="3"/></layer>
  <stratum/>
  <layer name="road" road="yes"><line width="10" fill="#ffc040" border="#000000" borderWidth="2"/></layer>
  <layer name="path"><line width="3" fill="#c00000" dashArray="6,4"/></layer>
</OrvalisStyleSheet>
)";

struct DrawnMap {
    OrvalisTest::TempFile file{FixtureMap().Build()};
    std::unique_ptr<FileInputStream> stream = std::make_unique<FileInputStream>(file.Path(), 65536, 32);
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;

    DrawnMap() {
        dataSet->Add(std::make_unique<CType1MapDataBase>(*stream, 6));
        map = std::make_unique<CMap>(engine, dataSet, kSide, kSide);
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(kSheet, sizeof kSheet - 1)};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
    }

    std::unique_ptr<C32BitColorBitmapGraphicsContext> Draw() {
        auto target = std::make_unique<C32BitColorBitmapGraphicsContext>(engine, kSide, kSide);
        map->Draw(*target, CMapDrawParam(), 0);
        return target;
    }

    // A point of map units in display pixels.
    std::string Pixel(int32_t x, int32_t y) const {
        double px = x, py = y;
        map->ConvertPoint(px, py, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
        return fmt::format("{:.3f} {:.3f}", px, py);
    }
};

std::string Png(C32BitColorBitmapGraphicsContext& target) {
    MemoryOutputStream png;
    uint32_t result = 99;
    target.Bitmap()->WritePng(result, png, false);
    EXPECT_EQ(result, 0u);
    return std::string(png.Bytes().begin(), png.Bytes().end());
}

}  // namespace

TEST(MapDrawEndToEnd, SameBytesEveryRunAndTheReviewedPicture) {
    DrawnMap drawn;
    const std::string first = Png(*drawn.Draw());
    EXPECT_EQ(Png(*drawn.Draw()), first);
    DrawnMap again;
    EXPECT_EQ(Png(*again.Draw()), first);

    // The picture kept in the source tree, reviewed by eye when it was made (set
    // ORVALIS_WRITE_GOLDEN to write it again), within 2 a channel.
    const std::string golden = ORVALIS_SOURCE_DIR "/tests/engine/data/map_draw_256.png";
    if (std::getenv("ORVALIS_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << first;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryInputStream keptStream(reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
    const Bitmap reference(keptStream);
    const auto ours = OrvalisTest::PixelsOf(*drawn.Draw()->Bitmap(), kSide, kSide);
    const auto theirs = OrvalisTest::PixelsOf(reference, kSide, kSide);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(ours[i].c[k] - theirs[i].c[k]));
    EXPECT_LE(worst, 2);

    // libpng's own checker finds our file sound.
    const std::string path = testing::TempDir() + "orvalis-map-draw.png";
    std::ofstream(path, std::ios::binary) << first;
    EXPECT_EQ(std::system(("pngfix -q " + OrvalisTest::ShellQuote(path)).c_str()), 0) << "pngfix " << path;
}

TEST(MapDrawEndToEnd, FillsAndStrokesAsRsvgConvert) {
    // The same shapes as SVG in the pixel widths the built style gives, over the
    // background, drawn by rsvg-convert: within the anti-aliasing tolerance and a PSNR of
    // 28 dB.
    DrawnMap drawn;
    const auto target = drawn.Draw();
    const std::shared_ptr<CMapStyle> style = drawn.map->SharedMapStyle();
    // The stratum element marks the water layer; the road layer is the first road layer.
    ASSERT_EQ(style->layers.size(), 3u);
    EXPECT_EQ(style->layers[0]->kind, LayerKind::Stratum);
    EXPECT_EQ(style->firstRoadLayer, 1);
    const TObjectStyle& water = style->layers[0]->style;
    const TObjectStyle& road = style->layers[1]->style;
    const TObjectStyle& path = style->layers[2]->style;
    const DrawnMap& d = drawn;
    const std::string svg = fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {0} {0}">)"
        R"(<rect width="{0}" height="{0}" fill="#f0ead8"/>)"
        R"(<path d="M{1}L{2}L{3}L{4}Z" fill="#60a0e0" stroke="#003080" stroke-width="{5}" stroke-linejoin="round"/>)"
        R"(<path d="M{6}L{7}L{8}" fill="none" stroke="#000000" stroke-width="{9}" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M{6}L{7}L{8}" fill="none" stroke="#ffc040" stroke-width="{10}" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M{11}L{12}L{13}" fill="none" stroke="#c00000" stroke-width="{14}" stroke-dasharray="{15} {16}" stroke-linejoin="round"/>)"
        "</svg>",
        kSide, d.Pixel(300000, 400000), d.Pixel(2000000, 500000), d.Pixel(1700000, 1900000), d.Pixel(500000, 1500000),
        water.borderWidth, d.Pixel(200000, 2700000), d.Pixel(1300000, 2000000), d.Pixel(3000000, 2500000),
        road.line.width, road.line.width - 2 * road.line.borderWidth, d.Pixel(2300000, 200000),
        d.Pixel(2300000, 1600000), d.Pixel(3000000, 1600000), path.line.width, (*path.line.dashArray)[0],
        (*path.line.dashArray)[1]);
    const auto reference = OrvalisTest::RenderWithRsvg(svg, kSide, kSide);
    ASSERT_FALSE(reference.empty()) << "rsvg-convert failed";
    const auto ours = OrvalisTest::PixelsOf(*target->Bitmap(), kSide, kSide);
    OrvalisTest::ComparePixels(ours, reference, kSide, kSide, 4.0);
    double squared = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int k = 0; k < 4; ++k) squared += std::pow(ours[i].c[k] - reference[i].c[k], 2);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (ours.size() * 4.0)));
    EXPECT_GT(psnr, 28.0);
}

TEST(MapDrawEndToEnd, HitTestingFindsWhatWasDrawn) {
    DrawnMap drawn;
    const auto at = [&](int32_t x, int32_t y) {
        double px = x, py = y;
        drawn.map->ConvertPoint(px, py, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
        return Point(int32_t(std::lround(px)), int32_t(std::lround(py)));
    };
    const auto layers = [&](const Point& p, const CMapDrawParam* param) {
        std::string names;
        for (const auto& object : drawn.map->FindInDisplay(p, 2, 10, param))
            names += object->LayerName()->ToUtf8() + " ";
        return names;
    };
    // The road's bend, the middle of the lake, the path's corner, and open ground.
    EXPECT_EQ(layers(at(1300000, 2000000), nullptr), "road ");
    EXPECT_EQ(layers(at(1100000, 1100000), nullptr), "water ");
    EXPECT_EQ(layers(at(2300000, 1600000), nullptr), "path ");
    EXPECT_EQ(layers(Point(5, 250), nullptr), "");
    CMapDrawParam noRoads;
    noRoads.DisableLayer(Text(u"road"));
    EXPECT_EQ(layers(at(1300000, 2000000), &noRoads), "");
    CMapDrawParam noMap;
    noMap.DisableMap((*drawn.dataSet)[0].Handle());
    EXPECT_EQ(layers(at(1100000, 1100000), &noMap), "");
}
