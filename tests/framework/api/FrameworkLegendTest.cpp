// Legends through the framework: the private framework a legend draws with, the scale bar,
// turn instructions coloured like the style's routes, legends set and removed, and the
// geodesic distance the legend's scale bar measures with (checked against geod).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "engine/LegendNotice.h"
#include "engine/Map.h"
#include "engine/Notice.h"
#include "engine/legend/Legend.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataBase.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Records notice changes as 'n'.
struct TNoticeChanges : MFrameworkObserver {
    std::string heard;
    void OnNoticeChange() override { heard += 'n'; }
};

// The recorder of FrameworkTest does not override OnNoticeChange, so notice changes need this
// second observer. The base SetUp has to run first, because it makes the framework that the
// observer is added to.
struct FrameworkLegend : FrameworkTest {
    std::shared_ptr<TNoticeChanges> notices = std::make_shared<TNoticeChanges>();
    void SetUp() override {
        FrameworkTest::SetUp();
        framework->AddObserver(notices);
    }
};

// The legend the map shows whose first row is of the kind (scale bar, turn instructions, or
// neither), null for none.
enum class Row { Other, ScaleBar, Turns };
// Goes through the map's notices and keeps the last legend that matches, since the callback cannot
// end the walk. Notices that are no legends and legends without rows are passed over, so reading
// the first row is in range. The result is a raw pointer into what the notice holds; a test that
// sets a legend anew has to ask again.
Legend* ShownLegend(const Framework& framework, Row row) {
    Legend* found = nullptr;
    framework.Map()->ForEachNotice(
        [&](CNotice& notice) {
            auto* shown = dynamic_cast<CLegendNotice*>(&notice);
            auto* legend = shown ? dynamic_cast<Legend*>(shown->Legend().get()) : nullptr;
            if (!legend || legend->Lines().empty()) return;
            const LegendLine& first = legend->Lines()[0];
            // A first row that is both would count as a scale bar, because that flag is tested
            // first.
            const Row kind = first.scaleBar ? Row::ScaleBar : first.turnInstructions ? Row::Turns : Row::Other;
            if (kind == row) found = legend;
        },
        false);
    return found;
}

// kTestSheet with a layer "route" added. Its red line is the colour that TurnInstructions expects
// in the diagram.
const std::string kRouteSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="place"><shape fill="#40a040"/></layer>
  <layer name="route"><line width="4" fill="#ff0000"/></layer>
</OrvalisStyleSheet>
)";

}  // namespace

// Resolution and locale are set before the legend's framework is made, so that the checks can tell
// values carried over from defaults. The private framework has an engine wrapper of its own with
// as many font sources, and the same style sheet, but a main database with the one layer "_dummy"
// and no notices.
TEST_F(FrameworkLegend, PrivateFrameworkOfALegend) {
    framework->SetResolutionDpi(144);
    framework->SetLocale("de");
    // Starts at a value other than 0, so that the check below shows that the call writes the code.
    uint32_t code = 9;
    std::unique_ptr<MLegendFramework> made = framework->CreateLegendFramework(code);
    ASSERT_EQ(code, 0u);
    auto* own = dynamic_cast<Framework*>(made.get());
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->EngineWrapper(), framework->EngineWrapper());
    EXPECT_EQ(own->EngineWrapper()->FontSources().size(), framework->EngineWrapper()->FontSources().size());
    EXPECT_NE(own->ProjectionText().ToUtf8().find("+proj=merc"), std::string::npos);
    CMapDataBase& main = own->MapDataSet()->MainMapDataBase();
    EXPECT_EQ(main.LayerCount(), 1u);
    EXPECT_EQ(own->LayerNames(), std::vector<String>{String("_dummy")});
    EXPECT_EQ(own->StyleSheetText(0), kTestSheet);
    EXPECT_DOUBLE_EQ(own->ResolutionDpi(), 144);
    EXPECT_EQ(own->Locale(), "de");
    EXPECT_FALSE(own->Map()->HasNotices());

    // A legend draws its sample rows through it.
    Legend legend(*framework);
    legend.AddMapObjectLine(0, String("place"), 2048, String(), String("Place"));
    const std::unique_ptr<Bitmap> panel = legend.CreateBitmap(20, "px", 10000, 10000, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->Width(), 20u);
}

