// Tiles and areas through the framework's tile server, SVG images, icons, fonts and the
// engine configuration.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "base/InputStream.h"
#include "engine/Map.h"
#include "engine/tiles/TileServer.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/ThreadSafeIconList.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Records the changes it hears: m main data, d dynamic data, s style.
struct TDataChanges : MFrameworkObserver {
    std::string heard;
    void OnMainDataChange() override { heard += 'm'; }
    void OnDynamicDataChange() override { heard += 'd'; }
    void OnStyleChange() override { heard += 's'; }
};

struct FrameworkTiles : FrameworkTest {
    std::shared_ptr<TDataChanges> changes = std::make_shared<TDataChanges>();
    void SetUp() override {
        FrameworkTest::SetUp();
        framework->AddObserver(changes);
    }
};

std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST_F(FrameworkTiles, ServerMadeForTheSizeAndShift) {
    uint32_t code = 0;
    Bitmap tile = framework->TileBitmap(code, 0, 10, 512, 511, nullptr);
    EXPECT_EQ(code, 15u);
    EXPECT_EQ(tile.Width(), 0u);
    EXPECT_EQ(framework->TileServer(), nullptr);

    tile = framework->TileBitmap(code, 256, 10, 512, 511, nullptr);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(tile.Width(), 256u);
    EXPECT_EQ(tile.Height(), 256u);
    const std::shared_ptr<CTileServer> first = framework->TileServer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->MetatileShift(), 1);

    // The same quadkey form and size reuse the server.
    framework->TileBitmap(code, 256, String("1202"), nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(framework->TileServer(), first);
    for (const int32_t zoom : {22, -1}) {
        framework->TileBitmap(code, 256, zoom, 0, 0, nullptr);
        EXPECT_EQ(code, 15u) << zoom;
    }
    EXPECT_EQ(framework->TileServer(), first);

    // Another size replaces it; an area takes the larger side.
    framework->TileBitmap(code, 128, 10, 512, 511, nullptr);
    EXPECT_EQ(framework->TileServer()->TileSize(), 128);
    const Bitmap area =
        framework->AreaBitmap(code, 512, 256, 0, 0, 3200000, 1600000, CoordinateType::MapUnits, nullptr);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(area.Width(), 512u);
    EXPECT_EQ(area.Height(), 256u);
    EXPECT_EQ(framework->TileServer()->TileSize(), 512);

    // Corners beyond the int32 range of map units.
    framework->AreaBitmap(code, 512, 256, 0, 0, 3e9, 1, CoordinateType::MapUnits, nullptr);
    EXPECT_EQ(code, 15u);
}

// A strip is drawn without a block's surface, whatever the metatile setting: the server
// made for its longer side holds none, and its tile map keeps no picture of the strip's
// size. The first tile of a server with metatiles makes the surface.
TEST_F(FrameworkTiles, AreasMakeNoBlockSurface) {
    for (const uint32_t shift : {0u, 1u, 2u}) {
        SCOPED_TRACE(shift);
        framework->SetMetatileShift(shift);
        uint32_t code = 0;
        const Bitmap strip =
            framework->AreaBitmap(code, 1000, 16, 0, 0, 3200000, 51200, CoordinateType::MapUnits, nullptr);
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(strip.Width(), 1000u);
        EXPECT_EQ(strip.Height(), 16u);
        const std::shared_ptr<CTileServer> server = framework->TileServer();
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->TileSize(), 1000);
        EXPECT_EQ(server->MetatileShift(), int32_t(shift));
        EXPECT_EQ(server->MetatileSurface(), nullptr);
        EXPECT_EQ(server->TileMap().BitmapContext().Bitmap()->Width(), 1u);
    }
    uint32_t code = 0;
    framework->SetMetatileShift(1);
    framework->TileBitmap(code, 256, 10, 512, 511, nullptr);
    ASSERT_EQ(code, 0u);
    const Bitmap* surface = framework->TileServer()->MetatileSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), 512u);
    EXPECT_EQ(surface->Height(), 512u);
}

