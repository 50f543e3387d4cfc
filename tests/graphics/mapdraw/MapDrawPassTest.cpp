// The whole drawing pass of a map (background, clearing, layer runs around the first road
// layer, notices) and hit testing against a search circle in the label context.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "../ColorContextFixture.h"
#include "MapDrawFixture.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "mapdata/MapObject.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::ColorContext;
using OrvalisTest::SetRoad;

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF;

Bytes Opaque(uint32_t c) { return {0xFF, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }

// A map with the map-extent flag, view limits and notices.
class TPassMap : public OrvalisTest::TDrawTestMap {
public:
    using TDrawTestMap::TDrawTestMap;

    bool HasMapExtentLayer() const override { return mapExtent; }
    RectFP ViewLimits() const override { return limits; }
    // One map unit is one pixel here.
    RectFP ViewBoundsInMapUnits(GraphicsContext*) const override { return RectFP(0, 0, width, height); }
    void ForEachNoticeDrawnWithMap(const std::function<void(const Bitmap*, const Point&)>& visit) const override {
        for (const auto& [bitmap, position] : notices) visit(bitmap.get(), position);
    }

    bool mapExtent = false;
    RectFP limits;
    std::vector<std::pair<std::unique_ptr<Bitmap>, Point>> notices;
};

// A target that counts its clearings.
class TCountingTarget : public ColorContext {
public:
    using ColorContext::ColorContext;
    int32_t Clear() override {
        ++clears;
        return ColorContext::Clear();
    }
    int32_t clears = 0;
};


void Draw(TPassMap& map, GraphicsContext& target, const CMapDrawParam& param) { map.Draw(target, &param); }

}  // namespace

TEST(MapDrawPass, ZeroSizedViewDrawsNothing) {
    for (const auto& [w, h] : {std::pair{0, 16}, std::pair{16, 0}}) {
        TPassMap map(w, h);
        map.style->background = TPaint{kRed, nullptr};
        TCountingTarget target(16, 16);
        target.Set(3, 3, Opaque(kWhite));
        Draw(map, target, CMapDrawParam());
        EXPECT_EQ(target.clears, 0);
        EXPECT_EQ(target.At(3, 3), Opaque(kWhite));
        EXPECT_EQ(target.At(5, 5), (Bytes{0, 0, 0, 0}));
    }
}

TEST(MapDrawPass, BackgroundPaintAndClearing) {
    // Background colour, map-extent flag, border colour, the draw-objects, draw-background
    // and clear-first flags: the clearings, the pixel left at (8, 8) (drawn over a white
    // pixel) and the extra colour, always the background's.
    struct Case {
        uint32_t background, border;
        bool mapExtent, drawObjects, drawBackground, clearFirst;
        int32_t clears;
        Bytes pixel;
    };
    const Bytes none{0, 0, 0, 0};
    const Case cases[] = {
        {kRed, kBlack, false, true, true, true, 0, Opaque(kRed)},              // opaque: filled, not cleared
        {0x00FFFFFF, kBlack, false, true, true, true, 1, none},                // alpha 0: cleared only
        {0x800000FF, kBlack, false, true, true, true, 1, {0x80, 0, 0, 0x80}},  // translucent: cleared, filled
        {kRed, kBlack, true, true, true, true, 0, Opaque(kBlack)},             // map extent: the border
        {kRed, 0x00000000, true, true, true, true, 0, Opaque(kRed)},           // unless it is invisible
        {kRed, kBlack, false, false, true, true, 1, none},                     // no objects: cleared
        {kRed, kBlack, false, false, true, false, 0, Opaque(kWhite)},          // ... unless clear-first is off
        {kRed, kBlack, false, true, false, true, 1, none},                     // no background: cleared
    };
    for (const Case& c : cases) {
        TPassMap map(16, 16);
        map.style->background = TPaint{c.background, nullptr};
        map.style->border = TPaint{c.border, nullptr};
        map.mapExtent = c.mapExtent;
        CMapDrawParam param;
        param.drawObjects = c.drawObjects;
        param.drawBackground = c.drawBackground;
        param.clearFirst = c.clearFirst;
        TCountingTarget target(16, 16);
        target.Set(8, 8, Opaque(kWhite));
        Draw(map, target, param);
        EXPECT_EQ(target.clears, c.clears) << std::hex << c.background;
        const Bytes got = target.At(8, 8);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.pixel[k], 1) << std::hex << c.background << " byte " << k;
        EXPECT_EQ(target.BackgroundColor(), TColor(c.background));
    }
}

