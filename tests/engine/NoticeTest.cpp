// Notices of a map: copyright and legend notices set, replaced and removed by key with
// their flags and navigation state, placed by anchor, made again only when their inputs
// change, drawn apart from the map into a context or one bitmap, drawn with the map only
// once, and shared between maps. The copyright text is measured in DejaVu Sans against
// FreeType's own advances.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeAdvance.h"
#include "FreeTypeEngine.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "engine/CopyrightNotice.h"
#include "engine/Engine.h"
#include "engine/LegendNotice.h"
#include "engine/Map.h"
#include "engine/NoticeLegend.h"
#include "engine/NoticeManager.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A stand-in for a navigation state: only its identity is handed between legends, so a
// shared pointer to a byte of its own serves as one.
std::shared_ptr<ThreadSafeNavigationState> StateToken() {
    // The aliasing constructor below shares ownership of the array while pointing at its byte, so
    // the token lives as long as some copy does and two live tokens have different addresses. The
    // pointer must only be compared, never dereferenced, since no navigation state object exists
    // there.
    auto owner = std::make_shared<std::array<char, 1>>();
    return std::shared_ptr<ThreadSafeNavigationState>(owner,
                                                      reinterpret_cast<ThreadSafeNavigationState*>(owner->data()));
}

// A legend drawing a plain opaque panel of a fixed size, recording what it was asked.
// "pt" counts two pixels, other units one.
class TFakeLegend final : public MNoticeLegend {
public:
    TFakeLegend(uint32_t width, uint32_t height, TColor color = 0xFF0000FF)
        : iWidth(width), iHeight(height), iColor(color) {}

    // The unit must be a real string, as it is turned into a std::string. Rounding is to the
    // nearest pixel: 1.5 "pt" gives 3, 5 "px" gives 5, and an empty unit counts as pixels.
    int32_t DimensionInPixels(double value, const char* unit) const override {
        return int32_t(std::lround(value * (std::string(unit) == "pt" ? 2 : 1)));
    }
    // Records the arguments for the tests to compare, then fills a panel whose size comes from the
    // constructor and not from the width asked for.
    std::unique_ptr<Bitmap> CreateBitmap(double width, const char* unit, double scale, double scaleInView,
                                         const TBlendStyleSet* blendStyles) override {
        // Counted before the drawable check, so an attempt that yields no bitmap counts too.
        ++calls;
        lastWidth = width;
        lastUnit = unit;
        lastScale = scale;
        lastScaleInView = scaleInView;
        // A null set is recorded as a default one, so the field never keeps the styles of an
        // earlier call.
        lastBlendStyles = blendStyles ? *blendStyles : TBlendStyleSet();
        if (!drawable) return nullptr;
        auto bitmap = std::make_unique<Bitmap>(Bitmap::kArgb, iWidth, iHeight, 0);
        for (uint32_t y = 0; y < iHeight; ++y)
            for (uint32_t x = 0; x < iWidth; ++x) {
                uint8_t* p = bitmap->Row(y) + x * 4;
                // A kArgb pixel holds its bytes as alpha, blue, green, red. Alpha is fixed at
                // opaque, so the premultiplied values equal the plain ones.
                p[0] = 0xFF, p[1] = iColor.Blue(), p[2] = iColor.Green(), p[3] = iColor.Red();
            }
        return bitmap;
    }
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override { return state; }
    // Counting the calls lets a test tell "nothing was handed over" from "an equal state was
    // handed over".
    void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> newState) override {
        state = std::move(newState);
        ++handedStates;
    }
    int32_t NavigationStateCount() const override { return count; }

    std::shared_ptr<ThreadSafeNavigationState> state;
    // Raised by a test to report a changed navigation state without replacing the state itself.
    int32_t count = 0;
    int handedStates = 0;
    // When false, CreateBitmap returns null, which stands for a legend with nothing to show.
    bool drawable = true;
    int calls = 0;
    double lastWidth = 0;
    std::string lastUnit;
    double lastScale = 0;
    double lastScaleInView = 0;
    TBlendStyleSet lastBlendStyles;

