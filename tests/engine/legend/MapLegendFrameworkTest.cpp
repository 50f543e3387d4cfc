// The test framework the legend tests draw through: what the legend relies on.
#include "MapLegendFramework.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Result.h"
#include "engine/Map.h"
#include "geometry/ClipRegion.h"

namespace {

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::LegendFrameworkSettings;

// Styles two layers. The test below also uses "rail" and "poi", which have no entry here, and the
// "_dummy" polygon has none either.
const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet>
  <layer name="road"><line width="4" fill="#ff0000"/></layer>
  <layer name="water"><shape fill="#0000ff"/></layer>
</OrvalisStyleSheet>
)";

TColor PixelAt(const Bitmap& bitmap, uint32_t x, uint32_t y) { return bitmap.TiledPixelReader()(bitmap, x, y); }

// Size and scale are set before the inserts, because the display pixels of the line and the point
// are converted to map units with the view in force at that moment.
TEST(MapLegendFramework, InsertsInDisplayPixelsDrawsAndDeletes) {
    LegendFrameworkSettings settings;
    settings.styleSheet = kSheet;
    CMapLegendFramework framework(settings);
    // The return value is the previous setting, so true shows that a new framework draws its
    // background.
    EXPECT_TRUE(framework.SetDrawBackground(false));
    EXPECT_EQ(framework.Resize(64, 32), 0u);
    EXPECT_EQ(framework.SetScaleDenominator(5000), 0u);

    // Starts at a value no check expects, so the 0 below must have been written by the call.
    uint32_t code = 99;
    EXPECT_TRUE(framework.ObjectWouldBeDrawn(code, 0, 1, String("road"), 2048, String("")));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(framework.ObjectWouldBeDrawn(code, 0, 1, String("rail"), 2048, String("")));

    // A line across the middle row whose ends lie outside the bitmap.
    TContourSet line(CoordinateType::DisplayPixels, false);
    // On a bitmap of 64 x 32 the line runs from 10 pixels left of it to 10 pixels right of it, so
    // its ends stay out of the picture.
    line.contours.front() = {{-10, 16}, {74, 16}};
    uint64_t id = 0;
    EXPECT_EQ(framework.InsertMapObject(0, String("road"), line, String(""), 2048, id, false), 0u);
    // The insert takes the id by reference, so it is reset before each use and no call starts from
    // an earlier result.
    id = 0;
    EXPECT_EQ(framework.InsertPointMapObject(0, String("poi"), 10.4, 20.6, CoordinateType::DisplayPixels, String(""),
                                             2048, id, false),
              0u);
    EXPECT_EQ(framework.ObjectCount(), 3u);  // with the "_dummy" polygon
    id = 0;
    // The framework has a single database, handle 0, so handle 5 is refused before anything is
    // inserted.
    EXPECT_EQ(framework.InsertMapObject(5, String("road"), line, String(""), 2048, id, false),
              ErrorCode::InvalidArgument);

    const Bitmap* bitmap = framework.MapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(bitmap->Width(), 64u);
    EXPECT_EQ(bitmap->Height(), 32u);
    const TColor middle = PixelAt(*bitmap, 32, 16);
    // The limits are loose so that the test does not hang on the exact blended colour, just on a
    // strong, nearly opaque red.
    EXPECT_GE(middle.Red(), 200u);
    EXPECT_LE(middle.Blue(), 40u);
    EXPECT_GE(middle.Alpha(), 200u);
    EXPECT_EQ(PixelAt(*bitmap, 32, 4).Alpha(), 0u);  // no background
    // Drawn once until something changes.
    EXPECT_EQ(framework.MapBitmap(code), bitmap);
    EXPECT_EQ(framework.DrawCount(), 1);

    uint64_t count = 0;
    EXPECT_EQ(framework.DeleteObjects(0, 0, UINT64_MAX, count, String("")), 0u);
    // The id range covers all ids, so the "_dummy" polygon goes along with the line and the point:
    // 3 objects.
    EXPECT_EQ(count, 3u);
    bitmap = framework.MapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    // Deleting made the drawn bitmap out of date, which costs a second drawing.
    EXPECT_EQ(framework.DrawCount(), 2);
    EXPECT_EQ(PixelAt(*bitmap, 32, 16).Alpha(), 0u);
    // Handle 1 is the first one past the end, the nearest value that must be refused.
    EXPECT_EQ(framework.DeleteObjects(1, 0, UINT64_MAX, count, String("")), ErrorCode::InvalidArgument);
}

TEST(MapLegendFramework, SizesScalesAndDistances) {
    LegendFrameworkSettings settings;
    settings.styleSheet = kSheet;
    settings.dpi = 96;
    CMapLegendFramework framework(settings);
    // Each pair has one side just outside the range of 0 to 32767 and the other inside it, so both
    // sides are checked separately.
    for (const auto& [width, height] : {std::pair{-1, 5}, {5, -1}, {32768, 1}, {1, 32768}})
        EXPECT_EQ(framework.Resize(width, height), ErrorCode::InvalidArgument) << width << " x " << height;
    // An empty side is allowed, which the legend can thus ask for without an error.
    EXPECT_EQ(framework.Resize(0, 10), 0u);
    EXPECT_EQ(framework.Resize(200, 100), 0u);
    EXPECT_EQ(framework.Map().Width(), 200);
    // At 96 dots per inch and 1:1000 on the equator, 96 pixels measure an inch of paper
    // times 1000 on the ground.
    EXPECT_EQ(framework.SetScaleDenominator(1000), 0u);
    // Row 50 is the middle of a view 100 pixels high. One inch is 0.0254 m, and times 1000 that
    // gives 25.4 m.
    EXPECT_NEAR(framework.DistanceInMeters(0, 50, 96, 50, CoordinateType::DisplayPixels), 25.4, 0.05);
    // The map's refusal comes back as a code and does not leave the framework as an exception.
    EXPECT_NE(framework.SetScaleDenominator(std::numeric_limits<double>::quiet_NaN()), 0u);
}

}  // namespace