TEST(MapDrawPass, BackgroundOnlyWithinViewLimits) {
    TPassMap map(16, 16);
    map.style->background = TPaint{kRed, nullptr};
    map.limits = RectFP(4, 2, 10, 30);
    CMapDrawParam param;
    param.backgroundWithinViewLimits = true;
    TCountingTarget target(16, 16);
    target.Set(1, 1, Opaque(kWhite));
    Draw(map, target, param);
    // Limited: cleared first, then only the limits (cut to the view) filled.
    EXPECT_EQ(target.clears, 1);
    EXPECT_EQ(target.Drawn(), Rect(4, 2, 10, 16));
    EXPECT_EQ(target.At(5, 5), Opaque(kRed));

    // A view inside the limits is filled whole, without clearing.
    map.limits = RectFP(-5, -5, 40, 40);
    TCountingTarget whole(16, 16);
    Draw(map, whole, param);
    EXPECT_EQ(whole.clears, 0);
    EXPECT_EQ(whole.Drawn(), Rect(0, 0, 16, 16));
}

TEST(MapDrawPass, ObjectRunsSplitAtTheFirstRoadLayer) {
    // Layers a and b form one group; a road across in a, one down in b. Pixel (27, 32) lies
    // on a's centre inside b's casing: white when both casings go first (one run), black
    // when the first road layer (b) starts a second run after a is complete. A stratum
    // after a ends the group there, which splits the runs too.
    struct Case {
        int32_t firstRoad;
        bool stratumA;
        uint32_t expected;
    };
    const Case cases[] = {{-1, false, kWhite}, {0, false, kWhite}, {1, false, kBlack}, {-1, true, kBlack}};
    for (const Case& c : cases) {
        TPassMap map(64, 64);
        map.style->background = TPaint{kRed, nullptr};
        SetRoad(map.AddLayer(u"a", 1));
        SetRoad(map.AddLayer(u"b", 1));
        if (c.stratumA) map.style->layers[0]->kind = LayerKind::Stratum;
        map.style->firstRoadLayer = c.firstRoad;
        map.Add(MapObjectType::Line, u"a", {{0, 32}, {64, 32}});
        map.Add(MapObjectType::Line, u"b", {{32, 0}, {32, 64}});
        ColorContext target(64, 64);
        Draw(map, target, CMapDrawParam());
        EXPECT_EQ(target.At(27, 32), Opaque(c.expected)) << c.firstRoad << c.stratumA;
        EXPECT_EQ(target.At(5, 5), Opaque(kRed));
    }
}

TEST(MapDrawPass, NoticesOnTheTargetOrToTheObserver) {
    struct TObserver : MBitmapObserver {
        void BitmapDrawn(const Bitmap& bitmap, const Rect& rect, const Point& position) override {
            seen.push_back({rect, position});
            EXPECT_EQ(bitmap.Width(), 3u);
        }
        std::vector<std::pair<Rect, Point>> seen;
    };
    const auto notice = [](uint32_t w, uint32_t h) {
        auto bitmap = std::make_unique<Bitmap>(Bitmap::kArgb, w, h, w * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = bitmap->Row(y) + x * 4;
                p[0] = 0xFF;
                p[3] = 0xFF;
            }
        return bitmap;
    };
    for (const bool observed : {false, true}) {
        TPassMap map(16, 16);
        map.style->background = TPaint{0, nullptr};
        map.notices.emplace_back(notice(3, 2), Point(5, 6));
        map.notices.emplace_back(nullptr, Point(0, 0));
        map.notices.emplace_back(notice(0, 0), Point(1, 1));
        TObserver observer;
        if (observed) map.labels->SetBitmapObserver(&observer);
        ColorContext target(16, 16);
        Draw(map, target, CMapDrawParam());
        if (observed) {
            EXPECT_TRUE(target.AllZero());
            ASSERT_EQ(observer.seen.size(), 1u);
            EXPECT_EQ(observer.seen[0].first, Rect(5, 6, 8, 8));
            EXPECT_EQ(observer.seen[0].second, Point(5, 6));
        } else {
            EXPECT_EQ(target.Drawn(), Rect(5, 6, 8, 8));
        }
    }
}