private:
    uint32_t iWidth, iHeight;
    TColor iColor;
};

// Builds a placement from plain values. The units are copied into fixed arrays, and snprintf cuts
// an overlong one while keeping its terminator.
NoticePlacement Placement(int32_t anchor, double dx = 0, const char* xUnit = "", double dy = 0,
                          const char* yUnit = "") {
    NoticePlacement placement;
    placement.anchor = anchor;
    placement.xOffset = dx;
    std::snprintf(placement.xUnit, sizeof placement.xUnit, "%s", xUnit);
    placement.yOffset = dy;
    std::snprintf(placement.yUnit, sizeof placement.yUnit, "%s", yUnit);
    return placement;
}

// A map over one Web Mercator database with a copyright text.
struct NoticeMap {
    std::shared_ptr<CEngine> engine;
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    // Declared last, so it is destroyed before the data set and engine references held above.
    std::unique_ptr<CMap> map;

    NoticeMap(int32_t width, int32_t height, std::shared_ptr<CEngine> withEngine = std::make_shared<CEngine>())
        : engine(std::move(withEngine)) {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        // SetCopyrightNoticeFromMap takes its text from here, so the first test compares against
        // this exact string.
        param.copyright = String("Map data OpenStreetMap contributors");
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        uint64_t id = 0;
        db->InsertMapObject(2, String("land"), Outline(Rect(3200000, 160000000, 3520000, 160320000)), String(""),
                            FeatureInfo(), id, true);
        // Ownership moves to the data set; db is null from here on.
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, width, height);
    }
};

std::shared_ptr<CEngine> DejaVuEngine() { return OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans}); }

// The notices a map would draw apart from itself (or with itself), in drawing order.
std::vector<CNotice*> Visited(const CMap& map, bool withMap = false) {
    // The collected pointers outlive the callback but belong to the map's notice manager, so they
    // may be used only until the notice is replaced or removed.
    std::vector<CNotice*> notices;
    map.ForEachNotice([&](CNotice& notice) { notices.push_back(&notice); }, withMap);
    return notices;
}

// The one notice drawn apart from the map, brought up to date.
const CNotice::TBitmapAndPosition& OnlyNotice(const CMap& map) {
    // The count is checked in a pass of its own, and a wrong one is reported without stopping. The
    // map must hold a notice to be drawn apart, or made stays null.
    const std::vector<CNotice*> notices = Visited(map);
    EXPECT_EQ(notices.size(), 1u);
    const CNotice::TBitmapAndPosition* made = nullptr;
    // GetBitmap makes the bitmap again if its inputs have changed and returns a reference to the
    // pair the notice keeps. Tests also call this function just for that effect.
    map.ForEachNotice([&](CNotice& notice) { made = &notice.GetBitmap(map); }, false);
    return *made;
}

// A pixel as a colour value (premultiplied).
uint32_t Pixel(const Bitmap& bitmap, uint32_t x, uint32_t y) {
    // Packs the bytes in memory order, so alpha lands in the top byte and red in the lowest,
    // independent of the machine's byte order.
    const uint8_t* p = bitmap.Row(y) + x * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Written as alpha, blue, green, red to match Pixel: red is the low byte, hence 0xFF0000FF. The
// same values serve as the TColor of a fake legend.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;

}  // namespace

