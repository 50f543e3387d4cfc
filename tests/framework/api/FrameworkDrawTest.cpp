// The framework's drawing: the map bitmap and its drawn state, label-only drawing that puts
// the options back, PNG output checked by pngfix and gdalinfo, layers and maps switched on
// and off with the notifications they send.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

struct FrameworkDraw : FrameworkTest {
    std::shared_ptr<TAllChanges> changes = std::make_shared<TAllChanges>();
    void SetUp() override {
        FrameworkTest::SetUp();
        framework->AddObserver(changes);
    }
};

// The pixels that differ from the top-left one (the background, or transparent for label
// bitmaps).
size_t InkPixels(const Bitmap& bitmap) {
    const uint8_t* corner = bitmap.Data();
    size_t ink = 0;
    for (uint32_t y = 0; y < bitmap.Height(); y++)
        for (uint32_t x = 0; x < bitmap.Width(); x++)
            if (std::memcmp(bitmap.Data() + size_t(y) * bitmap.RowBytes() + 4 * x, corner, 4) != 0) ++ink;
    return ink;
}

// Places filled green; pins filled red and labelled with their label (the empty key).
const std::string kLabelSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="place"><shape fill="#40a040"/></layer>
  <layer name="pin"><shape fill="#a04040"/><label font-size="20" maxScale="100000000" labelFormat=";"/></layer>
</OrvalisStyleSheet>
)";

struct TNullObserver : MBitmapObserver {
    void BitmapDrawn(const Bitmap&, const Rect&, const Point&) override {}
};

}  // namespace

