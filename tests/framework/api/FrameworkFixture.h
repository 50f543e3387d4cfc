#pragma once
// Map files and style sheets for framework tests: small OVM1 maps of the test writer in
// Web Mercator, each with a point layer, written to temporary files.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ovm1TestMap.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/MapDrawParam.h"

namespace OrvalisTest {

inline const char* kTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline const std::string kTestSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="place"><shape fill="#40a040"/></layer>
</OrvalisStyleSheet>
)";

// A map file of the extent (map units) with one point per listed layer at the extent's
// centre, or with squares a tenth of the extent wide around it.
inline std::unique_ptr<TempFile> WriteTestMap(std::array<int32_t, 4> extent = {0, 0, 3200000, 3200000},
                                              std::vector<std::string> layers = {"place"},
                                              const std::string& name = "Test map", bool squares = false) {
    Ovm1TestMap map;
    map.info.dataSetName = name;
    map.info.extent = extent;
    // Web Mercator at 32 map units to the metre, in 16.16 fixed-point degrees.
    const auto degrees = [](int32_t units, bool latitude) {
        const double radians = units / 32.0 / 6378137.0;
        const double angle = latitude ? 2 * std::atan(std::exp(radians)) - M_PI / 2 : radians;
        return int32_t(std::lround(angle * 180 / M_PI * 65536));
    };
    map.info.extentInDegrees = std::array<int32_t, 4>{degrees(extent[0], false), degrees(extent[1], true),
                                                      degrees(extent[2], false), degrees(extent[3], true)};
    const int32_t x = (extent[0] + extent[2]) / 2, y = (extent[1] + extent[3]) / 2;
    const int32_t half = (extent[2] - extent[0]) / 20;
    for (const std::string& layer : layers)
        map.layers.push_back(
            {layer,
             {squares ? Ovm1Object::Polygon(
                            {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}})
                      : Ovm1Object::Point(x, y)}});
    return std::make_unique<TempFile>(map.Build());
}

// Whether two 32-bit bitmaps hold the same pixels.
inline bool SamePixels(const OrvalisCore::Bitmap& a, const OrvalisCore::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Type() != b.Type()) return false;
    for (uint32_t y = 0; y < a.Height(); y++)
        if (std::memcmp(a.Data() + size_t(y) * a.RowBytes(), b.Data() + size_t(y) * b.RowBytes(), a.Width() * 4) != 0)
            return false;
    return true;
}

// Whether the bitmap holds what the framework's map draws now into a fresh context of the
// view's size, with the framework's draw options.
inline bool ShowsTheMapAsItIs(const OrvalisCore::Framework& framework, const OrvalisCore::Bitmap& bitmap) {
    OrvalisCore::C32BitColorBitmapGraphicsContext fresh(framework.Engine(), framework.Map()->Width(),
                                                        framework.Map()->Height());
    framework.Map()->Draw(fresh, *framework.DrawParam(), 0);
    return SamePixels(bitmap, *fresh.Bitmap());
}

// Records the changes it hears as letters: v view, m main data, d dynamic data.
struct TChangeRecorder : OrvalisCore::MFrameworkObserver {
    std::string heard;
    void OnViewChange() override { heard += 'v'; }
    void OnMainDataChange() override { heard += 'm'; }
    void OnDynamicDataChange() override { heard += 'd'; }
};

// Records every kind of change as a letter: those above, s style, l layers, n notices.
struct TAllChanges : OrvalisCore::MFrameworkObserver {
    std::string heard;
    void OnViewChange() override { heard += 'v'; }
    void OnMainDataChange() override { heard += 'm'; }
    void OnDynamicDataChange() override { heard += 'd'; }
    void OnStyleChange() override { heard += 's'; }
    void OnLayerChange() override { heard += 'l'; }
    void OnNoticeChange() override { heard += 'n'; }
};

// A framework over a test map.
struct FrameworkOverTestMap : ::testing::Test {
    std::unique_ptr<TempFile> map = WriteTestMap();
    std::unique_ptr<OrvalisCore::Framework> framework;

    void SetUp() override;
};

// The same, with a recorder registered.
struct FrameworkTest : FrameworkOverTestMap {
    std::shared_ptr<TChangeRecorder> recorder = std::make_shared<TChangeRecorder>();

    void SetUp() override {
        FrameworkOverTestMap::SetUp();
        if (framework) framework->AddObserver(recorder);
    }
};

// A block with the map file, the test font and the test sheet.
inline OrvalisCore::FrameworkParam TestParam(const TempFile& map) {
    OrvalisCore::FrameworkParam param;
    param.MapFile = OrvalisCore::String(map.Path());
    param.FontFile = OrvalisCore::String(kTestFont);
    param.StyleSheetText = kTestSheet;
    return param;
}

inline void FrameworkOverTestMap::SetUp() {
    uint32_t code = 0;
    framework = OrvalisCore::Framework::New(code, TestParam(*map));
    ASSERT_EQ(code, 0u);
}

}  // namespace OrvalisTest