TEST(Notices, CopyrightSetReplacedAndRemoved) {
    NoticeMap t(100, 50);
    CMap& map = *t.map;
    map.SetCopyrightNotice(String("(c) A"));
    EXPECT_TRUE(map.NoticeManager()->Enabled(NoticeKey::Copyright));

    // A new text keeps the flags of the notice it replaces.
    map.EnableNotices(false);
    // Both flags now differ from their defaults, so the replacement below can only show them by
    // inheriting them.
    map.SetDrawNoticesWithMap(true);
    map.SetCopyrightNotice(String("(c) B"));
    EXPECT_FALSE(map.NoticeManager()->Enabled(NoticeKey::Copyright));
    // Enabled again so that the visit can reach the notice; finding it in the with-map pass shows
    // that the second flag was kept as well.
    map.EnableNotices(true);
    ASSERT_EQ(Visited(map, true).size(), 1u);
    EXPECT_EQ(dynamic_cast<CCopyrightNotice&>(*Visited(map, true)[0]).CopyrightText(), "(c) B");

    // An empty text removes it, flags and all: the next one is enabled and drawn apart.
    map.EnableNotices(false);
    map.SetCopyrightNotice(String(""));
    EXPECT_FALSE(map.HasNotices());
    map.SetCopyrightNoticeFromMap();
    EXPECT_TRUE(map.NoticeManager()->Enabled(NoticeKey::Copyright));
    ASSERT_EQ(Visited(map).size(), 1u);
    EXPECT_EQ(dynamic_cast<CCopyrightNotice&>(*Visited(map)[0]).CopyrightText(), "Map data OpenStreetMap contributors");
}

TEST(Notices, LegendKindsGoUnderTheirKeys) {
    struct Case {
        int32_t kind;
        bool legend, scaleBar, turns;
    };
    // Kind 1 is the scale bar and kind 2 the turn instructions. Any other value, here 0, 7 and -1,
    // falls back to the legend key.
    const Case cases[] = {{0, true, false, false},
                          {1, false, true, false},
                          {2, false, false, true},
                          {7, true, false, false},
                          {-1, true, false, false}};
    for (const Case& c : cases) {
        // A new map for each case, so a notice left under another key cannot satisfy the checks.
        NoticeMap t(100, 50);
        t.map->SetLegendNotice(std::make_shared<TFakeLegend>(4, 4), 0, nullptr, Placement(0), c.kind);
        EXPECT_EQ(t.map->LegendEnabled(), c.legend) << c.kind;
        EXPECT_EQ(t.map->ScaleBarEnabled(), c.scaleBar) << c.kind;
        EXPECT_EQ(t.map->TurnInstructionsEnabled(), c.turns) << c.kind;
    }

    // Switching off a legend that is not there does nothing; kind 7 replaces kind 0; a null
    // legend removes it.
    NoticeMap t(100, 50);
    // The enabled flag belongs to a notice and not to its key, so this call leaves nothing behind
    // and the legend set next starts enabled.
    t.map->EnableLegend(false);
    auto first = std::make_shared<TFakeLegend>(4, 4);
    auto second = std::make_shared<TFakeLegend>(4, 4);
    t.map->SetLegendNotice(first, 0, nullptr, Placement(0), 0);
    EXPECT_TRUE(t.map->LegendEnabled());
    t.map->SetLegendNotice(second, 0, nullptr, Placement(0), 7);
    ASSERT_EQ(Visited(*t.map).size(), 1u);
    EXPECT_EQ(dynamic_cast<CLegendNotice&>(*Visited(*t.map)[0]).Legend(), second);
    // One owner left means the manager has let go of the replaced legend; the remaining reference
    // is the test's own.
    EXPECT_EQ(first.use_count(), 1);
    t.map->SetLegendNotice(nullptr, 0, nullptr, Placement(0), 0);
    EXPECT_FALSE(t.map->HasNotices());
}