TEST_F(FrameworkTiles, SvgImages) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='5'><rect width='10' height='5' fill='red'/></svg>";
    MemoryInputStream document(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
    const std::unique_ptr<Bitmap> bitmap = framework->CreateBitmapFromSvg(document, nullptr, 40);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 40u);
    EXPECT_EQ(bitmap->Height(), 20u);
}

TEST_F(FrameworkTiles, Icons) {
    EXPECT_EQ(framework->LoadIcon(String("/nonexistent/icon.png"), String(), Point(), Point()), 15u);
    EXPECT_EQ(framework->LoadIcon(String(), String("pin"), Point(), Point()), 15u);

    // A PNG written by the framework itself becomes an icon.
    const std::string name = ::testing::TempDir() + "framework-icon.png";
    ASSERT_EQ(framework->WriteMapImage(String(name), 0, false), 0u);
    changes->heard.clear();
    ASSERT_EQ(framework->LoadIcon(String(name), String("pin"), Point(1, 2), Point(3, 4)), 0u);
    EXPECT_EQ(changes->heard, "s");
    EXPECT_EQ(framework->DrawnState(), 0);
    EXPECT_NE(framework->Map()->IconList()->Find(String("pin")), nullptr);
    // Not an image.
    EXPECT_EQ(framework->LoadIcon(String(map->Path()), String("map"), Point(), Point()), 11u);
    std::remove(name.c_str());
}

TEST_F(FrameworkTiles, Fonts) {
    const std::vector<TTypefaceSource>& sources = framework->EngineWrapper()->FontSources();
    const size_t before = sources.size();
    // Bytes no typeface reads, long or short (FreeType fails on short ones with errors other
    // than an unknown format), and none at all.
    for (const std::string& junk : {std::string(200, 'x'), std::string("\0\1\0\0", 4), std::string()}) {
        for (bool copy : {false, true})
            EXPECT_EQ(framework->LoadFont(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), copy), 11u);
    }
    EXPECT_EQ(framework->LoadFont(nullptr, 0, false), 11u);
    for (bool copy : {false, true}) EXPECT_EQ(framework->LoadFont(nullptr, 100, copy), 15u);
    EXPECT_EQ(sources.size(), before);
    EXPECT_EQ(changes->heard, "");

    // Borrowed bytes are recorded as a copy of their own.
    std::vector<uint8_t> font = FileBytes(kTestFont);
    ASSERT_FALSE(font.empty());
    ASSERT_EQ(framework->LoadFont(font.data(), font.size(), false), 0u);
    ASSERT_EQ(sources.size(), before + 1);
    ASSERT_NE(sources.back().ownedCopy, nullptr);
    EXPECT_NE(sources.back().data, font.data());
    EXPECT_EQ(*sources.back().ownedCopy, font);
    EXPECT_EQ(changes->heard, "s");

    ASSERT_EQ(framework->LoadFont(String(kTestFont)), 0u);
    EXPECT_EQ(sources.size(), before + 2);
    EXPECT_EQ(framework->LoadFont(String("/nonexistent/font.ttf")) == 0, false);
    EXPECT_EQ(sources.size(), before + 2);

    const Font made = framework->MakeFont(FontSpec());
    EXPECT_EQ(made.Spec().size.size, 12);
}

TEST_F(FrameworkTiles, ConfigurationAndAbbreviations) {
    const std::string config =
        "<?xml version=\"1.0\"?><OrvalisConfig><abbreviations clear=\"yes\">"
        "<abbrev long=\"Street\" short=\"St\" type=\"end\"/></abbreviations></OrvalisConfig>";
    TempFile file(Bytes(config.begin(), config.end()), ".xml");
    ASSERT_EQ(framework->LoadConfigFile(String(file.Path())), 0u);
    EXPECT_EQ(changes->heard, "md");
    EXPECT_EQ(framework->EngineWrapper()->ConfigFileName(), String(file.Path()));
    String text("High Street");
    framework->Abbreviate(text);
    EXPECT_EQ(text, String("High St"));

    // A failure is reported, told to nobody and not recorded.
    changes->heard.clear();
    EXPECT_NE(framework->LoadConfigFile(String("/nonexistent/config.xml")), 0u);
    EXPECT_EQ(changes->heard, "");
    EXPECT_EQ(framework->EngineWrapper()->ConfigFileName(), String(file.Path()));
}
