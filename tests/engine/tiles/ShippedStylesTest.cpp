// What a user starts from, read and drawn over the sample map (data/sample.ovm1) with DejaVu
// Sans as examples/draw-map draws it: the standard style of data/styles, whose places and
// roads must come out labelled in a view and in a tile, and whose roads, buildings, land and
// sea are drawn in their colours; every example of the style-sheet guide
// (docs/style-sheets.md), which must read and draw as the guide says, and the guide's C++
// blocks, which must compile and run; and the README's example, which must be the draw-map
// program's core.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../graphics/text/FontTestSupport.h"
#include "../FreeTypeEngine.h"
#include "GuidePages.h"
#include "ResultCode.h"
#include "RsvgReference.h"
#include "StyleSheetGuide.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "engine/tiles/TileServer.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/TileCoordinates.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using OrvalisTest::FencedBlocks;
using OrvalisTest::IsPieceOf;
using OrvalisTest::PixelsOfColour;
using OrvalisTest::ReadTextFile;
using OrvalisTest::Rgba;

namespace {

constexpr int kSide = 512;
const std::string kSource = ORVALIS_SOURCE_DIR;

struct SampleMap {
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::shared_ptr<CMap> map;

    SampleMap() {
        engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
        dataSet->Add(engine->OpenMapDataBase(String((kSource + "/data/sample.ovm1").c_str()), nullptr));
        map = std::make_shared<CMap>(engine, dataSet, kSide, kSide);
    }

    void SetSheet(const std::string& text) {
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(text.data(), text.size())};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
    }

    std::vector<Rgba> Draw(bool labels = true) {
        C32BitColorBitmapGraphicsContext target(engine, kSide, kSide);
        CMapDrawParam param;
        param.drawLabels = labels;
        map->Draw(target, param, 0);
        return OrvalisTest::PixelsOf(*target.Bitmap(), kSide, kSide);
    }

    // The 256-pixel tile at zoom 13 under the view's centre, as draw-map draws it.
    std::vector<Rgba> Tile(bool labels = true) {
        double x = kSide / 2, y = kSide / 2;
        map->ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::Degrees);
        int32_t column = 0, row = 0;
        DegreesToTile(x, y, 13, column, row);
        CTileServer tiles(map, nullptr, 256, 0);
        TTileDrawParam param;
        param.drawLabels = labels;
        return OrvalisTest::PixelsOf(*tiles.DrawTile(13, column, row, &param), 256, 256);
    }

    // A point in degrees as display pixels.
    Point2<double> Pixel(double longitude, double latitude) const {
        double x = longitude, y = latitude;
        map->ConvertPoint(x, y, CoordinateType::Degrees, CoordinateType::DisplayPixels);
        return {x, y};
    }
};

// Darker than half grey: label text, the dots of places and the secondary road's casing.
bool Dark(const Rgba& p) { return p.c[0] * 3 + p.c[1] * 6 + p.c[2] < 128 * 10; }

int CountDark(const std::vector<Rgba>& pixels) {
    int n = 0;
    for (const Rgba& p : pixels) n += Dark(p);
    return n;
}

// Dark pixels of the view within a distance of a point.
int DarkNear(const std::vector<Rgba>& pixels, Point2<double> centre, double distance) {
    int n = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) <= distance && Dark(pixels[size_t(y) * kSide + x]))
                ++n;
    return n;
}

// Colours are matched within 12 a channel (thin dashes are mostly edges).
constexpr int kColourTolerance = 12;

}  // namespace

TEST(ShippedStyles, StandardStyleLabelsThePlacesAndRoadsOfTheSampleMap) {
    SampleMap sample;
    sample.SetSheet(ReadTextFile(kSource + "/data/styles/standard.xml"));
    const std::vector<Rgba> labelled = sample.Draw();
    const std::vector<Rgba> plain = sample.Draw(false);

    // Each place's name is written near its dot: dark pixels there with labels that are not
    // there without.
    const struct {
        const char* name;
        double longitude, latitude;
    } places[] = {{"Little Harbour", -4.145, 50.343}, {"Trewint", -4.165, 50.383}, {"Penhallow", -4.106, 50.371}};
    for (const auto& place : places) {
        const Point2<double> at = sample.Pixel(place.longitude, place.latitude);
        EXPECT_GT(DarkNear(labelled, at, 90) - DarkNear(plain, at, 90), 25) << place.name;
    }
    // The road names add far more dark text than the places alone.
    EXPECT_GT(CountDark(labelled) - CountDark(plain), 800);

    // Roads in the fills of their types (secondary, the white of the minor roads, track),
    // buildings, land and sea.
    for (uint32_t colour : {0xf7fabfu, 0xffffffu, 0x996600u, 0xd9d0c9u, 0xf2efe9u, 0x5b93b8u})
        EXPECT_GT(PixelsOfColour(plain, colour, kColourTolerance), 10) << std::hex << colour;

    // The tile under the view's centre at zoom 13 has road names, and its
    // buildings: zoom 13 itself is within the style's zoom="13" element.
    const std::vector<Rgba> tile = sample.Tile();
    EXPECT_GT(CountDark(tile) - CountDark(sample.Tile(false)), 80);
    EXPECT_GT(PixelsOfColour(tile, 0xd9d0c9, kColourTolerance), 10);
}