TEST(Notices, LegendPlacedByAnchor) {
    // Offsets of 1.5 pt and 2 pt are 3 and 4 pixels; halves truncate toward zero.
    struct Case {
        int32_t width, height;  // of the display
        int32_t anchor;
        double dx, dy;
        Point expected;
    };
    // For the 31 by 11 panel on 100 by 60, a right anchor gives 100 - 31 - 3 = 66 and a bottom one
    // 60 - 11 - 4 = 45, so offsets there point inward. Centred, x is 34.5 cut to 34, plus 3 = 37,
    // and y is 24.5 cut to 24, plus 4 = 28. On a display 20 wide, -5.5 becomes -5, where rounding
    // down would give -6. Anchors outside 0 to 8 give the origin and ignore the offsets.
    const Case cases[] = {
        {100, 60, 0, 1.5, 2, Point(3, 4)},   {100, 60, 1, 1.5, 2, Point(66, 4)},  {100, 60, 2, 1.5, 2, Point(3, 45)},
        {100, 60, 3, 1.5, 2, Point(66, 45)}, {100, 60, 4, 1.5, 2, Point(37, 4)},  {100, 60, 5, 1.5, 2, Point(66, 28)},
        {100, 60, 6, 1.5, 2, Point(3, 28)},  {100, 60, 7, 1.5, 2, Point(37, 45)}, {100, 60, 8, 1.5, 2, Point(37, 28)},
        {100, 60, 4, 0, 0, Point(34, 0)},    {20, 60, 4, 0, 0, Point(-5, 0)},     {100, 60, 9, 1.5, 2, Point(0, 0)},
        {100, 60, -1, 1.5, 2, Point(0, 0)},
    };
    NoticeMap t(100, 60);
    for (const Case& c : cases) {
        t.map->SetViewDimensions(c.width, c.height);
        // Setting the legend replaces the one of the previous case, which keeps the single notice
        // that OnlyNotice expects.
        t.map->SetLegendNotice(std::make_shared<TFakeLegend>(31, 11), 0, nullptr,
                               Placement(c.anchor, c.dx, "pt", c.dy, "pt"), 0);
        EXPECT_EQ(OnlyNotice(*t.map).second, c.expected) << c.anchor << " on " << c.width;
    }

    // The position follows the display size without the legend being drawn again.
    auto legend = std::make_shared<TFakeLegend>(31, 11);
    t.map->SetViewDimensions(100, 60);
    t.map->SetLegendNotice(legend, 0, nullptr, Placement(NoticeAnchor::BottomRight), 0);
    // 100 - 31 = 69 and 60 - 11 = 49; after the resize below, 80 - 31 = 49 and 40 - 11 = 29.
    EXPECT_EQ(OnlyNotice(*t.map).second, Point(69, 49));
    t.map->SetViewDimensions(80, 40);
    EXPECT_EQ(OnlyNotice(*t.map).second, Point(49, 29));
    EXPECT_EQ(legend->calls, 1);
}

TEST(Notices, ReplacedLegendKeepsItsFlagsAndNavigationState) {
    NoticeMap t(100, 50);
    CMap& map = *t.map;
    auto first = std::make_shared<TFakeLegend>(4, 4);
    first->state = StateToken();
    map.SetLegendNotice(first, 0, nullptr, Placement(0), 2);
    map.SetDrawNoticesWithMap(true);
    map.EnableTurnInstructions(false);

    auto second = std::make_shared<TFakeLegend>(4, 4);
    // A token of its own, different from the first one's, so the equality below can hold only if
    // the old state was handed over.
    second->state = StateToken();
    map.SetLegendNotice(second, 0, nullptr, Placement(0), 2);
    EXPECT_FALSE(map.TurnInstructionsEnabled());
    EXPECT_EQ(second->state, first->state);
    // The with-map flag was inherited too: once enabled, the notice appears in the pass with the
    // map and not in the one apart from it.
    map.EnableTurnInstructions(true);
    EXPECT_EQ(Visited(map, true).size(), 1u);
    EXPECT_EQ(Visited(map, false).size(), 0u);

    // A notice without a navigation state leaves the new legend's own.
    map.SetLegendNotice(nullptr, 0, nullptr, Placement(0), 2);
    auto stateless = std::make_shared<TFakeLegend>(4, 4);
    map.SetLegendNotice(stateless, 0, nullptr, Placement(0), 2);
    auto third = std::make_shared<TFakeLegend>(4, 4);
    // The copy in own allows a check that the state is untouched, while handedStates shows that
    // not even a null was handed over.
    const auto own = third->state = StateToken();
    map.SetLegendNotice(third, 0, nullptr, Placement(0), 2);
    EXPECT_EQ(third->handedStates, 0);
    EXPECT_EQ(third->state, own);
}