namespace {

// The objects the drawer hits around (cx, cy) with radius r, as FindInDisplay fills it.
std::vector<std::unique_ptr<MapObject>> HitTest(TPassMap& map, int32_t cx, int32_t cy, int32_t r,
                                                const CMapDrawParam* param = nullptr, uint64_t maximum = 100) {
    map.labels->Clear();
    Contour circle;
    circle.SetCircle(cx * 64.0, cy * 64.0, r * 64.0);
    map.labels->FillPath(circle);
    std::vector<std::unique_ptr<MapObject>> result;
    MapDrawer drawer(map, nullptr, param, false);
    for (const auto& layer : map.style->layers) drawer.HitTestLayer(*layer, result, maximum);
    return result;
}

}  // namespace

TEST(MapDrawHitTest, ShapesAsDrawnTouchTheCircle) {
    // A circle of radius 5 around (32, 32). Line centres 9 pixels away: width 10 reaches it
    // (half the width), width 2 does not; a two-contour polygon through either contour; a
    // point only on a covered pixel.
    TPassMap map(64, 64);
    map.AddLayer(u"wide", 0).line.width = 10;
    map.AddLayer(u"thin", 0).line.width = 2;
    map.AddLayer(u"areas", 0);
    map.AddLayer(u"points", 0);
    map.Add(MapObjectType::Line, u"wide", {{0, 41}, {64, 41}});
    map.Add(MapObjectType::Line, u"thin", {{0, 23}, {64, 23}});
    Outline twoParts;
    for (const int32_t x0 : {2, 30}) {
        Contour& c = twoParts.AppendContour();
        for (const Point p : {Point(x0, 2), Point(x0 + 4, 2), Point(x0 + 4, 6), Point(x0, 6)})
            c.AppendPoint(OutlinePoint(p));
        c.SetClosed(true);
    }
    map.AddOutline(MapObjectType::Polygon, u"areas", twoParts, u"", FeatureInfo::DefaultValue);
    map.Add(MapObjectType::Point, u"points", {{34, 33}});
    map.Add(MapObjectType::Point, u"points", {{50, 50}});

    const auto layersHit = [&](int32_t cx, int32_t cy, int32_t r) {
        std::vector<std::u16string> names;
        for (const auto& object : HitTest(map, cx, cy, r)) {
            const String& name = *object->LayerName();
            names.emplace_back(name.Data(), name.Data() + name.Length());
        }
        return names;
    };
    EXPECT_EQ(layersHit(32, 32, 5), (std::vector<std::u16string>{u"wide", u"points"}));
    // The polygon's first contour, then its second.
    EXPECT_EQ(layersHit(4, 4, 1), (std::vector<std::u16string>{u"areas"}));
    EXPECT_EQ(layersHit(33, 7, 2), (std::vector<std::u16string>{u"areas"}));
    EXPECT_TRUE(layersHit(18, 4, 2).empty());
    EXPECT_EQ(layersHit(50, 50, 1), (std::vector<std::u16string>{u"points"}));
    EXPECT_TRUE(layersHit(16, 32, 1).empty());
}

TEST(MapDrawHitTest, DisabledLayersAndMapsAndTheMaximum) {
    TPassMap map(64, 64);
    map.AddLayer(u"a", 0).line.width = 4;
    map.AddLayer(u"b", 0).line.width = 4;
    map.Add(MapObjectType::Line, u"a", {{0, 32}, {64, 32}});
    map.Add(MapObjectType::Line, u"a", {{0, 33}, {64, 33}});
    map.Add(MapObjectType::Line, u"b", {{32, 0}, {32, 64}});
    EXPECT_EQ(HitTest(map, 32, 32, 3).size(), 3u);
    EXPECT_EQ(HitTest(map, 32, 32, 3, nullptr, 2).size(), 2u);
    EXPECT_TRUE(HitTest(map, 32, 32, 3, nullptr, 0).empty());
    CMapDrawParam param;
    param.DisableLayer(Text(u"a"));
    EXPECT_EQ(HitTest(map, 32, 32, 3, &param).size(), 1u);
    CMapDrawParam noMap;
    noMap.DisableMap(map.db->Handle());
    EXPECT_TRUE(HitTest(map, 32, 32, 3, &noMap).empty());
}
