// The Framework guide (docs/libraries/framework-api.md) as a new user follows it: every code
// block of the page, compiled into FrameworkGuideBlocks.cpp, runs in page order over the
// routing sample and the standard style of data/, and says what the page says it does; and
// the behaviour the page warns of holds, and its scale bar reads at every scale. Its
// asynchronous blocks run on the framework's workers, so the file runs under ThreadSanitizer
// too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "FrameworkGuide.h"
#include "FrameworkFixture.h"
#include "RsvgReference.h"
#include "base/FileInputStream.h"
#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using ::testing::HasSubstr;
using OrvalisTest::PixelsOf;
using OrvalisTest::PixelsOfColour;
using OrvalisTest::Rgba;

namespace {

const std::string kData = ORVALIS_SOURCE_DIR "/data";

// A framework as the guide's first block makes it.
std::unique_ptr<Framework> GuideFramework(uint32_t& code) {
    FrameworkParam param;
    param.MapFile = String((kData + "/routing-sample.ovm1").c_str());
    param.StyleSheetFile = String((kData + "/styles/standard.xml").c_str());
    param.FontFile = String(OrvalisTest::kTestFont);
    param.Width = 640;
    param.Height = 480;
    return Framework::New(code, param);
}

// Whether numbers of a scale bar run together: the bar's notice alone (type 96, alpha the
// first byte), its text cut into words where the ink leaves a gap of 5 pixels (a space of
// its 14-pixel text), has a word over two ticks.
bool ScaleBarNumbersRunTogether(const Bitmap& notice) {
    const uint32_t width = notice.Width(), height = notice.Height();
    const auto inked = [&notice](uint32_t x, uint32_t y) { return notice.Row(y)[4 * x] >= 0x80; };
    const auto rowInked = [&](uint32_t y) {
        for (uint32_t x = 0; x < width; ++x)
            if (inked(x, y)) return true;
        return false;
    };
    // The text's rows, then the bar's line at the bottom with the ticks rising from it.
    uint32_t top = 0;
    while (top < height && !rowInked(top)) ++top;
    uint32_t textEnd = top;
    while (textEnd < height && rowInked(textEnd)) ++textEnd;
    uint32_t bottom = height;
    while (bottom > textEnd && !rowInked(bottom - 1)) --bottom;
    const uint32_t tickRow = (textEnd + bottom) / 2;
    std::vector<uint32_t> ticks;
    for (uint32_t x = 0; x < width; ++x)
        if (inked(x, tickRow) && (x == 0 || !inked(x - 1, tickRow))) ticks.push_back(x);

    const auto overTwoTicks = [&ticks](int64_t first, int64_t last) {
        return std::count_if(ticks.begin(), ticks.end(), [&](uint32_t x) { return x >= first && x <= last; }) > 1;
    };
    int64_t first = -1, last = -1;
    for (uint32_t x = 0; x < width; ++x) {
        bool column = false;
        for (uint32_t y = top; y < textEnd && !column; ++y) column = inked(x, y);
        if (!column) continue;
        if (first >= 0 && x - last > 5) {
            if (overTwoTicks(first, last)) return true;
            first = -1;
        }
        if (first < 0) first = x;
        last = x;
    }
    return first >= 0 && overTwoTicks(first, last);
}

// The colours of data/styles/walk.xml: the areas, the walk, the viewpoints' and the
// pushpins' icons.
constexpr uint32_t kGreen = 0x2a9d3a, kWalk = 0xe76f00, kViewpoint = 0xd62828, kPushpin = 0x1d4ed8;

// Runs in a folder of its own, where the blocks write their files.
struct FrameworkGuide : ::testing::Test {
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                   ("orvalis-guide-" + std::to_string(getpid()));

    void SetUp() override {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(before);
        std::filesystem::remove_all(folder);
    }
};

}  // namespace