TEST(Notices, LegendDrawnAgainOnlyWhenItsInputsChange) {
    NoticeMap t(200, 150);
    CMap& map = *t.map;
    auto legend = std::make_shared<TFakeLegend>(20, 10);
    // Well above the 5000 at which the scale given to a legend stops falling, so the first check
    // can expect the map's own value.
    map.SetScaleDenominator(100000);
    map.SetLegendNotice(legend, 2.5, "cm", Placement(NoticeAnchor::BottomRight), 1);

    OnlyNotice(map);
    EXPECT_EQ(legend->calls, 1);
    EXPECT_EQ(legend->lastWidth, 2.5);
    EXPECT_EQ(legend->lastUnit, "cm");
    EXPECT_EQ(legend->lastScale, map.ScaleDenominator());
    EXPECT_EQ(legend->lastScaleInView, map.GetScaleDenominatorInView());

    const double scaleInView = map.GetScaleDenominatorInView();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawnAgain;
    };
    // The steps build on one another: each starts from the state the previous one left. A new
    // display size only moves the panel, so it must not cause another drawing.
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"display size", [&] { map.SetViewDimensions(300, 150); }, false},
        {"scale", [&] { map.SetScaleDenominator(200000); }, true},
        {"scale in view",
         [&] {
             // Web Mercator's true scale varies with latitude, so a vertical pan changes the scale
             // in view while the scale denominator stays at 200000.
             map.Pan(0, 0, CoordinateType::DisplayPixels, 0, 140, CoordinateType::DisplayPixels);
             EXPECT_EQ(map.ScaleDenominator(), 200000);
         },
         true},
        {"blend styles", [&] { map.SetNightMode(true); }, true},
        {"navigation state", [&] { ++legend->count; }, true},
        {"scale below the smallest", [&] { map.SetScaleDenominator(1000); }, true},
        {"another scale below the smallest (in view only)", [&] { map.SetScaleDenominator(2000); }, true},
    };
    for (const Step& step : steps) {
        // Each step is judged by the difference, since the counter keeps rising over the whole
        // loop.
        const int before = legend->calls;
        step.change();
        OnlyNotice(map);
        EXPECT_EQ(legend->calls - before, step.drawnAgain ? 1 : 0) << step.what;
        // The legend's scale is held at 5000 or more. Going from 1000 to 2000 therefore passes
        // 5000 both times, and it is the scale in view that causes the second drawing.
        EXPECT_EQ(legend->lastScale, std::max(5000.0, map.ScaleDenominator())) << step.what;
        EXPECT_EQ(legend->lastScaleInView, map.GetScaleDenominatorInView()) << step.what;
        EXPECT_EQ(legend->lastBlendStyles, map.BlendStyle()) << step.what;
    }
    EXPECT_NE(map.GetScaleDenominatorInView(), scaleInView);
    EXPECT_TRUE(map.NightMode());
}

TEST(Notices, LegendWithoutPanelDrawsNothing) {
    NoticeMap t(100, 50);
    auto legend = std::make_shared<TFakeLegend>(4, 4);
    legend->drawable = false;
    t.map->SetLegendNotice(legend, 0, nullptr, Placement(NoticeAnchor::Centre), 0);
    // Without a bitmap the position is the origin, although a centred anchor would otherwise place
    // the panel elsewhere.
    EXPECT_FALSE(OnlyNotice(*t.map).first);
    EXPECT_EQ(OnlyNotice(*t.map).second, Point(0, 0));
    EXPECT_FALSE(t.map->DrawNoticesToBitmap().first);
    // Each drawing asks again.
    legend->drawable = true;
    // Taken just before the drawing, because the failed attempts above have already been counted.
    // A missing bitmap is not kept as a result, which is why the legend can appear later without
    // any other input changing.
    const int before = legend->calls;
    EXPECT_TRUE(t.map->DrawNoticesToBitmap().first);
    EXPECT_EQ(legend->calls, before + 1);
}