TEST_F(FrameworkLegend, LegendFailsWithoutItsFramework) {
    // A font whose file is gone cannot be loaded for the private framework (a style sheet
    // whose file is gone can: it is taken as held).
    {
        // The font is copied to a temporary file that lives only to the end of this block: long
        // enough for Framework::New to load it, and gone when a legend needs it again.
        std::ifstream in(kTestFont, std::ios::binary);
        const TempFile font(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), ".ttf");
        FrameworkParam param = TestParam(*map);
        param.FontFile = String(font.Path());
        uint32_t code = 0;
        // Replaces the framework of SetUp. The observers were registered with the old one, so they
        // hear nothing from here on.
        framework = Framework::New(code, param);
        ASSERT_EQ(code, 0u);
    }
    try {
        Legend legend(*framework);
        FAIL() << "made a legend";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Legend::Legend: CreateLegendFramework failed");
    }
    // Through the framework the same failure comes back as a code instead of an exception, and no
    // scale bar is left enabled.
    EXPECT_NE(framework->SetScaleBar(true, 2, "cm", NoticePlacement()), 0u);
    EXPECT_FALSE(framework->ScaleBarEnabled());
}

TEST_F(FrameworkLegend, ScaleBar) {
    ASSERT_EQ(framework->SetScaleBar(false, 3, "cm", NoticePlacement()), 0u);
    EXPECT_EQ(notices->heard, "n");
    EXPECT_TRUE(framework->ScaleBarEnabled());
    const Legend* bar = ShownLegend(*framework, Row::ScaleBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->TextColor(), TColor(0xFF555555));
    EXPECT_EQ(bar->DiagramColor(), TColor(0xFF555555));
    EXPECT_EQ(bar->BackgroundColor(), TColor(0));
    ASSERT_EQ(bar->Lines().size(), 1u);
    EXPECT_TRUE(bar->Lines()[0].scaleBar);
    EXPECT_FALSE(bar->Lines()[0].metric);

    ASSERT_EQ(framework->EnableScaleBar(false), 0u);
    EXPECT_FALSE(framework->ScaleBarEnabled());
    EXPECT_EQ(notices->heard, "nn");
    // The map bitmap stays drawn: notices go over it.
    uint32_t code = 0;
    // Draws the map first, so that DrawnState below can show that switching the bar on leaves the
    // bitmap valid.
    framework->MapBitmap(code, nullptr);
    ASSERT_EQ(framework->EnableScaleBar(true), 0u);
    EXPECT_EQ(framework->DrawnState(), 1);
    Point position;
    const std::unique_ptr<Bitmap> shown = framework->NoticeBitmap(code, position);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(shown, nullptr);
}