TEST_F(FrameworkGuide, EveryBlockOfThePageRunsAsItSays) {
    const std::vector<TGuideBlock> blocks = GuideBlocks();
    ASSERT_GE(blocks.size(), 14u);
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = GuideFramework(code);
    ASSERT_EQ(code, 0u);
    ::testing::internal::CaptureStdout();
    for (const TGuideBlock& block : blocks) {
        if (block.makesFramework) {
            EXPECT_TRUE(block.makesFramework(kData)) << "block " << block.number;
        } else {
            block.usesFramework(*framework, kData);
        }
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, Not(HasSubstr("no framework"))) << printed;
    EXPECT_THAT(printed, Not(HasSubstr("no bold face"))) << printed;
    EXPECT_THAT(printed, HasSubstr("3 maps; the new one is 65538")) << printed;
    EXPECT_THAT(printed, HasSubstr("Harbour Road\n")) << printed;  // the find of "Harb*"
    EXPECT_THAT(printed, HasSubstr("5, Harbour Road, Kellan Cove")) << printed;  // the address's text
    // Without a locality the street comes back with the building, with one the building alone.
    EXPECT_THAT(printed, HasSubstr("4 Fore Street: 2 found\n")) << printed;
    EXPECT_THAT(printed, HasSubstr("4 Fore Street, Kellan Cove: 1 found\n")) << printed;
    EXPECT_THAT(printed, HasSubstr("m to go")) << printed;
    EXPECT_THAT(printed, HasSubstr("2 found by the worker")) << printed;  // "4 Fore Street" again
    EXPECT_THAT(printed, HasSubstr("Turn left. Stay on Market Street")) << printed;
    // The route's length and time in the words its instructions use: its 129.6 seconds are
    // the instructions' "2 minutes 9 seconds", not a rounded "130 s" beside them.
    EXPECT_THAT(printed, HasSubstr("1.6 km, 2 minutes 9 seconds\n")) << printed;
    EXPECT_THAT(printed, HasSubstr("1.6 km (2 minutes 9 seconds)\n")) << printed;
    EXPECT_THAT(printed, HasSubstr("1 change(s)")) << printed;
    EXPECT_THAT(printed, HasSubstr("tile 16/31848/22182\n")) << printed;  // the usual Web Mercator tile formula
    EXPECT_THAT(printed, HasSubstr("1.5 km or 0.9 miles\n")) << printed;  // the caller's units in "en_GB"
    for (const char* file : {"view.png", "tile.png", "route.gpx", "walk.png"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The KML file read into the framework's database, and alone: every layer drawn.
    EXPECT_THAT(printed, Not(HasSubstr("walk.kml"))) << printed;
    FileInputStream alone("walk-alone.png", 65536, 4);
    const Bitmap aloneBitmap(alone);
    const std::vector<Rgba> alonePixels = PixelsOf(aloneBitmap, int(aloneBitmap.Width()), int(aloneBitmap.Height()));
    for (const uint32_t colour : {kGreen, kWalk, kViewpoint, kPushpin})
        EXPECT_GT(PixelsOfColour(alonePixels, colour), 20) << std::hex << colour;

    // The page's scale bar, alone among the notices, keeps its numbers apart at 1:5000 and
    // at scales 5% apart from the view's least scale to its greatest.
    framework->SetCopyrightNotice(String());
    ASSERT_EQ(framework->SetDrawNoticesWithMap(false), 0u);
    std::vector<double> scales{5000};
    for (double scale = 100; scale <= 1e9; scale *= 1.05) scales.push_back(scale);
    for (const double scale : scales) {
        ASSERT_EQ(framework->SetScaleDenominator(scale), 0u);
        Point at;
        const std::unique_ptr<Bitmap> notice = framework->NoticeBitmap(code, at);
        ASSERT_TRUE(notice) << code;
        EXPECT_FALSE(ScaleBarNumbersRunTogether(*notice)) << "1:" << scale;
    }
}

// The page's KML over the routing sample: each placemark drawn where it lies, in its layer's
// colour: the viewpoint without styleUrl in the layer before it, the Google Earth pin as
// "pushpin", the hole of Chapel Green left open, and the two Polygons of the meadows filling
// their union, so that where they overlap is no hole.
TEST_F(FrameworkGuide, TheKmlSectionDrawsEachPlacemarkWhereItLies) {
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = GuideFramework(code);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->LoadMapObjects(0, String((kData + "/walk.kml").c_str()), FileType::Kml), 0u);
    ASSERT_EQ(framework->AppendStyleSheet(String((kData + "/styles/walk.xml").c_str())), 0u);
    const Bitmap* bitmap = framework->MapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    const std::vector<Rgba> pixels = PixelsOf(*bitmap, 640, 480);
    const struct {
        const char* what;
        double longitude, latitude;
        uint32_t colour;
        bool drawn;
    } cases[] = {
        {"Harbour steps", -5.0510, 50.1525, kViewpoint, true},
        {"Chapel Point", -5.0395, 50.1580, kViewpoint, true},
        {"Car park", -5.0580, 50.1560, kPushpin, true},
        {"the coast path", -5.0450, 50.1548, kWalk, true},
        {"Chapel Green", -5.0465, 50.1568, kGreen, true},
        {"Chapel Green's hole", -5.0450, 50.1577, kGreen, false},
        {"the meadows' overlap", -5.0567, 50.1520, kGreen, true},
        {"the second meadow", -5.0548, 50.1535, kGreen, true},
    };
    for (const auto& c : cases) {
        double x = c.longitude, y = c.latitude;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::Degrees, CoordinateType::DisplayPixels), 0u);
        ASSERT_TRUE(x >= 4 && x < 636 && y >= 4 && y < 476) << c.what << " off the view";
        // The 7 x 7 pixels around the place (a dash of the walk may miss it).
        std::vector<Rgba> square;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                square.push_back(pixels[size_t(std::lround(y) + dy) * 640 + size_t(std::lround(x) + dx)]);
        EXPECT_EQ(PixelsOfColour(square, c.colour) > 0, c.drawn) << c.what;
    }
}