TEST(Notices, DrawnApartIntoOneBitmapOrAContext) {
    NoticeMap t(100, 50);
    CMap& map = *t.map;
    auto red = std::make_shared<TFakeLegend>(10, 4, kRed);
    auto blue = std::make_shared<TFakeLegend>(8, 3, kBlue);
    map.SetLegendNotice(red, 0, nullptr, Placement(NoticeAnchor::TopLeft, 5, "px", 6, "px"), 0);
    map.SetLegendNotice(blue, 0, nullptr, Placement(NoticeAnchor::BottomRight), 1);

    // One bitmap over both, its corner at the red one's.
    auto [both, corner] = map.DrawNoticesToBitmap();
    ASSERT_TRUE(both);
    EXPECT_EQ(corner, Point(5, 6));
    EXPECT_EQ(both->Width(), 95u);
    EXPECT_EQ(both->Height(), 44u);
    EXPECT_EQ(Pixel(*both, 0, 0), kRed);
    EXPECT_EQ(Pixel(*both, 9, 3), kRed);
    EXPECT_EQ(Pixel(*both, 10, 3), 0u);
    EXPECT_EQ(Pixel(*both, 87, 41), kBlue);
    EXPECT_EQ(Pixel(*both, 94, 43), kBlue);
    EXPECT_EQ(Pixel(*both, 86, 41), 0u);

    // Into a context, moved by the origin.
    C32BitColorBitmapGraphicsContext context(t.engine, 100, 50);
    // The origin is the display point that falls on the context's corner, so it is subtracted: red
    // starts at (5 - 2, 6 - 3) = (3, 3) and blue at (92 - 2, 47 - 3) = (90, 44).
    map.DrawNotices(context, Point(2, 3));
    EXPECT_EQ(Pixel(*context.Bitmap(), 3, 3), kRed);
    EXPECT_EQ(Pixel(*context.Bitmap(), 2, 3), 0u);
    EXPECT_EQ(Pixel(*context.Bitmap(), 90, 44), kBlue);
    EXPECT_EQ(Pixel(*context.Bitmap(), 97, 46), kBlue);

    // The bitmap is cut to the display; disabled notices are drawn by none.
    map.SetLegendNotice(red, 0, nullptr, Placement(NoticeAnchor::TopLeft, -4, "px", -2, "px"), 0);
    map.EnableScaleBar(false);
    auto [cut, cutCorner] = map.DrawNoticesToBitmap();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cutCorner, Point(0, 0));
    EXPECT_EQ(cut->Width(), 6u);
    EXPECT_EQ(cut->Height(), 2u);

    // Every notice off the display: no bitmap.
    map.SetLegendNotice(red, 0, nullptr, Placement(NoticeAnchor::TopLeft, 100, "px", 0, "px"), 0);
    // A replaced notice keeps its flag, so the scale bar must be enabled here for blue to be left
    // out because of its position and not because it is switched off.
    map.EnableScaleBar(true);
    map.SetLegendNotice(blue, 0, nullptr, Placement(NoticeAnchor::BottomRight, 0, "px", -3, "px"), 1);
    auto [none, noneCorner] = map.DrawNoticesToBitmap();
    EXPECT_FALSE(none);
    EXPECT_EQ(noneCorner, Point(0, 0));
}