TEST_F(FrameworkDraw, MapBitmapDrawsOnceAndAsTheMapDraws) {
    uint32_t code = 9;
    bool drawn = false;
    const Bitmap* bitmap = framework->MapBitmap(code, &drawn);
    ASSERT_EQ(code, 0u);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(framework->DrawnState(), 1);
    EXPECT_EQ(framework->MapBitmap(code, &drawn), bitmap);
    EXPECT_FALSE(drawn);

    // The same pixels as the map drawn directly into a fresh context of the view's size.
    EXPECT_TRUE(ShowsTheMapAsItIs(*framework, *bitmap));
    // The background colour of the sheet, #f0ead8, opaque, at the left edge (alpha, blue,
    // green, red in memory).
    const uint8_t* edge = bitmap->Data() + size_t(bitmap->Height() / 2) * bitmap->RowBytes() + 4 * 3;
    EXPECT_EQ(edge[0], 0xff);
    EXPECT_EQ(edge[1], 0xd8);
    EXPECT_EQ(edge[2], 0xea);
    EXPECT_EQ(edge[3], 0xf0);

    // Label bitmaps in between draw, and the map is drawn again after them.
    EXPECT_NE(framework->LabelBitmap(code, &drawn), nullptr);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(framework->DrawnState(), 3);
    framework->MemoryDataBaseLabelBitmap(code, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(framework->DrawnState(), 2);
    framework->MapBitmap(code, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(ShowsTheMapAsItIs(*framework, *bitmap));
}

TEST_F(FrameworkDraw, LabelDrawingPutsTheOptionsBack) {
    CMapDrawParam& param = *framework->DrawParam();
    CLabelGraphicsContext& labels = framework->Map()->BitmapContext();
    TNullObserver handler;
    param.drawBackground = true;
    param.clearFirst = false;
    param.DisableMap(12345);
    labels.SetBitmapObserver(&handler);

    uint32_t code = 0;
    const Bitmap* bitmap = framework->LabelBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    // Cleared and without background: the corner is transparent.
    EXPECT_EQ(bitmap->Data()[0], 0);
    framework->MemoryDataBaseLabelBitmap(code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(framework->DrawLabels(nullptr, 0), 0u);
    EXPECT_EQ(framework->DrawnState(), 2);

    EXPECT_TRUE(param.drawObjects);
    EXPECT_TRUE(param.drawBackground);
    EXPECT_FALSE(param.clearFirst);
    EXPECT_EQ(param.DisabledMaps(), std::set<uint32_t>{12345});
    EXPECT_EQ(labels.BitmapObserver(), &handler);

    // A failing drawing puts them back too: a style scale out of range fails.
    EXPECT_EQ(framework->DrawLabels(nullptr, 1e300), 15u);
    EXPECT_TRUE(param.drawObjects);
    EXPECT_FALSE(param.clearFirst);
    EXPECT_EQ(labels.BitmapObserver(), &handler);
    labels.SetBitmapObserver(nullptr);
}

TEST_F(FrameworkDraw, WriteMapImage) {
    const std::string name = ::testing::TempDir() + "framework-map.png";
    std::remove(name.c_str());
    EXPECT_EQ(framework->WriteMapImage(String(name), 1, false), 7u);
    EXPECT_FALSE(std::ifstream(name).good());
    EXPECT_EQ(framework->WriteMapImage(String(), 0, false), 15u);
    EXPECT_EQ(framework->WriteMapImage(String("/nonexistent-dir/x.png"), 0, false), 6u);

    ASSERT_EQ(framework->WriteMapImage(String(name), 0, false), 0u);
    EXPECT_NO_THROW(RunTool({"pngfix", name}, ""));
    const std::string info = RunTool({"gdalinfo", name}, "");
    EXPECT_NE(info.find("Size is 256, 256"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 4"), std::string::npos) << info;
    std::remove(name.c_str());
}

TEST_F(FrameworkDraw, ContextsAndLabelUp) {
    auto context = framework->CreateGraphicsContext(0, -5);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Bitmap()->Width(), 1u);
    EXPECT_EQ(context->Bitmap()->Height(), 1u);
    EXPECT_EQ(framework->CreateGraphicsContext(40000, 10), nullptr);

    EXPECT_DOUBLE_EQ(framework->LabelUpAngle(), 0);  // (0, 1)
    framework->Map()->SetLabelUpVector({1, 0});
    EXPECT_DOUBLE_EQ(framework->LabelUpAngle(), 90);
    framework->Map()->SetLabelUpVector({0, -1});
    EXPECT_DOUBLE_EQ(framework->LabelUpAngle(), 180);
}

TEST_F(FrameworkDraw, OptionsLayersAndMapsNotifyOnChange) {
    EXPECT_TRUE(framework->SetDrawBackground(true));
    EXPECT_EQ(changes->heard, "");
    EXPECT_TRUE(framework->SetDrawBackground(false));
    EXPECT_EQ(changes->heard, "v");
    EXPECT_FALSE(framework->SetDrawExtrudedObjects(true));
    EXPECT_EQ(changes->heard, "vl");
    EXPECT_TRUE(framework->SetDrawExtrudedObjects(true));
    EXPECT_EQ(changes->heard, "vl");
    changes->heard.clear();

    // Enabling an enabled layer says nothing; disabling one leaves the others drawn.
    framework->EnableLayer(String("place"), true);
    EXPECT_EQ(changes->heard, "");
    framework->EnableLayer(String("place"), false);
    EXPECT_FALSE(framework->LayerIsEnabled(String("place")));
    EXPECT_TRUE(framework->LayerIsEnabled(String("roads")));
    EXPECT_EQ(changes->heard, "l");
    framework->SetDisabledLayers({String("place")});
    EXPECT_EQ(changes->heard, "ll");
    framework->SetDisabledLayers({});
    EXPECT_TRUE(framework->LayerIsEnabled(String("place")));
    changes->heard.clear();

    const uint32_t memory = framework->MemoryMapHandle();
    EXPECT_EQ(framework->EnableMapByHandle(memory, true), 0u);
    EXPECT_EQ(changes->heard, "");
    EXPECT_EQ(framework->EnableMapByHandle(memory, false), 0u);
    EXPECT_EQ(changes->heard, "mv");
    EXPECT_FALSE(framework->DrawParam()->MapIsEnabled(memory));
    EXPECT_EQ(framework->EnableAllMaps(), 0u);
    EXPECT_EQ(changes->heard, "mvmv");
    EXPECT_EQ(framework->EnableAllMaps(), 0u);
    EXPECT_EQ(changes->heard, "mvmv");

    framework->EnableDrawingMemoryDataBase(false);
    EXPECT_FALSE(framework->DrawParam()->MapIsEnabled(memory));
    framework->EnableDrawingMemoryDataBase(false);
    EXPECT_EQ(changes->heard, "mvmvvv");
    framework->EnableDrawingMemoryDataBase(true);
    EXPECT_TRUE(framework->DrawParam()->MapIsEnabled(memory));
}

TEST_F(FrameworkDraw, ObjectWouldBeDrawn) {
    uint32_t code = 9;
    EXPECT_TRUE(framework->ObjectWouldBeDrawn(code, 1, 0, String("place"), 2048, String()));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(framework->ObjectWouldBeDrawn(code, 1, 0, String("roads"), 2048, String()));
    framework->EnableLayer(String("place"), false);
    EXPECT_FALSE(framework->ObjectWouldBeDrawn(code, 1, 0, String("place"), 2048, String()));
    framework->EnableLayer(String("place"), true);
    framework->DrawParam()->drawObjects = false;
    EXPECT_FALSE(framework->ObjectWouldBeDrawn(code, 1, 0, String("place"), 2048, String()));
    EXPECT_EQ(code, 0u);
}

// Handle 0 names the framework's own in-memory database, here as everywhere: disabling it
// hides that database's objects, and its own handle then finds it disabled already.
TEST_F(FrameworkDraw, HandleZeroSwitchesTheDefaultDataBase) {
    ASSERT_EQ(framework->SetStyleSheet(kLabelSheet.data(), kLabelSheet.size(), 0), 0u);
    uint32_t code = 0;
    const size_t mainOnly = InkPixels(*framework->MapBitmap(code));
    uint64_t id = 0;
    const TContourSet square(RectFP(800000, 800000, 1200000, 1200000), CoordinateType::MapUnits);
    ASSERT_EQ(framework->InsertMapObject(0, Text(u"pin"), square, Text(u""), 2048, id, false), 0u);
    const size_t withPin = InkPixels(*framework->MapBitmap(code));
    ASSERT_GT(withPin, mainOnly);

    const uint32_t memory = framework->MemoryMapHandle();
    const struct { uint32_t disableBy, enableBy; } cases[] = {{0, 0}, {0, memory}, {memory, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disableBy << " then " << c.enableBy);
        changes->heard.clear();
        EXPECT_EQ(framework->EnableMapByHandle(c.disableBy, false), 0u);
        EXPECT_FALSE(framework->DrawParam()->MapIsEnabled(memory));
        EXPECT_EQ(framework->DrawParam()->DisabledMaps(), std::set<uint32_t>{memory});
        EXPECT_EQ(InkPixels(*framework->MapBitmap(code)), mainOnly);
        // The same database by its other name: already disabled, nothing happens.
        EXPECT_EQ(framework->EnableMapByHandle(c.disableBy == 0 ? memory : 0, false), 0u);
        EXPECT_EQ(changes->heard, "mv");
        EXPECT_EQ(framework->EnableMapByHandle(c.enableBy, true), 0u);
        EXPECT_TRUE(framework->DrawParam()->DisabledMaps().empty());
        EXPECT_EQ(InkPixels(*framework->MapBitmap(code)), withPin);
        EXPECT_EQ(changes->heard, "mvmv");
    }
}

// The label bitmap of the in-memory database draws that database's labels in place of the
// disabled maps, also when the database is not drawn with the map; the set is put back.
TEST_F(FrameworkDraw, MemoryDataBaseLabelsAlsoWhenItIsNotDrawn) {
    ASSERT_EQ(framework->SetStyleSheet(kLabelSheet.data(), kLabelSheet.size(), 0), 0u);
    uint64_t id = 0;
    ASSERT_EQ(framework->InsertPointMapObject(0, Text(u"pin"), 1600000, 1600000, CoordinateType::MapUnits,
                                              Text(u"Home"), 2048, id, false),
              0u);
    uint32_t code = 0;
    const size_t shown = InkPixels(*framework->MemoryDataBaseLabelBitmap(code));
    ASSERT_EQ(code, 0u);
    EXPECT_GT(shown, 0u);

    const uint32_t memory = framework->MemoryMapHandle();
    framework->EnableDrawingMemoryDataBase(false);
    bool drawn = false;
    const Bitmap* labels = framework->MemoryDataBaseLabelBitmap(code, &drawn);
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(InkPixels(*labels), shown);
    EXPECT_EQ(framework->DrawParam()->DisabledMaps(), std::set<uint32_t>{memory});
    // The map itself leaves the database out.
    framework->MapBitmap(code);
    EXPECT_EQ(framework->DrawParam()->DisabledMaps(), std::set<uint32_t>{memory});
}