// While notices are drawn with the map, a change of a notice makes the next map bitmap draw
// again, so that it shows the notices as they are; while they are drawn apart, it does not.
TEST_F(FrameworkLegend, NoticeChangesRedrawTheMapThatShowsThem) {
    // Each row gives the way notices are drawn at the start, one change, whether the next
    // MapBitmap must draw again, and what an observer hears. Redrawing and reporting are separate:
    // the turn text redraws the map but reports no notice change. Switching to notices drawn apart
    // also redraws, as the bitmap still has them in it.
    const struct {
        const char* name;
        bool withMap;
        std::function<uint32_t(Framework&)> change;
        bool redraws;
        const char* heard;
    } cases[] = {
        {"copyright text", true, [](Framework& f) { return f.SetCopyrightNotice(String("(c) Other")); }, true, "n"},
        {"copyright of the map", true, [](Framework& f) { return f.SetCopyrightNoticeFromMap(); }, true, "n"},
        {"scale bar replaced", true, [](Framework& f) { return f.SetScaleBar(false, 3, "cm", NoticePlacement()); },
         true, "n"},
        {"scale bar off", true, [](Framework& f) { return f.EnableScaleBar(false); }, true, "n"},
        {"turn text", true,
         [](Framework& f) {
             // This setter's result is not used; the lambda returns 0 to fit the table's function
             // type.
             f.SetTurnInstructionText(String("Turn left"));
             return 0u;
         },
         true, ""},
        {"drawn apart again", true, [](Framework& f) { return f.SetDrawNoticesWithMap(false); }, true, "n"},
        {"drawn with the map", false, [](Framework& f) { return f.SetDrawNoticesWithMap(true); }, true, "n"},
        {"scale bar off, drawn apart", false, [](Framework& f) { return f.EnableScaleBar(false); }, false, "n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = 0;
        const std::unique_ptr<Framework> shown = Framework::New(code, TestParam(*map));
        ASSERT_EQ(code, 0u);
        ASSERT_EQ(shown->SetCopyrightNotice(String("(c) Test")), 0u);
        ASSERT_EQ(shown->SetScaleBar(true, 2, "cm", NoticePlacement()), 0u);
        ASSERT_EQ(shown->SetTurnInstructions(true, false, 4, "cm", NoticePlacement(), 12, "pt"), 0u);
        ASSERT_EQ(shown->SetDrawNoticesWithMap(c.withMap), 0u);
        // The first drawing has to happen before the change; otherwise the later call would draw
        // in any case and drawn would prove nothing.
        ASSERT_NE(shown->MapBitmap(code), nullptr);
        auto heard = std::make_shared<TNoticeChanges>();
        // Added after the setup, so that it hears only the change under test.
        shown->AddObserver(heard);

        ASSERT_EQ(c.change(*shown), 0u);
        EXPECT_EQ(heard->heard, c.heard);
        bool drawn = false;
        const Bitmap* bitmap = shown->MapBitmap(code, &drawn);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(drawn, c.redraws);
        // Compares with a fresh drawing, so a bitmap that was kept must be as current as one drawn
        // again.
        EXPECT_TRUE(ShowsTheMapAsItIs(*shown, *bitmap));
    }
}

TEST_F(FrameworkLegend, TurnInstructions) {
    // Without a route style the diagram is grey.
    ASSERT_EQ(framework->SetTurnInstructions(true, false, 4, "cm", NoticePlacement(), 12, "pt"), 0u);
    const Legend* grey = ShownLegend(*framework, Row::Turns);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->DiagramColor(), TColor(0xFF555555));

    // With one, the route's colour; the legend hears the navigator's reports.
    ASSERT_EQ(framework->SetStyleSheet(kRouteSheet.data(), kRouteSheet.size(), 0), 0u);
    ASSERT_EQ(framework->SetTurnInstructions(true, true, 4, "cm", NoticePlacement(), 12, "pt"), 0u);
    const Legend* turns = ShownLegend(*framework, Row::Turns);
    ASSERT_NE(turns, nullptr);
    // The sheet's #ff0000 becomes 0xFF0000FF: alpha is in the highest byte and red in the lowest.
    EXPECT_EQ(turns->DiagramColor(), TColor(0xFF0000FF));
    EXPECT_EQ(turns->BackgroundColor(), TColor(0xFFFFFFFF));
    EXPECT_EQ(turns->BorderColor(), TColor(0xFFAAAAAA));
    // The width of 4 cm in pixels, rounded: at 96 dpi, 4 / 2.54 * 96 = 151.2 gives 151.
    EXPECT_EQ(turns->TextWidth(), int32_t(std::lround(4 / 2.54 * framework->ResolutionDpi())));
    ASSERT_EQ(turns->Lines().size(), 1u);
    EXPECT_TRUE(turns->Lines()[0].turnInstructions);
    // Taken before the report, as only a difference is checked, not by how much the count moves.
    const int32_t count = turns->NavigationStateCount();
    framework->OnTurn(TNavigatorTurn(), nullptr, nullptr, 100, 10);
    EXPECT_NE(turns->NavigationStateCount(), count);

    framework->SetTurnInstructionText(String("Turn left"));
    EXPECT_EQ(framework->TurnInstructionText(), String("Turn left"));
    // Replaced and gone: no text.
    framework->Map()->SetLegendNotice(nullptr, 0, "px", NoticePlacement(), 2);
    // The text lives with the turn legend: without one it reads as empty, and setting it must
    // simply return.
    EXPECT_EQ(framework->TurnInstructionText(), String());
    framework->SetTurnInstructionText(String("ignored"));
}

TEST_F(FrameworkLegend, LegendsSetAndRemoved) {
    Legend legend(*framework);
    legend.AddTextLine(String("Key"));
    ASSERT_EQ(framework->SetLegend(legend, 1, "cm", NoticePlacement()), 0u);
    EXPECT_TRUE(framework->LegendEnabled());
    const Legend* shown = ShownLegend(*framework, Row::Other);
    ASSERT_NE(shown, nullptr);
    // The framework shows a copy, so the caller's legend stays its own and may be changed or
    // destroyed.
    EXPECT_NE(shown, &legend);
    EXPECT_EQ(shown->Lines().size(), 1u);

    // A null legend removes the one shown and counts as a notice change, which makes the second
    // "n".
    ASSERT_EQ(framework->SetLegend(std::unique_ptr<Legend>(), 1, "cm", NoticePlacement()), 0u);
    EXPECT_FALSE(framework->LegendEnabled());
    EXPECT_EQ(notices->heard, "nn");
}

TEST_F(FrameworkLegend, DistanceInMeters) {
    // One degree along the equator, x being the longitude: 6378137 * pi / 180, about 111319.491 m.
    // geod reads latitude before longitude, so the same two points are "0 0 0 1" there.
    const double metres = framework->DistanceInMeters(0, 0, 1, 0, CoordinateType::Degrees);
    // geod reports the inverse distance of the two points on WGS84, to the millimetre.
    const std::string geod = RunTool({"geod", "+ellps=WGS84", "-I"}, "0 0 0 1\n");
    // The distance is the last field of geod's line, after the two azimuths; stod stops at the
    // line's end.
    const double reference = std::stod(geod.substr(geod.find_last_of(" \t") + 1));
    EXPECT_NEAR(metres, reference, 1e-3);
    // The method returns the distance itself, so an unknown coordinate type is reported by
    // throwing a Result.
    EXPECT_THROW(framework->DistanceInMeters(0, 0, 1, 0, 9), Result);
}