// What the page warns a new user of.
TEST_F(FrameworkGuide, TheTrapsThePageNames) {
    uint32_t code = 0;
    FrameworkParam param;
    param.MapFile = String((kData + "/routing-sample.ovm1").c_str());
    param.StyleSheetFile = String((kData + "/styles/standard.xml").c_str());
    EXPECT_EQ(Framework::New(code, param), nullptr);
    EXPECT_EQ(code, 64u);

    const std::unique_ptr<Framework> framework = GuideFramework(code);
    ASSERT_EQ(code, 0u);
    // A scale bar turned on before one is made: nothing, and no error.
    EXPECT_EQ(framework->EnableScaleBar(true), 0u);
    EXPECT_FALSE(framework->ScaleBarEnabled());
    EXPECT_EQ(framework->UnloadMap(framework->MemoryMapHandle()), 15u);
    EXPECT_EQ(framework->UnloadMap(framework->MainMapHandle()), 15u);

    // Text finds: in the map file's text index a whole name without a marker, its
    // beginning with "*"; in the framework's own database, and in a map file without a text
    // index (the sample map's layer "roads"), anywhere in a name without one.
    ASSERT_EQ(framework->LoadMap(String((kData + "/sample.ovm1").c_str()), ""), 0u);
    uint64_t id = 0;
    ASSERT_EQ(framework->InsertPointMapObject(0, String("pin"), -5.05, 50.155, CoordinateType::Degrees,
                                              String("Harbour Road"), 0, id, false),
              0u);
    const struct {
        const char *layer, *text;
        std::vector<std::string> names;  // sorted, each once
    } finds[] = {{"road", "harbour road", {"Harbour Road"}},
                 {"road", "Road", {}},
                 {"road", "bour", {}},
                 {"road", "harb*", {"Harbour Road"}},
                 {"road", "church*", {"Church Path", "Church Road"}},
                 {"road", "Road*", {}},
                 {"road", "Harbuor Road~", {"Harbour Road"}},
                 {"pin", "Road", {"Harbour Road"}},
                 {"pin", "bour", {"Harbour Road"}},
                 {"pin", "Road*", {}},
                 {"pin", "harb*", {"Harbour Road"}},
                 {"roads", "Road", {"Harbour Road"}},
                 {"roads", "Lane*", {}},
                 {"roads", "cliff*", {"Cliff Lane"}}};
    for (const auto& find : finds) {
        TFindParam param;
        param.layers = String(find.layer);
        param.text = String(find.text);
        param.TakeMatchMarker();
        std::vector<std::unique_ptr<MapObject>> found;
        ASSERT_EQ(framework->Find(found, param), 0u) << find.text;
        std::vector<std::string> names;
        for (const auto& object : found) names.push_back(String(object->Label()).ToUtf8());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(names, find.names) << find.layer << ": " << find.text;
    }
}

// The page's scale: the denominator is in projected units, so on the ground, here at about 50
// degrees north, the scale is about 1:(denominator x cos(latitude)), 1.56 times larger, which
// ScaleDenominatorInView gives; the scale bar measures its length on the ground
// (DistanceInMeters, on the WGS84 ellipsoid, whose parallels are 0.2% longer there than the
// sphere's).
TEST_F(FrameworkGuide, TheScaleDenominatorIsInProjectedUnits) {
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = GuideFramework(code);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->SetScaleDenominator(10000), 0u);
    double x = 320, y = 240;
    ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::DisplayPixels, CoordinateType::Degrees), 0u);
    EXPECT_NEAR(y, 50.15, 0.01);
    // 100 pixels across the view's centre, on the screen and on the ground.
    const double screenMetres = 100 * 0.0254 / framework->ResolutionDpi();
    const double groundMetres = framework->DistanceInMeters(270, 240, 370, 240, CoordinateType::DisplayPixels);
    const double groundDenominator = groundMetres / screenMetres;
    EXPECT_NEAR(groundDenominator / (framework->ScaleDenominator() * std::cos(y * std::numbers::pi / 180)), 1.0,
                0.003);
    EXPECT_NEAR(framework->ScaleDenominator() / groundDenominator, 1.56, 0.01);
    // The ground's scale as the framework measures it, along the meridian (whose radius of
    // curvature there is 0.3% shorter than the parallel's).
    EXPECT_NEAR(framework->ScaleDenominatorInView() / groundDenominator, 1.0, 0.005);
}