TEST(Notices, DrawnWithTheMapAreNotDrawnAgain) {
    NoticeMap t(60, 40);
    CMap& map = *t.map;
    auto legend = std::make_shared<TFakeLegend>(10, 4, kGreen);
    map.SetLegendNotice(legend, 0, nullptr, Placement(NoticeAnchor::TopLeft, 7, "px", 9, "px"), 0);
    map.SetDrawNoticesWithMap(true);

    EXPECT_FALSE(map.DrawNoticesToBitmap().first);
    C32BitColorBitmapGraphicsContext apart(t.engine, 60, 40);
    map.DrawNotices(apart, Point(0, 0));
    EXPECT_EQ(Pixel(*apart.Bitmap(), 7, 9), 0u);

    C32BitColorBitmapGraphicsContext target(t.engine, 60, 40);
    CMapDrawParam param;
    // With objects and labels off, nothing but the notice can put green at the pixels checked.
    param.drawObjects = false;
    param.drawLabels = false;
    map.Draw(target, param, 0);
    EXPECT_EQ(Pixel(*target.Bitmap(), 7, 9), kGreen);
    // The panel's last pixel: 7 + 10 - 1 = 16 and 9 + 4 - 1 = 12.
    EXPECT_EQ(Pixel(*target.Bitmap(), 16, 12), kGreen);

    // Switched off, it is drawn by neither.
    map.EnableNotices(false);
    C32BitColorBitmapGraphicsContext again(t.engine, 60, 40);
    map.Draw(again, param, 0);
    // Compared with the legend's colour and not with zero, since drawing the map may leave a
    // background there.
    EXPECT_NE(Pixel(*again.Bitmap(), 7, 9), kGreen);
}

TEST(Notices, CopyrightMadeSmallerUntilItFits) {
    // At the map's half-point pixels 5 points are 10 pixels and 4 points 8.
    const std::u16string full = u"Map data OpenStreetMap contributors";
    const std::u16string shortened = u"Map data OSM contributors";
    const double full10 = OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, full, 10);
    const double short10 = OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, shortened, 10);
    const double full8 = OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, full, 8);
    // Guards the cases below: the short text at 10 pixels must be clearly narrower than the full
    // text at 8. In the second case the full text then fits at neither size, and in the third the
    // full text at 8 pixels really is wider than the display.
    ASSERT_LT(short10 + 10, full8);
    struct Case {
        const char* what;
        int32_t displayWidth;
        double width;  // the advance the bitmap should cover
        int32_t pixels;
    };
    // The order of attempts is the full text at 5 points, then the abbreviated one at 5, then the
    // full text at 4, which is used even when it does not fit.
    const Case cases[] = {
        {"full at 5 pt", int32_t(std::ceil(full10)) + 6, full10, 10},
        {"abbreviated at 5 pt", int32_t(std::ceil(short10)) + 6, short10, 10},
        {"full at 4 pt, wider than the display", int32_t(std::ceil(short10)) - 4, full8, 8},
    };
    NoticeMap t(400, 60, DejaVuEngine());
    CMap& map = *t.map;
    map.SetCopyrightNotice(String(full.c_str()));
    for (const Case& c : cases) {
        // The notice is not set again; the new display width alone must make it choose its text
        // and size anew.
        map.SetViewDimensions(c.displayWidth, 60);
        // Bound by reference to the pair inside the notice, so no bitmap is copied or kept alive
        // here.
        const auto& [bitmap, position] = OnlyNotice(map);
        ASSERT_TRUE(bitmap) << c.what;
        // The glyph images cover the advance but the side bearings, and one pixel more for
        // the shifted copy.
        EXPECT_NEAR(double(bitmap->Width()), c.width, 3) << c.what;
        EXPECT_GE(int32_t(bitmap->Height()), c.pixels) << c.what;
        EXPECT_LE(int32_t(bitmap->Height()), c.pixels + 4) << c.what;
        // The text keeps 2 pixels to the right and bottom edges. In the last case x is negative,
        // so the start of the text is cut off and not its end.
        EXPECT_EQ(position, Point(c.displayWidth - int32_t(bitmap->Width()) - 2, 60 - int32_t(bitmap->Height()) - 2))
            << c.what;
        // White and the grey of the text (premultiplied), each where the glyphs are mostly
        // covered.
        bool white = false, grey = false;
        for (uint32_t y = 0; y < bitmap->Height(); ++y)
            for (uint32_t x = 0; x < bitmap->Width(); ++x) {
                const uint32_t pixel = Pixel(*bitmap, x, y);
                const int alpha = int(pixel >> 24), red = int(pixel & 0xFF);
                const bool greyLevel = red == int((pixel >> 8) & 0xFF) && red == int((pixel >> 16) & 0xFF);
                // Thinly covered pixels are skipped because white and grey come too close there:
                // at alpha 6 they are 6 and 4, within the tolerance. At 0xB0 they are 176 and 117.
                if (alpha < 0xB0 || !greyLevel) continue;
                // Premultiplied white has each colour equal to alpha, while the grey 0xAA is
                // scaled by it, such as 170 at alpha 255. The tolerance of 2 allows for rounding.
                white |= red == alpha;
                grey |= std::abs(red - alpha * 0xAA / 255) <= 2;
            }
        EXPECT_TRUE(white) << c.what;
        EXPECT_TRUE(grey) << c.what;
        // Kept while the display size stays.
        const Bitmap* kept = bitmap.get();
        // The same address as before shows that asking again did not make a new bitmap.
        EXPECT_EQ(OnlyNotice(map).first.get(), kept) << c.what;
    }
}

