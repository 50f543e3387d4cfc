// A legend shown by a map as a notice: the panel the notice draws is the one the legend
// makes for the map's scale, scale in view and blend styles, placed by its anchor with
// offsets in the legend's units, and a legend that replaces another under its key shows
// the navigation state the navigator writes through the one it replaced. A navigator on a
// std::thread of its own reports to a legend while the map draws it: ThreadSanitizer checks
// the hand-over through the navigation state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "../../routing/StreetGrid.h"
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
#include "routing/route/Navigator.h"
#include "routing/route/NavigatorTurn.h"

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::InsertStreetGrid;
using OrvalisTest::LegendFrameworkSettings;
using OrvalisTest::M;
using OrvalisTest::Waypoint;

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

// A map of the given database alone, 300 x 200 pixels.
std::shared_ptr<CMap> MapOf(std::unique_ptr<CMemoryMapDataBase> dataBase) {
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(std::move(dataBase));
    return std::make_shared<CMap>(std::make_shared<CEngine>(), dataSet, 300, 200);
}

std::unique_ptr<CMemoryMapDataBase> WebMercatorDataBase() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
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

TEST(LegendNotice, NavigatorOnAnotherThreadReachesTheTurnPanelWhileTheMapDrawsIt) {
    // The turn panel, shown by the display map under key 4.
    LegendFrameworkSettings settings;
    settings.styleSheet = "<?xml version=\"1.0\"?><OrvalisStyleSheet/>";
    CMapLegendFramework framework(settings);
    auto legend = std::make_shared<Legend>(framework);
    legend->AddTurnLine(true, true);
    auto land = WebMercatorDataBase();
    uint64_t id = 0;
    land->InsertMapObject(2, String("land"), Outline(Rect(0, 0, 320000, 320000)), String(""), FeatureInfo(), id, true);
    const std::shared_ptr<CMap> display = MapOf(std::move(land));
    display->SetLegendNotice(legend, 0, "px", NoticePlacement(), 2);
    // No route yet: an empty instruction outside state 2 takes no room, so nothing shows.
    EXPECT_FALSE(display->DrawNoticesToBitmap().first);

    // The navigator over a street grid of its own map, crossings 100 m apart, reporting to
    // the legend.
    auto roads = WebMercatorDataBase();
    CMemoryMapDataBase* grid = roads.get();
    InsertStreetGrid(*grid, 5, 5);
    const Rect area(-50 * M, -50 * M, 450 * M, 450 * M);
    const auto map = MapOf(std::move(roads));
    CNavigator navigator(map, std::make_unique<AStar::CRouter>(map.get(), std::vector<CMapDataBase*>{grid}, false, &area));
    navigator.SetObserver(legend.get());

    // East along the first street, then north short of the end: the next turn and then the
    // arrival are ahead at every fix, so the last state is 2 and the arrow shows.
    std::vector<std::pair<double, double>> path;
    for (int32_t x = 20; x <= 290; x += 10) path.emplace_back(x, 0);
    for (int32_t y = 10; y <= 150; y += 10) path.emplace_back(300, y);
    std::atomic<bool> drawing{false}, done{false};
    std::thread navigation([&] {
        while (!drawing) std::this_thread::yield();
        navigator.SetWaypoints({Waypoint(Point(0, 0)), Waypoint(Point(300 * M, 0)), Waypoint(Point(300 * M, 200 * M))});
        double time = 1000;
        for (const auto& [x, y] : path) {
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kPositionValid | TNavigatorFix::kTimeValid;
            grid->MapUnitsToDegrees(PointFP(x * M, y * M), fix.longitude, fix.latitude);
            fix.time = time += 2;
            bool changed = false, estimated = false, watched = false;
            navigator.Navigate(fix, true, changed, estimated, watched);
        }
        done = true;
    });
    int32_t draws = 0;
    while (!done) {
        (void)display->DrawNoticesToBitmap();
        drawing = true;
        ++draws;
    }
    navigation.join();
    EXPECT_GT(draws, 0);

    // The route and each fix's turn report counted once; the panel shows the last state.
    EXPECT_EQ(legend->NavigationStateCount(), int32_t(path.size()) + 1);
    EXPECT_EQ(legend->NavigationState()->Copy().navigation.state, 2);
    auto [shown, corner] = display->DrawNoticesToBitmap();
    ASSERT_TRUE(shown);
    const auto direct = legend->CreateBitmap(0, "px", std::max(5000.0, display->ScaleDenominator()),
                                             display->GetScaleDenominatorInView(), &display->BlendStyle());
    ASSERT_TRUE(direct);
    EXPECT_TRUE(SamePixels(*shown, *direct));
    // At least the arrow of 21 points (28 pixels) and the margins wide.
    EXPECT_GE(shown->Width(), 28u + 2 * 11);
    EXPECT_FALSE(legend->Lines()[0].text.IsEmpty());
}