// Every ```xml block of the guide is a whole style sheet. One that begins with the comment
// <!-- fails with Result N --> must fail with that code (for codes of the XML range, the
// code's top byte: the rest is the line and column); every other one reads, and draws the
// sample map: where it begins with <!-- draws the land black --> the land (most of the view)
// in opaque black, with <!-- draws no land --> nothing in the land's colour #f2efe9.
TEST(ShippedStyles, EveryExampleOfTheStyleSheetGuideReadsAndDraws) {
    const std::vector<std::string> examples = FencedBlocks(ReadTextFile(kSource + "/docs/style-sheets.md"), "xml");
    ASSERT_GE(examples.size(), 10u);

    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        SampleMap sample;
        const std::string marker = "<!-- fails with Result ";
        const size_t at = example.find(marker);
        if (at != std::string::npos && example.find('\n') > at) {
            const uint32_t expected = uint32_t(std::stoul(example.substr(at + marker.size()), nullptr, 0));
            uint32_t code = OrvalisTest::CodeOf([&] { sample.SetSheet(example); });
            if (expected >= 0x10000000 && expected < 0x2B000000) code &= 0xFF000000;
            EXPECT_EQ(code, expected);
            continue;
        }
        EXPECT_EQ(OrvalisTest::CodeOf([&] { sample.SetSheet(example); }), 0u);
        std::vector<Rgba> drawn;
        EXPECT_EQ(OrvalisTest::CodeOf([&] { drawn = sample.Draw(); }), 0u);
        if (example.starts_with("<!-- draws the land black -->")) {
            EXPECT_GT(PixelsOfColour(drawn, 0x000000, kColourTolerance), kSide * kSide / 3);
        }
        if (example.starts_with("<!-- draws no land -->")) {
            EXPECT_EQ(PixelsOfColour(drawn, 0xf2efe9, kColourTolerance), 0);
        }
    }
}

// The guide's C++ blocks, one program in page order, run in a folder holding the files they
// open by name: they draw, and the handler of a faulty sheet in its Errors block prints nothing.
TEST(ShippedStyles, TheStyleSheetGuidesProgramRuns) {
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("orvalis-style-guide-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kSource + "/data/sample.ovm1", folder / "sample.ovm1");
    std::filesystem::copy_file(kSource + "/data/styles/standard.xml", folder / "standard.xml");
    std::filesystem::current_path(folder);
    ::testing::internal::CaptureStderr();
    const uint32_t code = OrvalisTest::CodeOf(StyleSheetGuideProgram);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(printed, "");
}

// The README's code blocks, the drawing example and the helper it calls, are pieces of
// examples/draw-map, line for line at one indent, so that what a newcomer copies is what CI
// builds and runs.
TEST(ShippedStyles, TheReadmeExampleIsTheDrawMapProgramsCore) {
    const std::vector<std::string> blocks = FencedBlocks(ReadTextFile(kSource + "/README.md"), "cpp");
    const std::string program = ReadTextFile(kSource + "/examples/draw-map/main.cpp");
    size_t lines = 0;
    for (const std::string& block : blocks) {
        EXPECT_TRUE(IsPieceOf(block, program)) << block;
        lines += size_t(std::count(block.begin(), block.end(), '\n'));
    }
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_GE(lines, 17u);
}

// The scales the README and the style-sheet guide give for the sample's view, as draw-map
// draws it: the denominator in projected units, and on the ground (the guide's "about",
// to the nearest hundred).
TEST(ShippedStyles, TheGuidesGiveTheSampleViewsScales) {
    const SampleMap sample;
    const double projected = sample.map->ScaleDenominator();
    const long ground = std::lround(sample.map->GetScaleDenominatorInView() / 100) * 100;
    const auto grouped = [](long n) { return std::to_string(n / 1000) + "," + std::to_string(n % 1000 + 1000).substr(1); };
    const std::string readme = ReadTextFile(kSource + "/README.md");
    EXPECT_NE(readme.find("scale, 1:" + std::to_string(std::lround(projected)) + "\n"), std::string::npos) << projected;
    EXPECT_NE(readme.find("on the ground about 1:" + grouped(ground) + ":"), std::string::npos) << ground;
    const std::string guide = ReadTextFile(kSource + "/docs/style-sheets.md");
    EXPECT_NE(guide.find("is 1:" + grouped(std::lround(projected)) + " in projected units"), std::string::npos)
        << projected;
    EXPECT_NE(guide.find("about 1:" + grouped(ground) + " on the ground"), std::string::npos) << ground;
}

// The README stays a short first page (under 6,000 bytes): its two commands first, the first
// program, what the engine does not do and where the guides are; details live in the guides.
TEST(ShippedStyles, TheReadmeStaysShort) {
    const std::string readme = ReadTextFile(kSource + "/README.md");
    EXPECT_LT(readme.size(), 6000u);
    EXPECT_EQ(readme.find("sudo scripts/build-and-run.sh"), readme.find("```sh\n") + 6);
    EXPECT_NE(readme.find("\nsudo scripts/test.sh"), std::string::npos);
    EXPECT_NE(readme.find("## What it does not do yet"), std::string::npos);
}