TEST(Notices, CopyrightFailureLeavesTheManagerUsable) {
    // An engine without fonts cannot draw the text: Result 32 passes out, the mutex is free.
    NoticeMap t(100, 50);
    // Setting the text succeeds even without fonts; the failure comes only when the bitmap is
    // made.
    t.map->SetCopyrightNotice(String("(c)"));
    EXPECT_EQ(CodeOf([&] { t.map->DrawNoticesToBitmap(); }), 32u);
    // An exception thrown by the callback itself must also pass through unchanged. The calls after
    // it work only if the manager was unlocked on the way out.
    EXPECT_EQ(CodeOf([&] { t.map->ForEachNotice([](CNotice&) { throw Result(7); }, false); }), 7u);
    t.map->SetCopyrightNotice(String(""));
    EXPECT_FALSE(t.map->HasNotices());
}

TEST(Notices, MapsSharingAManagerBothShowACopyright) {
    auto engine = DejaVuEngine();
    NoticeMap a(200, 50, engine);
    NoticeMap b(120, 80, engine);
    // From here both maps use one manager, so a notice set or removed through either shows in
    // both.
    b.map->ShareNoticeManager(*a.map);
    a.map->SetCopyrightNotice(String("(c) Shared"));
    // The displays differ in size, 200 by 50 and 120 by 80, so the one shared notice must be
    // placed for whichever map asks, not for the one that set it.
    for (const CMap* map : {a.map.get(), b.map.get()}) {
        auto [bitmap, corner] = map->DrawNoticesToBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(corner,
                  Point(map->Width() - int32_t(bitmap->Width()) - 2, map->Height() - int32_t(bitmap->Height()) - 2));
    }
    b.map->SetCopyrightNotice(String(""));
    EXPECT_FALSE(a.map->DrawNoticesToBitmap().first);
}

TEST(NoticesDeathTest, CallbackMustNotCallAnotherNoticeOperation) {
#ifdef NDEBUG
    // Defining NDEBUG removes assert, so in such a build the process would not die and there is
    // nothing to check.
    GTEST_SKIP() << "asserted in debug builds only";
#else
    // In this style the child process runs the test binary afresh up to the death statement, which
    // avoids trouble from forking while other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NoticeMap t(100, 50);
    t.map->SetCopyrightNotice(String("(c)"));
    // The map has no legend to switch off; the call alone, made during the visit, must trigger the
    // assertion.
    EXPECT_DEATH(t.map->ForEachNotice([&](CNotice&) { t.map->EnableLegend(false); }, false),
                 "a notice callback called a notice operation of its map");
#endif
}
