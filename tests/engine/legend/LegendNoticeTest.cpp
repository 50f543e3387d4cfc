// A legend shown by a map as a notice: the panel the notice draws is the one the legend
// makes for the map's scale, scale in view and blend styles, placed by its anchor with
// offsets in the legend's units, and a legend that replaces another under its key shows
// the navigation state the navigator writes through the one it replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "MapLegendFramework.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/Notice.h"
#include "engine/legend/Legend.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/NavigatorTurn.h"

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::LegendFrameworkSettings;

namespace {

const char kSheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet>
  <layer name="road"><line width="4" fill="#ff0000"/></layer>
</OrvalisStyleSheet>)";

NoticePlacement Placement(int32_t anchor, double dy, const char* yUnit) {
    NoticePlacement placement;
    placement.anchor = anchor;
    placement.yOffset = dy;
    std::snprintf(placement.yUnit, sizeof placement.yUnit, "%s", yUnit);
    return placement;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (uint32_t x = 0; x < a.Width() * 4; ++x)
            if (a.Row(y)[x] != b.Row(y)[x]) return false;
    return true;
}

}  // namespace

TEST(LegendNotice, ShowsTheLegendsPanelAndHandsItsNavigationStateOn) {
    LegendFrameworkSettings settings;
    settings.styleSheet = kSheet;
    CMapLegendFramework framework(settings);
    auto legend = std::make_shared<Legend>(framework);
    legend->AddMapObjectLine(1, String("road"), FeatureInfo::DefaultValue, String(""), String("Road"));
    legend->AddTurnLine(true, true);

    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    uint64_t id = 0;
    db->InsertMapObject(2, String("land"), Outline(Rect(3200000, 160000000, 3520000, 160320000)), String(""),
                        FeatureInfo(), id, true);
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(std::move(db));
    CMap map(std::make_shared<CEngine>(), dataSet, 300, 200);
    map.SetScaleDenominator(50000);
    map.SetNightMode(true);

    // 0.5 cm at 96 dots per inch is 19 pixels up from the bottom edge.
    map.SetLegendNotice(legend, 40, "px", Placement(NoticeAnchor::BottomCentre, 0.5, "cm"), 2);
    auto [shown, corner] = map.DrawNoticesToBitmap();
    ASSERT_TRUE(shown);
    const auto direct =
        legend->CreateBitmap(40, "px", map.ScaleDenominator(), map.GetScaleDenominatorInView(), &map.BlendStyle());
    ASSERT_TRUE(direct);
    EXPECT_GT(direct->Width(), 0u);
    EXPECT_TRUE(SamePixels(*shown, *direct));
    EXPECT_EQ(corner, Point((300 - int32_t(direct->Width())) / 2, 200 - int32_t(direct->Height()) - 19));

    // A copy has a state of its own until it replaces the notice; then the navigator's
    // reports to the legend it replaced reach it, and it is drawn again.
    auto next = std::make_shared<Legend>(*legend);
    ASSERT_NE(next->NavigationState(), legend->NavigationState());
    map.SetLegendNotice(next, 40, "px", Placement(NoticeAnchor::BottomCentre, 0.5, "cm"), 2);
    EXPECT_EQ(next->NavigationState(), legend->NavigationState());
    EXPECT_TRUE(map.TurnInstructionsEnabled());
    // (A panel made again is a new bitmap made while the old one still exists.)
    const auto panel = [&] {
        const Bitmap* bitmap = nullptr;
        map.ForEachNotice([&](CNotice& notice) { bitmap = notice.GetBitmap(map).first.get(); }, false);
        return bitmap;
    };
    const Bitmap* first = panel();
    EXPECT_EQ(panel(), first);
    const int32_t before = next->NavigationStateCount();
    legend->OnTurn(TNavigatorTurn(), nullptr, nullptr, 0, 0);
    EXPECT_EQ(next->NavigationStateCount(), before + 1);
    EXPECT_NE(panel(), first);
}
